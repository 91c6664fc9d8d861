/*
 * Compares CPatternProcess with NaiveSum, a direct and slow evaluation of the same weighted sum,
 * over several kernels and image sizes. A kernel is handed over with SetPattern and then used by
 * Apply, which has forms for 16-bit images, 16-bit planes and 8-bit images. The forms differ in
 * what they do with results out of range, with alpha and with a destination of another size, and
 * the cases pin down those differences. Small inputs with results worked out by hand back up the
 * comparison.
 */
#include "PatternProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

// A linear congruential generator that wraps modulo 2^32. The lowest 8 bits are dropped because
// the low bits of such a generator repeat after very few steps.
uint32_t Next(uint32_t& seed) {
  seed = seed * 1664525u + 1013904223u;
  return seed >> 8;
}

void FillRandom(CTarnholtImage16& image, uint32_t w, uint32_t h, uint32_t seed) {
  // ASSERT_TRUE leaves only this helper, not the calling test, and requires it to return void.
  ASSERT_TRUE(image.Create(w, h));
  for (uint32_t i = 0; i < image.m_nTotalPixel; ++i) {
    // The order in which the four calls are evaluated is up to the compiler, so expected values
    // have to be computed from the stored pixels and never written down as constants.
    image.m_pBuffer[i] =
        CPixel16(uint16_t(Next(seed)), uint16_t(Next(seed)), uint16_t(Next(seed)), uint16_t(Next(seed)));
  }
}

// Weights are stored row by row, width x height of them. The offsets name the column and row of
// the kernel that lie on the output pixel.
struct Kernel {
  const char* name;
  std::vector<int> weights;
  int divisor, width, height, offsetX, offsetY;
};

// Sums straight from the definition: correlation, edge replication, truncating division.
int NaiveSum(const Kernel& k, int w, int h, int x, int y, const std::function<int(int, int)>& sample) {
  int sum = 0;
  for (int r = 0; r < k.height; ++r) {
    for (int c = 0; c < k.width; ++c) {
      // The kernel is not flipped: weight (c, r) belongs to the sample at x - offsetX + c, y -
      // offsetY + r. With width 4 and offsetX 3 the columns x - 3 to x are read. A position
      // outside the image takes the nearest edge sample.
      const int sx = std::clamp(x - k.offsetX + c, 0, w - 1), sy = std::clamp(y - k.offsetY + r, 0, h - 1);
      sum += k.weights[size_t(r * k.width + c)] * sample(sx, sy);
    }
  }
  return sum / k.divisor;
}

// The divisor equals the sum of the weights except for the sharpen kernel, where 4 / 3 brightens
// flat areas and so drives bright samples past the top of the range. The asymmetric kernel would
// expose a flipped or transposed pattern, which the box cannot.
const Kernel kKernels[] = {
    {"identity", {1}, 1, 1, 1, 0, 0},
    {"box 3x3", {1, 1, 1, 1, 1, 1, 1, 1, 1}, 9, 3, 3, 1, 1},
    {"asymmetric with off-centre anchor", {0, 2, 0, 1, 3, 0, 0, 0, 5, 1, 0, 4}, 16, 4, 3, 3, 0},
    {"sharpen with negative weights", {0, -1, 0, -1, 8, -1, 0, -1, 0}, 3, 3, 3, 1, 1},
    {"tall column", {1, 2, 3, 2, 1, 2, 1}, 12, 1, 7, 0, 5},
    {"5x5 film-look size", {1, 1, 1, 1, 1, 1, 2, 2, 2, 1, 1, 2, 0, 2, 1, 1, 2, 2, 2, 1, 1, 1, 1, 1, 1}, 32, 5, 5, 2, 2},
};

struct ImageSize {
  uint32_t w, h;
};
// Narrower and shorter than the kernels, one pixel wide or high, and large enough for an interior.
const ImageSize kSizes[] = {{1, 1}, {1, 9}, {9, 1}, {2, 3}, {4, 4}, {13, 8}};

