#include "Resample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "ColorSpace.h"
#include "ImageCodec.h"
#include "TarnholtNew.h"

namespace {
// Every channel of a pixel carries the same value, so one number describes it.
CPixel8 Gray(int v, int a = -1) { return CPixel8(uint8_t(v), uint8_t(v), uint8_t(v), uint8_t(a < 0 ? v : a)); }

template <class F>
void Paint(CTarnholtImage8& image, uint32_t w, uint32_t h, F value) {
  image.Create(w, h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) image.PutPixel(x, y, value(x, y));
}

template <class F>
void Paint(CChannel8& plane, uint32_t w, uint32_t h, F value) {
  plane.Create(w, h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) plane.Set(x, y, uint8_t(value(x, y)));
}

std::set<int> Values(const CTarnholtImage8& image, uint32_t w, uint32_t h) {
  std::set<int> values;
  for (uint32_t i = 0; i < w * h; ++i) {
    const CPixel8 p = image.m_pBuffer[i];
    values.insert({p.b, p.g, p.r, p.a});
  }
  return values;
}

std::set<int> Values(const CChannel8& plane) {
  return std::set<int>(plane.m_pBuffer, plane.m_pBuffer + size_t(plane.m_nWidth) * plane.m_nHeight);
}

// Pixel (x, y) of a 4 x 4 image is the number 10 y + x in every channel.
void Numbered(CTarnholtImage8& image) { Paint(image, 4, 4, [](uint32_t x, uint32_t y) { return Gray(int(10 * y + x)); }); }

// Noise with every fourth sample at the channel's top value, so sums reach their largest.
void Noise(uint8_t* bytes, size_t count, unsigned seed) {
  std::mt19937 random(seed);
  for (size_t i = 0; i < count; ++i) bytes[i] = random() % 4 ? uint8_t(random()) : 255;
}
void Noise(CTarnholtImage8& image, uint32_t w, uint32_t h, unsigned seed) {
  image.Create(w, h);
  Noise(reinterpret_cast<uint8_t*>(image.m_pBuffer), image.m_nBufferSize, seed);
}
void Noise(CTarnholtImage16& image, uint32_t w, uint32_t h, unsigned seed) {
  image.Create(w, h);
  std::mt19937 random(seed);
  auto* samples = reinterpret_cast<uint16_t*>(image.m_pBuffer);
  for (size_t i = 0; i < size_t(image.m_nTotalPixel) * 4; ++i) samples[i] = random() % 4 ? uint16_t(random()) : 65535;
}

// The resamplers written plainly, one sample at a time, to hold the fast ones to the same bits.
template <class IMAGE>
void PlainSubSample(const IMAGE& src, IMAGE& dst, int w, int h, int n, Rect rect) {
  w = std::max(w, 1);
  h = std::max(h, 1);
  n = std::max(n, 1);
  const Rect whole(0, 0, int(src.m_nWidth), int(src.m_nHeight));
  rect = rect.IsEmpty() ? whole : rect.Intersection(whole);
  dst.Create(uint32_t(w), uint32_t(h));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint64_t b = 0, g = 0, r = 0, a = 0;
      for (int row = 0; row < n; ++row) {
        for (int col = 0; col < n; ++col) {
          const int64_t sx = int64_t(x * n + col) * rect.width / (int64_t(w) * n) + rect.x;
          const int64_t sy = int64_t(y * n + row) * rect.height / (int64_t(h) * n) + rect.y;
          const auto p = src.GetPixel(uint32_t(sx), uint32_t(sy));
          b += p.b, g += p.g, r += p.r, a += p.a;
        }
      }
      auto& out = *dst.GetBuffer(uint32_t(x), uint32_t(y));
      using Channel = decltype(out.b);
      const uint64_t count = uint64_t(n) * n;
      out.b = Channel(b / count), out.g = Channel(g / count), out.r = Channel(r / count), out.a = Channel(a / count);
    }
  }
}

// Output i of n over span samples in 1/256 of a sample: the ends on the ends, one output midway.
int64_t PlainPosition(int i, int n, int span) {
  return n == 1 ? int64_t(span - 1) * 128 : int64_t(i) * (span - 1) * 256 / (n - 1);
}

// The bilinear over STRIDE-byte pixels, rows pitch pixels apart, channels first..last-1.
void PlainBilinear(const uint8_t* src, uint32_t pitch, int stride, Rect rect, uint8_t* dst, int dstW, int dstH,
                   int first, int last) {
  for (int y = 0; y < dstH; ++y) {
    const int64_t ty = PlainPosition(y, dstH, rect.height);
    const int sy = rect.y + int(ty >> 8), g = int(ty & 255);
    for (int x = 0; x < dstW; ++x) {
      const int64_t tx = PlainPosition(x, dstW, rect.width);
      const int sx = rect.x + int(tx >> 8), f = int(tx & 255);
      // A neighbour of weight 0 adds nothing, wherever it lies.
      const int sx1 = f ? sx + 1 : sx, sy1 = g ? sy + 1 : sy;
      for (int c = first; c < last; ++c) {
        const auto p = [&](int px, int py) { return int(src[(size_t(py) * pitch + size_t(px)) * stride + c]); };
        const int top = p(sx1, sy) * f + p(sx, sy) * (255 - f);
        const int bottom = p(sx1, sy1) * f + p(sx, sy1) * (255 - f);
        dst[(size_t(y) * dstW + x) * stride + c] = uint8_t((top * (255 - g) >> 16) + (bottom * g >> 16));
      }
    }
  }
}

