/*
 * Builds small TGA files in memory and checks what the decoder makes of them. Each case names the
 * fields that differ from the defaults, a helper turns them into header, id, colour map and pixel
 * bytes, and the decode helpers judge the result. One table holds pictures with their expected
 * colours, top row first, the other holds files that must be refused.
 */
#include "CxImageTGA.h"

#include <gtest/gtest.h>

#include "support/CodecTest.h"

namespace {
// The defaults describe an uncompressed 1 × 1 picture of 24 bits, but pixels stays empty, so a
// case meant to decode must bring its own data.
struct TgaLayout {
  uint8_t type = 2;
  uint16_t width = 1, height = 1;
  uint8_t depth = 24;
  uint8_t descriptor = 0;
  uint16_t mapFirst = 0;
  std::vector<uint32_t> map;  // entries as stored: 16- or 24-bit values
  uint8_t mapDepth = 0;
  Bytes pixels;
  uint8_t idLength = 0;
};

Bytes MakeTga(const TgaLayout& s) {
  ByteBuilder b;
  // The colour-map flag follows from the map, so a mapped type with an empty map gives one of the
  // inconsistent files below.
  b.U8(s.idLength).U8(s.map.empty() ? 0 : 1).U8(s.type);
  b.U16(s.mapFirst).U16(uint32_t(s.map.size())).U8(s.mapDepth);
  b.U16(0).U16(0).U16(s.width).U16(s.height).U8(s.depth).U8(s.descriptor);
  b.Fill(s.idLength, 'x');
  for (uint32_t e : s.map) {
    if (s.mapDepth == 16) b.U16(e);
    else b.U8(e).U8(e >> 8).U8(e >> 16);
  }
  b.bytes.insert(b.bytes.end(), s.pixels.begin(), s.pixels.end());
  return b.bytes;
}
}  // namespace

// In the first case 0x83 repeats one pixel four times: three fill the bottom row and the fourth
// starts the top one, ahead of the two raw pixels. With the colour map starting at 2, pixel values
// 2 and 3 pick its first and second entries.
TEST(CxImageTGATest, DecodesTheCommonVariants) {
  struct Case {
    const char* name;
    TgaLayout layout;
    uint32_t w, h;
    std::vector<uint32_t> expected;
    std::vector<uint8_t> alpha;
  } cases[] = {
      {"run-length packets running across rows, bottom-left origin",
       {.type = 10, .width = 3, .height = 2,
        .pixels = {0x83, 1, 2, 3,               // four of one pixel
                   0x01, 4, 5, 6, 7, 8, 9}},    // two raw pixels
       3, 2, {0x030201, 0x060504, 0x090807, 0x030201, 0x030201, 0x030201}, {}},
      {"top-left origin, with an image id to skip",
       {.height = 2, .descriptor = 0x20, .pixels = {1, 2, 3, 4, 5, 6}, .idLength = 5}, 1, 2,
       {0x030201, 0x060504}, {}},
      {"right-to-left rows", {.width = 2, .descriptor = 0x10, .pixels = {1, 2, 3, 4, 5, 6}}, 2, 1,
       {0x060504, 0x030201}, {}},
      {"colour map from index 2 with 16-bit entries",
       {.type = 1, .width = 2, .depth = 8, .mapFirst = 2, .map = {0x7C00, 0x001F},
        .mapDepth = 16, .pixels = {2, 3}},
       2, 1, {0xFF0000, 0x0000FF}, {}},
      {"run-length gray", {.type = 11, .width = 2, .depth = 8, .pixels = {0x81, 0x40}}, 2, 1,
       {0x404040, 0x404040}, {}},
      {"16-bit 5-5-5", {.width = 2, .depth = 16, .pixels = {0x00, 0x7C, 0x1F, 0x00}}, 2, 1,
       {0xFF0000, 0x0000FF}, {}},
      {"32-bit with 8 alpha bits",
       {.width = 2, .depth = 32, .descriptor = 8, .pixels = {1, 2, 3, 9, 4, 5, 6, 200}}, 2, 1,
       {0x030201, 0x060504}, {9, 200}},
      {"32-bit without alpha bits: opaque", {.depth = 32, .pixels = {1, 2, 3, 0}}, 1, 1,
       {0x030201}, {}},
  };
  for (const Case& c : cases)
    EXPECT_TRUE(DecodesTo(MakeTga(c.layout), CXIMAGE_FORMAT_TGA, c.w, c.h, c.expected, c.alpha))
        << c.name;
}

// In the run-length case 0x01 promises two raw pixels but only one follows, and the row needs
// four.
TEST(CxImageTGATest, RefusesInconsistentFiles) {
  struct Case {
    const char* name;
    TgaLayout layout;
  } cases[] = {
      {"colour-mapped without a colour map", {.type = 1, .depth = 8, .pixels = {0}}},
      {"8-bit true colour", {.depth = 8, .pixels = {0}}},
      {"unknown image type", {.type = 4, .pixels = {1, 2, 3}}},
      {"run-length data that runs out", {.type = 10, .width = 4, .pixels = {0x01, 1, 2, 3}}},
      {"zero width", {.width = 0}},
  };
  for (const Case& c : cases) {
    CxImage image;
    EXPECT_FALSE(DecodeFromMemory(MakeTga(c.layout), CXIMAGE_FORMAT_TGA, image)) << c.name;
  }
}
