/*
 * Builds small PCX files in memory and checks what the decoder makes of them. A layout describes
 * header fields, pixel data and palettes; MakePcx serialises it without checking it, so the same
 * path serves valid files and contradictory ones.
 */
#include "CxImagePCX.h"

#include <gtest/gtest.h>

#include "support/CodecTest.h"

namespace {
struct PcxLayout {
  uint8_t bpp = 8, planes = 1;
  // lineBytes is not derived from width, so a case can make the two disagree.
  uint16_t width = 1, height = 1, lineBytes = 2;
  uint8_t encoding = 1;
  Bytes data;
  std::vector<uint32_t> headerPalette;  // 0xRRGGBB, up to 16
  bool endPalette = false;              // 256 entries: entry i is i * 0x010203
  uint8_t manufacturer = 0x0A;
};

Bytes MakePcx(const PcxLayout& s) {
  ByteBuilder b;
  b.U8(s.manufacturer).U8(5).U8(s.encoding).U8(s.bpp);
  // The window's corners are inclusive: a width of 3 is stored as 0 to 2.
  b.U16(0).U16(0).U16(s.width - 1u).U16(s.height - 1u).U16(72).U16(72);
  for (int i = 0; i < 16; ++i) {
    // Missing entries become black, keeping the header at 128 bytes.
    const uint32_t c = i < int(s.headerPalette.size()) ? s.headerPalette[i] : 0;
    b.U8(c >> 16).U8(c >> 8).U8(c);
  }
  b.U8(0).U8(s.planes).U16(s.lineBytes).U16(1).U16(0).U16(0).Fill(54, 0);
  b.bytes.insert(b.bytes.end(), s.data.begin(), s.data.end());
  if (s.endPalette) {
    b.U8(0x0C);
    for (uint32_t i = 0; i < 256; ++i) b.U8(i).U8(i * 2).U8(i * 3);
  }
  return b.bytes;
}

// Each channel wraps on its own with no carry into the next, so entry 0xC7 is 0xC78E55.
uint32_t EndColour(uint32_t i) { return (i & 255) << 16 | ((i * 2) & 255) << 8 | ((i * 3) & 255); }
}  // namespace

TEST(CxImagePCXTest, DecodesTheCommonVariants) {
  struct Case {
    const char* name;
    PcxLayout layout;
    uint32_t w, h;
    std::vector<uint32_t> expected;
  } cases[] = {
      {"8-bit with a run across lines and an escaped literal",
       {.width = 3, .height = 2, .lineBytes = 4, .data = {0xC5, 1, 2, 0xC1, 0xC7, 4},
        .endPalette = true},
       3, 2,
       {EndColour(1), EndColour(1), EndColour(1), EndColour(1), EndColour(2), EndColour(0xC7)}},
      {"24-bit in three planes, not compressed",
       {.planes = 3, .width = 2, .encoding = 0, .data = {10, 20, 30, 40, 50, 60}}, 2, 1,
       {0x0A1E32, 0x14283C}},
      {"1-bit black and white", {.bpp = 1, .width = 10, .data = {0xA0, 0x40}}, 10, 1,
       {0xFFFFFF, 0, 0xFFFFFF, 0, 0, 0, 0, 0, 0, 0xFFFFFF}},
      {"16 colours in four 1-bit planes",
       {.bpp = 1, .planes = 4, .width = 2, .data = {0x80, 0, 0x40, 0, 0x80, 0, 0x40, 0},
        .headerPalette = {0, 0, 0, 0, 0, 0x123456, 0, 0, 0, 0, 0xABCDEF}},
       2, 1, {0x123456, 0xABCDEF}},
      {"8-bit without a palette: gray", {.width = 2, .data = {0x40, 0x80}}, 2, 1,
       {0x404040, 0x808080}},
  };
  for (const Case& c : cases)
    EXPECT_TRUE(DecodesTo(MakePcx(c.layout), CXIMAGE_FORMAT_PCX, c.w, c.h, c.expected)) << c.name;
}

// Each case breaks one thing: the last needs 4 bytes but its run yields 3.
TEST(CxImagePCXTest, RefusesInconsistentFiles) {
  struct Case {
    const char* name;
    PcxLayout layout;
  } cases[] = {
      {"lines shorter than the width", {.width = 4, .data = {0xC4, 0}}},
      {"not a PCX file", {.data = {0xC2, 0}, .manufacturer = 0x0B}},
      {"2 bits in three planes", {.bpp = 2, .planes = 3, .data = {0xC6, 0}}},
      {"data that runs out", {.width = 2, .height = 2, .data = {0xC3, 7}}},
  };
  for (const Case& c : cases) {
    CxImage image;
    EXPECT_FALSE(DecodeFromMemory(MakePcx(c.layout), CXIMAGE_FORMAT_PCX, image)) << c.name;
  }
}
