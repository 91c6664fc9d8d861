// The clipboard's byte formats: the DROPFILES list and the DIB, written byte for byte and read
// back from blocks other programs made, damaged ones included.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "ClipboardCoders.h"
#include "DibHeader.h"
#include "TarnholtImage.h"

using namespace win;

namespace {
std::vector<uint8_t> Bytes(std::initializer_list<int> values) { return std::vector<uint8_t>(values.begin(), values.end()); }

// A DIB block: header (40 or 124 bytes) then the given row bytes, rows as stored.
std::vector<uint8_t> Dib(int32_t w, int32_t h, uint16_t bits, const std::vector<uint8_t>& rows, bool v5 = false,
                         uint32_t sizeImage = 0, uint32_t compression = kBiRgb) {
  // The 40-byte header is the leading part of the V5 one, so a single struct serves both: biSize
  // decides how many of its bytes are copied into the block.
  BITMAP_V5_HEADER head;
  head.info.biSize = v5 ? 124 : 40;
  head.info.biWidth = w;
  head.info.biHeight = h;
  head.info.biBitCount = bits;
  head.info.biCompression = compression;
  head.info.biSizeImage = sizeImage;
  std::vector<uint8_t> block(head.info.biSize);
  std::memcpy(block.data(), &head, block.size());
  block.insert(block.end(), rows.begin(), rows.end());
  return block;
}
}  // namespace

TEST(DropFilesTest, TheListIsAHeadThenNulTerminatedUtf16PathsAndAnEmptyOne) {
  // The second path holds a character beyond 16 bits, which has to go out as the surrogate pair
  // D83D DE00, low byte first. In the head, 20 is the offset of the list and the 2 at byte 16
  // marks it as wide.
  const std::vector<uint8_t> block = EncodeDropFiles({L"/a", L"/\U0001F600"});
  const std::vector<uint8_t> expected = Bytes({20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0,  //
                                               '/', 0, 'a', 0, 0, 0,                                          //
                                               '/', 0, 0x3D, 0xD8, 0x00, 0xDE, 0, 0,                          //
                                               0, 0});
  EXPECT_EQ(block, expected);
  std::vector<std::wstring> paths;
  ASSERT_TRUE(DecodeDropFiles(block.data(), block.size(), &paths));
  EXPECT_EQ(paths, (std::vector<std::wstring>{L"/a", L"/\U0001F600"}));
}

TEST(DropFilesTest, ANarrowListIsReadAndDamagedBlocksGiveNothing) {
  // The flag at byte 16 is 0 here, so each character takes one byte and a single zero byte ends a
  // path.
  std::vector<uint8_t> narrow = Bytes({20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, '/', 'x', 0, 0});
  std::vector<std::wstring> paths;
  ASSERT_TRUE(DecodeDropFiles(narrow.data(), narrow.size(), &paths));
  EXPECT_EQ(paths, std::vector<std::wstring>{L"/x"});

  const std::vector<uint8_t> good = EncodeDropFiles({L"/a"});
  // The good block is 28 bytes: a head of 20, three UTF-16 units for the path with its zero, and
  // one for the empty path. Each copy breaks one thing, so a failure points at one check.
  std::vector<uint8_t> past = good, inHead = good, unterminated = good;
  // An offset of 28 is the first position past the end, the smallest value that must be refused.
  past[0] = uint8_t(good.size());
  inHead[0] = 8;
  unterminated.resize(good.size() - 2);  // the closing empty path cut off
  const struct {
    const char* what;
    std::vector<uint8_t> block;
  } cases[] = {{"offset past the block", past},
               {"offset inside the head", inHead},
               {"no closing empty path", unterminated},
               {"shorter than the head", std::vector<uint8_t>(good.begin(), good.begin() + 19)},
               {"empty", {}}};
  for (const auto& c : cases) {
    // The stale entry proves that a refused block empties the list instead of leaving earlier
    // paths in it.
    paths = {L"stale"};
    EXPECT_FALSE(DecodeDropFiles(c.block.data(), c.block.size(), &paths)) << c.what;
    EXPECT_TRUE(paths.empty()) << c.what;
  }
}

