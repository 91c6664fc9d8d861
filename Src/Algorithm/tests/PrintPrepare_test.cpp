#include "PrintPrepare.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <cwchar>
#include <filesystem>
#include <list>
#include <string>
#include <tuple>

#include "ColorSpace.h"
#include "support/JobThread.h"
#include "WideString.h"

namespace {
// The 8-bit pixel of a test photo at (x, y): smooth, different everywhere.
CPixel8 PhotoPixel(uint32_t x, uint32_t y) { return CPixel8(uint8_t(x * 5), uint8_t(y * 7), uint8_t(x + y), 255); }

void MakePhoto(CTarnholtImage8& image, uint32_t w, uint32_t h) {
  ASSERT_TRUE(image.Create(w, h));
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) image.PutPixel(x, y, PhotoPixel(x, y));
}

// A flat gray photo, with black and white stripes two pixels wide over the last `band` columns
// (or rows).
void MakeBanded(CTarnholtImage16& image, uint32_t w, uint32_t h, uint32_t band, bool columns) {
  CTarnholtImage8 eight;
  ASSERT_TRUE(eight.Create(w, h));
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      const uint32_t along = columns ? x : y, size = columns ? w : h;
      const uint8_t v = along + band >= size ? ((along / 2) % 2 ? 255 : 0) : 128;
      eight.PutPixel(x, y, CPixel8(v, v, v, 255));
    }
  }
  ASSERT_TRUE(image.From8Bit(&eight, 1));
}

class PrintPrepareTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitImageCore(); }

  void SetUp() override {
    m_folder = std::filesystem::path(testing::TempDir()) / ("velmora_printprep_" + std::to_string(getpid()));
    std::filesystem::create_directories(m_folder);
  }
  void TearDown() override { std::filesystem::remove_all(m_folder); }

  std::wstring PathOf(const std::string& name) const { return Utf8ToWide((m_folder / name).string()); }

  // Writes a w x h photo and keeps its path for the tasks.
  const wchar_t* Photo(const std::string& name, uint32_t w, uint32_t h) {
    CTarnholtImage8 image;
    MakePhoto(image, w, h);
    m_rgPaths.push_back(PathOf(name));
    EXPECT_TRUE(image.SaveToFile(m_rgPaths.back().c_str(), false));
    return m_rgPaths.back().c_str();
  }

  static CPrintPrepare::PRINT_TASK Task(const wchar_t* source, const std::wstring& cache, int w, int h, int mode,
                                        int id) {
    CPrintPrepare::PRINT_TASK task;
    task.m_pszSource = source;
    std::wcsncpy(task.m_szCacheFile, cache.c_str(), std::size(task.m_szCacheFile) - 1);
    task.m_nWidth = w;
    task.m_nHeight = h;
    task.m_nFitMode = mode;
    task.m_nSourceID = id;
    return task;
  }

  std::filesystem::path m_folder;
  std::list<std::wstring> m_rgPaths;  // stable addresses: the tasks borrow them
};

TEST_F(PrintPrepareTest, CropOfTheSameRatioKeepsTheWholePhoto) {
  CTarnholtImage16 source, fit;
  CTarnholtImage8 eight;
  MakePhoto(eight, 300, 200);
  ASSERT_TRUE(source.From8Bit(&eight, 1));
  CPrintPrepare prepare;
  ASSERT_TRUE(prepare.FitPhoto(&source, 180, 120, 0, &fit));
  ASSERT_EQ(fit.m_nWidth, 300u);
  ASSERT_EQ(fit.m_nHeight, 200u);
  EXPECT_EQ(std::memcmp(fit.m_pBuffer, source.m_pBuffer, source.m_nBufferSize), 0);
}

