/*
 * Checks the in-memory picture class at 8 and 16 bits per channel: allocation and its limits,
 * copying, pixel access, quarter turns, YUV conversion and the raw data file. Tests whose rules
 * hold for both depths are typed and run once for each, while those with depth-specific numbers
 * are written out. Fill supplies a pattern that depends on the pixel's index, so misplaced pixels
 * show up. Further tests copy large pictures in bands and read a picture's size from a second
 * thread during a copy.
 */
#include "TarnholtImage.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "WideString.h"

namespace {
// Writes a different ramp into each channel, cast to that channel's own type so that one body
// serves both depths. Values wrap: at 8 bits the alpha i + 4 returns to 0 at pixel 252, at 16 bits
// at pixel 65532.
template <class IMAGE>
void Fill(IMAGE& image) {
  for (uint32_t i = 0; i < image.m_nTotalPixel; ++i) {
    auto& p = image.m_pBuffer[i];
    p.r = decltype(p.r)(i * 3 + 1);
    p.g = decltype(p.g)(i * 5 + 2);
    p.b = decltype(p.b)(i * 7 + 3);
    p.a = decltype(p.a)(i + 4);
  }
}
}  // namespace

template <class IMAGE>
class ImageBothDepths : public ::testing::Test {};
using ImageTypes = ::testing::Types<CTarnholtImage8, CTarnholtImage16>;
TYPED_TEST_SUITE(ImageBothDepths, ImageTypes);

TYPED_TEST(ImageBothDepths, CreateAlignsAndReusesTheBuffer) {
  TypeParam image;
  EXPECT_EQ(image.GetBuffer(0, 0), nullptr);
  // A zero side is raised to 1, so a successful Create never leaves a picture without pixels.
  ASSERT_TRUE(image.Create(0, 0));
  EXPECT_EQ(image.m_nWidth, 1u);
  EXPECT_EQ(image.m_nHeight, 1u);
  ASSERT_TRUE(image.Create(7, 3));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(image.m_pBuffer) % 16, 0u);
  // The aligned start lies at least one byte past the start of the block. A block already on a
  // 16-byte boundary gives an offset of 16, and one that is a byte short of a boundary gives 1.
  const auto offset = reinterpret_cast<unsigned char*>(image.m_pBuffer) - image.m_pMem;
  EXPECT_GE(offset, 1);
  EXPECT_LE(offset, 16);
  EXPECT_EQ(image.m_nTotalPixel, 21u);
  // 21 pixels take 84 bytes at 8 bits per channel and 168 at 16, and the alignment bytes are not
  // included.
  EXPECT_EQ(image.m_nBufferSize, 21u * sizeof(typename TypeParam::Pixel));
  Fill(image);
  const auto kept = image.GetPixel(6, 2);
  auto* buffer = image.m_pBuffer;
  // Asking for the shape already held keeps both the block and its pixels, so Create must not be
  // relied on to clear a picture.
  ASSERT_TRUE(image.Create(7, 3));
  EXPECT_EQ(image.m_pBuffer, buffer);
  EXPECT_EQ(image.GetPixel(6, 2), kept);
  ASSERT_TRUE(image.Create(3, 7));
  EXPECT_EQ(image.m_nWidth, 3u);
  image.Free();
  EXPECT_EQ(image.m_pMem, nullptr);
  EXPECT_EQ(image.m_nBufferSize, 0u);
}

TYPED_TEST(ImageBothDepths, DuplicateFrom) {
  TypeParam source, target, empty;
  ASSERT_TRUE(source.Create(200, 100));
  Fill(source);
  ASSERT_TRUE(target.Create(100, 200));
  auto* buffer = target.m_pBuffer;
  ASSERT_TRUE(target.DuplicateFrom(&source));
  // The pointer check works because 200 x 100 and 100 x 200 both hold 20000 pixels; only the width
  // and height have to change.
  EXPECT_EQ(target.m_pBuffer, buffer);  // same byte size: reused for another shape
  EXPECT_EQ(target.m_nWidth, 200u);
  EXPECT_EQ(target.m_nHeight, 100u);
  EXPECT_EQ(0, std::memcmp(target.m_pBuffer, source.m_pBuffer, source.m_nBufferSize));

  // Copying a picture onto itself succeeds and must not release the pixels it is about to read.
  EXPECT_TRUE(target.DuplicateFrom(&target));
  EXPECT_EQ(target.m_nWidth, 200u);
  EXPECT_FALSE(target.DuplicateFrom(&empty));
  EXPECT_FALSE(target.DuplicateFrom(nullptr));
  EXPECT_EQ(target.m_nWidth, 200u);  // unchanged by the failures

  TypeParam small;
  ASSERT_TRUE(small.Create(2, 2));
  // Here the target is too small, so the copy has to allocate a larger block before it takes the
  // pixels.
  ASSERT_TRUE(small.DuplicateFrom(&source));
  EXPECT_EQ(small.m_nTotalPixel, 20000u);
  EXPECT_EQ(small.GetPixel(199, 99), source.GetPixel(199, 99));
}

