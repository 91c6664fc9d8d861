/*
 * Runs the CNoiseReduction filter over synthetic scenes with repeatable noise and checks the
 * output, or the fields a run leaves behind. NoiseReductionRecord builds the settings, NoisyScene
 * the input, and NoiseReductionReduce hands both to RunSynchronously. Some cases go below that
 * entry point: they fill m_chY and m_imgWork by hand before BuildEdge, or run with the block pass
 * switched off and then call ProcessBlock once. Those direct calls rely on the planes being
 * created and filled first. The last case repeats a run with other thread and band settings,
 * because the split of the work must not show in the pixels.
 */
#include "NoiseReduction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "support/PoolScope.h"
#include "support/TestPlanes.h"

namespace {

using NoiseReductionParam = CNoiseReduction::_PARAM_;

NoiseReductionParam NoiseReductionRecord(int amount, uint8_t mode, bool cleanColor = false, bool skipBlocks = false) {
  NoiseReductionParam p;
  p.m_nAmount = amount;
  p.m_nMode = mode;
  p.m_bCleanColor = cleanColor;
  p.m_bSkipBlocks = skipBlocks;
  return p;
}

// A soft colour gradient with a hard vertical edge, and noise that is the same on every run.
void NoisyScene(CTarnholtImage16& image, uint32_t w, uint32_t h, unsigned seed = 3) {
  std::mt19937 engine(seed);
  std::normal_distribution<double> noise(0, 6 * 257);
  Fill(image, w, h, [&](int x, int y) {
    // For w = 300, row 0 is 20000 at column 149 and 46000 - 1500 = 44500 at column 150, so the
    // step is far larger than the noise deviation of 6 x 257 = 1542.
    const int base = x < int(w) / 2 ? 20000 + y * 20 : 46000 - x * 10;
    // Clamping comes before the narrowing cast, or a noise tail below 0 would wrap round to a
    // bright value.
    const auto v = [&](int offset) { return uint16_t(std::clamp(std::lround(base + offset + noise(engine)), 0L, 65535L)); };
    // Alpha changes from pixel to pixel, so an alpha that was moved or blended would show in a
    // comparison.
    return CPixel16(v(-3000), v(0), v(2500), uint16_t((x * 7 + y) % 65536));
  });
}

// The filter gets the address of this call's own copy of param, which is gone after the return.
// The const_cast only satisfies a non-const pointer parameter: callers compare src with dst
// afterwards, so the source must come through a run unaltered.
bool NoiseReductionReduce(CNoiseReduction& nr, const CTarnholtImage16& src, CTarnholtImage16& dst, NoiseReductionParam param) {
  return nr.RunSynchronously(const_cast<CTarnholtImage16*>(&src), &dst, &param);
}

// Standard deviation of the luminance in a square, taken in one pass as the root of mean(luma²) -
// mean(luma)². The square must lie wholly inside the image, as nothing here checks its bounds.
double FlatSpread(const CTarnholtImage16& image, int x0, int y0, int side) {
  double sum = 0, squares = 0;
  for (int y = y0; y < y0 + side; ++y)
    for (int x = x0; x < x0 + side; ++x) {
      const CPixel16* p = image.GetBuffer(uint32_t(x), uint32_t(y));
      // The weights add up to 1024, so a grey pixel keeps its value.
      const double luma = (306.0 * p->r + 601.0 * p->g + 117.0 * p->b) / 1024;
      sum += luma;
      squares += luma * luma;
    }
  const double n = double(side) * side;
  return std::sqrt(squares / n - (sum / n) * (sum / n));
}

TEST(NoiseReduction, RecordLayoutAndDerivedValues) {
  NoiseReductionParam p;
  EXPECT_EQ(p.nSize, 20);
  struct CASE {
    int amount;
    uint8_t mode;
    int matches, strength, uvRadius, uvThreshold, inset, search, minOffset;
  };
  // The amount sets the first four expected values and the mode the last three. Amount 90 agrees
  // with 40 + 0.6 x 90 = 94 for the strength and 3000 + 140 x 90 = 15600 for the threshold, while
  // the radius is already 9 there and stays 9 at 100. Mode 7 expects the same last three values as
  // MODE_COARSE.
  const CASE cases[] = {
      {90, CNoiseReduction::MODE_FINE, 10, 94, 9, 15600, 2, 3, 1},
      {90, CNoiseReduction::MODE_HALF, 10, 94, 9, 15600, 2, 2, 0},
      {90, CNoiseReduction::MODE_COARSE, 10, 94, 9, 15600, 1, 4, 1},
      {0, 7, 1, 40, 3, 3000, 1, 4, 1},
      {100, CNoiseReduction::MODE_FINE, 11, 100, 9, 17000, 2, 3, 1},
  };
  CTarnholtImage16 src, dst;
  // An 8 x 8 image is too small to be smoothed, but the derived fields have to be filled in all
  // the same.
  Fill(src, 8, 8, [](int, int) { return CPixel16(1, 2, 3, 4); });
  for (const CASE& c : cases) {
    CNoiseReduction nr;
    ASSERT_TRUE(NoiseReductionReduce(nr, src, dst, NoiseReductionRecord(c.amount, c.mode)));
    EXPECT_EQ(nr.m_nMatches, c.matches) << c.amount;
    EXPECT_EQ(nr.m_nStrength, c.strength) << c.amount;
    EXPECT_EQ(nr.m_nUVRadius, c.uvRadius) << c.amount;
    EXPECT_EQ(nr.m_nUVThreshold, c.uvThreshold) << c.amount;
    EXPECT_EQ(nr.m_nInset, c.inset) << int(c.mode);
    EXPECT_EQ(nr.m_nSearchRadius, c.search) << int(c.mode);
    EXPECT_EQ(nr.m_nMinOffset, c.minOffset) << int(c.mode);
  }
}

TEST(NoiseReduction, SmallImagesComeBackUnchangedLargerOnesAreSmoothed) {
  struct CASE {
    uint32_t w, h;
    bool unchanged;
  };
  // One side of 256 is enough to switch smoothing on; only when both sides are shorter does the
  // run succeed with an exact copy.
  for (const CASE c : {CASE{255, 255, true}, CASE{40, 30, true}, CASE{256, 40, false}, CASE{40, 256, false}}) {
    CTarnholtImage16 src, dst;
    NoisyScene(src, c.w, c.h);
    CNoiseReduction nr;
    ASSERT_TRUE(NoiseReductionReduce(nr, src, dst, NoiseReductionRecord(90, CNoiseReduction::MODE_COARSE, true)));
    EXPECT_EQ(SameImage(src, dst), c.unchanged) << c.w << " x " << c.h;
    // Alpha is never touched.
    for (uint32_t i = 0; i < src.m_nTotalPixel; ++i) ASSERT_EQ(dst.m_pBuffer[i].a, src.m_pBuffer[i].a);
  }
}

TEST(NoiseReduction, FlatNoiseIsReducedAndTheBorderKeepsItsLuminance) {
  CTarnholtImage16 src, dst;
  NoisyScene(src, 300, 260);
  // The YUV round trip alone, for the pixels that neither pass writes.
  CTarnholtImage16 roundTrip;
  ASSERT_TRUE(roundTrip.DuplicateFrom(&src));
  roundTrip.ToYUV();
  roundTrip.ToRGB();
  for (const uint8_t mode : {CNoiseReduction::MODE_FINE, CNoiseReduction::MODE_COARSE, CNoiseReduction::MODE_HALF}) {
    CNoiseReduction nr;
    ASSERT_TRUE(NoiseReductionReduce(nr, src, dst, NoiseReductionRecord(90, mode)));
    // The square covers columns 20 to 59, well left of the edge at column 150. The gradient of 20
    // per row adds a deviation of about 231 to source and result alike, so the ratio is a little
    // stricter on the noise than it looks.
    EXPECT_LT(FlatSpread(dst, 20, 20, 40), 0.7 * FlatSpread(src, 20, 20, 40)) << int(mode);
    for (uint32_t x = 0; x < 300; ++x)
      for (const uint32_t y : {0u, 259u}) {
        // All four channels are compared, against the round trip and not the source, because the
        // conversion to YUV and back may round a value.
        ASSERT_EQ(std::memcmp(dst.GetBuffer(x, y), roundTrip.GetBuffer(x, y), sizeof(CPixel16)), 0) << x << "," << y;
      }
    for (uint32_t y = 0; y < 260; ++y)
      for (const uint32_t x : {0u, 299u}) {
        ASSERT_EQ(std::memcmp(dst.GetBuffer(x, y), roundTrip.GetBuffer(x, y), sizeof(CPixel16)), 0) << x << "," << y;
      }
  }
}

TEST(NoiseReduction, EdgeMapAndSmoothingAlongTheEdge) {
  // A vertical step: columns 0..4 at 10000, the rest at 50000.
  CNoiseReduction nr;
  // BuildEdge works on planes that a full run would have prepared, so both are created here at the
  // same size and given the same luminance.
  ASSERT_TRUE(nr.m_chY.Create(10, 6));
  ASSERT_TRUE(nr.m_imgWork.Create(10, 6));
  for (uint32_t y = 0; y < 6; ++y)
    for (uint32_t x = 0; x < 10; ++x) {
      nr.m_chY.Set(x, y, x < 5 ? 10000 : 50000);
      // The luminance sits in b of the working image; BuildEdge puts the edge value into a, as
      // checked below.
      nr.m_imgWork.PutPixel(x, y, CPixel16(0, 0, x < 5 ? 10000 : 50000, 0));
    }
  ASSERT_TRUE(nr.BuildEdge());
  for (uint32_t y = 0; y < 6; ++y)
    for (uint32_t x = 0; x < 10; ++x) {
      const bool interior = x > 0 && x < 9 && y > 0 && y < 5;
      // The two columns that touch the step are marked, at the full 65535. The outermost rows and
      // columns have no complete neighbourhood and stay 0.
      const uint16_t edge = interior && (x == 4 || x == 5) ? 65535 : 0;
      EXPECT_EQ(nr.m_chEdge.Get(x, y), edge) << x << "," << y;
      EXPECT_EQ(nr.m_imgWork.GetBuffer(x, y)->a, edge) << x << "," << y;
      // Smoothed along the edge only: the step stays sharp.
      EXPECT_EQ(nr.m_chY.Get(x, y), x < 5 ? 10000 : 50000) << x << "," << y;
    }

  // A single bright pixel in a flat field: a neighbour whose own edge crosses the pixel's
  // direction is left out of its mean.
  CNoiseReduction dot;
  ASSERT_TRUE(dot.m_chY.Create(5, 5));
  ASSERT_TRUE(dot.m_imgWork.Create(5, 5));
  for (uint32_t i = 0; i < 25; ++i) dot.m_chY.m_pBuffer[i] = 900;
  // The dot is 3000 above the field, so a plain mean with W and E would give (900 + 3900 + 900) /
  // 3 = 1900 and a wrong choice of neighbours is easy to see.
  dot.m_chY.Set(2, 2, 3900);
  ASSERT_TRUE(dot.BuildEdge());
  // Centre: every difference is 0, so direction 1, but W and E see the dot in a column
  // (direction 2, the crossing one): the dot keeps its value.
  EXPECT_EQ(dot.m_chY.Get(2, 2), 3900);
  // (2, 1) sees it in its lower row: direction 1, averaged with W and E at 900 only.
  EXPECT_EQ(dot.m_chY.Get(2, 1), 900);
}

TEST(NoiseReduction, HalfSizeMapDropsTheOddRowAndColumn) {
  CChannel16 plane;
  ASSERT_TRUE(plane.Create(5, 3));
  for (uint32_t y = 0; y < 3; ++y)
    for (uint32_t x = 0; x < 5; ++x) plane.Set(x, y, uint16_t(1000 * (y * 5 + x) + 1));
  // The plane is halved in place, so its own width and height change.
  ASSERT_TRUE(CNoiseReduction::PrepareSmall2(&plane));
  ASSERT_EQ(plane.m_nWidth, 2u);
  ASSERT_EQ(plane.m_nHeight, 1u);
  // 12004 >> 2 is 3001, and the next block gives 20004 >> 2 = 5001. Column 4 and row 2 have no
  // partner and enter neither sum.
  EXPECT_EQ(plane.Get(0, 0), (1 + 1001 + 5001 + 6001) >> 2);
  EXPECT_EQ(plane.Get(1, 0), (2001 + 3001 + 7001 + 8001) >> 2);
}

TEST(NoiseReduction, ABlockWritesOnlyItsInnerPixels) {
  struct CASE {
    uint8_t mode;
    int inner0, inner1;  // written rows and columns of the block
  };
  // The first written offset equals the mode's inset and the last is 4 minus it. From (30, 40),
  // the coarse mode may write columns 31 to 33 and rows 41 to 43, the other two only the pixel
  // (32, 42).
  for (const CASE c : {CASE{CNoiseReduction::MODE_COARSE, 1, 3}, CASE{CNoiseReduction::MODE_FINE, 2, 2},
                       CASE{CNoiseReduction::MODE_HALF, 2, 2}}) {
    CTarnholtImage16 src, dst;
    NoisyScene(src, 300, 260);
    CNoiseReduction nr;
    // Everything but the block pass: the working image and the maps are left built.
    ASSERT_TRUE(NoiseReductionReduce(nr, src, dst, NoiseReductionRecord(90, c.mode, false, true)));
    CTarnholtImage16 before;
    // ProcessBlock writes into m_imgWork itself, so the snapshot has to be taken before the call.
    ASSERT_TRUE(before.DuplicateFrom(&nr.m_imgWork));
    nr.ProcessBlock(30, 40);
    int changed = 0;
    for (uint32_t y = 0; y < 260; ++y)
      for (uint32_t x = 0; x < 300; ++x) {
        const bool inner = int(x) >= 30 + c.inner0 && int(x) <= 30 + c.inner1 && int(y) >= 40 + c.inner0 &&
                           int(y) <= 40 + c.inner1;
        const CPixel16 *a = before.GetBuffer(x, y), *b = nr.m_imgWork.GetBuffer(x, y);
        if (!inner) {
          ASSERT_EQ(std::memcmp(a, b, sizeof(CPixel16)), 0) << int(c.mode) << ": " << x << "," << y;
        }
        // Only r may differ, even inside the block; the other channels have to stay as they were
        // for the blocks that follow.
        changed += a->r != b->r;
        ASSERT_TRUE(a->g == b->g && a->b == b->b && a->a == b->a);
      }
    EXPECT_GT(changed, 0) << int(c.mode);
  }
}

TEST(NoiseReduction, BandsAndHelpersNeverChangeTheResult) {
  CTarnholtImage16 src;
  // Both sides are odd, so halving a plane of this size drops a row and a column.
  NoisyScene(src, 301, 263, 11);
  for (const uint8_t mode : {CNoiseReduction::MODE_FINE, CNoiseReduction::MODE_COARSE, CNoiseReduction::MODE_HALF}) {
    CTarnholtImage16 single, split;
    {
      // The inner scope ends the one-thread pool before the pool of 8 is set up.
      PoolScope pool(1);
      CNoiseReduction nr;
      ASSERT_TRUE(NoiseReductionReduce(nr, src, single, NoiseReductionRecord(90, mode, true)));
    }
    {
      PoolScope pool(8);
      // 7 rows: not a multiple of the coarse block step, so the split rounds it up.
      CAlgorithm::ForceBandHeightForTest(7);
      CNoiseReduction nr;
      ASSERT_TRUE(NoiseReductionReduce(nr, src, split, NoiseReductionRecord(90, mode, true)));
    }
    // Equality has to be exact: a band that read pixels already rewritten by its neighbour would
    // make the result depend on timing.
    EXPECT_TRUE(SameImage(single, split)) << int(mode);
  }
}

}  // namespace
