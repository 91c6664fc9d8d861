/*
 * Tests the JPEG optimiser from its request record to the files it writes. Most tests paint a
 * source, build a record with Request and call Run, then compare the optimiser's counters, the
 * working picture m_work and the written file with encodings made separately through EncodedSize
 * or the codec. Others set m_param and call single steps, in which case CheckSize has to come
 * first to fill the working picture. ParseJpeg reads back the header facts that a decoder would
 * hide. The last fixture runs the same work on a job thread and aborts it at chosen progress
 * values.
 */
#include "JpegOptimize.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "ColorSpace.h"
#include "ImageCodec.h"
#include "JpegDct.h"
#include "PatternProcess.h"
#include "WideString.h"
#include "support/TestPlanes.h"
#include "support/FakeHost.h"
#include "support/JobThread.h"

namespace {

using Bytes = std::vector<unsigned char>;
using PixelAt = std::function<CPixel8(int x, int y)>;

// A failed ASSERT_TRUE in here leaves only this helper, so the calling test goes on with whatever
// the image then holds.
void Picture(CTarnholtImage8& image, int w, int h, const PixelAt& at) {
  ASSERT_TRUE(image.Create(uint32_t(w), uint32_t(h)));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.PutPixel(uint32_t(x), uint32_t(y), at(x, y));
}

// Smooth light and colour with edges and grain: its JPEG size follows the quality closely.
CPixel8 PhotoPixel(int x, int y) {
  // The grain is a hash of the position, so the picture is the same on every run; it ranges from
  // -12 to 11. Red can reach 120 + 80 + 60 + 11 = 271, which is why the channels are clamped.
  uint32_t n = uint32_t(x) * 2654435761u ^ uint32_t(y) * 40503u;
  n ^= n >> 13;
  n *= 0x5bd1e995u;
  const int grain = int((n >> 24) % 24) - 12;
  const int edge = ((x / 37 + y / 29) % 3) * 30;
  const auto clamp = [](int v) { return uint8_t(std::clamp(v, 0, 255)); };
  return CPixel8(clamp(int(120 + 80 * std::sin(x * 0.05) + edge + grain)),
                 clamp(int(110 + 70 * std::cos(y * 0.04 + x * 0.01)) + grain),
                 clamp(int(90 + 60 * std::sin((x + y) * 0.03)) - edge / 2 + grain), 255);
}

// Grain alone: even quality 1 keeps it above a few kilobytes.
CPixel8 Noise(int x, int y) {
  uint32_t n = PositionHash(x, y);
  n = (n ^ (n >> 15)) * 0x2c1b3c6du;
  n ^= n >> 12;
  return CPixel8(uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), 255);
}

// Neighbouring pixels differ by at most 1 in each channel as long as x stays below 256, which
// leaves no single-pixel colour detail for the automatic chroma choice to find.
CPixel8 Smooth(int x, int y) { return CPixel8(uint8_t(x), uint8_t(128 + y / 4), uint8_t(200 - x / 2), 255); }

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What the tests read back from a JPEG file: sampling, the luminance table in natural order
// and the JFIF density.
struct JPEG_HEADER {
  bool parsed = false;
  // 0x22 means two samples each way per unit, so chroma beside it at 0x11 has half the resolution
  // in both directions; 0x11 here means full-resolution chroma.
  int lumaSampling = 0;      // h × 16 + v of the first component
  int chromaSampling = 0;    // of the second
  unsigned lumaTable[64] = {};
  int densityUnit = -1, xDensity = 0, yDensity = 0;
};

// Walks the marker segments from the start-of-image mark to the start of scan. Only reaching the
// scan sets parsed; a missing 0xFF, a segment running past the end or data that stops early
// returns with it false, so tests check parsed before they trust the other fields.
JPEG_HEADER ParseJpeg(const Bytes& b) {
  JPEG_HEADER header;
  if (b.size() < 4 || b[0] != 0xFF || b[1] != 0xD8) return header;
  for (size_t at = 2; at + 4 <= b.size();) {
    if (b[at] != 0xFF) return header;
    const int marker = b[at + 1];
    // The length is big-endian and counts its own two bytes but not the marker, hence the step of
    // 2 + length to the next segment.
    const size_t length = size_t(b[at + 2]) << 8 | b[at + 3];
    const unsigned char* body = &b[at + 4];
    if (at + 2 + length > b.size()) return header;
    if (marker == 0xE0 && length >= 16) {
      header.densityUnit = body[7];
      header.xDensity = body[8] << 8 | body[9];
      header.yDensity = body[10] << 8 | body[11];
    } else if (marker == 0xDB) {
      // One segment can hold several tables of 65 bytes, an id byte and 64 entries. Only table 0
      // with 8-bit entries is kept. The file stores entries in zigzag order, so ZIGZAG finds the
      // one for each natural index.
      for (size_t t = 0; t + 65 <= length - 2; t += 65) {
        if ((body[t] & 0x0F) != 0 || (body[t] >> 4) != 0) continue;
        for (int natural = 0; natural < 64; ++natural) header.lumaTable[natural] = body[t + 1 + ZIGZAG[natural]];
      }
    } else if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
      // The frame header has precision, height and width in bytes 0 to 4 and the component count
      // in byte 5; three bytes per component follow, with the sampling in the second: bytes 7 and
      // 10 for the first two.
      header.lumaSampling = body[7];
      if (body[5] >= 3) header.chromaSampling = body[10];
    } else if (marker == 0xDA) {
      header.parsed = true;
      return header;
    }
    at += 2 + length;
  }
  return header;
}