TEST(DibTest, ABitmapGoesOutBottomUpWithTheImageSizeSet) {
  CTarnholtImage8 image;
  ASSERT_TRUE(image.Create(2, 3));
  // Red carries the pixel's index, so the byte checks below show which pixel landed where; the
  // other channels are constant and show the channel order.
  for (uint32_t i = 0; i < 6; ++i) image.m_pBuffer[i] = CPixel8(uint8_t(i), 10, 20, 30);
  const std::vector<uint8_t> block = EncodeDib(image);
  ASSERT_EQ(block.size(), 40u + 2 * 3 * 4);
  BITMAP_INFO_HEADER head;
  std::memcpy(&head, block.data(), sizeof(head));
  EXPECT_EQ(head.biSize, 40u);
  EXPECT_EQ(head.biWidth, 2);
  EXPECT_EQ(head.biHeight, 3);
  EXPECT_EQ(head.biPlanes, 1);
  EXPECT_EQ(head.biBitCount, 32);
  EXPECT_EQ(head.biCompression, kBiRgb);
  EXPECT_EQ(head.biSizeImage, 24u);
  EXPECT_EQ(head.biXPelsPerMeter | head.biYPelsPerMeter | head.biClrUsed | head.biClrImportant, 0u);
  // The bottom row first, blue, green, red, alpha.
  EXPECT_EQ(std::vector<uint8_t>(block.begin() + 40, block.begin() + 48), Bytes({20, 10, 4, 30, 20, 10, 5, 30}));
  EXPECT_EQ(std::vector<uint8_t>(block.end() - 8, block.end()), Bytes({20, 10, 0, 30, 20, 10, 1, 30}));
  // The round trip does not restore the alpha of 30: all six pixels share it, so the decoder takes
  // it as unused and makes them opaque. Pixel (1, 2) has index 2 * 2 + 1 = 5, hence the red of 5.
  CTarnholtImage8 back;
  ASSERT_EQ(DecodeDib(block.data(), block.size(), false, &back), DibPaste::Pasted);
  EXPECT_EQ(back.GetPixel(1, 2), CPixel8(5, 10, 20, 255)) << "one alpha throughout means none";
}

// Stored bytes run blue, green, red, so 1, 2, 3 is expected as the pixel (3, 2, 1). With a
// positive height the first stored row is the bottom one; a negative height makes it the top one.
TEST(DibTest, PastesTwentyFourAndThirtyTwoBitsUprightWithTheirAlphaRules) {
  // 24 bits, 1 x 2: each row 3 bytes padded to 4.
  const std::vector<uint8_t> rows24 = Bytes({1, 2, 3, 0, 4, 5, 6, 0});
  // 32 bits, 2 x 1.
  const std::vector<uint8_t> mixed = Bytes({1, 2, 3, 0, 4, 5, 6, 128}), zero = Bytes({1, 2, 3, 0, 4, 5, 6, 0}),
                             shared = Bytes({1, 2, 3, 77, 4, 5, 6, 77});
  const struct {
    const char* what;
    std::vector<uint8_t> block;
    // Passed to the decoder separately from the block, whose own header size must agree with it.
    bool v5;
    uint32_t w, h;
    // The bit-fields case puts twelve bytes of colour masks between the header and the pixels.
    // They must be skipped, and its alpha bytes 0 and 128 are dropped although they differ. A
    // negative width counts as its absolute value, without mirroring the row.
    CPixel8 first, last;  // top-left and bottom-right
  } cases[] = {
      {"24-bit bottom-up", Dib(1, 2, 24, rows24), false, 1, 2, {6, 5, 4, 255}, {3, 2, 1, 255}},
      {"24-bit top-down", Dib(1, -2, 24, rows24), false, 1, 2, {3, 2, 1, 255}, {6, 5, 4, 255}},
      {"24-bit top-down V5", Dib(1, -2, 24, rows24, true), true, 1, 2, {3, 2, 1, 255}, {6, 5, 4, 255}},
      {"32-bit alpha kept", Dib(2, 1, 32, mixed), false, 2, 1, {3, 2, 1, 0}, {6, 5, 4, 128}},
      {"32-bit all alpha 0", Dib(2, 1, 32, zero), false, 2, 1, {3, 2, 1, 255}, {6, 5, 4, 255}},
      {"32-bit one shared alpha", Dib(2, 1, 32, shared), false, 2, 1, {3, 2, 1, 255}, {6, 5, 4, 255}},
      {"32-bit bit fields", Dib(2, 1, 32, Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 0, 4, 5, 6, 128}), false,
                                 0, kBiBitFields),
       false, 2, 1, {3, 2, 1, 255}, {6, 5, 4, 255}},
      {"negative width", Dib(-2, 1, 32, mixed), false, 2, 1, {3, 2, 1, 0}, {6, 5, 4, 128}},
  };
  // Both corners are compared because one alone would not reveal swapped rows in the two-row
  // cases.
  for (const auto& c : cases) {
    CTarnholtImage8 image;
    ASSERT_EQ(DecodeDib(c.block.data(), c.block.size(), c.v5, &image), DibPaste::Pasted) << c.what;
    ASSERT_EQ(image.m_nWidth, c.w) << c.what;
    ASSERT_EQ(image.m_nHeight, c.h) << c.what;
    EXPECT_EQ(image.GetPixel(0, 0), c.first) << c.what;
    EXPECT_EQ(image.GetPixel(c.w - 1, c.h - 1), c.last) << c.what;
  }
}