TYPED_TEST(ImageBothDepths, SafeAccessors) {
  TypeParam image;
  ASSERT_TRUE(image.Create(10, 10));
  Fill(image);
  // Each coordinate is clamped to the nearest edge by itself: in a 10 x 10 picture (-5, 1000)
  // reads (0, 9) and (12, -1) reads (9, 0).
  EXPECT_EQ(image.GetPixelSafe(-5, 1000), image.GetPixel(0, 9));
  EXPECT_EQ(image.GetPixelSafe(12, -1), image.GetPixel(9, 0));
  EXPECT_EQ(image.GetPixelSafe(4, 5), image.GetPixel(4, 5));
}

TEST(TarnholtImage, SizeLimitIsCheckedWithoutWrapping) {
  struct Case { uint32_t w, h; bool ok16; };
  // At 8 bytes a pixel, 16384 x 16384 is the first size refused at the limit, while 4096 x 4096
  // takes 128 MiB and passes. 0x80000000 x 2 is 2^32 pixels, so even the pixel count would wrap to
  // 0 in 32 bits.
  const Case cases[] = {
      {16384, 16384, false},      // exactly 2^31 bytes
      {65536, 65536, false},      // wraps to 16 bytes in 32-bit arithmetic
      {0x80000000u, 2, false},
      {4096, 4096, true},
  };
  for (const Case& c : cases) {
    CTarnholtImage16 image;
    EXPECT_EQ(image.Create(c.w, c.h), c.ok16) << c.w << "x" << c.h;
    if (!c.ok16) {
      EXPECT_EQ(image.m_pBuffer, nullptr);
      EXPECT_EQ(image.m_nWidth, 0u);
    }
  }
  CTarnholtImage8 eight;
  // At 4 bytes a pixel this is 2^33 bytes, which would wrap to 0 in 32 bits. In the next call the
  // pixel count alone already reaches 2^32.
  EXPECT_FALSE(eight.Create(65536, 32768));
  EXPECT_FALSE(eight.Create(0x40000000u, 4));
}

// Blocks this large take the kernel's huge pages where it gives them: their pixels, alignment,
// banded copy and release are those of any block.
TEST(TarnholtImage, APhotoSizedBlockKeepsEveryPixelThroughItsCopy) {
  CTarnholtImage16 source, copy;
  ASSERT_TRUE(source.Create(2048, 2100));
  // 2048 x 2100 x 8 is 34,406,400 bytes, a little above the 33,554,432 required. The assertion
  // stops the test if smaller sides or pixels would take it out of the large-block range.
  ASSERT_GE(source.m_nBufferSize, 32u << 20);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(source.m_pBuffer) % 16, 0u);
  Fill(source);
  ASSERT_TRUE(copy.DuplicateFrom(&source));
  EXPECT_EQ(std::memcmp(copy.m_pBuffer, source.m_pBuffer, source.m_nBufferSize), 0);
  source.Free();
  // Its pages given back, the next photo-sized block is whole again.
  ASSERT_TRUE(source.Create(2100, 2048));
  Fill(source);
  // The last pixel has index 4,300,799; adding 4 and keeping 16 bits gives 40963. A match shows
  // that the new block is writable to its very end.
  EXPECT_EQ(source.GetPixel(2099, 2047).a, uint16_t(2100u * 2048u - 1 + 4));
}

TEST(TarnholtImage, OutOfMemoryGivesFalseAndAnEmptyImage) {
  CTarnholtImage8 image;
  // Starts from a filled picture, so the checks below show that the failed Create also drops the
  // old block and does not keep the 4 x 4 picture.
  ASSERT_TRUE(image.Create(4, 4));
  TarnholtFailAllocationForTest(1);
  EXPECT_FALSE(image.Create(8, 8));
  EXPECT_EQ(image.m_pBuffer, nullptr);
  EXPECT_EQ(image.m_nTotalPixel, 0u);
  EXPECT_TRUE(image.Create(8, 8));  // only the one allocation failed
}