// The encoder's scaling of a base table for a quality, as libjpeg does it for baseline files.
unsigned Scaled(unsigned base, int quality) {
  // Quality must be at least 1 because of the division. At 80 the scale is 40 and a base of 16
  // becomes (640 + 50) / 100 = 6; at 30 the scale is 166 and it becomes 27. The result stays
  // within 1 to 255 to fit a byte.
  const int scale = quality < 50 ? 5000 / quality : 200 - 2 * quality;
  return std::clamp<unsigned>((base * unsigned(scale) + 50) / 100, 1, 255);
}

// Gives the length of an encoding made apart from the optimiser, for comparison with its own
// figures. A codec quality of 100 plus q asks for quality q with full-resolution chroma. The
// encoder allocates the buffer and the caller frees it; a failed encoding is reported but does not
// stop the test.
uint32_t EncodedSize(const CTarnholtImage8& image, int codecQuality, const unsigned* table = nullptr) {
  CImageCodec codec;
  if (table) codec.SetQTable(table);
  unsigned char* buffer = nullptr;
  unsigned int length = 0;
  EXPECT_TRUE(codec.SaveJpegFileMem(&buffer, &length, &image, codecQuality));
  std::free(buffer);
  return length;
}

class JpegOptimizeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitImageCore(); }

  void SetUp() override {
    // The process id keeps test processes that run side by side from sharing, and removing, one
    // folder.
    m_folder = std::filesystem::path(testing::TempDir()) / ("velmora_jpegopt_" + std::to_string(getpid()));
    std::filesystem::create_directories(m_folder);
  }
  void TearDown() override { std::filesystem::remove_all(m_folder); }

  std::string PathOf(const std::string& name) const { return (m_folder / name).string(); }

  // A save request for source into m_work at q, written to name when it is not empty.
  JPEG_OPTIMIZE_PARAM Request(CTarnholtImage8* source, int q, const std::string& name = "") {
    JPEG_OPTIMIZE_PARAM r;
    r.m_nQuality = q;
    r.m_nFlags = CJpegOptimize::FLAG_SAVE;
    // The record only borrows the source and m_work, so both must live until the run is over.
    r.m_pSrc = r.m_pOrg = source;
    r.m_pDst = &m_work;
    if (!name.empty()) {
      const std::wstring path = Utf8ToWide(PathOf(name));
      // One character less than the array is copied; the record starts zeroed, so even a path that
      // fills it stays terminated.
      std::wcsncpy(r.m_szSavePath, path.c_str(), std::size(r.m_szSavePath) - 1);
    }
    return r;
  }

  bool Run(CJpegOptimize& optimizer, JPEG_OPTIMIZE_PARAM& request) {
    // The two image arguments stay null because the optimiser takes its pictures from the record.
    return optimizer.RunSynchronously(nullptr, nullptr, &request);
  }

  std::filesystem::path m_folder;
  CTarnholtImage8 m_work;
};

TEST_F(JpegOptimizeTest, RecordStartsZeroWithItsHeadAndStoresNoReferences) {
  CTarnholtImage8 image;
  JPEG_OPTIMIZE_PARAM r;
  EXPECT_EQ(r.m_nHead, 2);
  EXPECT_EQ(r.m_pSrc, nullptr);
  EXPECT_EQ(r.m_reserved[255], 0);
  r.m_pSrc = r.m_pDst = r.m_pOrg = &image;
  r.m_nQuality = 80;
  // The copy meant for storing drops the three picture pointers, which would dangle when it is
  // replayed later, and keeps the options.
  const JPEG_OPTIMIZE_PARAM stored = r.StoredCopy();
  EXPECT_EQ(stored.m_pSrc, nullptr);
  EXPECT_EQ(stored.m_pDst, nullptr);
  EXPECT_EQ(stored.m_pOrg, nullptr);
  EXPECT_EQ(stored.m_nQuality, 80);
}

TEST_F(JpegOptimizeTest, ClampBringsReplayedOptionsIntoRange) {
  struct CASE {
    int32_t quality, blur;
    uint8_t chroma, resizeType;
    uint32_t resizeValue;
    uint8_t policy;
    int32_t wantQuality, wantBlur;
    uint8_t wantChroma, wantResizeType;
    uint32_t wantResizeValue;
    uint8_t wantPolicy;
  };
  // Out-of-range numbers go to the nearest limit, but an unknown resize type or policy turns into
  // 0. A quality of 0 is kept, while -5 becomes 1. A resize value of 0 is raised to 1 for types 0
  // and 3 and stays 0 for type 4.
  const CASE cases[] = {
      {75, 30, 1, 1, 800, 2, 75, 30, 1, 1, 800, 2},
      {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0},
      {-5, -1, 9, 9, 5, 9, 1, 0, 2, 0, 5, 0},
      {250, 101, 2, 4, 0, 1, 100, 100, 2, 4, 0, 1},
      {1, 100, 3, 3, 0, 3, 1, 100, 2, 3, 1, 0},
  };
  for (const CASE& c : cases) {
    JPEG_OPTIMIZE_PARAM r;
    r.m_nQuality = c.quality;
    r.m_nBlur = c.blur;
    r.m_nHighColor = c.chroma;
    r.m_nResizeType = c.resizeType;
    r.m_nResizeValue = c.resizeValue;
    r.m_nSizePolicy = c.policy;
    // A path filled to its last character has no terminator, so Clamp has to put one in.
    std::fill(std::begin(r.m_szSavePath), std::end(r.m_szSavePath), L'x');
    r.Clamp();
    EXPECT_EQ(r.m_nQuality, c.wantQuality) << c.quality;
    EXPECT_EQ(r.m_nBlur, c.wantBlur) << c.blur;
    EXPECT_EQ(r.m_nHighColor, c.wantChroma);
    EXPECT_EQ(r.m_nResizeType, c.wantResizeType);
    EXPECT_EQ(r.m_nResizeValue, c.wantResizeValue);
    EXPECT_EQ(r.m_nSizePolicy, c.wantPolicy);
    EXPECT_EQ(r.m_szSavePath[std::size(r.m_szSavePath) - 1], 0);
  }
}