TEST(PatternProcessTest, SixteenBitImageMatchesTheDefinition) {
  for (const Kernel& k : kKernels) {
    for (const ImageSize& size : kSizes) {
      CTarnholtImage16 src, dst;
      FillRandom(src, size.w, size.h, size.w * 31 + size.h);
      // SetPattern takes a pointer to non-const int, hence the copy of the constant table. It
      // stays alive until after Apply, so the test does not depend on whether the pattern copies
      // the weights.
      std::vector<int> weights = k.weights;
      CPatternProcess pattern;
      pattern.SetPattern(weights.data(), k.divisor, k.width, k.height, k.offsetX, k.offsetY);
      pattern.Apply(&src, &dst, 0, -1);
      // dst was never created: the 16-bit image form gives it the size of the source.
      ASSERT_EQ(dst.m_nWidth, src.m_nWidth);
      ASSERT_EQ(dst.m_nHeight, src.m_nHeight);
      const int w = int(size.w), h = int(size.h);
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          const CPixel16 out = dst.GetPixel(uint32_t(x), uint32_t(y));
          // The channel is passed as a pointer to member, so one lambda serves r, g and b. The
          // clamp comes after the division, on the finished quotient.
          auto expect = [&](auto channel) {
            return std::clamp(
                NaiveSum(k, w, h, x, y,
                         [&](int sx, int sy) { return int(src.GetPixel(uint32_t(sx), uint32_t(sy)).*channel); }),
                0, 65535);
          };
          ASSERT_EQ(out.r, expect(&CPixel16::r)) << k.name << " " << w << "x" << h << " at " << x << "," << y;
          ASSERT_EQ(out.g, expect(&CPixel16::g)) << k.name;
          ASSERT_EQ(out.b, expect(&CPixel16::b)) << k.name;
          // Alpha is not filtered; here it is taken from the source.
          ASSERT_EQ(out.a, src.GetPixel(uint32_t(x), uint32_t(y)).a) << k.name;
        }
      }
    }
  }
}

TEST(PatternProcessTest, SixteenBitPlaneMatchesTheDefinition) {
  for (const Kernel& k : kKernels) {
    for (const ImageSize& size : kSizes) {
      CChannel16 src, dst;
      ASSERT_TRUE(src.Create(size.w, size.h));
      // Unlike the image form, the plane form needs a destination that already has the source's
      // size.
      ASSERT_TRUE(dst.Create(size.w, size.h));
      uint32_t seed = size.w + 7 * size.h;
      for (uint32_t i = 0; i < src.m_nTotalPixel; ++i) src.m_pBuffer[i] = uint16_t(Next(seed));
      std::vector<int> weights = k.weights;
      CPatternProcess pattern;
      pattern.SetPattern(weights.data(), k.divisor, k.width, k.height, k.offsetX, k.offsetY);
      pattern.Apply(&src, &dst);
      const int w = int(size.w), h = int(size.h);
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          const int expected = std::clamp(
              NaiveSum(k, w, h, x, y, [&](int sx, int sy) { return int(src.Get(uint32_t(sx), uint32_t(sy))); }), 0,
              65535);
          ASSERT_EQ(dst.Get(uint32_t(x), uint32_t(y)), expected) << k.name << " " << w << "x" << h;
        }
      }
    }
  }
}