TEST(TarnholtImage, PixelsAndAccessHelpers) {
  const CPixel8 p8(1, 2, 3, 4);
  uint32_t word;
  // Copying the bytes into an integer fixes the memory layout as well: on a little-endian machine
  // the channels lie as blue, green, red, alpha.
  std::memcpy(&word, &p8, 4);
  EXPECT_EQ(word, 0x04010203u);  // 0xAARRGGBB
  const CPixel16 p16(1, 2, 3);
  uint64_t word16;
  std::memcpy(&word16, &p16, 8);
  // The three-value constructor leaves alpha at its full value, 0xFFFF.
  EXPECT_EQ(word16, 0xFFFF000100020003ull);
  EXPECT_EQ(CPixel8(255, 255, 255, 0).GetGray2(), 255);
  // The weighted sum reaches ten times 65535 before the division, so it needs more than 16 bits.
  // The weights are 3, 6 and 1 over 10, which turns a red of 10 into 3.
  EXPECT_EQ(CPixel16(65535, 65535, 65535).GetGray2(), 65535);
  EXPECT_EQ(CPixel8(10, 0, 0, 0).GetGray2(), 3);
  CPixel16 s(0, 0, 0, 77);
  // Values outside the channel's range are clamped to 0 and 65535, and alpha keeps its 77 because
  // only the three colours are set.
  s.SafeSet(-5, 70000, 123);
  EXPECT_EQ(s, CPixel16(0, 65535, 123, 77));

  CTarnholtImage16 image;
  ASSERT_TRUE(image.Create(2, 2));
  Fill(image);
  // Unlike GetPixelSafe, this reader does not clamp: a position outside the picture gives a fully
  // zero pixel, alpha included.
  EXPECT_EQ(image.GetPixelWithNull(-1, 0), CPixel16(0, 0, 0, 0));
  EXPECT_EQ(image.GetPixelWithNull(1, 2), CPixel16(0, 0, 0, 0));
  EXPECT_EQ(image.GetPixelWithNull(1, 1), image.GetPixel(1, 1));

  CTarnholtImage8 eight;
  ASSERT_TRUE(eight.Create(3, 2));
  // With a width of 3, x = 3 used as a plain index would be pixel (0, 1), and x = -1 would lie
  // before the buffer. Both calls therefore need a bounds check on x itself, not on the index.
  eight.PutPixelSafe(3, 0, CPixel8(9, 9, 9, 9));
  eight.PutPixelSafe(-1, 0, CPixel8(9, 9, 9, 9));
  eight.PutPixelSafe(2, 1, CPixel8(1, 2, 3, 4));
  EXPECT_EQ(eight.GetPixel(2, 1), CPixel8(1, 2, 3, 4));
  EXPECT_EQ(eight.GetLongSide(), 3u);
}

// A filter's run copies its result into the layer a view reads the size of meanwhile (under
// ThreadSanitizer a write of the same size is a race all the same).
TEST(TarnholtImageThreads, TheSizeStaysUntouchedWhileTheSameShapeIsCopiedIn) {
  CTarnholtImage16 layer, result;
  ASSERT_TRUE(layer.Create(64, 48));
  ASSERT_TRUE(result.Create(64, 48));
  result.m_pBuffer[5] = CPixel16(1, 2, 3, 4);
  uint64_t sizes = 0;
  std::thread reader([&] {
    // Only the size fields are read here, never the pixels, because the other thread is
    // overwriting those at the same time.
    for (int i = 0; i < 2000; ++i) sizes += layer.m_nWidth + layer.m_nHeight + layer.m_nTotalPixel + layer.m_nBufferSize;
  });
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(layer.DuplicateFrom(&result));
  reader.join();
  // The sum is read after the join, so it needs no lock. Each pass adds 64 + 48 + 3072 + 24576 =
  // 27760, and one wrong size seen during the copies would change the total.
  EXPECT_EQ(sizes, 2000u * (64 + 48 + 64 * 48 + 64 * 48 * sizeof(CPixel16)));
  EXPECT_EQ(layer.m_pBuffer[5], CPixel16(1, 2, 3, 4));
  // Another shape of the same bytes takes the source's size.
  CTarnholtImage16 tall;
  ASSERT_TRUE(tall.Create(48, 64));
  // The byte size alone must not decide that the fields can stay: 48 x 64 equals 64 x 48 in bytes
  // but not in shape.
  ASSERT_TRUE(layer.DuplicateFrom(&tall));
  EXPECT_EQ(layer.m_nWidth, 48u);
  EXPECT_EQ(layer.m_nHeight, 64u);
}