// The separable blur: across with a half-window of level, down with one of the number of
// non-zero taps; an uncut window shifts by 11, a cut one divides by the weights it used.
void PlainBlur(const CTarnholtImage8& src, CTarnholtImage8& dst, int level) {
  std::vector<int> taps;
  for (int i = 0; i < 16; ++i) {
    const int t = int(1024 * std::pow(2.7188282, -double(i * i) / (2.0 * level * level)));
    if (t == 0) break;
    taps.push_back(t);
  }
  int total = taps[0];
  for (size_t i = 1; i < taps.size(); ++i) total += 2 * taps[i];
  int w[16] = {};
  for (size_t i = 0; i < taps.size(); ++i) w[i] = taps[i] * 2048 / total;
  dst.DuplicateFrom(&src);
  const auto pass = [&](bool across, int a) {
    const int length = int(across ? dst.m_nWidth : dst.m_nHeight);
    const int lines = int(across ? dst.m_nHeight : dst.m_nWidth);
    for (int line = 0; line < lines; ++line) {
      const auto at = [&](int i) -> CPixel8& {
        return *(across ? dst.GetBuffer(uint32_t(i), uint32_t(line)) : dst.GetBuffer(uint32_t(line), uint32_t(i)));
      };
      std::vector<CPixel8> in(static_cast<size_t>(length));
      for (int i = 0; i < length; ++i) in[size_t(i)] = at(i);
      for (int i = 0; i < length; ++i) {
        int sum[4] = {}, used = 0;
        for (int j = std::max(i - a + 1, 0); j < std::min(i + a, length); ++j) {
          const int k = w[std::abs(j - i)];
          const CPixel8& p = in[size_t(j)];
          sum[0] += p.b * k, sum[1] += p.g * k, sum[2] += p.r * k, sum[3] += p.a * k;
          used += k;
        }
        const bool cut = i - a + 1 < 0 || i + a > length;
        for (int& s : sum) s = cut ? s / used : s >> 11;
        at(i) = CPixel8(uint8_t(sum[2]), uint8_t(sum[1]), uint8_t(sum[0]), uint8_t(sum[3]));
      }
    }
  };
  pass(true, level);
  pass(false, int(taps.size()));
}

template <class IMAGE>
bool SameBits(const IMAGE& a, const IMAGE& b) {
  return a.m_nWidth == b.m_nWidth && a.m_nHeight == b.m_nHeight &&
         std::memcmp(a.m_pBuffer, b.m_pBuffer, a.m_nBufferSize) == 0;
}
}  // namespace