TEST_F(JpegOptimizeTest, BadRequestsFailTheRun) {
  CTarnholtImage8 source, empty;
  Picture(source, 16, 16, Smooth);
  // One optimiser serves all the requests, so the last, valid one also shows that earlier failures
  // leave nothing behind that blocks a run.
  CJpegOptimize optimizer;
  EXPECT_FALSE(optimizer.RunSynchronously(nullptr, nullptr, nullptr));

  JPEG_OPTIMIZE_PARAM r = Request(nullptr, 80);
  EXPECT_FALSE(Run(optimizer, r)) << "no source";
  r = Request(&empty, 80);
  EXPECT_FALSE(Run(optimizer, r)) << "empty source";
  r = Request(&source, 80);
  r.m_pDst = nullptr;
  EXPECT_FALSE(Run(optimizer, r)) << "no destination";
  // The optimiser changes its destination while it works, so it must not be handed the source for
  // it.
  r.m_pDst = &source;
  EXPECT_FALSE(Run(optimizer, r)) << "the source as destination";
  // Both size policies need a positive target; 0 and -3 are refused before anything is encoded for
  // them.
  for (uint8_t policy : {CJpegOptimize::POLICY_SHRINK, CJpegOptimize::POLICY_QUALITY}) {
    for (int32_t target : {0, -3}) {
      r = Request(&source, 80);
      r.m_nSizePolicy = policy;
      r.m_nTargetKB = target;
      EXPECT_FALSE(Run(optimizer, r)) << int(policy) << " " << target;
    }
  }
  r = Request(&source, 80);
  r.m_nTargetKB = 0;  // no policy: the target means nothing
  EXPECT_TRUE(Run(optimizer, r));
}

TEST_F(JpegOptimizeTest, AutomaticChromaLooksForSinglePixelDetail) {
  const CPixel8 red(220, 30, 30, 255), green(30, 200, 40, 255);
  struct CASE {
    const char* name;
    int w, h;
    PixelAt at;
    bool want;
  };
  // Only colour detail counts: black and white stripes differ in brightness alone and do not ask
  // for full chroma. Four dots among 4096 pixels are too few. A picture three pixels wide or high
  // gets full chroma even when it is plain grey.
  const CASE cases[] = {
      {"colour stripes across", 64, 64, [&](int x, int) { return x % 2 ? red : green; }, true},
      {"colour stripes down", 64, 64, [&](int, int y) { return y % 2 ? red : green; }, true},
      {"three pixels wide", 3, 64, [](int, int) { return CPixel8(128, 128, 128, 255); }, true},
      {"three pixels high", 64, 3, [](int, int) { return CPixel8(128, 128, 128, 255); }, true},
      {"smooth gradient", 64, 64, Smooth, false},
      {"grey stripes", 64, 64, [](int x, int) { return x % 2 ? CPixel8(0, 0, 0, 255) : CPixel8(255, 255, 255, 255); },
       false},
      {"a few coloured dots", 64, 64, [&](int x, int y) { return x == 11 && y % 16 == 1 ? red : green; }, false},
  };
  for (const CASE& c : cases) {
    CTarnholtImage8 image;
    Picture(image, c.w, c.h, c.at);
    EXPECT_EQ(CJpegOptimize::NeedHighQualityColor(&image), c.want) << c.name;
  }
  CTarnholtImage8 empty;
  EXPECT_FALSE(CJpegOptimize::NeedHighQualityColor(&empty));
}

TEST_F(JpegOptimizeTest, PreResizeFollowsItsType) {
  struct CASE {
    uint8_t type;
    uint32_t value;
    int w, h, wantW, wantH;
  };
  // Sizes only go down: a width of 200 leaves 120 as it is. The other side follows in proportion
  // and is cut, 90 × 50 / 120 = 37.5 to 37, but not below 1. For a pixel count both sides scale by
  // the square root of the ratio: 2700 of 10800 is a quarter, so 60 × 45. There each side is at
  // least 10, which even enlarges 7 × 7.
  const CASE cases[] = {
      {CJpegOptimize::RESIZE_NONE, 10, 120, 90, 120, 90},
      {CJpegOptimize::RESIZE_WIDTH, 60, 120, 90, 60, 45},
      {CJpegOptimize::RESIZE_WIDTH, 200, 120, 90, 120, 90},
      {CJpegOptimize::RESIZE_WIDTH, 0, 120, 90, 1, 1},
      {CJpegOptimize::RESIZE_HEIGHT, 30, 120, 90, 40, 30},
      {CJpegOptimize::RESIZE_LONG_SIDE, 50, 120, 90, 50, 37},
      {CJpegOptimize::RESIZE_LONG_SIDE, 50, 90, 120, 37, 50},
      {CJpegOptimize::RESIZE_LONG_SIDE, 50, 60, 60, 50, 50},
      {CJpegOptimize::RESIZE_PIXELS, 2700, 120, 90, 60, 45},
      {CJpegOptimize::RESIZE_PIXELS, 50, 120, 90, 10, 10},
      {CJpegOptimize::RESIZE_PIXELS, 0, 7, 7, 10, 10},
      {CJpegOptimize::RESIZE_PIXELS, 200000, 120, 90, 120, 90},
  };
  for (const CASE& c : cases) {
    CTarnholtImage8 source;
    Picture(source, c.w, c.h, PhotoPixel);
    CJpegOptimize optimizer;
    optimizer.m_param = Request(&source, 80);
    optimizer.m_param.m_nResizeType = c.type;
    optimizer.m_param.m_nResizeValue = c.value;
    // CheckSize is called without a run, so the record is clamped by hand; that is what turns the
    // width of 0 into 1.
    optimizer.m_param.Clamp();
    ASSERT_TRUE(optimizer.CheckSize()) << int(c.type) << " " << c.value;
    EXPECT_EQ(m_work.m_nWidth, uint32_t(c.wantW)) << int(c.type) << " " << c.value;
    EXPECT_EQ(m_work.m_nHeight, uint32_t(c.wantH)) << int(c.type) << " " << c.value;
    if (c.w == c.wantW && c.h == c.wantH) {
      EXPECT_EQ(std::memcmp(m_work.m_pBuffer, source.m_pBuffer, source.m_nBufferSize), 0) << "an unchanged size copies";
    }
  }
}