// A copy of many megabytes runs in bands on the helper pool; bands that split a pixel, a last
// band of another length and a reused block of another shape all come out byte for byte.
TEST(TarnholtImageThreads, ALargeCopyIsExactAcrossItsBands) {
  CTarnholtImage16 source, target;
  // Odd sides give 19,244,824 bytes, which leaves no even division into large round bands.
  ASSERT_TRUE(source.Create(2003, 1201));
  Fill(source);
  ASSERT_TRUE(target.Create(1201, 2003));
  auto* const buffer = target.m_pBuffer;
  ASSERT_TRUE(target.DuplicateFrom(&source));
  EXPECT_EQ(target.m_pBuffer, buffer);
  EXPECT_EQ(target.m_nWidth, 2003u);
  EXPECT_EQ(0, std::memcmp(target.m_pBuffer, source.m_pBuffer, source.m_nBufferSize));
  CTarnholtImage8 eight, copy;
  // 3001 x 1999 x 4 is 23,995,996 bytes, the same check for 4-byte pixels and a freshly allocated
  // target.
  ASSERT_TRUE(eight.Create(3001, 1999));
  Fill(eight);
  ASSERT_TRUE(copy.DuplicateFrom(&eight));
  EXPECT_EQ(0, std::memcmp(copy.m_pBuffer, eight.m_pBuffer, eight.m_nBufferSize));
}

TEST(TarnholtImage, RotateClockwise) {
  CTarnholtImage8 source, rotated;
  ASSERT_TRUE(source.Create(3, 2));
  // Each pixel stores its own coordinates in red and green, so a wrong result tells where the
  // pixel came from.
  for (uint32_t y = 0; y < 2; ++y)
    for (uint32_t x = 0; x < 3; ++x) source.PutPixel(x, y, CPixel8(uint8_t(x), uint8_t(y), 0, 255));
  ASSERT_TRUE(rotated.RotateCW90From(&source));
  ASSERT_EQ(rotated.m_nWidth, 2u);
  ASSERT_EQ(rotated.m_nHeight, 3u);
  // A source pixel (x, y) lands at (height - 1 - y, x): with height 2, (0, 0) goes to (1, 0) and
  // (2, 1) goes to (0, 2).
  EXPECT_EQ(rotated.GetPixel(1, 0), source.GetPixel(0, 0));  // top-left lands top-right
  EXPECT_EQ(rotated.GetPixel(0, 0), source.GetPixel(0, 1));
  EXPECT_EQ(rotated.GetPixel(0, 2), source.GetPixel(2, 1));
  CTarnholtImage8 empty;
  EXPECT_FALSE(rotated.RotateCW90From(&empty));
}

TEST(TarnholtImage, RotateCounterClockwise) {
  CTarnholtImage8 source, rotated, back;
  ASSERT_TRUE(source.Create(3, 2));
  for (uint32_t y = 0; y < 2; ++y)
    for (uint32_t x = 0; x < 3; ++x) source.PutPixel(x, y, CPixel8(uint8_t(x), uint8_t(y), 0, 255));
  ASSERT_TRUE(rotated.RotateCCW90From(&source));
  ASSERT_EQ(rotated.m_nWidth, 2u);
  ASSERT_EQ(rotated.m_nHeight, 3u);
  // Runs over the turned picture and looks back: (x, y) comes from (width - 1 - y, x), so with
  // width 3 the target (0, 2) reads the source's (0, 0).
  for (uint32_t y = 0; y < 3; ++y)
    for (uint32_t x = 0; x < 2; ++x) EXPECT_EQ(rotated.GetPixel(x, y), source.GetPixel(3 - 1 - y, x)) << x << "," << y;
  EXPECT_EQ(rotated.GetPixel(0, 2), source.GetPixel(0, 0));  // top-left lands bottom-left
  // A quarter turn each way is no turn at all.
  ASSERT_TRUE(back.RotateCW90From(&rotated));
  for (uint32_t i = 0; i < source.m_nTotalPixel; ++i) EXPECT_EQ(back.m_pBuffer[i], source.m_pBuffer[i]);
  CTarnholtImage8 empty;
  EXPECT_FALSE(rotated.RotateCCW90From(&empty));
}

