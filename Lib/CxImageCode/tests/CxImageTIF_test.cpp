#include "CxImageTIF.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <tiffio.h>

#include "support/CodecTest.h"

namespace {
struct TiffLayout {
  uint32_t width, height;
  uint16_t spp, bps, photometric;
  Bytes samples;  // contiguous, top row first
  uint16_t extraSample = 0xFFFF;  // none
  uint16_t orientation = ORIENTATION_TOPLEFT;
  bool tiled = false;
  std::vector<uint16_t> colorMap;  // red, green, blue arrays of 2^bps entries each
};

// libtiff writes only to files: the layout goes through a temporary one.
Bytes WriteTiff(const TiffLayout& s) {
  const std::string path = TempFilePath("variant.tif");
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  if (!tif) return {};
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, s.width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, s.height);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, s.spp);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, s.bps);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, s.photometric);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_ORIENTATION, s.orientation);
  if (s.extraSample != 0xFFFF) TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &s.extraSample);
  if (!s.colorMap.empty()) {
    const size_t n = s.colorMap.size() / 3;
    TIFFSetField(tif, TIFFTAG_COLORMAP, &s.colorMap[0], &s.colorMap[n], &s.colorMap[2 * n]);
  }
  const size_t rowBytes = s.samples.size() / s.height;
  if (s.tiled) {
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, 16);
    TIFFSetField(tif, TIFFTAG_TILELENGTH, 16);
    Bytes tile(16 * 16 * s.spp * s.bps / 8);
    for (uint32_t y = 0; y < s.height; ++y)
      std::copy_n(&s.samples[y * rowBytes], rowBytes, &tile[y * 16 * s.spp * s.bps / 8]);
    TIFFWriteTile(tif, tile.data(), 0, 0, 0, 0);
  } else {
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, s.height);
    for (uint32_t y = 0; y < s.height; ++y)
      TIFFWriteScanline(tif, const_cast<uint8_t*>(&s.samples[y * rowBytes]), y, 0);
  }
  TIFFClose(tif);
  Bytes bytes = ReadFile(path);
  std::remove(path.c_str());
  return bytes;
}
}  // namespace

TEST(CxImageTIFTest, DecodesTheCommonVariants) {
  std::vector<uint16_t> map(3 * 16);
  map[1] = 0xFFFF;            // index 1: red
  map[16 + 2] = 0xFF00;       // index 2: green
  map[32 + 3] = 0x8000;       // index 3: half blue
  struct Case {
    const char* name;
    TiffLayout layout;
    std::vector<uint32_t> expected;
    std::vector<uint8_t> alpha;
  } cases[] = {
      {"8-bit RGBA, unassociated alpha kept exactly",
       {2, 1, 4, 8, PHOTOMETRIC_RGB, {10, 20, 30, 0, 40, 50, 60, 7}, EXTRASAMPLE_UNASSALPHA},
       {0x0A141E, 0x28323C}, {0, 7}},
      {"associated alpha is divided out",
       {1, 1, 4, 8, PHOTOMETRIC_RGB, {50, 25, 0, 128}, EXTRASAMPLE_ASSOCALPHA}, {0x643200}, {128}},
      {"16-bit RGB keeps the high bytes",
       {1, 1, 3, 16, PHOTOMETRIC_RGB, {0x34, 0x12, 0x78, 0x56, 0xBC, 0x9A}}, {0x12569A}, {}},
      {"bottom-left orientation is turned upright",
       {1, 2, 1, 8, PHOTOMETRIC_MINISBLACK, {1, 2}, 0xFFFF, ORIENTATION_BOTLEFT},
       {0x020202, 0x010101}, {}},
      {"tiled RGB", {2, 2, 3, 8, PHOTOMETRIC_RGB, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 0xFFFF,
                     ORIENTATION_TOPLEFT, true},
       {0x010203, 0x040506, 0x070809, 0x0A0B0C}, {}},
      {"4-bit palette", {2, 1, 1, 4, PHOTOMETRIC_PALETTE, {0x12, 0x30}, 0xFFFF, ORIENTATION_TOPLEFT,
                         false, map},
       {0xFF0000, 0x00FF00}, {}},
      {"white is zero", {2, 1, 1, 8, PHOTOMETRIC_MINISWHITE, {0, 255}}, {0xFFFFFF, 0x000000}, {}},
  };
  for (const Case& c : cases) {
    const Bytes file = WriteTiff(c.layout);
    ASSERT_FALSE(file.empty()) << c.name;
    EXPECT_TRUE(
        DecodesTo(file, CXIMAGE_FORMAT_TIF, c.layout.width, c.layout.height, c.expected, c.alpha))
        << c.name;
  }
}

TEST(CxImageTIFTest, ShortFileClaimingAHugeSizeCostsLittle) {
  // 150 bytes: one LZW strip of 28 bytes for a 16000 × 16000 gray picture, or a strip whose
  // byte count reaches far beyond the file.
  for (const uint32_t stripBytes : {28u, 0x7FFFFFFFu}) {
    ByteBuilder b;
    b.Raw({'I', 'I', 42, 0}).U32(8).U16(9);
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t value) {
      b.U16(tag).U16(type).U32(1);
      if (type == 3) b.U16(value).U16(0);
      else b.U32(value);
    };
    entry(256, 4, 16000);
    entry(257, 4, 16000);
    entry(258, 3, 8);
    entry(259, 3, COMPRESSION_LZW);
    entry(262, 3, PHOTOMETRIC_MINISBLACK);
    entry(273, 4, 122);
    entry(277, 3, 1);
    entry(278, 4, 16000);
    entry(279, 4, stripBytes);
    b.U32(0);
    b.Raw({0x80, 0x00, 0x20, 0x10}).Fill(24, 0x5A);
    ASSERT_EQ(b.bytes.size(), 150u);
    const ChildCost cost = CostInChild([&] {
      CxImage image;
      return DecodeFromMemory(b.bytes, CXIMAGE_FORMAT_TIF, image);
    });
    ASSERT_TRUE(cost.ran) << stripBytes;
    EXPECT_FALSE(cost.result) << stripBytes;
    EXPECT_LT(cost.peakGrowthBytes, kGiveUpPeakBytes) << stripBytes;
    EXPECT_LT(cost.cpuSeconds, 2.0) << stripBytes;
  }
}
