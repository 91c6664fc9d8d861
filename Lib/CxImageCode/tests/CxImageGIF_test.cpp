/*
 * Checks GIF decoding against one-frame files written straight through giflib, and saving by a
 * round trip through our own writer. WriteGif collects giflib's output in memory from a Frame,
 * using a fixed 16-colour map whose entries Colour recomputes for the expected pixels. The saving
 * tests start from generated pictures and look at exactness, closeness or the transparent index.
 */
#include "CxImageGIF.h"

#include <gtest/gtest.h>

#include <set>

#include <gif_lib.h>

#include "support/CodecTest.h"

namespace {
struct Frame {
  int screenW, screenH, left, top, w, h;
  bool interlaced;
  Bytes pixels;  // indices in stored order
  int transparent = -1;
};

// giflib's output callback: UserData is the buffer given to EGifOpen, and returning less than n
// would count as a failed write.
int AppendBytes(GifFileType* gif, const GifByteType* data, int n) {
  auto* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), data, data + n);
  return n;
}

// A one-frame file written by giflib; colour i of the map is (i, 2i, 3i).
Bytes WriteGif(const Frame& f) {
  Bytes out;
  GifColorType colours[16];
  for (int i = 0; i < 16; ++i)
    colours[i] = {GifByteType(i), GifByteType(2 * i), GifByteType(3 * i)};
  ColorMapObject* map = GifMakeMapObject(16, colours);
  GifFileType* gif = EGifOpen(&out, AppendBytes, nullptr);
  EGifSetGifVersion(gif, true);
  // Background index 5 is why uncovered screen pixels are expected as Colour(5).
  EGifPutScreenDesc(gif, f.screenW, f.screenH, 8, 5, map);
  if (f.transparent >= 0) {
    // The control block has to precede the image descriptor, as it applies to the frame that
    // follows.
    GraphicsControlBlock gcb{DISPOSAL_UNSPECIFIED, false, 0, f.transparent};
    GifByteType block[4];
    EGifGCBToExtension(&gcb, block);
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, block);
  }
  EGifPutImageDesc(gif, f.left, f.top, f.w, f.h, f.interlaced, nullptr);
  // Rows go out as given; the interlace flag reorders nothing here, so the pixels must already be
  // in stored order.
  for (int y = 0; y < f.h; ++y)
    EGifPutLine(gif, const_cast<GifByteType*>(&f.pixels[size_t(y * f.w)]), f.w);
  EGifCloseFile(gif, nullptr);
  GifFreeMapObject(map);
  return out;
}

// The map entry as 0xRRGGBB: 7 gives 0x070E15.
uint32_t Colour(uint32_t i) { return i << 16 | (2 * i) << 8 | 3 * i; }
}  // namespace

TEST(CxImageGIFTest, InterlacedRowsLandInPlace) {
  // Ten rows stored in interlace order 0 8 | 4 | 2 6 | 1 3 5 7 9, row r holding colour r.
  const Bytes stored = {0, 8, 4, 2, 6, 1, 3, 5, 7, 9};
  std::vector<uint32_t> expected;
  for (uint32_t r = 0; r < 10; ++r) expected.push_back(Colour(r));
  EXPECT_TRUE(DecodesTo(WriteGif({1, 10, 0, 0, 1, 10, true, stored}), CXIMAGE_FORMAT_GIF, 1, 10,
                        expected));
}

TEST(CxImageGIFTest, FramesSitOnTheirScreen) {
  struct Case {
    const char* name;
    Frame frame;
    uint32_t w, h;
    std::vector<uint32_t> expected;
    // -1 when the file names none; otherwise this index, not the background, fills uncovered
    // pixels.
    int transparent;
  } cases[] = {
      {"offset frame on the background colour", {3, 2, 1, 1, 2, 1, false, {7, 8}}, 3, 2,
       {Colour(5), Colour(5), Colour(5), Colour(5), Colour(7), Colour(8)}, -1},
      {"transparent index fills the screen", {2, 1, 1, 0, 1, 1, false, {3}, 9}, 2, 1,
       {Colour(9), Colour(3)}, 9},
      {"a frame hanging off the screen is clipped", {2, 1, 1, 0, 2, 2, false, {1, 2, 3, 4}}, 2, 1,
       {Colour(5), Colour(1)}, -1},
      {"an empty screen takes the frame's size", {0, 0, 0, 0, 2, 1, false, {1, 2}}, 2, 1,
       {Colour(1), Colour(2)}, -1},
  };
  for (const Case& c : cases) {
    const Bytes file = WriteGif(c.frame);
    EXPECT_TRUE(DecodesTo(file, CXIMAGE_FORMAT_GIF, c.w, c.h, c.expected)) << c.name;
    CxImage image;
    ASSERT_TRUE(DecodeFromMemory(file, CXIMAGE_FORMAT_GIF, image));
    EXPECT_EQ(image.GetTransIndex(), c.transparent) << c.name;
  }
}

TEST(CxImageGIFTest, SavingQuantisesOnlyWhenItMust) {
  // 200 colours are kept exactly; 4096 go through the quantiser and stay close.
  for (const uint32_t colours : {200u, 4096u}) {
    CxImage source, decoded;
    ASSERT_TRUE(source.Create(64, 64, 24));
    for (uint32_t y = 0; y < 64; ++y) {
      for (uint32_t x = 0; x < 64; ++x) {
        // Blue repeats every 64 steps, but green then moves on by 4, so each i below 4096 is a
        // distinct colour.
        const uint32_t i = (y * 64 + x) % colours;
        uint8_t* p = source.GetBits(y) + 3 * x;
        p[0] = uint8_t(i * 4), p[1] = uint8_t((i / 64) * 4), p[2] = uint8_t(255 - i % 64);
      }
    }
    const Bytes file = EncodeToMemory(source, CXIMAGE_FORMAT_GIF);
    ASSERT_TRUE(DecodeFromMemory(file, CXIMAGE_FORMAT_GIF, decoded));
    if (colours <= 256) {
      EXPECT_TRUE(SamePixels(source, decoded, false));
    } else {
      EXPECT_GT(Psnr(source, decoded), 25.0);
    }
  }
}

TEST(CxImageGIFTest, LowAlphaBecomesTheTransparentColour) {
  CxImage source, decoded;
  MakeNoisePicture(source, 16, 16, true);
  const Bytes file = EncodeToMemory(source, CXIMAGE_FORMAT_GIF);
  ASSERT_TRUE(DecodeFromMemory(file, CXIMAGE_FORMAT_GIF, decoded));
  ASSERT_GE(decoded.GetTransIndex(), 0);
  for (uint32_t y = 0; y < 16; ++y) {
    for (uint32_t x = 0; x < 16; ++x) {
      const bool clear = PixelAlpha(source, x, y) < 128;
      // Rows are stored bottom-up, so row y from the top is 15 - y.
      const uint8_t index = decoded.GetBits(15 - y)[x];
      // Checked both ways: pixels with alpha below 128 get the transparent index, and the others
      // must not.
      EXPECT_EQ(index == decoded.GetTransIndex(), clear) << x << ", " << y;
    }
  }
}