TEST(FastSubSampleResize, SamplesAndAverages) {
  CTarnholtImage8 src;
  Numbered(src);
  struct Case {
    int n;
    Rect rect;
    int expected[4];  // the 2 x 2 result, rows top-down
  };
  const Case cases[] = {
      {1, Rect(), {0, 2, 20, 22}},               // empty rect: the whole image
      {2, Rect(), {5, 7, 25, 27}},               // means of the 2 x 2 blocks, truncated
      {1, Rect(1, 1, 2, 2), {11, 12, 21, 22}},   // a window
      {1, Rect(2, 2, 10, 10), {22, 23, 32, 33}}, // cut to the image
      {0, Rect(), {0, 2, 20, 22}},               // n below 1 samples once
  };
  for (const Case& c : cases) {
    CTarnholtImage8 dst;
    ASSERT_TRUE(FastSubSampleResize(&src, &dst, 2, 2, c.n, c.rect)) << c.n;
    ASSERT_EQ(dst.m_nWidth, 2u);
    ASSERT_EQ(dst.m_nHeight, 2u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(dst.m_pBuffer[i], Gray(c.expected[i])) << "n " << c.n << " pixel " << i;
  }
}

TEST(FastSubSampleResize, OwnSizeCopiesAndZeroSizeGivesOnePixel) {
  CTarnholtImage8 src, dst;
  Numbered(src);
  ASSERT_TRUE(FastSubSampleResize(&src, &dst, 4, 4, 2, Rect(1, 1, 2, 2)));
  EXPECT_EQ(0, std::memcmp(src.m_pBuffer, dst.m_pBuffer, src.m_nBufferSize));
  ASSERT_TRUE(FastSubSampleResize(&src, &dst, 0, 0, 1, Rect()));
  EXPECT_EQ(dst.m_nWidth, 1u);
  EXPECT_EQ(dst.m_nHeight, 1u);
  EXPECT_EQ(dst.GetPixel(0, 0), Gray(0));
  CTarnholtImage8 empty;
  EXPECT_FALSE(FastSubSampleResize(&empty, &dst, 2, 2, 1, Rect()));
  EXPECT_FALSE(FastSubSampleResize(&src, &dst, 2, 2, 1, Rect(5, 5, 2, 2)));
}

TEST(FastSubSampleResize, SixteenBitSamplesBeforeConverting) {
  InitImageCore();
  CTarnholtImage16 src;
  src.Create(4, 2);
  for (uint32_t x = 0; x < 4; ++x) {
    const uint16_t v = uint16_t(x * 20000);
    src.PutPixel(x, 0, CPixel16(v, v, v));
    src.PutPixel(x, 1, CPixel16(v, v, v));
  }
  CTarnholtImage8 dst;
  ASSERT_TRUE(FastSubSampleResize16(&src, &dst, 2, 1, 2, Rect(), 1));
  // The mean of 0 and 20000 is taken in 16 bits, then coded.
  EXPECT_EQ(dst.GetPixel(0, 0).g, g_sRGBTab[10000]);
  EXPECT_EQ(dst.GetPixel(1, 0).g, g_sRGBTab[50000]);
  ASSERT_TRUE(FastSubSampleResize16(&src, &dst, 4, 2, 2, Rect(), 1));
  CTarnholtImage8 plain;
  src.To8Bit(&plain, 1);
  EXPECT_EQ(0, std::memcmp(plain.m_pBuffer, dst.m_pBuffer, plain.m_nBufferSize));
  ASSERT_TRUE(FastSubSampleResize16(&src, &dst, 0, 0, 1, Rect(), 1));
  EXPECT_EQ(dst.GetPixel(0, 0).g, 0);
}

TEST(FastResample, KeepsTheSlightlyDarkFixedPointScale) {
  struct Case {
    int value, srcW, srcH, dstW, dstH;
    std::set<int> expected;
  };
  const Case cases[] = {
      {255, 7, 5, 13, 10, {252, 253}},
      {255, 20, 20, 7, 6, {252, 253}},
      {1, 7, 5, 13, 10, {0}},
      {255, 5, 5, 1, 1, {253}},  // a one-pixel target
  };
  for (const Case& c : cases) {
    CTarnholtImage8 src, dst;
    Paint(src, uint32_t(c.srcW), uint32_t(c.srcH), [&](uint32_t, uint32_t) { return Gray(c.value); });
    dst.Create(uint32_t(c.dstW), uint32_t(c.dstH));
    ASSERT_TRUE(FastResample(&src, &dst, c.dstW, c.dstH, 0, 0, -1, -1, false));
    EXPECT_EQ(Values(dst, uint32_t(c.dstW), uint32_t(c.dstH)), c.expected) << c.value << " to " << c.dstW;
  }
}

TEST(FastResample, CornersAndInterpolation) {
  // Two columns 0 and 200: the middle output lands half-way, weighted 128 and 127 out of 255.
  CTarnholtImage8 src, dst;
  Paint(src, 2, 2, [](uint32_t x, uint32_t) { return Gray(x ? 200 : 0); });
  dst.Create(3, 2);
  ASSERT_TRUE(FastResample(&src, &dst, 3, 2, 0, 0, -1, -1, false));
  for (uint32_t y = 0; y < 2; ++y) {
    EXPECT_EQ(dst.GetPixel(0, y), Gray(0));
    EXPECT_EQ(dst.GetPixel(1, y), Gray(200 * 128 * 255 >> 16));
    EXPECT_EQ(dst.GetPixel(2, y), Gray(200 * 65025 >> 16));
  }
  // A window: its corners land on the window's corner pixels.
  CTarnholtImage8 numbered, window;
  Numbered(numbered);
  window.Create(5, 5);
  ASSERT_TRUE(FastResample(&numbered, &window, 5, 5, 1, 1, 2, 2, false));
  EXPECT_EQ(window.GetPixel(0, 0), Gray(11 * 65025 >> 16));
  EXPECT_EQ(window.GetPixel(4, 4), Gray(22 * 65025 >> 16));
}

TEST(FastResample, AlphaOnlyKeepsTheColours) {
  CTarnholtImage8 src, dst;
  Paint(src, 4, 4, [](uint32_t, uint32_t) { return Gray(200, 255); });
  Paint(dst, 6, 6, [](uint32_t, uint32_t) { return Gray(17, 0); });
  ASSERT_TRUE(FastResample(&src, &dst, 6, 6, 0, 0, -1, -1, true));
  for (uint32_t i = 0; i < 36; ++i) {
    EXPECT_EQ(dst.m_pBuffer[i].r, 17);
    EXPECT_EQ(dst.m_pBuffer[i].g, 17);
    EXPECT_EQ(dst.m_pBuffer[i].b, 17);
    EXPECT_GE(dst.m_pBuffer[i].a, 252);
  }
}

TEST(FastResample, RefusesWhatWouldLeaveTheBuffers) {
  CTarnholtImage8 src, dst;
  Numbered(src);
  dst.Create(3, 3);
  EXPECT_FALSE(FastResample(&src, &dst, 4, 4, 0, 0, -1, -1, false));  // dst too small
  EXPECT_FALSE(FastResample(&src, &dst, 3, 3, 2, 2, 3, 3, false));    // rect leaves src
  EXPECT_FALSE(FastResample(&src, &dst, 3, 3, -1, 0, 2, 2, false));
  EXPECT_FALSE(FastResample(&src, &dst, 0, 3, 0, 0, -1, -1, false));
}

TEST(FastResample, WideRampStaysInPlace) {
  // At this width the fixed-point positions pass 2^31.
  const uint32_t srcW = 20000, dstW = 6000;
  CTarnholtImage8 src, dst;
  Paint(src, srcW, 2, [&](uint32_t x, uint32_t) { return Gray(int(x * 255 / (srcW - 1))); });
  dst.Create(dstW, 2);
  ASSERT_TRUE(FastResample(&src, &dst, int(dstW), 2, 0, 0, -1, -1, false));
  for (uint32_t x = 0; x < dstW; ++x) {
    const double ideal = double(x) * 255 / (dstW - 1) * 65025 / 65536;
    ASSERT_NEAR(dst.GetPixel(x, 0).g, ideal, 2.5) << x;
  }
}

TEST(GaussBlurFlatLevel8, UniformImageShowsTheKernelScale) {
  struct Case {
    int level;
    uint32_t w, h;
    std::vector<int> column;  // top-down values of column 0 (or row 0 when h is 1)
  };
  const Case cases[] = {
      // Across: a one-sample window, x 817/2048. Down: seven rows; cut windows are normalised.
      {1, 6, 10, {79, 79, 79, 78, 78, 78, 78, 79, 79, 79}},
      {1, 8, 1, {79, 79, 79, 79, 79, 79, 79, 79}},
      // Level 2 across: the end columns are cut windows, the rest x 1129/2048.
      {2, 8, 1, {200, 110, 110, 110, 110, 110, 110, 200}},
  };
  for (const Case& c : cases) {
    CTarnholtImage8 src, dst;
    Paint(src, c.w, c.h, [](uint32_t, uint32_t) { return Gray(200); });
    ASSERT_TRUE(GaussBlurFlatLevel8(&src, &dst, c.level));
    for (size_t i = 0; i < c.column.size(); ++i) {
      const CPixel8 p = c.h == 1 ? dst.GetPixel(uint32_t(i), 0) : dst.GetPixel(0, uint32_t(i));
      EXPECT_EQ(p, Gray(c.column[i])) << "level " << c.level << " at " << i;
    }
  }
}

TEST(GaussBlurFlatLevel8, ImpulseShowsTheTaps) {
  // Level 2 across: centre 409, neighbours 360 (of 2048).
  CTarnholtImage8 row, out;
  Paint(row, 7, 1, [](uint32_t x, uint32_t) { return Gray(x == 3 ? 255 : 0); });
  ASSERT_TRUE(GaussBlurFlatLevel8(&row, &out, 2));
  const int across[7] = {0, 0, 255 * 360 >> 11, 255 * 409 >> 11, 255 * 360 >> 11, 0, 0};
  for (uint32_t x = 0; x < 7; ++x) EXPECT_EQ(out.GetPixel(x, 0), Gray(across[x])) << x;
  // Level 1 down: taps 817, 496, 110, 8 after the x 817/2048 across.
  CTarnholtImage8 column;
  Paint(column, 1, 15, [](uint32_t, uint32_t y) { return Gray(y == 7 ? 255 : 0); });
  ASSERT_TRUE(GaussBlurFlatLevel8(&column, &out, 1));
  const int v = 255 * 817 >> 11;
  const int down[7] = {v * 8 >> 11, v * 110 >> 11, v * 496 >> 11, v * 817 >> 11, v * 496 >> 11, v * 110 >> 11, v * 8 >> 11};
  for (uint32_t y = 4; y <= 10; ++y) EXPECT_EQ(out.GetPixel(0, y), Gray(down[y - 4])) << y;
}

TEST(GaussBlurFlatLevel8, TallImagesAndBadLevels) {
  CTarnholtImage8 src, dst;
  Paint(src, 1, 5000, [](uint32_t, uint32_t) { return Gray(200); });
  ASSERT_TRUE(GaussBlurFlatLevel8(&src, &dst, 1));
  EXPECT_EQ(dst.GetPixel(0, 2500), Gray(78));
  EXPECT_EQ(dst.GetPixel(0, 4999), Gray(79));
  EXPECT_FALSE(GaussBlurFlatLevel8(&src, &dst, 0));
  EXPECT_FALSE(GaussBlurFlatLevel8(&src, &dst, 17));
  // In place works too.
  ASSERT_TRUE(GaussBlurFlatLevel8(&src, &src, 1));
  EXPECT_EQ(src.GetPixel(0, 2500), Gray(78));
}

// The fast paths (whole-pixel copies, packed sums, row tables, split rows) against the plain
// forms above on noise of awkward sizes.
struct SUBSAMPLE_CASE {
  uint32_t srcW, srcH;
  int w, h, n;
  Rect rect;
};
const SUBSAMPLE_CASE kSubSampleCases[] = {
    {1, 1, 3, 2, 1, Rect()},   {1, 1, 3, 2, 2, Rect()},          // enlarging a single pixel
    {7, 5, 3, 2, 1, Rect()},   {7, 5, 3, 2, 2, Rect()},   {7, 5, 3, 2, 3, Rect()},
    {13, 11, 20, 17, 2, Rect()},                                 // ratio above 1
    {33, 20, 16, 10, 2, Rect()}, {34, 20, 17, 10, 2, Rect()},    // exact halves: neighbouring samples
    {36, 20, 18, 10, 2, Rect()}, {101, 67, 37, 23, 2, Rect(5, 1, 74, 46)},  // even, and a window
    {31, 17, 9, 5, 4, Rect(3, 2, 20, 11)},                       // a window
    {40, 30, 7, 9, 5, Rect(30, 20, 50, 50)},                     // a window cut to the source
    {50, 3, 50, 1, 2, Rect()},                                   // own width, other height
    {9, 9, 0, 0, 2, Rect()},                                     // 0 x 0 gives 1 x 1
    {64, 64, 3, 3, 16, Rect()}, {70, 70, 3, 4, 17, Rect()},      // the largest packed sums and past them
    {101, 67, 37, 23, 2, Rect(5, 1, 93, 61)}, {101, 67, 37, 23, 1, Rect(5, 1, 93, 61)},
    {301, 257, 130, 130, 16, Rect()},                            // enough work to split over threads
};

TEST(FastSubSampleResize, MatchesPlainSamplingBitForBit) {
  InitImageCore();
  unsigned seed = 1;
  for (const SUBSAMPLE_CASE& c : kSubSampleCases) {
    CTarnholtImage8 src, fast, plain;
    Noise(src, c.srcW, c.srcH, ++seed);
    ASSERT_TRUE(FastSubSampleResize(&src, &fast, c.w, c.h, c.n, c.rect));
    PlainSubSample(src, plain, c.w, c.h, c.n, c.rect);
    EXPECT_TRUE(SameBits(fast, plain)) << c.srcW << "x" << c.srcH << " to " << c.w << "x" << c.h << " n " << c.n;

    CTarnholtImage16 src16, plain16;
    Noise(src16, c.srcW, c.srcH, ++seed);
    PlainSubSample(src16, plain16, c.w, c.h, c.n, c.rect);
    for (const int type : {1, 2}) {
      ASSERT_TRUE(FastSubSampleResize16(&src16, &fast, c.w, c.h, c.n, c.rect, type));
      ASSERT_TRUE(plain16.To8Bit(&plain, type));
      EXPECT_TRUE(SameBits(fast, plain)) << "16-bit type " << type << " " << c.srcW << "x" << c.srcH << " to " << c.w
                                         << "x" << c.h << " n " << c.n;
    }
  }
}

// Halves of photos larger than the last-level cache stream their rows past it: the same bits,
// whatever the first pixel's place in a 32-byte line (widths and rows that start anywhere), and
// into a target that already held the size.
TEST(FastSubSampleResize, StreamedHalvesMatchPlainSampling) {
  SubSampleStreamAboveForTest(1);
  unsigned seed = 500;
  for (const uint32_t w : {1u, 3u, 7u, 8u, 9u, 13u, 16u, 17u, 31u, 40u}) {
    CTarnholtImage8 src, fast, plain;
    Noise(src, 2 * w, 14, ++seed);
    PlainSubSample(src, plain, int(w), 7, 2, Rect());
    for (int call = 0; call < 2; ++call) {
      ASSERT_TRUE(FastSubSampleResize(&src, &fast, int(w), 7, 2, Rect()));
      EXPECT_TRUE(SameBits(fast, plain)) << "width " << w << " call " << call;
    }
  }
  SubSampleStreamAboveForTest(0);
}

TEST(FastResample, MatchesPlainBilinearBitForBit) {
  struct Case {
    uint32_t srcW, srcH;
    Rect rect;  // width or height -1 reaches the edge
    int dstW, dstH;
    bool alphaOnly;
  };
  const Case cases[] = {
      {1, 1, Rect(0, 0, -1, -1), 1, 1, false},   {1, 1, Rect(0, 0, -1, -1), 5, 3, false},
      {2, 2, Rect(0, 0, -1, -1), 3, 2, false},   {7, 5, Rect(0, 0, -1, -1), 13, 10, false},
      {7, 5, Rect(0, 0, -1, -1), 1, 4, false},   {7, 5, Rect(0, 0, -1, -1), 4, 1, true},
      {40, 30, Rect(5, 3, 17, 11), 33, 9, false}, {40, 30, Rect(5, 3, 17, -1), 33, 9, true},
      {30, 20, Rect(0, 0, -1, -1), 7, 6, false},  {16, 16, Rect(0, 0, -1, -1), 16, 16, false},
      {33, 17, Rect(0, 0, -1, -1), 67, 35, false}, {9, 7, Rect(0, 0, -1, -1), 61, 45, true},
      {350, 225, Rect(0, 0, -1, -1), 710, 460, false},  // a fade step's doubling
  };
  unsigned seed = 100;
  for (const Case& c : cases) {
    CTarnholtImage8 src, fast, plain;
    Noise(src, c.srcW, c.srcH, ++seed);
    // Wider than the rows written: what lies past dstW x dstH and the bytes not computed stay.
    Noise(fast, uint32_t(c.dstW + 3), uint32_t(c.dstH + 1), ++seed);
    plain.DuplicateFrom(&fast);
    ASSERT_TRUE(FastResample(&src, &fast, c.dstW, c.dstH, c.rect.x, c.rect.y, c.rect.width, c.rect.height,
                             c.alphaOnly));
    Rect rect = c.rect;
    if (rect.width == -1) rect.width = int(c.srcW) - rect.x;
    if (rect.height == -1) rect.height = int(c.srcH) - rect.y;
    PlainBilinear(reinterpret_cast<const uint8_t*>(src.m_pBuffer), c.srcW, 4, rect,
                  reinterpret_cast<uint8_t*>(plain.m_pBuffer), c.dstW, c.dstH, c.alphaOnly ? 3 : 0, 4);
    EXPECT_TRUE(SameBits(fast, plain)) << c.srcW << "x" << c.srcH << " to " << c.dstW << "x" << c.dstH;
  }
}

TEST(FastResample, PlanesAndOpaqueEnlargementsShareTheBilinear) {
  // Enlarging either way takes the bilinear path, for planes and for the codec's opaque copies.
  const std::pair<uint32_t, uint32_t> sources[] = {{1, 1}, {7, 5}, {30, 4}};
  const std::pair<int, int> targets[] = {{13, 9}, {2, 17}, {31, 5}};
  unsigned seed = 200;
  for (auto [srcW, srcH] : sources) {
    for (auto [dstW, dstH] : targets) {
      CChannel8 plane, fast;
      plane.Create(srcW, srcH);
      Noise(plane.m_pBuffer, plane.m_nBufferSize, ++seed);
      ASSERT_TRUE(ChannelFastResample(&plane, &fast, dstW, dstH, 0, 0, -1, -1));
      std::vector<uint8_t> plain(size_t(dstW) * dstH);
      PlainBilinear(plane.m_pBuffer, srcW, 1, Rect(0, 0, int(srcW), int(srcH)), plain.data(), dstW, dstH, 0, 1);
      EXPECT_EQ(0, std::memcmp(fast.m_pBuffer, plain.data(), plain.size())) << srcW << " to " << dstW;

      CTarnholtImage8 src, opaque, expected;
      Noise(src, srcW, srcH, ++seed);
      ASSERT_TRUE(CImageCodec::Resample(&src, &opaque, dstW, dstH, true));
      expected.Create(uint32_t(dstW), uint32_t(dstH));
      PlainBilinear(reinterpret_cast<const uint8_t*>(src.m_pBuffer), srcW, 4, Rect(0, 0, int(srcW), int(srcH)),
                    reinterpret_cast<uint8_t*>(expected.m_pBuffer), dstW, dstH, 0, 3);
      for (uint32_t i = 0; i < expected.m_nTotalPixel; ++i) expected.m_pBuffer[i].a = 255;
      EXPECT_TRUE(SameBits(opaque, expected)) << "codec " << srcW << " to " << dstW;
    }
  }
  // A plane with enough rows to split over threads.
  CChannel8 plane, fast;
  plane.Create(701, 499);
  Noise(plane.m_pBuffer, plane.m_nBufferSize, ++seed);
  ASSERT_TRUE(ChannelFastResample(&plane, &fast, 2100, 2000, 0, 0, -1, -1));
  std::vector<uint8_t> plain(2100 * 2000);
  PlainBilinear(plane.m_pBuffer, 701, 1, Rect(0, 0, 701, 499), plain.data(), 2100, 2000, 0, 1);
  EXPECT_EQ(0, std::memcmp(fast.m_pBuffer, plain.data(), plain.size()));
}

TEST(GaussBlurFlatLevel8, MatchesPlainSeparableBlurBitForBit) {
  const std::pair<uint32_t, uint32_t> sizes[] = {{1, 1}, {1, 9}, {9, 1}, {3, 40}, {17, 5}, {40, 37}, {64, 33}};
  unsigned seed = 300;
  for (auto [w, h] : sizes) {
    for (int level = 1; level <= 16; ++level) {
      CTarnholtImage8 src, fast, plain;
      Noise(src, w, h, ++seed);
      ASSERT_TRUE(GaussBlurFlatLevel8(&src, &fast, level));
      PlainBlur(src, plain, level);
      EXPECT_TRUE(SameBits(fast, plain)) << w << "x" << h << " level " << level;
      ASSERT_TRUE(GaussBlurFlatLevel8(&src, &src, level));  // in place
      EXPECT_TRUE(SameBits(src, plain)) << "in place " << w << "x" << h << " level " << level;
    }
  }
  // Enough work to split both passes over threads.
  CTarnholtImage8 src, fast, plain;
  Noise(src, 290, 1000, ++seed);
  ASSERT_TRUE(GaussBlurFlatLevel8(&src, &fast, 16));
  PlainBlur(src, plain, 16);
  EXPECT_TRUE(SameBits(fast, plain)) << "290x1000 level 16";
}

TEST(GetPixelLiner, SamplesInsideAndZeroOutside) {
  CTarnholtImage8 image;
  Paint(image, 2, 2, [](uint32_t x, uint32_t y) { return CPixel8(uint8_t(x * 200), uint8_t(y * 100), 9, uint8_t(10 + x + 2 * y)); });
  struct Case {
    double x, y;
    CPixel8 expected;
  };
  const Case cases[] = {
      {1, 1, {200, 100, 9, 13}},
      {0, 0, {0, 0, 9, 10}},
      {0.5, 0, {100, 0, 9, 10}},     // alpha is the top-left pixel's
      {1.5, 0.5, {200, 50, 9, 11}},  // the last column pairs with itself
      {2, 0, {0, 0, 0, 0}},
      {0, -1, {0, 0, 0, 0}},
      {-0.5, 0, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(image.GetPixelLiner(c.x, c.y), c.expected) << c.x << "," << c.y;
}

TEST(FastThumbShrink, WeighsTheEndsOfEachCell) {
  struct Case {
    std::vector<int> row;  // one source row, repeated on every source row
    int dstW;
    std::vector<int> expected;
  };
  const Case cases[] = {
      {{0, 100, 200, 100}, 2, {50, 150}},
      {{0, 50, 100, 7, 7, 7}, 2, {50, 7}},  // 3:1 takes the first and last column of a cell
      {{0, 120, 240}, 2, {120 * 86 >> 8, (85 * 120 + 171 * 240) >> 8}},  // 1.5:1
      {{90, 90, 90, 90, 90}, 3, {90, 90, 90}},
  };
  for (const Case& c : cases) {
    const uint32_t w = uint32_t(c.row.size());
    CTarnholtImage8 src, dst;
    Paint(src, w, w, [&](uint32_t x, uint32_t) { return Gray(c.row[x]); });
    ASSERT_TRUE(FastThumbShrink(&src, &dst, c.dstW, c.dstW, 0, 0, int(w), int(w)));
    for (int x = 0; x < c.dstW; ++x)
      for (int y = 0; y < c.dstW; ++y) EXPECT_EQ(dst.GetPixel(uint32_t(x), uint32_t(y)), Gray(c.expected[size_t(x)])) << x;
  }
  CTarnholtImage8 src, dst;
  Numbered(src);
  EXPECT_FALSE(FastThumbShrink(&src, &dst, 2, 2, 1, 1, 4, 4));
}

TEST(LevelResample, AveragesBlocksCutAtTheEdges) {
  CTarnholtImage16 src, dst;
  src.Create(10, 10);
  for (uint32_t y = 0; y < 10; ++y)
    for (uint32_t x = 0; x < 10; ++x) src.PutPixel(x, y, CPixel16(uint16_t(1000 * x + y), 0, uint16_t(3 * y), 65535));
  ASSERT_TRUE(ImageLevelResample(&src, &dst, 3, true));
  ASSERT_EQ(dst.m_nWidth, 4u);
  ASSERT_EQ(dst.m_nHeight, 4u);
  EXPECT_EQ(dst.GetPixel(1, 1), CPixel16(4004, 0, 12, 65535));
  EXPECT_EQ(dst.GetPixel(3, 0), CPixel16(9001, 0, 3, 65535));  // a 1 x 3 block
  EXPECT_EQ(dst.GetPixel(0, 3), CPixel16(1009, 0, 27, 65535)); // 3 x 1
  EXPECT_EQ(dst.GetPixel(3, 3), CPixel16(9009, 0, 27, 65535)); // 1 x 1
  ASSERT_TRUE(ImageLevelResample(&src, &dst, 3, false));
  EXPECT_EQ(dst.m_nWidth, 3u);
  ASSERT_TRUE(ImageLevelResample(&src, &dst, 1, false));
  EXPECT_EQ(0, std::memcmp(src.m_pBuffer, dst.m_pBuffer, src.m_nBufferSize));

  CChannel8 plane, small;
  Paint(plane, 5, 4, [](uint32_t x, uint32_t y) { return 20 * x + y; });
  ASSERT_TRUE(ChannelLevelResample(&plane, &small, 2, true));
  ASSERT_EQ(small.m_nWidth, 3u);
  ASSERT_EQ(small.m_nHeight, 2u);
  EXPECT_EQ(small.Get(0, 0), 10);  // (0 + 1 + 20 + 21) / 4, truncated
  EXPECT_EQ(small.Get(2, 1), 82);  // column 4 alone: (82 + 83) / 2
  ASSERT_TRUE(ChannelLevelResample(&plane, &small, 2, false));
  EXPECT_EQ(small.m_nWidth, 2u);
}

TEST(ChannelFastResample, ShrinksByExactAreaMeans) {
  struct Case {
    uint32_t srcW, srcH;
    int dstW, dstH;
  };
  // Left half 255, right half 0, whatever the ratio.
  const Case halves[] = {{1000, 100, 100, 10}, {1000, 20, 10, 20}, {12, 9, 4, 3}};
  for (const Case& c : halves) {
    CChannel8 src, dst;
    Paint(src, c.srcW, c.srcH, [&](uint32_t x, uint32_t) { return x < c.srcW / 2 ? 255 : 0; });
    ASSERT_TRUE(ChannelFastResample(&src, &dst, c.dstW, c.dstH, 0, 0, -1, -1));
    for (int y = 0; y < c.dstH; ++y)
      for (int x = 0; x < c.dstW; ++x) ASSERT_EQ(dst.Get(uint32_t(x), uint32_t(y)), x < c.dstW / 2 ? 255 : 0) << x << "," << y;
  }
  // Fractional cells: 3 to 2 columns weighs the middle sample half to each side.
  CChannel8 src, dst;
  Paint(src, 3, 2, [](uint32_t x, uint32_t) { return 90 * x; });
  ASSERT_TRUE(ChannelFastResample(&src, &dst, 2, 1, 0, 0, -1, -1));
  EXPECT_EQ(dst.Get(0, 0), 30);
  EXPECT_EQ(dst.Get(1, 0), 150);
}

TEST(ChannelFastResample, WhiteStaysWithinACodeAtAwkwardRatios) {
  // The truncated 1/1024 shares may lose a code, never more: every share reaches a cell.
  for (auto [srcW, dstW] : {std::pair{1000, 300}, std::pair{7, 3}, std::pair{997, 13}, std::pair{20000, 7}}) {
    CChannel8 src, dst;
    Paint(src, uint32_t(srcW), 7, [](uint32_t, uint32_t) { return 255; });
    ASSERT_TRUE(ChannelFastResample(&src, &dst, dstW, 3, 0, 0, -1, -1));
    const std::set<int> values = Values(dst);
    EXPECT_GE(*values.begin(), 254) << srcW << " to " << dstW;
  }
}

TEST(ChannelFastResample, BandsOfOutputRowsSumEverySourceRowOnce) {
  // Tall enough to be shrunk in bands of output rows on several threads, at ratios that put a
  // row boundary inside a source row at band edges: a row summed twice or lost shows.
  for (auto [srcH, dstH] : {std::pair{3001, 397}, std::pair{4000, 1000}, std::pair{2999, 1499}}) {
    CChannel8 src, dst;
    Paint(src, 2000, uint32_t(srcH), [](uint32_t, uint32_t) { return 255; });
    ASSERT_TRUE(ChannelFastResample(&src, &dst, 200, dstH, 0, 0, -1, -1));
    EXPECT_GE(*Values(dst).begin(), 254) << srcH << " to " << dstH;
    Paint(src, 2000, uint32_t(srcH), [&](uint32_t, uint32_t y) { return y < uint32_t(srcH / 2) ? 255 : 0; });
    ASSERT_TRUE(ChannelFastResample(&src, &dst, 200, dstH, 0, 0, -1, -1));
    for (int y = 0; y < dstH; ++y) {
      const int expected = y < dstH / 2 - 1 ? 254 : y > dstH / 2 + 1 ? 0 : -1;
      if (expected < 0) continue;
      for (uint32_t x = 0; x < 200; x += 37) ASSERT_NEAR(dst.Get(x, uint32_t(y)), expected, 1) << srcH << " row " << y;
    }
  }
}

TEST(ChannelFastResample, TakesTheBilinearPathOtherwise) {
  CChannel8 src, dst;
  Paint(src, 8, 8, [](uint32_t, uint32_t) { return 255; });
  const std::set<int> bilinear = {252, 253};
  // Same size, enlarging, and shrinking one way while enlarging the other.
  for (auto [w, h] : {std::pair{8, 8}, std::pair{20, 11}, std::pair{4, 16}}) {
    ASSERT_TRUE(ChannelFastResample(&src, &dst, w, h, 0, 0, -1, -1));
    ASSERT_EQ(dst.m_nWidth, uint32_t(w));
    const std::set<int> values = Values(dst);
    EXPECT_TRUE(std::includes(bilinear.begin(), bilinear.end(), values.begin(), values.end())) << w << "x" << h;
  }
  EXPECT_FALSE(ChannelHighResolutionShrink(&src, &dst, 4, 16, 0, 0, -1, -1));
  // Without memory for the area sums the shrink falls back to the bilinear path.
  ASSERT_TRUE(dst.Create(4, 4));
  TarnholtFailAllocationForTest(1);
  const bool resized = ChannelFastResample(&src, &dst, 4, 4, 0, 0, -1, -1);
  TarnholtFailAllocationForTest(0);
  ASSERT_TRUE(resized);
  const std::set<int> values = Values(dst);
  EXPECT_TRUE(std::includes(bilinear.begin(), bilinear.end(), values.begin(), values.end()));
}

TEST(ChannelFastResample, WidePlanesAndBadRectangles) {
  // Positions at this width pass 2^31 in fixed point; the area sums run over 20000 columns.
  const uint32_t w = 20000;
  CChannel8 ramp, up, down;
  Paint(ramp, w, 2, [&](uint32_t x, uint32_t) { return x * 255 / (w - 1); });
  ASSERT_TRUE(ChannelFastResample(&ramp, &up, 30000, 2, 0, 0, -1, -1));
  for (uint32_t x = 0; x < 30000; x += 7) ASSERT_NEAR(up.Get(x, 0), x * 255.0 / 29999 * 65025 / 65536, 2.5) << x;
  ASSERT_TRUE(ChannelFastResample(&ramp, &down, 100, 1, 0, 0, -1, -1));
  for (uint32_t x = 0; x < 100; ++x) ASSERT_NEAR(down.Get(x, 0), (x + 0.5) * 255 / 100, 1.5) << x;
  EXPECT_FALSE(ChannelFastResample(&ramp, &down, 10, 1, 19990, 0, 20, 1));
  EXPECT_FALSE(ChannelFastResample(&ramp, &down, 10, 1, 0, 1, -1, 2));
  CChannel8 empty;
  EXPECT_FALSE(ChannelFastResample(&empty, &down, 10, 1, 0, 0, -1, -1));
}

TEST(CodecResample, AreaAverageToShrinkNearestPixelOnRequestOpaqueResult) {
  CTarnholtImage8 src, dst;
  // 2 x 2 blocks of one colour each, a translucent alpha.
  Paint(src, 4, 4, [](uint32_t x, uint32_t y) {
    return CPixel8(uint8_t(40 * (x / 2) + 10 * y), uint8_t(200 - 50 * (y / 2)), uint8_t(x), 7);
  });
  ASSERT_TRUE(CImageCodec::Resample(&src, &dst, 2, 2, true));
  EXPECT_EQ(dst.GetPixel(0, 0), CPixel8(5, 200, 0, 255));    // red 0,0,10,10 -> 5; blue 0,1 -> 0
  EXPECT_EQ(dst.GetPixel(1, 1), CPixel8(65, 150, 2, 255));   // red 60,60,70,70 -> 65; blue 2,3 -> 2
  ASSERT_TRUE(CImageCodec::Resample(&src, &dst, 2, 1, false));
  EXPECT_EQ(dst.GetPixel(1, 0), CPixel8(40, 200, 2, 255));   // the pixel at (2, 0)

  // Either side growing interpolates; the ends stay near the source's ends.
  Paint(src, 2, 1, [](uint32_t x, uint32_t) { return Gray(x ? 200 : 0); });
  ASSERT_TRUE(CImageCodec::Resample(&src, &dst, 5, 1, true));
  EXPECT_EQ(dst.m_nWidth, 5u);
  for (uint32_t x = 1; x < 5; ++x) EXPECT_GT(dst.GetPixel(x, 0).g, dst.GetPixel(x - 1, 0).g);
  EXPECT_NEAR(dst.GetPixel(4, 0).g, 200, 3);
  EXPECT_EQ(dst.GetPixel(2, 0).a, 255);

  ASSERT_TRUE(CImageCodec::Resample(&src, &dst, 2, 1, true));
  EXPECT_EQ(dst.GetPixel(1, 0), Gray(200));  // same size: a plain copy
  EXPECT_FALSE(CImageCodec::Resample(&src, &src, 3, 1, true));
  EXPECT_FALSE(CImageCodec::Resample(&src, &dst, 0, 1, true));
  EXPECT_FALSE(CImageCodec::Resample(nullptr, &dst, 3, 1, false));
}