TEST_F(PrintPrepareTest, FitRectangles) {
  // The fitted picture's size and where source pixel (0, 0) lands in it (-1: cropped away).
  struct Case { uint32_t w, h; int W, H, mode; uint32_t fw, fh; int x0, y0; };
  const Case cases[] = {
      {300, 200, 100, 100, 0, 200, 200, -50, 0},  // wider: 50 columns cut each side
      {200, 300, 100, 100, 0, 200, 200, 0, -50},  // taller: 50 rows cut each side
      {300, 100, 150, 120, 1, 300, 240, 0, 70},   // whole photo: 70 white rows above and below
      {100, 300, 120, 150, 1, 240, 300, 70, 0},   // and 70 white columns on either side
  };
  for (const Case& c : cases) {
    CTarnholtImage8 eight;
    MakePhoto(eight, c.w, c.h);
    CTarnholtImage16 source, fit;
    ASSERT_TRUE(source.From8Bit(&eight, 1));
    CPrintPrepare prepare;
    ASSERT_TRUE(prepare.FitPhoto(&source, c.W, c.H, c.mode, &fit)) << c.w << "x" << c.h;
    ASSERT_EQ(fit.m_nWidth, c.fw);
    ASSERT_EQ(fit.m_nHeight, c.fh);
    // Every fitted pixel is the source's at its place, or white beyond the source.
    for (uint32_t y = 0; y < c.fh; ++y) {
      for (uint32_t x = 0; x < c.fw; ++x) {
        const int sx = int(x) - c.x0, sy = int(y) - c.y0;
        const CPixel16 expected = source.IsInside(sx, sy) ? source.GetPixel(uint32_t(sx), uint32_t(sy))
                                                          : CPixel16(65535, 65535, 65535, 65535);
        ASSERT_EQ(fit.GetPixel(x, y), expected) << c.w << "x" << c.h << " at " << x << "," << y;
      }
    }
  }
}

TEST_F(PrintPrepareTest, FittingFailures) {
  CTarnholtImage16 source, empty, fit;
  ASSERT_TRUE(source.Create(30, 20));
  CPrintPrepare prepare;
  EXPECT_FALSE(prepare.FitPhoto(&source, 18, 12, 4, &fit));
  EXPECT_FALSE(prepare.FitPhoto(&source, 18, 12, -1, &fit));
  EXPECT_FALSE(CPrintPrepare::Crop(&empty, &fit, Rect(0, 0, 5, 5)));
  EXPECT_FALSE(CPrintPrepare::Crop(&source, &fit, Rect(0, 0, 0, 5)));
  EXPECT_FALSE(CPrintPrepare::Crop(&source, &fit, Rect(25, 0, 10, 5)));  // reaches past the source
  EXPECT_FALSE(CPrintPrepare::ExpandImage(&empty, &fit, Rect(0, 0, 5, 5)));
  EXPECT_FALSE(CPrintPrepare::ExpandImage(&source, &fit, Rect(0, 0, 5, -1)));
}

TEST_F(PrintPrepareTest, SmartCropFollowsTheDetail) {
  struct Case { uint32_t w, h, band; bool columns; int cw, ch; Rect crop; };
  const Case cases[] = {
      {300, 200, 0, true, 200, 200, Rect(0, 0, 200, 200)},     // flat: the left edge
      {200, 300, 0, false, 200, 200, Rect(0, 0, 200, 200)},    // flat: the top edge
      {300, 200, 20, true, 200, 200, Rect(100, 0, 200, 200)},  // detail at the right edge: flush right
      {200, 300, 20, false, 200, 200, Rect(0, 100, 200, 200)}, // at the bottom: flush to the bottom
  };
  for (const Case& c : cases) {
    CTarnholtImage16 source, crop;
    MakeBanded(source, c.w, c.h, c.band, c.columns);
    CPrintPrepare prepare;
    ASSERT_TRUE(prepare.PrepareEdge(&source));
    EXPECT_EQ(prepare.SmartCropRect(int(c.w), int(c.h), c.cw, c.ch), c.crop) << c.w << "x" << c.h << " " << c.band;
    ASSERT_TRUE(prepare.SmartCrop(&source, &crop, c.cw, c.ch));
    EXPECT_EQ(crop.m_nWidth, uint32_t(c.cw));
    EXPECT_EQ(crop.GetPixel(0, 0), source.GetPixel(uint32_t(c.crop.x), uint32_t(c.crop.y)));
  }
}

TEST_F(PrintPrepareTest, EdgeProfiles) {
  CTarnholtImage16 source;
  MakeBanded(source, 40, 30, 10, true);
  CPrintPrepare prepare;
  ASSERT_TRUE(prepare.PrepareEdge(&source));
  // Flat columns and rows away from the stripes hold no detail; the stripes' columns do, the
  // photo's last column as much as its neighbour.
  EXPECT_EQ(prepare.m_byColEdge[5], 0);
  EXPECT_GT(prepare.m_byColEdge[35], 200);
  EXPECT_EQ(prepare.m_byColEdge[39], prepare.m_byColEdge[38]);
  EXPECT_EQ(prepare.m_byColEdge[0], 0);
  // Every inner row crosses the stripes alike.
  EXPECT_EQ(prepare.m_byRowEdge[10], prepare.m_byRowEdge[20]);
  EXPECT_GT(prepare.m_byRowEdge[10], 0);
}