TEST(TarnholtImage, YuvFormulas8) {
  struct Case { CPixel8 rgb; uint8_t y, u, v; CPixel8 back; };
  // The expected values pin the integer rounding exactly. The way back is close but not lossless:
  // pure blue returns as 253 with a green of 1. Alpha is 9 throughout to show that it passes
  // through.
  const Case cases[] = {
      {{255, 0, 0, 9}, 76, 85, 255, {254, 1, 0, 9}},
      {{0, 0, 255, 9}, 29, 255, 107, {0, 1, 253, 9}},
      {{0, 255, 0, 9}, 149, 43, 21, {0, 255, 0, 9}},
      {{10, 200, 30, 9}, 123, 75, 47, {9, 200, 29, 9}},
  };
  for (const Case& c : cases) {
    CTarnholtImage8 image;
    ASSERT_TRUE(image.Create(1, 1));
    image.PutPixel(0, 0, c.rgb);
    image.ToYUV();
    const CPixel8 yuv = image.GetPixel(0, 0);
    // The conversion works in place, so the red, green and blue fields now hold Y, U and V.
    // Calling ToYUV twice would convert those values as if they were colours.
    EXPECT_EQ(yuv.r, c.y);
    EXPECT_EQ(yuv.g, c.u);
    EXPECT_EQ(yuv.b, c.v);
    EXPECT_EQ(yuv.a, 9);
    image.ToRGB();
    EXPECT_EQ(image.GetPixel(0, 0), c.back);
  }
}

TEST(TarnholtImage, YuvFormulas16) {
  struct Case { CPixel16 rgb; uint16_t y, u, v; CPixel16 back; };
  // The same rounding loss at 16 bits: pure blue comes back as 65469, which is 66 below the start.
  // The alpha left out here defaults to 65535 and is compared with the rest of the pixel.
  const Case cases[] = {
      {{65535, 0, 0}, 19583, 21695, 65526, {65535, 5, 0}},
      {{0, 0, 65535}, 7487, 65535, 27430, {0, 34, 65469}},
      {{1000, 50000, 20000}, 31929, 26022, 10719, {987, 49988, 19991}},
  };
  for (const Case& c : cases) {
    CTarnholtImage16 image;
    ASSERT_TRUE(image.Create(1, 1));
    image.PutPixel(0, 0, c.rgb);
    image.ToYUV();
    const CPixel16 yuv = image.GetPixel(0, 0);
    EXPECT_EQ(yuv.r, c.y);
    EXPECT_EQ(yuv.g, c.u);
    EXPECT_EQ(yuv.b, c.v);
    image.ToRGB();
    EXPECT_EQ(image.GetPixel(0, 0), c.back);
  }
}

TEST(TarnholtImage, GreysRoundTripThroughYuvExactly) {
  CTarnholtImage16 sixteen;
  // 4096 x 16 gives 65536 pixels, one for each 16-bit grey, so the test is exhaustive. The
  // inverted index in alpha would reveal a conversion that touched it.
  ASSERT_TRUE(sixteen.Create(65536 / 16, 16));
  for (uint32_t i = 0; i < sixteen.m_nTotalPixel; ++i)
    sixteen.m_pBuffer[i] = CPixel16(uint16_t(i), uint16_t(i), uint16_t(i), uint16_t(~i));
  sixteen.ToYUV();
  for (uint32_t i = 0; i < sixteen.m_nTotalPixel; ++i) {
    // A grey carries no colour difference: Y equals the grey and U and V sit at the midpoint
    // 32768. ASSERT stops at the first mismatch and spares the log thousands of repeats.
    ASSERT_EQ(sixteen.m_pBuffer[i], CPixel16(uint16_t(i), 32768, 32768, uint16_t(~i))) << i;
  }
  sixteen.ToRGB();
  for (uint32_t i = 0; i < sixteen.m_nTotalPixel; ++i)
    ASSERT_EQ(sixteen.m_pBuffer[i], CPixel16(uint16_t(i), uint16_t(i), uint16_t(i), uint16_t(~i))) << i;

  CTarnholtImage8 eight;
  ASSERT_TRUE(eight.Create(256, 1));
  for (uint32_t i = 0; i < 256; ++i) eight.m_pBuffer[i] = CPixel8(uint8_t(i), uint8_t(i), uint8_t(i), 1);
  eight.ToYUV();
  eight.ToRGB();
  for (uint32_t i = 0; i < 256; ++i) ASSERT_EQ(eight.m_pBuffer[i], CPixel8(uint8_t(i), uint8_t(i), uint8_t(i), 1));
}