// One white pixel next to the corner of a black picture shows the kernel's weights; the
// outermost rows and columns and the alpha stay as they were.
TEST_F(JpegOptimizeTest, PreBlurMixesTheKernelIntoTheInteriorOnly) {
  const int weights[5][5] = {{1, 2, 2, 2, 1}, {2, 4, 4, 4, 2}, {2, 4, 8, 4, 2}, {2, 4, 4, 4, 2}, {1, 2, 2, 2, 1}};
  for (int strength : {100, 50}) {
    CTarnholtImage8 source;
    Picture(source, 9, 8, [](int x, int y) { return x == 1 && y == 1 ? CPixel8(255, 255, 255, 77) : CPixel8(0, 0, 0, 77); });
    CJpegOptimize optimizer;
    optimizer.m_param = Request(&source, 80);
    optimizer.m_param.m_nBlur = strength;
    ASSERT_TRUE(optimizer.CheckSize());
    ASSERT_TRUE(optimizer.Blur());
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 9; ++x) {
        const CPixel8 was = source.GetPixel(uint32_t(x), uint32_t(y));
        const CPixel8 now = m_work.GetPixel(uint32_t(x), uint32_t(y));
        int want = was.r;
        if (x >= 1 && x <= 7 && y >= 1 && y <= 6) {
          // Finds the kernel cell that lies over the white pixel (1, 1) when the kernel is centred
          // on (x, y). At (1, 1) itself that is the middle cell [2][2].
          const int dx = 1 - x + 2, dy = 1 - y + 2;
          // The weights add up to 68. The white pixel itself blurs to 255 × 8 / 68 = 30; at
          // strength 50 it ends at (255 × 50 + 30 × 50) / 100 = 142.
          const int blurred = dx >= 0 && dx < 5 && dy >= 0 && dy < 5 ? 255 * weights[dy][dx] / 68 : 0;
          want = (was.r * (100 - strength) + blurred * strength) / 100;
        }
        EXPECT_EQ(now.r, want) << strength << " at " << x << "," << y;
        EXPECT_EQ(now.g, now.r);
        EXPECT_EQ(now.b, now.r);
        EXPECT_EQ(now.a, 77);
      }
    }
  }
}

TEST_F(JpegOptimizeTest, CoefficientShrinkingSparesMidGreyAndShrinksBrightBlocksMost) {
  struct CASE {
    int mean;
    double strength;  // the most a coefficient loses at i, over sqrt(i)
  };
  // The loss grows with the cube of the distance from 128. Above it the distance is divided by
  // 128, below it by 256, so black loses at most an eighth of the full strength. For a mean of 64
  // the cut is below 1 even at i = 63, so nothing changes.
  const CASE cases[] = {{128, 0}, {129, 0}, {255, 4 * std::pow(127.0 / 128, 3)}, {0, 4 * 0.125}, {64, 4 * std::pow(0.25, 3)}};
  for (const CASE& c : cases) {
    int16_t coef[64], was[64];
    // The DC coefficient is eight times the block's mean; the extra 3 is a remainder that must not
    // shift the mean.
    coef[0] = int16_t(c.mean * 8 + 3);
    for (int i = 1; i < 64; ++i) coef[i] = int16_t((i % 2 ? 1 : -1) * (i % 9) * 3);
    std::copy(coef, coef + 64, was);
    CJpegOptimize::QuantBlock(coef);
    EXPECT_EQ(coef[0], was[0]);
    for (int i = 1; i < 64; ++i) {
      // For white at i = 4 the cut is 2 × 3.907 = 7.8, taken as 7, so -12 becomes -5. A
      // coefficient smaller than its cut stops at 0 and does not change sign.
      const int cut = int(std::sqrt(double(i)) * c.strength);
      const int magnitude = std::max(std::abs(was[i]) - cut, 0);
      EXPECT_EQ(coef[i], was[i] > 0 ? magnitude : -magnitude) << c.mean << " at " << i;
    }
  }
}