TEST_F(PrintPrepareTest, RunWritesEachTaskInThePhotosOrientation) {
  const wchar_t* landscape = Photo("landscape.png", 300, 200);
  const wchar_t* portrait = Photo("portrait.png", 200, 300);
  CPrintPrepare prepare;
  prepare.m_rgPrintTasks = {Task(landscape, PathOf("prt001"), 180, 120, 0, 0),
                            Task(landscape, PathOf("prt002"), 150, 210, 1, 0),
                            Task(portrait, PathOf("prt004"), 180, 120, 0, 1),
                            Task(portrait, PathOf("prt005"), 120, 120, 2, 1)};
  ASSERT_TRUE(prepare.RunSynchronously(nullptr, nullptr, nullptr));
  EXPECT_EQ(prepare.m_nErrorID, -1);
  EXPECT_EQ(prepare.m_nSourcesLoaded, 2);  // one decode per photo
  struct Expected { const char* file; uint32_t w, h; };
  for (const Expected& e : {Expected{"prt001", 180, 120}, Expected{"prt002", 210, 150}, Expected{"prt004", 120, 180},
                            Expected{"prt005", 120, 120}}) {
    CTarnholtImage8 written;
    ASSERT_TRUE(written.LoadFromData(PathOf(e.file).c_str())) << e.file;
    EXPECT_EQ(written.m_nWidth, e.w) << e.file;
    EXPECT_EQ(written.m_nHeight, e.h) << e.file;
  }
  // The whole-photo copy has white bands above and below the photo: 300 x 200 on 7 x 5 grows
  // by 7 rows each side, about 5 of the 150 rows after the resize.
  CTarnholtImage8 whole;
  ASSERT_TRUE(whole.LoadFromData(PathOf("prt002").c_str()));
  EXPECT_EQ(whole.GetPixel(105, 1), CPixel8(255, 255, 255, 255));
  EXPECT_EQ(whole.GetPixel(105, 148), CPixel8(255, 255, 255, 255));
  EXPECT_NE(whole.GetPixel(105, 75), CPixel8(255, 255, 255, 255));
}

// Content-aware fitting carves the photo to the print's ratio where smart cropping would cut,
// and both sizes of one photo print from one analysis.
TEST_F(PrintPrepareTest, ContentAwareFittingCarvesThePhotoToThePrintsRatio) {
  const wchar_t* photo = Photo("carve.png", 120, 80);
  CTarnholtImage8 eight;
  ASSERT_TRUE(eight.LoadFile(photo));
  CTarnholtImage16 source;
  ASSERT_TRUE(source.From8Bit(&eight, 1));
  struct Case { int W, H, cw, ch; };
  for (const Case& c : {Case{60, 60, 80, 80}, Case{150, 60, 120, 48}}) {
    CContentAwareScale scale;
    CContentAwareScale::_PARAM_ param;
    param.nx = c.cw;
    param.ny = c.ch;
    CTarnholtImage16 expected, fit;
    ASSERT_TRUE(scale.RunSynchronously(&source, &expected, &param));
    CPrintPrepare prepare;
    ASSERT_TRUE(prepare.FitPhoto(&source, c.W, c.H, 3, &fit)) << c.W << "x" << c.H;
    ASSERT_EQ(fit.m_nWidth, uint32_t(c.cw));
    ASSERT_EQ(fit.m_nHeight, uint32_t(c.ch));
    EXPECT_EQ(std::memcmp(fit.m_pBuffer, expected.m_pBuffer, expected.m_nBufferSize), 0) << c.W << "x" << c.H;
  }
  CPrintPrepare prepare;
  prepare.m_rgPrintTasks = {Task(photo, PathOf("prt011"), 60, 60, 3, 0), Task(photo, PathOf("prt012"), 150, 60, 3, 0)};
  ASSERT_TRUE(prepare.RunSynchronously(nullptr, nullptr, nullptr));
  EXPECT_EQ(prepare.m_nErrorID, -1);
  EXPECT_EQ(prepare.m_nSourcesLoaded, 1);
  for (const auto& [file, w, h] : {std::tuple{"prt011", 60u, 60u}, std::tuple{"prt012", 150u, 60u}}) {
    CTarnholtImage8 written;
    ASSERT_TRUE(written.LoadFromData(PathOf(file).c_str())) << file;
    EXPECT_EQ(written.m_nWidth, w) << file;
    EXPECT_EQ(written.m_nHeight, h) << file;
  }
}