TEST(PatternProcessTest, EightBitImageKeepsTheLowByteAndTheDestinationAlpha) {
  // Negative results show the low byte of the truncated quotient: -5 / 4 is -1, stored as 255
  // (a rounding-down division would give 254).
  const Kernel kernels[] = {
      {"blur of the size optimiser's shape", {1, 2, 1, 2, 4, 2, 1, 2, 1}, 16, 3, 3, 1, 1},
      {"negative", {-5}, 4, 1, 1, 0, 0},
      {"sharpen", {0, -1, 0, -1, 8, -1, 0, -1, 0}, 3, 3, 3, 1, 1},
  };
  for (const Kernel& k : kernels) {
    CTarnholtImage8 src, dst;
    ASSERT_TRUE(src.Create(6, 5));
    ASSERT_TRUE(dst.Create(6, 5));
    uint32_t seed = 99;
    for (uint32_t i = 0; i < src.m_nTotalPixel; ++i) {
      src.m_pBuffer[i] = CPixel8(uint8_t(Next(seed)), uint8_t(Next(seed)), uint8_t(Next(seed)), uint8_t(Next(seed)));
      // Each pixel gets its own alpha, at most 29 x 7 = 203, so a value copied from the source or
      // from another pixel would be noticed.
      dst.m_pBuffer[i] = CPixel8(0, 0, 0, uint8_t(i * 7));
    }
    std::vector<int> weights = k.weights;
    CPatternProcess pattern;
    pattern.SetPattern(weights.data(), k.divisor, k.width, k.height, k.offsetX, k.offsetY);
    pattern.Apply(&src, &dst, 2, -1);
    for (int y = 0; y < 5; ++y) {
      for (int x = 0; x < 6; ++x) {
        const CPixel8 out = dst.GetPixel(uint32_t(x), uint32_t(y));
        auto expect = [&](auto channel) {
          // The cast keeps the low byte where the 16-bit forms clamp. Sharpening a flat area of
          // 255 gives 1020 / 3 = 340, which is stored as 84.
          return uint8_t(NaiveSum(
              k, 6, 5, x, y, [&](int sx, int sy) { return int(src.GetPixel(uint32_t(sx), uint32_t(sy)).*channel); }));
        };
        ASSERT_EQ(out.r, expect(&CPixel8::r)) << k.name;
        ASSERT_EQ(out.g, expect(&CPixel8::g)) << k.name;
        ASSERT_EQ(out.b, expect(&CPixel8::b)) << k.name;
        ASSERT_EQ(out.a, uint8_t((y * 6 + x) * 7)) << k.name;
      }
    }
  }
  CTarnholtImage8 one, out;
  ASSERT_TRUE(one.Create(1, 1));
  ASSERT_TRUE(out.Create(1, 1));
  one.PutPixel(0, 0, CPixel8(1, 1, 1, 9));
  out.PutPixel(0, 0, CPixel8(0, 0, 0, 0));
  int weight = -5;
  CPatternProcess pattern;
  pattern.SetPattern(&weight, 4, 1, 1, 0, 0);
  pattern.Apply(&one, &out, 0, -1);
  // A fixed expectation that does not go through NaiveSum. Alpha stays at the destination's 0
  // although the source has 9.
  EXPECT_EQ(out.GetPixel(0, 0), CPixel8(255, 255, 255, 0));
}

