/*
 * Builds BMP files byte by byte from a short description and checks how they decode. A case names
 * just the fields that differ from a one-pixel, 24-bit, uncompressed default; MakeBmp lays out
 * headers, masks, palette and pixels in that order, and the bytes go to the decoder. One table
 * holds readable variants with their expected colours, the other holds inconsistent files, which
 * must fail and leave no picture.
 */
#include "CxImageBMP.h"

#include <gtest/gtest.h>

#include "support/CodecTest.h"

namespace {
struct BmpLayout {
  int32_t width = 1, height = 1;
  uint16_t bpp = 24;
  uint32_t compression = 0;
  std::vector<uint32_t> palette;  // 0xRRGGBB
  Bytes pixels;
  bool core = false;              // the 12-byte OS/2 header
  std::vector<uint32_t> masks;    // written after a 40-byte header
  bool zeroOffset = false;
  int64_t offsetShift = 0;
};

Bytes MakeBmp(const BmpLayout& s) {
  const uint32_t head = s.core ? 12 : 40;
  const uint32_t entry = s.core ? 3 : 4;
  // The pixels start after everything else: four colours behind a 40-byte header give 14 + 40 + 16
  // = 70, behind the 12-byte one 14 + 12 + 12 = 38.
  const uint32_t offset =
      14 + head + uint32_t(s.masks.size()) * 4 + uint32_t(s.palette.size()) * entry;
  ByteBuilder b;
  b.U16(0x4D42).U32(offset + uint32_t(s.pixels.size())).U32(0);
  // Only this field is altered: with offsetShift 100 a one-pixel file of 58 bytes points to 154,
  // while its size field and its pixels stay as they were.
  b.U32(s.zeroOffset ? 0 : uint32_t(offset + s.offsetShift));
  if (s.core) {
    b.U32(12).U16(uint32_t(s.width)).U16(uint32_t(s.height)).U16(1).U16(s.bpp);
  } else {
    // A negative height keeps its two's complement bits through the cast, which is how the file
    // marks rows stored top-down.
    b.U32(40).U32(uint32_t(s.width)).U32(uint32_t(s.height)).U16(1).U16(s.bpp);
    b.U32(s.compression).U32(uint32_t(s.pixels.size())).U32(2835).U32(2835);
    // The colour count lets an 8-bit file carry four entries instead of 256; the 12-byte header
    // has no such field.
    b.U32(uint32_t(s.palette.size())).U32(0);
  }
  for (uint32_t m : s.masks) b.U32(m);
  for (uint32_t c : s.palette) {
    // Blue is stored first, so 0xFF0000 becomes 00 00 FF.
    b.U8(c).U8(c >> 8).U8(c >> 16);
    if (!s.core) b.U8(0);
  }
  b.bytes.insert(b.bytes.end(), s.pixels.begin(), s.pixels.end());
  return b.bytes;
}

const std::vector<uint32_t> kFour = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
}  // namespace

