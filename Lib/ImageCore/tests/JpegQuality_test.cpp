/*
 * Compares the JPEG bytes from the quality-number interface with those from a CxImage set up by
 * hand, so a wrong setting shows as a byte difference. Encoded supplies that reference for file
 * saving, memory saving and the custom quantization table. Decoding is checked within a tolerance,
 * along with the limits on size and input.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "CxFile.h"
#include "ImageCodec.h"
#include "TarnholtImage.h"
#include "support/JpegFixtures.h"
#include "support/TestFiles.h"

using testfiles::Bytes;

namespace {

void Picture(CTarnholtImage8& image) {
  ASSERT_TRUE(image.Create(24, 16));
  // Red and green rise evenly to 230 and 225, while blue wraps past 255: 23 * 15 = 345 is stored
  // as 89.
  for (uint32_t y = 0; y < 16; ++y)
    for (uint32_t x = 0; x < 24; ++x) image.PutPixel(x, y, CPixel8(uint8_t(10 * x), uint8_t(15 * y), uint8_t(x * y), 255));
}

// What the encoder writes with explicit settings.
Bytes Encoded(const CTarnholtImage8& image, int quality, bool subsample) {
  CxImage codec;
  EXPECT_TRUE(CImageCodec::BmpToImg(&image, &codec));
  codec.SetJpegQuality(uint8_t(quality));
  if (!subsample) codec.SetJpegYUVSample(0);
  CxMemFile file;
  EXPECT_TRUE(codec.Encode(&file, CXIMAGE_FORMAT_JPG));
  size_t size = 0;
  // Detach hands the buffer over, so it has to be freed here.
  unsigned char* bytes = file.Detach(&size);
  Bytes out(bytes, bytes + size);
  std::free(bytes);
  return out;
}

}  // namespace

TEST(JpegQuality, QualityNumbersMapToEncoderSettings) {
  CTarnholtImage8 image;
  Picture(image);
  struct Case {
    int asked, quality;
    bool subsample;
  };
  // Up to 100 the number is the quality itself, except that 0 means 100. Above 100, 100 is
  // subtracted and chroma subsampling is switched off, so 150 gives 50. Both ranges have a floor
  // of 2: 1 and 101 each end there.
  for (const Case& c : {Case{0, 100, true}, Case{1, 2, true}, Case{75, 75, true}, Case{100, 100, true},
                        Case{150, 50, false}, Case{200, 100, false}, Case{101, 2, false}}) {
    SCOPED_TRACE(c.asked);
    EXPECT_EQ(testfiles::JpegBytes(image, c.asked), Encoded(image, c.quality, c.subsample));
  }
}

TEST(JpegQuality, FileSavingFloorsAtTwoAndNeedsAJpegName) {
  CTarnholtImage8 image;
  Picture(image);
  testfiles::CTempFile jpg("q.jpg", {});
  ASSERT_TRUE(CImageCodec().SaveJpegFile(jpg.Wide().c_str(), &image, 1, 72));
  EXPECT_EQ(jpg.Read(), Encoded(image, 2, true));
  // The old content shows that a refused name leaves the file untouched.
  testfiles::CTempFile png("q.png", {'o', 'l', 'd'});
  EXPECT_FALSE(CImageCodec().SaveJpegFile(png.Wide().c_str(), &image, 75, 72));
  EXPECT_EQ(png.Read(), Bytes({'o', 'l', 'd'}));
}

TEST(JpegQuality, MemoryRoundTripAndBadData) {
  CTarnholtImage8 image, back;
  Picture(image);
  // 200 selects quality 100 without subsampling, which keeps the loss within the tolerance of 6
  // below.
  const Bytes jpeg = testfiles::JpegBytes(image, 200);
  ASSERT_TRUE(CImageCodec::DecodeJpegMem(jpeg.data(), unsigned(jpeg.size()), &back));
  ASSERT_EQ(back.m_nWidth, 24u);
  ASSERT_EQ(back.m_nHeight, 16u);
  for (uint32_t i = 0; i < image.m_nTotalPixel; ++i) EXPECT_NEAR(back.m_pBuffer[i].g, image.m_pBuffer[i].g, 6);
  const Bytes truncated(jpeg.begin(), jpeg.begin() + 20);
  EXPECT_FALSE(CImageCodec::DecodeJpegMem(truncated.data(), unsigned(truncated.size()), &back));
  // Sides up to 20000 are decoded.
  for (uint32_t side : {20000u, 20001u}) {
    CTarnholtImage8 wide;
    ASSERT_TRUE(wide.Create(side, 1));
    const Bytes strip = testfiles::JpegBytes(wide, 75);
    EXPECT_EQ(CImageCodec::DecodeJpegMem(strip.data(), unsigned(strip.size()), &back), side == 20000u) << side;
  }
  // The buffer pointer must be null on entry; one that is already set is refused.
  unsigned char* notNull = reinterpret_cast<unsigned char*>(1);
  unsigned int length = 0;
  EXPECT_FALSE(CImageCodec().SaveJpegFileMem(&notNull, &length, &image, 75));
}

TEST(JpegQuality, CustomLuminanceTableBelongsToItsObject) {
  CTarnholtImage8 image;
  Picture(image);
  unsigned int table[64];
  for (int i = 0; i < 64; ++i) table[i] = unsigned(4 + i);
  auto encode = [&image](const CImageCodec& codec) {
    unsigned char* buffer = nullptr;
    unsigned int length = 0;
    EXPECT_TRUE(codec.SaveJpegFileMem(&buffer, &length, &image, 75));
    Bytes out(buffer, buffer + length);
    std::free(buffer);
    return out;
  };
  // Two objects, with the table set on one: other must still encode like the plain quality 75
  // reference, which a table shared between objects would break.
  CImageCodec custom, other;
  custom.SetQTable(table);
  CxImage codec;
  ASSERT_TRUE(CImageCodec::BmpToImg(&image, &codec));
  codec.SetJpgAdpQTable(table);
  CxMemFile file;
  ASSERT_TRUE(codec.Encode(&file, CXIMAGE_FORMAT_JPG));
  size_t size = 0;
  unsigned char* bytes = file.Detach(&size);
  EXPECT_EQ(encode(custom), Bytes(bytes, bytes + size));
  std::free(bytes);
  EXPECT_EQ(encode(other), Encoded(image, 75, true));
  // A first entry of 0 switches the table off.
  table[0] = 0;
  custom.SetQTable(table);
  EXPECT_EQ(encode(custom), Encoded(image, 75, true));
}