TEST_F(JpegOptimizeTest, OptimisedTableFollowsTheAverages) {
  CJpegOptimize optimizer;
  optimizer.m_param.m_bAdpQTable = 1;
  // The averages are in zigzag order and the resulting table is in the same index order as the
  // standard one. An entry is the base value × 10 / (radius × average), with the radius being the
  // distance of (u, v) from the DC term, so strong and high frequencies get finer steps.
  uint16_t average[64] = {};
  average[1] = 10;  // natural (u 1, v 0), radius 1
  average[2] = 5;   // natural (u 0, v 1), radius 1
  average[4] = 7;   // natural (u 1, v 1), radius sqrt 2
  average[7] = 1;   // natural (u 2, v 1), radius sqrt 5
  average[63] = 1;  // natural (7, 7)
  optimizer.GetOptQTable(average);
  EXPECT_EQ(optimizer.m_rgQTable[0], 16u);
  EXPECT_EQ(optimizer.m_rgQTable[1], 11u);  // 11 × 10 / (1 × 10)
  EXPECT_EQ(optimizer.m_rgQTable[2], 20u);  // the standard table read at 2 row by row: 10 × 10 / 5
  EXPECT_EQ(optimizer.m_rgQTable[4], 24u);  // 24 × 10 / (1.414 × 7) = 24.2
  EXPECT_EQ(optimizer.m_rgQTable[7], 255u);  // 61 × 10 / 2.236 = 272.8, capped
  EXPECT_EQ(optimizer.m_rgQTable[63], 100u);  // 99 × 10 / 9.899 = 100.01
  for (int i = 0; i < 64; ++i) {
    EXPECT_LE(optimizer.m_rgQTable[i], 255u) << i;
    // A frequency that never occurs has average 0, which cannot be divided by; it gets the
    // coarsest step, 255.
    if (i != 0 && average[i] == 0) {
      EXPECT_EQ(optimizer.m_rgQTable[i], 255u) << i;
    }
  }
  // Without the adaptive option the step must overwrite the table just computed with the standard
  // one.
  optimizer.m_param.m_bAdpQTable = 0;
  optimizer.GetOptQTable(average);
  EXPECT_TRUE(std::equal(std::begin(optimizer.m_rgQTable), std::end(optimizer.m_rgQTable), std_luminance_quant_tbl));
}

// The search ends on a quality whose file fits while the next one up does not, each checked by
// an encoding of its own (sizes need not grow strictly with the quality), never above the
// request; the written file is the one measured.
TEST_F(JpegOptimizeTest, QualitySearchFindsTheLargestFittingQuality) {
  CTarnholtImage8 source;
  Picture(source, 256, 256, PhotoPixel);
  for (uint8_t chroma : {CJpegOptimize::CHROMA_SUBSAMPLED, CJpegOptimize::CHROMA_FULL}) {
    // The codec takes full-resolution chroma as a quality 100 higher, while the record and
    // m_nFoundQuality stay on the plain scale; the offset joins the two.
    const int offset = chroma ? 100 : 0;
    for (int request : {90, 60}) {
      const uint32_t atRequest = EncodedSize(source, request + offset);
      for (int32_t targetKB : {6, 9, 14, 20}) {
        const std::string name = "q" + std::to_string(request) + "_" + std::to_string(targetKB) + ".jpg";
        JPEG_OPTIMIZE_PARAM r = Request(&source, request, name);
        r.m_nHighColor = chroma;
        r.m_nSizePolicy = CJpegOptimize::POLICY_QUALITY;
        r.m_nTargetKB = targetKB;
        CJpegOptimize optimizer;
        ASSERT_TRUE(Run(optimizer, r)) << name;
        const uint32_t target = uint32_t(targetKB) * 1024;
        const Bytes file = ReadFile(PathOf(name));
        EXPECT_EQ(file.size(), optimizer.m_nFileSize) << name;
        EXPECT_LE(optimizer.m_nFileSize, target) << name;
        // If the requested quality already meets the target there is nothing to search, and
        // m_nFoundQuality stays 0.
        if (atRequest <= target) {
          EXPECT_EQ(optimizer.m_nFoundQuality, 0) << name << ": the request fits, no search";
          continue;
        }
        const int found = optimizer.m_nFoundQuality;
        ASSERT_GE(found, 1) << name;
        ASSERT_LT(found, request) << name;
        EXPECT_EQ(EncodedSize(source, found + offset), optimizer.m_nFileSize) << name;
        // When found + 1 is the request itself this holds as well, because the request was just
        // shown to be too large.
        EXPECT_GT(EncodedSize(source, found + 1 + offset), target) << name << ": " << found + 1 << " fits too";
      }
    }
  }
}

TEST_F(JpegOptimizeTest, QualitySearchGivesOneWhenNothingFits) {
  CTarnholtImage8 source;
  Picture(source, 256, 256, Noise);
  // Noise at full chroma does not fit 1 KB at any quality, so the search falls through to 1. That
  // is still a successful run, and the file is written although it misses the target.
  JPEG_OPTIMIZE_PARAM r = Request(&source, 0, "none.jpg");  // 0: the codec's 100
  r.m_nHighColor = CJpegOptimize::CHROMA_FULL;
  r.m_nSizePolicy = CJpegOptimize::POLICY_QUALITY;
  r.m_nTargetKB = 1;
  CJpegOptimize optimizer;
  ASSERT_TRUE(Run(optimizer, r));
  EXPECT_EQ(optimizer.m_nFoundQuality, 1);
  EXPECT_GT(optimizer.m_nFileSize, 1024u);
  // The file is the encoding the search measured, quality 1 and all.
  ASSERT_TRUE(std::filesystem::exists(PathOf("none.jpg")));
  EXPECT_EQ(std::filesystem::file_size(PathOf("none.jpg")), optimizer.m_nFileSize);
}