TEST(CxImageBMPTest, DecodesTheCommonVariants) {
  std::vector<uint32_t> sixteen(16);
  // Index i becomes a grey with i in both nibbles of a channel, 5 giving 0x555555, so an expected
  // colour shows its index.
  for (uint32_t i = 0; i < 16; ++i) sixteen[i] = i * 0x111111;
  struct Case {
    const char* name;
    BmpLayout layout;
    uint32_t w, h;
    // Top row first, unlike the stored order of bottom-up files. The 5-6-5 word 0x0841 holds 1, 2
    // and 1, which widen to 8 each.
    std::vector<uint32_t> expected;
  } cases[] = {
      {"8-bit run-length: runs, literals, a skip and line ends",
       {.width = 4, .height = 3, .bpp = 8, .compression = 1, .palette = kFour,
        .pixels = {4, 1, 0, 0,                    // bottom row: four of colour 1
                   0, 3, 2, 3, 1, 0, 1, 2, 0, 0,  // literals 2 3 1 (padded), one 2
                   0, 2, 2, 0, 2, 3, 0, 1}},      // skip two, two of colour 3, end
       4, 3,
       {0x000000, 0x000000, 0x0000FF, 0x0000FF, 0x00FF00, 0x0000FF, 0xFF0000, 0x00FF00,
        0xFF0000, 0xFF0000, 0xFF0000, 0xFF0000}},
      {"4-bit run-length",
       {.width = 6, .bpp = 4, .compression = 2, .palette = sixteen,
        .pixels = {3, 0x12, 0, 3, 0x34, 0x50, 0, 1}},
       6, 1, {0x111111, 0x222222, 0x111111, 0x333333, 0x444444, 0x555555}},
      {"1-bit rows padded to 4 bytes",
       {.width = 10, .height = 2, .bpp = 1, .palette = {0x000000, 0xFFFFFF},
        .pixels = {0xA0, 0x40, 0, 0, 0x00, 0xC0, 0, 0}},
       10, 2,
       {0, 0, 0, 0, 0, 0, 0, 0, 0xFFFFFF, 0xFFFFFF,  // the top row is stored last
        0xFFFFFF, 0, 0xFFFFFF, 0, 0, 0, 0, 0, 0, 0xFFFFFF}},
      {"16-bit 5-5-5", {.width = 2, .bpp = 16, .pixels = {0x00, 0x7C, 0xE0, 0x03}}, 2, 1,
       {0xFF0000, 0x00FF00}},
      {"16-bit bit fields 5-6-5",
       {.width = 2, .bpp = 16, .compression = 3, .pixels = {0xE0, 0x07, 0x41, 0x08},
        .masks = {0xF800, 0x07E0, 0x001F}},
       2, 1, {0x00FF00, 0x080808}},
      {"32-bit, the fourth byte ignored",
       {.width = 2, .bpp = 32, .pixels = {10, 20, 30, 0, 40, 50, 60, 255}}, 2, 1,
       {0x1E140A, 0x3C3228}},
      {"24-bit top-down", {.height = -2, .pixels = {1, 2, 3, 0, 4, 5, 6, 0}}, 1, 2,
       {0x030201, 0x060504}},
      {"OS/2 header with 3-byte palette entries",
       {.width = 2, .bpp = 8, .palette = kFour, .pixels = {3, 1, 0, 0}, .core = true}, 2, 1,
       {0x0000FF, 0xFF0000}},
      {"zero pixel offset: pixels follow the palette",
       {.width = 2, .bpp = 8, .palette = kFour, .pixels = {2, 3, 0, 0}, .zeroOffset = true}, 2, 1,
       {0x00FF00, 0x0000FF}},
  };
  for (const Case& c : cases)
    EXPECT_TRUE(DecodesTo(MakeBmp(c.layout), CXIMAGE_FORMAT_BMP, c.w, c.h, c.expected)) << c.name;
}

TEST(CxImageBMPTest, RefusesInconsistentFiles) {
  struct Case {
    const char* name;
    BmpLayout layout;
  } cases[] = {
      {"run-length coding in a top-down file",
       {.width = 4, .height = -1, .bpp = 8, .compression = 1, .palette = kFour,
        .pixels = {4, 1, 0, 1}}},
      {"run-length coding that stops early",
       {.width = 4, .height = 2, .bpp = 8, .compression = 1, .palette = kFour,
        .pixels = {4, 1, 0, 0}}},
      {"8-bit run-length at 24 bits", {.width = 4, .compression = 1, .pixels = {4, 1, 0, 1}}},
      {"bit fields at 24 bits",
       {.compression = 3, .pixels = {1, 2, 3, 0}, .masks = {0xFF, 0xFF00, 0xFF0000}}},
      {"2 bits per pixel", {.width = 4, .bpp = 2, .palette = kFour, .pixels = {0, 0, 0, 0}}},
      {"negative width", {.width = -4, .pixels = Bytes(12)}},
      {"a pixel offset past the end", {.pixels = {1, 2, 3, 0}, .offsetShift = 100}},
      {"rows shorter than the header says", {.width = 4, .height = 4, .pixels = Bytes(40)}},
  };
  for (const Case& c : cases) {
    CxImage image;
    EXPECT_FALSE(DecodeFromMemory(MakeBmp(c.layout), CXIMAGE_FORMAT_BMP, image)) << c.name;
    // The short file holds 40 of the 48 bytes that 4 × 4 pixels need, so three whole rows are
    // present and still no partial picture may remain.
    EXPECT_FALSE(image.IsValid()) << c.name;
  }
}