TEST(DibTest, ThePixelsOfADibWithItsImageSizeSetEndTheBlock) {
  // Three stray bytes between the header and the pixels that only the image size accounts for.
  std::vector<uint8_t> block = Dib(1, 1, 32, Bytes({9, 9, 9, 1, 2, 3, 4}), false, 4);
  // The block is 47 bytes and the image size is 4, so the pixels start at 47 - 4 = 43, not at 40.
  // Reading from 40 would give (9, 9, 9). The lone pixel's alpha of 4 is shared by the whole
  // picture and becomes 255.
  CTarnholtImage8 image;
  ASSERT_EQ(DecodeDib(block.data(), block.size(), false, &image), DibPaste::Pasted);
  EXPECT_EQ(image.GetPixel(0, 0), CPixel8(3, 2, 1, 255));
}

TEST(DibTest, DamagedAndUnsupportedBlocksLeaveTheImageAsItWas) {
  // Eight bytes are exactly one row of two 32-bit pixels, so each case below fails through its
  // header or a shortened block, not through the row itself.
  const std::vector<uint8_t> row = Bytes({1, 2, 3, 4, 5, 6, 7, 8});
  std::vector<uint8_t> shortHeader = Dib(2, 1, 32, row);
  shortHeader[0] = 39;
  const struct {
    const char* what;
    std::vector<uint8_t> block;
    bool v5;
    // Unsupported stands for a sound block in a format that is not read, Damaged for sizes that do
    // not fit the block. Two 24-bit pixels take 6 bytes but need 8 with padding. INT_MIN has no
    // positive counterpart in 32 bits, and INT_MAX rows of 8 bytes overflow them. An image size of
    // 9 exceeds the 8 bytes present, and 4 is less than the row needs.
    DibPaste result;
  } cases[] = {
      {"16 bits", Dib(2, 1, 16, row), false, DibPaste::Unsupported},
      {"8 bits", Dib(2, 1, 8, row), false, DibPaste::Unsupported},
      {"run-length compressed", Dib(2, 1, 24, row, false, 0, 1), false, DibPaste::Unsupported},
      {"rows cut short", Dib(2, 2, 32, row), false, DibPaste::Damaged},
      {"24-bit rows without their padding", Dib(2, 1, 24, Bytes({1, 2, 3, 4, 5, 6})), false, DibPaste::Damaged},
      {"huge height", Dib(2, INT_MAX, 32, row), false, DibPaste::Damaged},
      {"most negative height", Dib(2, INT_MIN, 32, row), false, DibPaste::Damaged},
      {"huge width", Dib(INT_MAX, 1, 32, row), false, DibPaste::Damaged},
      {"no height", Dib(2, 0, 32, row), false, DibPaste::Damaged},
      {"image size past the block", Dib(2, 1, 32, row, false, 9), false, DibPaste::Damaged},
      {"image size smaller than the rows", Dib(2, 1, 32, row, false, 4), false, DibPaste::Damaged},
      {"header size too small", shortHeader, false, DibPaste::Damaged},
      {"V5 with a small header", Dib(2, 1, 32, row), true, DibPaste::Damaged},
      {"header only half there", std::vector<uint8_t>(20, 0), false, DibPaste::Damaged},
  };
  for (const auto& c : cases) {
    // The picture is one pixel wide while the blocks with a whole header declare other widths, so
    // resizing it before the checks were finished would show in the width, and an early write in
    // the pixel.
    CTarnholtImage8 image;
    ASSERT_TRUE(image.Create(1, 1));
    image.m_pBuffer[0] = CPixel8(7, 7, 7, 7);
    EXPECT_EQ(DecodeDib(c.block.data(), c.block.size(), c.v5, &image), c.result) << c.what;
    EXPECT_EQ(image.m_nWidth, 1u) << c.what;
    EXPECT_EQ(image.GetPixel(0, 0), CPixel8(7, 7, 7, 7)) << c.what;
  }
}
