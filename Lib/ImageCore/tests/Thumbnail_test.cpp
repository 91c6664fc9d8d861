/*
 * Checks how CImageCodec makes thumbnails: the size rule, the choice between a JPEG's DC
 * coefficients, its pixels and its EXIF thumbnail, the other file types, raw previews and the
 * cropping of black edges. Most tests build a picture in code, write it to a CTempFile and load it
 * back through LoadThumb, whose fourth argument selects the precise pass when true and the quick
 * pass when false. The pictures are chosen so that the size or the contrast of the result tells
 * which path produced it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "ImageCodec.h"
#include "TarnholtImage.h"
#include "support/JpegFixtures.h"
#include "support/TestFiles.h"

using testfiles::Bytes;
using testfiles::CTempFile;
using testfiles::Picture;

namespace {

// Columns alternately black and white: the DC decode sees one flat gray, any decode of the
// pixels keeps stripes.
CPixel8 Stripes(uint32_t x, uint32_t) {
  const uint8_t v = x % 2 ? 255 : 0;
  return CPixel8(v, v, v, 255);
}

// The range of the green channel over the whole picture, 0 for a flat one. Green is enough because
// the pictures measured here are gray.
int Spread(const CTarnholtImage8& image) {
  int lo = 255, hi = 0;
  for (uint32_t i = 0; i < image.m_nTotalPixel; ++i) {
    lo = std::min<int>(lo, image.m_pBuffer[i].g);
    hi = std::max<int>(hi, image.m_pBuffer[i].g);
  }
  return hi - lo;
}

// A camera thumbnail: mid gray with black bars of bar rows at the top and the bottom.
testfiles::PixelAt Letterboxed(uint32_t h, uint32_t bar) {
  // With h 120 and bar 16, rows 0 to 15 and 104 to 119 are black, which leaves 88 gray rows.
  return [h, bar](uint32_t, uint32_t y) {
    return y < bar || y >= h - bar ? CPixel8(0, 0, 0, 255) : CPixel8(128, 128, 128, 255);
  };
}

}  // namespace

// The short side is scaled by the same factor and cut to a whole number, but never below 1: 300 x
// 200 at size 200 gives 200 * 200 / 300 = 133, and 1000 x 3 at size 100 would give 0.3 and becomes
// 1.
TEST(Thumbnail, FitRuleMakesTheLongSideTheSize) {
  struct Case {
    uint32_t w, h, size, fitW, fitH;
  } cases[] = {
      {300, 200, 200, 200, 133}, {200, 300, 200, 133, 200}, {90, 90, 40, 40, 40}, {50, 40, 200, 200, 160},  // enlarged
      {1000, 3, 100, 100, 1},    {3, 1000, 100, 1, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    CTarnholtImage8 source, thumb;
    testfiles::Gradient(source, c.w, c.h);
    ASSERT_TRUE(CImageCodec::BmpToThumb(&source, &thumb, c.size));
    EXPECT_EQ(thumb.m_nWidth, c.fitW);
    EXPECT_EQ(thumb.m_nHeight, c.fitH);
  }
}

// A DC coefficient holds the mean of an 8 x 8 block, so 200 x 120 yields 25 x 15 values, just
// enough for size 25. A long side of 199 falls short and the pixels are decoded. 400 x 48 yields
// 50 x 6 values, which are then halved to 25 x 3.
TEST(Thumbnail, BigJpegsAreReadThroughTheirDCCoefficients) {
  // At size 25 the DC path starts at a side of 200.
  struct Case {
    uint32_t w, h;
    bool dc;
    uint32_t fitW, fitH;
  } cases[] = {{200, 120, true, 25, 15}, {120, 200, true, 15, 25}, {199, 120, false, 25, 15}, {400, 48, true, 25, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    CTempFile file("stripes.jpg", testfiles::JpegBytes(c.w, c.h, Stripes, 200));
    for (bool precise : {true, false}) {
      CTarnholtImage8 thumb;
      unsigned short height = 0, width = 0;
      // Starts as true so that the false expected below must have been written by the call.
      bool embedded = true;
      if (precise) {
        // The height comes before the width in the output arguments, here and in LoadThumb.
        ASSERT_TRUE(CImageCodec::JpgLoadThumb(file.Wide().c_str(), 25, &thumb, &height, &width));
        EXPECT_EQ(width, c.w);
        EXPECT_EQ(height, c.h);
        CTarnholtImage8 again;
        ASSERT_TRUE(CImageCodec::LoadThumb(file.Wide().c_str(), 25, &again, true, nullptr, nullptr, nullptr));
        EXPECT_EQ(0, std::memcmp(again.m_pBuffer, thumb.m_pBuffer, thumb.m_nBufferSize));
      } else {
        // The quick pass of a JPEG without an EXIF thumbnail follows the same size rule.
        ASSERT_TRUE(CImageCodec::LoadThumb(file.Wide().c_str(), 25, &thumb, false, &embedded, &height, &width));
        EXPECT_FALSE(embedded);
        EXPECT_EQ(width, 0);
      }
      // Each block averages as many black as white columns, so the DC path gives nearly one gray,
      // while scaled pixels keep a wide range.
      EXPECT_EQ(Spread(thumb) < 16, c.dc);
      EXPECT_EQ(thumb.m_nWidth, c.fitW);
      EXPECT_EQ(thumb.m_nHeight, c.fitH);
    }
  }
}

TEST(Thumbnail, TheEmbeddedThumbnailIsUsedWhenAllowedAndLosesItsBars) {
  ExifData* exif =
      testfiles::ExifWithThumbnail(testfiles::JpegBytes(160, 120, Letterboxed(120, 16), 200), EXIF_BYTE_ORDER_INTEL);
  // The main picture has another shape, so the result tells which one was used.
  const CTempFile file = testfiles::JpegFileWithExif(
      "embedded.jpg", testfiles::JpegBytes(300, 100, testfiles::Gradient(300, 100), 90), exif);
  // The block is already written into the file, and the fixture leaves the reference to its
  // caller.
  exif_data_unref(exif);

  CTarnholtImage8 embedded;
  // This call gives the stored thumbnail as it is, with the bars still on and no scaling.
  ASSERT_TRUE(CImageCodec::LoadThumbFromScheme(file.Path().c_str(), &embedded));
  EXPECT_EQ(embedded.m_nWidth, 160u);
  EXPECT_EQ(embedded.m_nHeight, 120u);

  CTarnholtImage8 thumb;
  bool used = false;
  // Values other than 0 show that the size outputs are left alone when the embedded thumbnail is
  // used.
  unsigned short height = 7, width = 7;
  ASSERT_TRUE(CImageCodec::LoadThumb(file.Wide().c_str(), 200, &thumb, false, &used, &height, &width));
  EXPECT_TRUE(used);
  // Bars on block edges stay exactly black through the encode: cropped to 160 x 88, then fitted.
  EXPECT_EQ(thumb.m_nWidth, 200u);
  // The cropped 160 x 88 is enlarged to the asked size: 200 * 88 / 160 = 110.
  EXPECT_EQ(thumb.m_nHeight, 110u);
  EXPECT_EQ(height, 7);
  EXPECT_EQ(width, 7);
  // Row 0 is gray only if the top bar is gone; the tolerance allows for the loss of the JPEG
  // encoding.
  EXPECT_NEAR(thumb.GetPixel(100, 0).g, 128, 8);

  used = false;
  // The precise pass passes over the embedded thumbnail and scales the main picture: 200 * 100 /
  // 300 = 66.67, cut to 66.
  ASSERT_TRUE(CImageCodec::LoadThumb(file.Wide().c_str(), 200, &thumb, true, &used, nullptr, nullptr));
  EXPECT_FALSE(used);
  EXPECT_EQ(thumb.m_nWidth, 200u);
  EXPECT_EQ(thumb.m_nHeight, 66u);

  const CTempFile plain("plain.jpg", testfiles::JpegBytes(30, 20, testfiles::Gradient(30, 20), 90));
  EXPECT_FALSE(CImageCodec::LoadThumbFromScheme(plain.Path().c_str(), &embedded));
}

TEST(Thumbnail, OtherTypesByPath) {
  CTarnholtImage8 small;
  testfiles::Gradient(small, 50, 40);
  struct Case {
    const char* name;
    unsigned size;
    uint32_t fitW, fitH;
    bool reportsSize;
  } cases[] = {
      {"small.png", 200, 50, 40, false},  // never enlarged on the decode path
      {"small.tga", 200, 200, 160, true},
      {"small.bmp", 25, 25, 20, false},
      {"mislabelled.gif", 25, 25, 20, false},  // PNG data: found by its signature
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CTempFile file(c.name, {});
    // The PNG data is saved under a .png name and then renamed over the empty .gif file, so the
    // CTempFile still removes it at the end.
    const std::string written = std::string(c.name) == "mislabelled.gif" ? file.Path() + ".png" : file.Path();
    ASSERT_TRUE(small.SaveToFile(Utf8ToWide(written).c_str(), false));
    if (written != file.Path()) {
      ASSERT_EQ(0, std::rename(written.c_str(), file.Path().c_str()));
    }
    CTarnholtImage8 thumb;
    unsigned short height = 0, width = 0;
    ASSERT_TRUE(CImageCodec::LoadThumb(file.Wide().c_str(), c.size, &thumb, true, nullptr, &height, &width));
    EXPECT_EQ(thumb.m_nWidth, c.fitW);
    EXPECT_EQ(thumb.m_nHeight, c.fitH);
    // The stored size is 50 x 40; where it is not reported, the outputs end up as 0.
    EXPECT_EQ(height, c.reportsSize ? 40 : 0);
    EXPECT_EQ(width, c.reportsSize ? 50 : 0);
  }
  // The file starts like a PNG signature but breaks off, so neither the name nor the first bytes
  // are enough for success.
  CTempFile broken("broken.png", {0x89, 'P', 'N', 'G', 1, 2, 3});
  CTarnholtImage8 thumb;
  EXPECT_FALSE(CImageCodec::LoadThumb(broken.Wide().c_str(), 64, &thumb, false, nullptr, nullptr, nullptr));
  EXPECT_FALSE(CImageCodec::LoadThumb(L"/nonexistent/a.jpg", 64, &thumb, true, nullptr, nullptr, nullptr));
}

TEST(Thumbnail, RawFilesGiveTheirEmbeddedPreview) {
  CTarnholtImage8 preview, thumb;
  ASSERT_TRUE(CImageCodec::LoadImagePreview(testfiles::Data("portrait.dng").c_str(), &preview));
  ASSERT_GT(preview.m_nTotalPixel, 0u);
  ASSERT_TRUE(
      CImageCodec::LoadThumb(testfiles::Data("portrait.dng").c_str(), 4, &thumb, false, nullptr, nullptr, nullptr));
  EXPECT_EQ(std::max(thumb.m_nWidth, thumb.m_nHeight), 4u);
  // The thumbnail must lie the same way as the preview, wide or tall.
  EXPECT_EQ(thumb.m_nWidth > thumb.m_nHeight, preview.m_nWidth > preview.m_nHeight);
  EXPECT_FALSE(CImageCodec::LoadImagePreview(testfiles::Data("bare.dng").c_str(), &preview));
  EXPECT_FALSE(
      CImageCodec::LoadThumb(testfiles::Data("bare.dng").c_str(), 64, &thumb, true, nullptr, nullptr, nullptr));
}

// The head is two 16-bit sizes, followed by three bytes per pixel without padding: 4 + 10 * 10 * 3
// = 304 bytes. One byte less, one byte more or a cut head is refused.
TEST(Thumbnail, PreviewBitmapsMustMatchTheirHead) {
  Bytes data = {10, 0, 10, 0};  // 10 x 10, little-endian like the machine
  for (int i = 0; i < 300; ++i) data.push_back(uint8_t(i));
  CTarnholtImage8 image;
  ASSERT_TRUE(CImageCodec::LoadPPMData(data.data(), unsigned(data.size()), &image));
  EXPECT_EQ(image.m_nWidth, 10u);
  EXPECT_EQ(image.GetPixel(0, 0), CPixel8(0, 1, 2, 255));  // top-left first, red first
  EXPECT_EQ(image.GetPixel(1, 0), CPixel8(3, 4, 5, 255));
  // One row takes 10 * 3 = 30 bytes, so the second row starts with the value 30.
  EXPECT_EQ(image.GetPixel(0, 1), CPixel8(30, 31, 32, 255));
  for (unsigned length : {303u, 3u}) EXPECT_FALSE(CImageCodec::LoadPPMData(data.data(), length, &image));
  data.push_back(0);
  EXPECT_FALSE(CImageCodec::LoadPPMData(data.data(), unsigned(data.size()), &image));
}

// Bars of 12 rows leave 120 - 24 = 96. An all black picture still keeps 81 x 61, because the
// search from each side stops at about a quarter.
TEST(Thumbnail, BlackEdgesAreCroppedByAQuarterAtMost) {
  const auto black = [](uint32_t, uint32_t) { return CPixel8(0, 0, 0, 255); };
  struct Case {
    const char* what;
    uint32_t w, h;
    testfiles::PixelAt at;
    uint32_t cropW, cropH;
  } cases[] = {
      {"bars of 12 rows", 160, 120, Letterboxed(120, 12), 160, 96},
      {"no black samples", 160, 120, testfiles::Gradient(160, 120), 160, 120},
      {"all black", 160, 120, black, 81, 61},
      {"tiny", 3, 2, black, 3, 2},
      // Only green at the left sample and red at the right sample count: every row is black.
      {"red left, green right", 160, 120,
       [](uint32_t x, uint32_t) { return x < 80 ? CPixel8(200, 0, 0, 255) : CPixel8(0, 200, 0, 255); }, 160, 61},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CTarnholtImage8 image;
    Picture(image, c.w, c.h, c.at);
    CImageCodec::RemoveBlackEdge(&image);
    EXPECT_EQ(image.m_nWidth, c.cropW);
    EXPECT_EQ(image.m_nHeight, c.cropH);
  }
  CTarnholtImage8 bars;
  Picture(bars, 160, 120, Letterboxed(120, 12));
  CImageCodec::RemoveBlackEdge(&bars);
  // No JPEG encoding is involved here, so a single black row left over would raise the spread to
  // 128.
  EXPECT_EQ(Spread(bars), 0);
}