TEST_F(JpegOptimizeTest, ShrinkSearchEndsBelowNinetyPercentOfTheTarget) {
  CTarnholtImage8 source;
  Picture(source, 256, 256, PhotoPixel);
  for (int32_t targetKB : {3, 8, 16}) {
    const std::string name = "shrink" + std::to_string(targetKB) + ".jpg";
    JPEG_OPTIMIZE_PARAM r = Request(&source, 85, name);
    r.m_nSizePolicy = CJpegOptimize::POLICY_SHRINK;
    r.m_nTargetKB = targetKB;
    r.m_bAdpQTable = 1;
    CJpegOptimize optimizer;
    ASSERT_TRUE(Run(optimizer, r)) << targetKB;
    // The limit is a strict one at 90 percent: for 8 KB the file must be below 8192 × 0.9 = 7372.8
    // bytes.
    const double limit = targetKB * 1024 * 0.9;
    EXPECT_LT(optimizer.m_nFileSize, limit) << targetKB;
    EXPECT_EQ(ReadFile(PathOf(name)).size(), optimizer.m_nFileSize) << targetKB;
    // This policy reaches the target by making the picture smaller, in proportion, and leaves the
    // quality alone, so no found quality is recorded. The standard table is used even though the
    // adaptive one was asked for.
    EXPECT_LT(m_work.m_nWidth, 256u) << targetKB;
    EXPECT_EQ(m_work.m_nWidth, m_work.m_nHeight) << targetKB;
    EXPECT_EQ(optimizer.m_bStdTable, 1) << targetKB;
    EXPECT_EQ(optimizer.m_nFoundQuality, 0) << targetKB;
  }
}

// A target no picture reaches (beyond what a run accepts, so the steps run by hand) ends with
// the smallest candidate, which is written.
TEST_F(JpegOptimizeTest, UnreachableShrinkTargetWritesTheSmallestCandidate) {
  CTarnholtImage8 source, encode;
  Picture(source, 64, 48, PhotoPixel);
  CJpegOptimize optimizer;
  optimizer.m_param = Request(&source, 90, "smallest.jpg");
  optimizer.m_param.m_nSizePolicy = CJpegOptimize::POLICY_SHRINK;
  optimizer.m_param.m_nTargetKB = 0;
  ASSERT_TRUE(optimizer.CheckSize());
  // The size control shrinks the picture it is given, so it works on a copy of the prepared one.
  ASSERT_TRUE(encode.DuplicateFrom(&m_work));
  ASSERT_TRUE(optimizer.TestJpegSave());
  // No file is smaller than 0 bytes, so the shrinking goes on until it has no smaller step left,
  // and that must count as success and not as an error.
  ASSERT_TRUE(optimizer.ImageSizeControl(&encode));
  EXPECT_LE(encode.m_nWidth, 5u);
  EXPECT_LE(encode.m_nHeight, 5u);
  ASSERT_TRUE(optimizer.FinalSave(&encode));
  CTarnholtImage8 written;
  ASSERT_TRUE(written.LoadFile(Utf8ToWide(PathOf("smallest.jpg")).c_str()));
  EXPECT_EQ(written.m_nWidth, encode.m_nWidth);
  EXPECT_EQ(written.m_nHeight, encode.m_nHeight);
}

// A test run writes nothing and leaves the decoded JPEG of the prepared picture behind m_pDst;
// so does a request that asks to save without a path.
TEST_F(JpegOptimizeTest, TestRunsLeaveTheDecodedPreview) {
  CTarnholtImage8 source;
  Picture(source, 40, 24, PhotoPixel);
  unsigned char* buffer = nullptr;
  unsigned int length = 0;
  // The expected preview is built with the codec alone, at the request's quality and with
  // subsampled chroma. Equal lengths and equal decoded bytes then show that the optimiser encoded
  // the same picture with the same settings.
  ASSERT_TRUE(CImageCodec().SaveJpegFileMem(&buffer, &length, &source, 70));
  CTarnholtImage8 decoded;
  ASSERT_TRUE(CImageCodec::DecodeJpegMem(buffer, length, &decoded));
  std::free(buffer);
  struct CASE {
    const char* name;
    uint8_t flags;
    bool path;
  };
  // The test flag wins over the save flag, so the second case has a path and still must not create
  // a file.
  const CASE cases[] = {{"test flag", CJpegOptimize::FLAG_TEST, true},
                        {"test and save flags", CJpegOptimize::FLAG_TEST | CJpegOptimize::FLAG_SAVE, true},
                        {"save without a path", CJpegOptimize::FLAG_SAVE, false}};
  for (const CASE& c : cases) {
    JPEG_OPTIMIZE_PARAM r = Request(&source, 70, c.path ? "test.jpg" : "");
    r.m_nFlags = c.flags;
    CJpegOptimize optimizer;
    ASSERT_TRUE(Run(optimizer, r)) << c.name;
    EXPECT_FALSE(std::filesystem::exists(PathOf("test.jpg"))) << c.name;
    EXPECT_EQ(optimizer.m_nFileSize, length) << c.name;
    ASSERT_EQ(m_work.m_nBufferSize, decoded.m_nBufferSize) << c.name;
    EXPECT_EQ(std::memcmp(m_work.m_pBuffer, decoded.m_pBuffer, decoded.m_nBufferSize), 0) << c.name;
  }
}