TEST_F(PrintPrepareTest, PhotoThatDoesNotLoadFailsItsTask) {
  const wchar_t* good = Photo("good.png", 60, 40);
  const std::wstring missing = PathOf("missing.png");
  CPrintPrepare prepare;
  prepare.m_rgPrintTasks = {Task(good, PathOf("prt001"), 30, 20, 0, 0),
                            Task(missing.c_str(), PathOf("prt003"), 30, 20, 0, 1),
                            Task(good, PathOf("prt004"), 30, 20, 0, 2)};
  EXPECT_FALSE(prepare.RunSynchronously(nullptr, nullptr, nullptr));
  EXPECT_EQ(prepare.m_nErrorID, 1);
  CTarnholtImage8 earlier;
  EXPECT_TRUE(earlier.LoadFromData(PathOf("prt001").c_str()));  // the earlier file stays
  EXPECT_FALSE(std::filesystem::exists(m_folder / "prt004"));
  // An unknown fitting mode fails the same way.
  prepare.m_rgPrintTasks = {Task(good, PathOf("prt001"), 30, 20, 4, 0)};
  EXPECT_FALSE(prepare.RunSynchronously(nullptr, nullptr, nullptr));
  EXPECT_EQ(prepare.m_nErrorID, 0);
}

TEST_F(PrintPrepareTest, FindFileInCacheByPhotoAndSize) {
  const std::wstring a = PathOf("a.jpg"), b = PathOf("b.jpg");
  CPrintPrepare prepare;
  prepare.m_rgPrintTasks = {Task(a.c_str(), L"/tmp/prt001", 1200, 1800, 0, 0),
                            Task(a.c_str(), L"/tmp/prt002", 1500, 2100, 0, 0),
                            Task(b.c_str(), L"/tmp/prt004", 1200, 1800, 0, 1)};
  const std::wstring sameText = a;  // another buffer holding the same path
  struct Case { const wchar_t* source; int w, h; const wchar_t* file; };
  const Case cases[] = {
      {a.c_str(), 1200, 1800, L"/tmp/prt001"}, {a.c_str(), 1800, 1200, L"/tmp/prt001"},
      {sameText.c_str(), 2100, 1500, L"/tmp/prt002"}, {b.c_str(), 1800, 1200, L"/tmp/prt004"},
      {a.c_str(), 1200, 1200, nullptr}, {L"/tmp/other.jpg", 1200, 1800, nullptr}, {nullptr, 1200, 1800, nullptr},
  };
  for (const Case& c : cases) {
    const wchar_t* found = prepare.FindFileInCache(c.source, c.w, c.h);
    if (!c.file) {
      EXPECT_EQ(found, nullptr) << c.w << "x" << c.h;
    } else {
      ASSERT_NE(found, nullptr) << c.w << "x" << c.h;
      EXPECT_STREQ(found, c.file);
    }
  }
  // Paths compare exactly: another case is another file.
  std::wstring upper = a;
  upper.back() = L'G';
  EXPECT_EQ(prepare.FindFileInCache(upper.c_str(), 1200, 1800), nullptr);
}

class PrintPrepareJobTest : public PrintPrepareTest {
 protected:
  CAbortingPoster m_poster;
  CJobThread m_thread{&m_poster};
};

TEST_F(PrintPrepareJobTest, AbortStopsTheRunAsAFailureOfNoTask) {
  ASSERT_TRUE(m_thread.Running());
  const wchar_t* photo = Photo("photo.png", 60, 40);
  CPrintPrepare prepare;
  prepare.m_rgPrintTasks = {Task(photo, PathOf("prt001"), 30, 20, 0, 0), Task(photo, PathOf("prt002"), 45, 30, 0, 0)};
  m_poster.m_nAbortAt = 50;  // the first task's end
  m_thread->DoAlgorithm(&prepare, nullptr, nullptr, nullptr, 0);
  ASSERT_TRUE(m_poster.WaitForEnds(1));
  EXPECT_EQ(m_poster.Ends().back(), std::make_pair(0, 0));
  EXPECT_EQ(prepare.m_nErrorID, -1);
  EXPECT_TRUE(std::filesystem::exists(m_folder / "prt001"));
  EXPECT_FALSE(std::filesystem::exists(m_folder / "prt002"));
  // Without an abort the job runs to its end and reports 100.
  m_poster.m_nAbortAt = 1000;
  m_thread->DoAlgorithm(&prepare, nullptr, nullptr, nullptr, 0);
  ASSERT_TRUE(m_poster.WaitForEnds(2));
  EXPECT_EQ(m_poster.Ends().back(), std::make_pair(0, 1));
  EXPECT_EQ(m_poster.Progress().back(), 100u);
  EXPECT_TRUE(std::filesystem::exists(m_folder / "prt002"));
}
}  // namespace