TEST(TarnholtImage, GrayChannelGoesIntoAlpha) {
  CTarnholtImage8 image;
  image.BuildGrayChannel();  // empty: nothing happens
  ASSERT_TRUE(image.Create(2, 1));
  image.PutPixel(0, 0, CPixel8(255, 255, 255, 0));
  image.PutPixel(1, 0, CPixel8(100, 50, 10, 0));
  image.BuildGrayChannel();
  EXPECT_EQ(image.GetPixel(0, 0).a, 255);
  // The weights are 3, 6 and 1 over 10: 300 + 300 + 10 is 610, which gives 61. Any alpha held
  // before is overwritten.
  EXPECT_EQ(image.GetPixel(1, 0).a, (300 + 300 + 10) / 10);
}

class RawDataFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in place, so this has to be a writable array and not a
    // pointer to a literal. Each test gets a directory of its own.
    char tmpl[] = "/tmp/velmora-raw-XXXXXX";
    dir = mkdtemp(tmpl);
    path = Utf8ToWide(dir + "/cache.dat");
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  void WriteBytes(const std::vector<unsigned char>& bytes) {
    std::ofstream(WideToUtf8(path), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  // Builds the eight-byte header of the raw format: the width and then the height, each as four
  // bytes with the lowest first.
  static std::vector<unsigned char> Head(uint32_t w, uint32_t h) {
    std::vector<unsigned char> b(8);
    for (int i = 0; i < 4; ++i) {
      b[i] = uint8_t(w >> (8 * i));
      b[4 + i] = uint8_t(h >> (8 * i));
    }
    return b;
  }
  std::string dir;
  std::wstring path;
};

TEST_F(RawDataFile, RoundTripStoresBgrWithoutAlpha) {
  CTarnholtImage8 image, loaded;
  ASSERT_TRUE(image.Create(3, 2));
  Fill(image);
  ASSERT_TRUE(image.SaveAsData(path.c_str()));
  // The header plus 18 bytes of colour make 26. Rows of 9 bytes follow one another without
  // padding.
  EXPECT_EQ(std::filesystem::file_size(WideToUtf8(path)), 8u + 3 * 2 * 3);
  ASSERT_TRUE(loaded.LoadFromData(path.c_str()));
  ASSERT_EQ(loaded.m_nWidth, 3u);
  for (uint32_t i = 0; i < 6; ++i) {
    CPixel8 expected = image.m_pBuffer[i];
    // Alpha is not stored, so loading makes every pixel opaque whatever the source held.
    expected.a = 255;
    EXPECT_EQ(loaded.m_pBuffer[i], expected);
  }
  CTarnholtImage8 empty;
  EXPECT_FALSE(empty.SaveAsData(path.c_str()));
}

TEST_F(RawDataFile, LoadRefusesBadSizesAndShortFiles) {
  struct Case { std::vector<unsigned char> bytes; bool ok; };
  // Takes the header by value and extends that copy with filler bytes, which lets a case claim one
  // size and supply another.
  auto withRows = [](std::vector<unsigned char> head, size_t rowBytes) {
    head.resize(head.size() + rowBytes, 7);
    return head;
  };
  // The limits on a side are 1 and 65535. The 4 x 4 case needs 48 bytes of rows but has 41, three
  // full rows and 5 bytes of the fourth. The 65535 x 65535 header would need about 17 GB in
  // memory. The last two files are shorter than the header.
  const Case cases[] = {
      {withRows(Head(65535, 1), 65535 * 3), true},
      {withRows(Head(0, 1), 0), false},
      {withRows(Head(65536, 1), 65536 * 3), false},
      {withRows(Head(1, 65536), 65536 * 3), false},
      {withRows(Head(4, 4), 4 * 3 * 3 + 5), false},  // ends inside the rows
      {withRows(Head(65535, 65535), 392), false},    // refused before the picture is made
      {{1, 0, 0}, false},
      {{}, false},
  };
  for (const Case& c : cases) {
    // Each case overwrites the same path, and opening it truncates the file, so no bytes from a
    // longer earlier case remain to fill up a short one.
    WriteBytes(c.bytes);
    CTarnholtImage8 image;
    EXPECT_EQ(image.LoadFromData(path.c_str()), c.ok) << c.bytes.size();
  }
  CTarnholtImage8 image;
  EXPECT_FALSE(image.LoadFromData(Utf8ToWide(dir + "/missing.dat").c_str()));
}