// Without bit 2 or 4 the run only prepares the working picture: resized, blurred and, with
// the shrinking, passed through YUV and shrunk; nothing is encoded.
TEST_F(JpegOptimizeTest, RequestWithoutSaveOrTestOnlyPrepares) {
  CTarnholtImage8 source;
  Picture(source, 64, 64, PhotoPixel);
  for (uint8_t optMore : {0, 1}) {
    JPEG_OPTIMIZE_PARAM r = Request(&source, 70, "prepared.jpg");
    r.m_nFlags = 0;
    r.m_nResizeType = CJpegOptimize::RESIZE_WIDTH;
    r.m_nResizeValue = 48;
    r.m_nBlur = 40;
    r.m_bOptMore = optMore;
    CJpegOptimize optimizer;
    // An odd starting value shows that the run leaves the size untouched, where a 0 could also
    // have been written by it.
    optimizer.m_nFileSize = 12345;
    ASSERT_TRUE(Run(optimizer, r));
    EXPECT_EQ(optimizer.m_nFileSize, 12345u);
    EXPECT_EQ(optimizer.m_nEncodings, 0);
    EXPECT_FALSE(std::filesystem::exists(PathOf("prepared.jpg")));
    ASSERT_EQ(m_work.m_nWidth, 48u);
    ASSERT_EQ(m_work.m_nHeight, 48u);

    // The resize and the blur by hand, then the YUV round trip the shrinking goes through.
    CJpegOptimize steps;
    CTarnholtImage8 byHand;
    steps.m_param = r;
    // The hand-made steps need a destination of their own, or they would overwrite the result in
    // m_work that they are compared with.
    steps.m_param.m_pDst = &byHand;
    ASSERT_TRUE(steps.CheckSize());
    ASSERT_TRUE(steps.Blur());
    // The YUV round trip alone already changes pixels. Applying it here too means that a remaining
    // difference comes from the shrinking of the coefficients.
    if (optMore) {
      byHand.ToYUV();
      byHand.ToRGB();
    }
    const bool same = std::memcmp(m_work.m_pBuffer, byHand.m_pBuffer, byHand.m_nBufferSize) == 0;
    EXPECT_EQ(same, !optMore) << "shrinking " << int(optMore);
  }
}

// The optimised table is taken only when its test file is strictly smaller; the search and
// the file then use it too.
TEST_F(JpegOptimizeTest, AdaptiveTableOnlyWhenStrictlySmaller) {
  struct CASE {
    const char* name;
    int w, h;
    PixelAt at;
  };
  const CASE cases[] = {{"photo", 128, 128, PhotoPixel}, {"smooth", 128, 128, Smooth}, {"tiny", 7, 7, PhotoPixel}};
  bool sawOptimised = false;
  for (const CASE& c : cases) {
    CTarnholtImage8 source;
    Picture(source, c.w, c.h, c.at);
    // At quality 50 the scale is 100, and (base × 100 + 50) / 100 gives the base back, so the
    // table in the file can be compared with the unscaled one.
    JPEG_OPTIMIZE_PARAM r = Request(&source, 50, "adaptive.jpg");
    r.m_bAdpQTable = 1;
    CJpegOptimize optimizer;
    ASSERT_TRUE(Run(optimizer, r)) << c.name;
    // The table comparison saw the YUV round trip of the source.
    CTarnholtImage8 prepared;
    ASSERT_TRUE(prepared.DuplicateFrom(&source));
    prepared.ToYUV();
    prepared.ToRGB();
    const uint32_t standard = EncodedSize(prepared, 50), optimised = EncodedSize(prepared, 50, optimizer.m_rgQTable);
    // With equal sizes the standard table stays, so the flag turns 0 only for a strictly smaller
    // file.
    EXPECT_EQ(optimizer.m_bStdTable, optimised < standard ? 0 : 1) << c.name;
    EXPECT_EQ(optimizer.m_nFileSize, std::min(standard, optimised)) << c.name;
    const JPEG_HEADER header = ParseJpeg(ReadFile(PathOf("adaptive.jpg")));
    ASSERT_TRUE(header.parsed) << c.name;
    for (int k = 0; k < 64; ++k) {
      const unsigned base = optimizer.m_bStdTable ? std_luminance_quant_tbl[k] : optimizer.m_rgQTable[k];
      EXPECT_EQ(header.lumaTable[k], base) << c.name << " at " << k;
    }
    sawOptimised |= optimizer.m_bStdTable == 0;
  }
  // Without this check the test would also pass if the optimised table were never chosen.
  EXPECT_TRUE(sawOptimised) << "no case took the optimised table";
}