TEST(PatternProcessTest, CornerOfABoxBlurReadsReplicatedEdges) {
  CTarnholtImage16 src, dst;
  ASSERT_TRUE(src.Create(3, 3));
  for (uint32_t i = 0; i < 9; ++i) src.m_pBuffer[i] = CPixel16(uint16_t(900 * (i + 1)), 0, 0);
  int box[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
  CPatternProcess pattern;
  pattern.SetPattern(box, 9, 3, 3, 1, 1);
  pattern.Apply(&src, &dst, 0, -1);
  // The corner four times, its right and lower neighbours twice, the diagonal once.
  EXPECT_EQ(dst.GetPixel(0, 0).r, (4 * 900 + 2 * 1800 + 2 * 3600 + 4500) / 9);
}

TEST(PatternProcessTest, SixteenBitResultsClampAtBothEnds) {
  CTarnholtImage16 src, dst;
  ASSERT_TRUE(src.Create(3, 1));
  src.PutPixel(0, 0, CPixel16(0, 60000, 100, 7));
  src.PutPixel(1, 0, CPixel16(65535, 30000, 5, 8));
  src.PutPixel(2, 0, CPixel16(0, 60000, 100, 9));
  int edge[3] = {-1, 3, -1};
  CPatternProcess pattern;
  pattern.SetPattern(edge, 1, 3, 1, 1, 0);
  pattern.Apply(&src, &dst, 0, -1);
  // In the middle, r is 3 x 65535 and is cut to 65535, g is 90000 - 120000 = -30000 and b is 15 -
  // 200 = -185, both raised to 0.
  EXPECT_EQ(dst.GetPixel(1, 0), CPixel16(65535, 0, 0, 8));
  // The missing left neighbour repeats pixel 0: r is -65535 and becomes 0, g is 180000 - 60000 -
  // 30000 = 90000 and becomes 65535, and b is 300 - 100 - 5 = 195, which is in range.
  EXPECT_EQ(dst.GetPixel(0, 0), CPixel16(0, 65535, 195, 7));
}

TEST(PatternProcessTest, OtherChannelSelectorsLeaveAPlainCopy) {
  CTarnholtImage16 src, dst;
  FillRandom(src, 5, 4, 3);
  FillRandom(dst, 2, 2, 4);
  int box[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
  CPatternProcess pattern;
  pattern.SetPattern(box, 9, 3, 3, 1, 1);
  // With 1 in place of -1 as the last argument nothing is filtered, but dst is still resized from
  // 2 x 2 and receives all four channels.
  pattern.Apply(&src, &dst, 0, 1);
  ASSERT_EQ(dst.m_nWidth, 5u);
  ASSERT_EQ(dst.m_nHeight, 4u);
  EXPECT_TRUE(std::equal(src.m_pBuffer, src.m_pBuffer + src.m_nTotalPixel, dst.m_pBuffer));
}

TEST(PatternProcessTest, FilteringInPlaceReadsOnlyTheOriginal) {
  CTarnholtImage16 src, expected;
  FillRandom(src, 7, 6, 11);
  int kernel[9] = {1, 2, 1, 2, 4, 2, 1, 2, 1};
  CPatternProcess pattern;
  pattern.SetPattern(kernel, 16, 3, 3, 1, 1);
  // The reference has to be made first, because the second call overwrites its own source. If
  // results went straight into the source, later pixels would average neighbours that are already
  // blurred.
  pattern.Apply(&src, &expected, 0, -1);
  pattern.Apply(&src, &src, 0, -1);
  EXPECT_TRUE(std::equal(src.m_pBuffer, src.m_pBuffer + src.m_nTotalPixel, expected.m_pBuffer));
}

TEST(PatternProcessTest, MismatchedDestinationsAreLeftAlone) {
  int box[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
  CPatternProcess pattern;
  pattern.SetPattern(box, 9, 3, 3, 1, 1);
  CTarnholtImage8 src8, dst8;
  ASSERT_TRUE(src8.Create(4, 4));
  ASSERT_TRUE(dst8.Create(2, 2));
  std::fill(src8.m_pBuffer, src8.m_pBuffer + 16, CPixel8(50, 60, 70, 80));
  std::fill(dst8.m_pBuffer, dst8.m_pBuffer + 4, CPixel8(1, 2, 3, 4));
  // The 8-bit and plane forms neither resize a destination that does not fit nor write to it, even
  // when it differs by a single row as below. The last pixel is the one inspected.
  pattern.Apply(&src8, &dst8, 0, -1);
  EXPECT_EQ(dst8.GetPixel(1, 1), CPixel8(1, 2, 3, 4));

  CChannel16 src16, dst16;
  ASSERT_TRUE(src16.Create(4, 4));
  ASSERT_TRUE(dst16.Create(4, 3));
  std::fill(src16.m_pBuffer, src16.m_pBuffer + 16, uint16_t(500));
  std::fill(dst16.m_pBuffer, dst16.m_pBuffer + 12, uint16_t(1));
  pattern.Apply(&src16, &dst16);
  EXPECT_EQ(dst16.Get(3, 2), 1);

  // An empty source leaves an empty destination empty.
  CTarnholtImage16 empty, out;
  pattern.Apply(&empty, &out, 0, -1);
  EXPECT_EQ(out.m_pBuffer, nullptr);
}

}  // namespace