// Our files carry full-resolution chroma when asked (also when the automatic choice asks for
// it), the scaled custom table when it was taken, and 72 dots per inch.
TEST_F(JpegOptimizeTest, WrittenFilesCarryTheChosenSamplingTableAndDensity) {
  struct CASE {
    const char* name;
    int w, h;
    uint8_t chroma;
    int quality;
    int wantLuma;
  };
  // The strip is three pixels wide and gets full chroma from the automatic choice; the gradient
  // has no fine colour detail and is subsampled. The qualities 80 and 30 cover both branches of
  // the table scaling.
  const CASE cases[] = {{"subsampled", 64, 64, CJpegOptimize::CHROMA_SUBSAMPLED, 80, 0x22},
                        {"full chroma", 64, 64, CJpegOptimize::CHROMA_FULL, 80, 0x11},
                        {"automatic on a 3-pixel strip", 3, 40, CJpegOptimize::CHROMA_AUTO, 80, 0x11},
                        {"automatic on a gradient", 64, 64, CJpegOptimize::CHROMA_AUTO, 30, 0x22}};
  for (const CASE& c : cases) {
    CTarnholtImage8 source;
    Picture(source, c.w, c.h, c.w < 4 ? PixelAt(PhotoPixel) : PixelAt(Smooth));
    JPEG_OPTIMIZE_PARAM r = Request(&source, c.quality, "sampling.jpg");
    r.m_nHighColor = c.chroma;
    CJpegOptimize optimizer;
    ASSERT_TRUE(Run(optimizer, r)) << c.name;
    const JPEG_HEADER header = ParseJpeg(ReadFile(PathOf("sampling.jpg")));
    ASSERT_TRUE(header.parsed) << c.name;
    EXPECT_EQ(header.lumaSampling, c.wantLuma) << c.name;
    EXPECT_EQ(header.chromaSampling, 0x11) << c.name;
    // Unit 1 in the JFIF header means dots per inch.
    EXPECT_EQ(header.densityUnit, 1) << c.name;
    EXPECT_EQ(header.xDensity, 72) << c.name;
    EXPECT_EQ(header.yDensity, 72) << c.name;
    for (int k = 0; k < 64; ++k) EXPECT_EQ(header.lumaTable[k], Scaled(std_luminance_quant_tbl[k], c.quality)) << c.name;
  }
}

TEST_F(JpegOptimizeTest, TinyPicturesSucceedWithEveryOption) {
  // Both sides are smaller than one 8 × 8 block, so each step has to cope with a picture that has
  // no whole block. Only success and a written file are asked for, not that the target of 1 KB is
  // met.
  for (int side : {1, 7}) {
    for (uint8_t policy : {CJpegOptimize::POLICY_NONE, CJpegOptimize::POLICY_SHRINK, CJpegOptimize::POLICY_QUALITY}) {
      for (uint8_t resize : {CJpegOptimize::RESIZE_NONE, CJpegOptimize::RESIZE_LONG_SIDE, CJpegOptimize::RESIZE_PIXELS}) {
        const std::string name = "tiny" + std::to_string(side) + ".jpg";
        CTarnholtImage8 source;
        Picture(source, side, side, PhotoPixel);
        JPEG_OPTIMIZE_PARAM r = Request(&source, 95, name);
        r.m_nHighColor = CJpegOptimize::CHROMA_AUTO;
        r.m_bAdpQTable = r.m_bOptMore = 1;
        r.m_nBlur = 100;
        r.m_nResizeType = resize;
        r.m_nResizeValue = 4;
        r.m_nSizePolicy = policy;
        r.m_nTargetKB = 1;
        CJpegOptimize optimizer;
        EXPECT_TRUE(Run(optimizer, r)) << side << " policy " << int(policy) << " resize " << int(resize);
        EXPECT_TRUE(std::filesystem::exists(PathOf(name)));
        // Removed after each round, so that the next check cannot be satisfied by an older file.
        std::filesystem::remove(PathOf(name));
      }
    }
  }
}

class JpegOptimizeJobTest : public JpegOptimizeTest {
 protected:
  // The poster is declared before the thread that holds its address, so it is built first and
  // destroyed last.
  CAbortingPoster m_poster;
  CJobThread m_thread{&m_poster};
};

// An abort after the pre-blur or after the analysis fails the run and writes nothing.
TEST_F(JpegOptimizeJobTest, AnAbortFailsTheRunAndWritesNothing) {
  ASSERT_TRUE(m_thread.Running());
  CTarnholtImage8 source;
  Picture(source, 64, 64, PhotoPixel);
  CJpegOptimize optimizer;
  size_t jobs = 0;
  for (unsigned long long at : {20ull, 60ull}) {
    // Set while the worker is idle, since the previous job has been waited for; the poster then
    // aborts the job at that progress value.
    m_poster.m_nAbortAt = at;
    JPEG_OPTIMIZE_PARAM r = Request(&source, 80, "aborted.jpg");
    r.m_bAdpQTable = 1;
    m_thread->DoAlgorithm(&optimizer, nullptr, nullptr, &r, 7);
    // The count of ended jobs runs on over the whole test, so each wait asks for one more. The
    // wait also keeps the request alive, as the worker reads it through a pointer.
    ASSERT_TRUE(m_poster.WaitForEnds(++jobs));
    EXPECT_EQ(m_poster.Ends().back(), std::make_pair(7, 0)) << at;
    EXPECT_FALSE(std::filesystem::exists(PathOf("aborted.jpg"))) << at;
  }
  // Progress ends at 100, so 1000 is never reached and the job runs to its end. It uses the
  // optimiser of the two aborted runs, which shows that an abort does not spoil the next run.
  m_poster.m_nAbortAt = 1000;
  JPEG_OPTIMIZE_PARAM r = Request(&source, 80, "aborted.jpg");
  r.m_bAdpQTable = 1;
  m_thread->DoAlgorithm(&optimizer, nullptr, nullptr, &r, 7);
  ASSERT_TRUE(m_poster.WaitForEnds(++jobs));
  // An end is reported as the job's number 7 with its result, 1 for success and 0 for the aborted
  // runs above.
  EXPECT_EQ(m_poster.Ends().back(), std::make_pair(7, 1));
  EXPECT_TRUE(std::filesystem::exists(PathOf("aborted.jpg")));
  const std::vector<unsigned long long> progress = m_poster.Progress();
  EXPECT_EQ(progress.back(), 100u);
}

}  // namespace
