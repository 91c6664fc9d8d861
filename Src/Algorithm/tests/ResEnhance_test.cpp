#include "ResEnhance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "ColorSpace.h"
#include "support/PoolScope.h"
#include "support/TestPlanes.h"

namespace {

class ResEnhanceTest : public ::testing::Test {
 protected:
  // The edge map judges the sRGB gray.
  static void SetUpTestSuite() { InitImageCore(); }
};

CPixel16 Gray(int v, int a = 65535) { return CPixel16(uint16_t(v), uint16_t(v), uint16_t(v), uint16_t(a)); }

// Gray noise keeps its values through the luminance round trip, coloured noise does not.
void FillNoise(CTarnholtImage16& image, uint32_t w, uint32_t h, bool bColour) {
  uint32_t seed = 99;
  Fill(image, w, h, [&](int, int) {
    seed = seed * 1664525u + 1013904223u;
    const uint16_t v = uint16_t(seed >> 16);
    return bColour ? CPixel16(v, uint16_t(seed >> 3), uint16_t(seed >> 9), uint16_t(seed)) : Gray(v, seed & 0xFFFF);
  });
}

bool Shrink(CTarnholtImage16& src, CTarnholtImage16& dst, double radius, CResEnhance* pShrink = nullptr) {
  CResEnhance own;
  CResEnhance& shrink = pShrink ? *pShrink : own;
  return shrink.RunSynchronously(&src, &dst, &radius);
}

TEST_F(ResEnhanceTest, OrderTableGrowsAlternatelyInHeightAndWidth) {
  CResEnhance shrink;
  shrink.PrepareOrderSearch();
  const int counts[] = {0, 1, 3, 5, 8, 11, 15};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(shrink.m_rgOrder[i].nCount, counts[i]) << i;
  for (int i = 0; i < 31; ++i) {
    const CResEnhance::ORDER_STEP& s = shrink.m_rgOrder[i];
    const int width = s.nRight - s.nLeft, height = s.nBottom - s.nTop;
    EXPECT_EQ(s.nCount, width * height - 1) << i;
    EXPECT_TRUE(height == width || height == width + 1) << i;
  }
  EXPECT_EQ(shrink.m_rgOrder[30].nRight - shrink.m_rgOrder[30].nLeft, 16);
  EXPECT_EQ(shrink.m_rgOrder[30].nCount, 255);
  EXPECT_EQ(shrink.m_rgOrder[31].nCount, 0);  // the 32nd entry stays unused
}

TEST_F(ResEnhanceTest, RadiusChoosesTheWindow) {
  struct Case {
    double radius;
    int range, left, right, top, bottom;
  } cases[] = {
      {0.5, 3, -1, 1, -1, 1}, {1.2, 3, -1, 1, -1, 1}, {1.6, 5, -1, 1, -1, 2},
      {1.65, 5, -1, 1, -1, 2}, {2.0, 8, -1, 2, -1, 2}, {5.0, 8, -1, 2, -1, 2},
  };
  CTarnholtImage16 src, dst;
  FillNoise(src, 4, 4, true);
  for (const Case& c : cases) {
    CResEnhance shrink;
    ASSERT_TRUE(Shrink(src, dst, c.radius, &shrink)) << c.radius;
    EXPECT_EQ(shrink.m_nRange, c.range) << c.radius;
    const CResEnhance::ORDER_STEP& w = shrink.Window();
    EXPECT_EQ(w.nLeft, c.left) << c.radius;
    EXPECT_EQ(w.nRight, c.right) << c.radius;
    EXPECT_EQ(w.nTop, c.top) << c.radius;
    EXPECT_EQ(w.nBottom, c.bottom) << c.radius;
  }
}

TEST_F(ResEnhanceTest, StoredRadiusIsCheckedAndHeldToItsRange) {
  struct Case {
    double stored;
    size_t bytes;
    bool ok;
    double radius;
  } cases[] = {
      {1.6, 8, true, 1.6},
      {7.5, 8, true, CResEnhance::MAX_RADIUS},
      {0.1, 8, true, CResEnhance::MIN_RADIUS},
      {-3.0, 8, true, CResEnhance::MIN_RADIUS},
      {std::numeric_limits<double>::quiet_NaN(), 8, false, 0},
      {std::numeric_limits<double>::infinity(), 8, false, 0},
      {-std::numeric_limits<double>::infinity(), 8, false, 0},
      {1.6, 7, false, 0},
      {1.6, 9, false, 0},
  };
  for (const Case& c : cases) {
    unsigned char bytes[16] = {};
    std::memcpy(bytes, &c.stored, sizeof c.stored);
    double radius = 0;
    EXPECT_EQ(CResEnhance::RadiusFromStored(bytes, c.bytes, radius), c.ok) << c.stored << " " << c.bytes;
    if (c.ok) {
      EXPECT_EQ(radius, c.radius) << c.stored;
    }
  }
  double radius = 0;
  EXPECT_FALSE(CResEnhance::RadiusFromStored(nullptr, 8, radius));
}

TEST_F(ResEnhanceTest, RefusesAMissingOrNonFiniteRadius) {
  CTarnholtImage16 src, dst;
  FillNoise(src, 6, 6, true);
  for (double r : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    EXPECT_FALSE(Shrink(src, dst, r)) << r;
  }
  CResEnhance shrink;
  EXPECT_FALSE(shrink.RunSynchronously(&src, &dst, nullptr));
  EXPECT_FALSE(shrink.RunSynchronously(&src, &src, nullptr));
}

TEST_F(ResEnhanceTest, EdgeMapFollowsTheGrayGradient) {
  // A vertical step between two sRGB levels: the columns beside it see three times the step.
  struct Case {
    int step, expected;
  } cases[] = {{5, 0}, {6, 2}, {40, 110}, {100, 253}};
  for (const Case& c : cases) {
    CTarnholtImage16 src;
    Fill(src, 6, 5, [&](int x, int) { return Gray(g_sRGB[x < 3 ? 100 : 100 + c.step]); });
    ALGORITHM_TASK task(nullptr, 0, 5, 0, 5, &src, nullptr);
    CResEnhance shrink;
    CChannel8 edge;
    ASSERT_TRUE(shrink.BuildEdgeMap(&task, &edge));
    for (int y = 0; y < 5; ++y) {
      for (int x = 0; x < 6; ++x) {
        const bool inner = x > 0 && x < 5 && y > 0 && y < 4;
        const int expected = inner && (x == 2 || x == 3) ? c.expected : 0;
        EXPECT_EQ(edge.Get(uint32_t(x), uint32_t(y)), expected) << c.step << " at " << x << "," << y;
      }
    }
  }
}

TEST_F(ResEnhanceTest, FlatImageComesBackUnchanged) {
  CTarnholtImage16 src, dst;
  Fill(src, 9, 7, [](int x, int y) { return Gray(23456, 1000 * x + y); });
  ASSERT_TRUE(Shrink(src, dst, 1.6));
  EXPECT_EQ(std::memcmp(src.m_pBuffer, dst.m_pBuffer, src.m_nBufferSize), 0);
}

TEST_F(ResEnhanceTest, StepEdgeSteepensInsideItsWindow) {
  // A soft vertical step from 10000 to 50000; the 3-high window of radius 1.6 sees across it.
  const int levels[] = {10000, 10000, 10000, 14000, 30000, 46000, 50000, 50000, 50000};
  CTarnholtImage16 src, dst;
  Fill(src, 5, 9, [&](int, int y) { return Gray(levels[y]); });
  ASSERT_TRUE(Shrink(src, dst, 1.6));
  for (int y = 1; y < 7; ++y) {  // the rows the window reaches over
    const int lo = std::min({levels[y - 1], levels[y], levels[y + 1]});
    const int hi = std::max({levels[y - 1], levels[y], levels[y + 1]});
    for (int x = 1; x < 4; ++x) {
      const CPixel16 p = dst.GetPixel(uint32_t(x), uint32_t(y));
      EXPECT_GE(p.r, lo) << y;
      EXPECT_LE(p.r, hi) << y;
      EXPECT_TRUE(p.r == p.g && p.g == p.b) << y;  // colour stays gray
    }
  }
  for (int y : {0, 1, 2, 6, 7, 8}) EXPECT_EQ(dst.GetPixel(2, uint32_t(y)).r, levels[y]) << y;
  EXPECT_LT(dst.GetPixel(2, 3).r, 14000);  // pushed toward the dark side
  EXPECT_GT(dst.GetPixel(2, 5).r, 46000);  // and toward the bright side
}

// A gradient too gentle for the edge map gets the weakest weight, 64: v = Y + (Y - mid) * 500 / 256
// (floored), then (v * 64 + Y * 191) >> 8, which also darkens a little.
TEST_F(ResEnhanceTest, GentleGradientTakesTheWeakestWeight) {
  const int levels[] = {30000, 30000, 30000, 30200, 30300, 30300, 30300};
  struct Case {
    int row, expected;
  } cases[] = {
      {2, 30000},  // pushed below its window (30000 .. 30200): held at the minimum
      {3, 30106},  // mid 30150: 30200 + 97 = 30297, then (30297 * 64 + 30200 * 191) >> 8
      {4, 30205},  // mid 30250: 30397, then 30205 inside 30200 .. 30300
      {5, 30300},  // a flat window holds it
  };
  CTarnholtImage16 src, dst;
  Fill(src, 5, 7, [&](int, int y) { return Gray(levels[y]); });
  ASSERT_TRUE(Shrink(src, dst, 1.6));
  for (const Case& c : cases) EXPECT_EQ(dst.GetPixel(2, uint32_t(c.row)).r, c.expected) << c.row;
}

TEST_F(ResEnhanceTest, OneBandKeepsTheRowsAndColumnsTheWindowDoesNotFit) {
  CTarnholtImage16 src, dst;
  FillNoise(src, 12, 10, false);
  ASSERT_TRUE(Shrink(src, dst, 1.6));  // window columns x-1..x, rows y-1..y+1
  int changed = 0;
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 12; ++x) {
      const bool kept = y == 0 || x == 0 || y >= 8 || x == 11;
      const bool same = src.GetPixel(uint32_t(x), uint32_t(y)) == dst.GetPixel(uint32_t(x), uint32_t(y));
      if (kept) {
        EXPECT_TRUE(same) << x << "," << y;
      }
      changed += !same;
    }
  }
  EXPECT_GT(changed, 20);
}

TEST_F(ResEnhanceTest, BandsGiveTheOneBandResultAwayFromTheTopAndBottomRows) {
  CTarnholtImage16 src;
  FillNoise(src, 23, 61, true);
  for (double radius : {1.2, 1.6, 2.0}) {
    CTarnholtImage16 one, many;
    ASSERT_TRUE(Shrink(src, one, radius));
    {
      PoolScope pool(3);
      CAlgorithm::ForceBandHeightForTest(7);
      ASSERT_TRUE(Shrink(src, many, radius));
    }
    for (uint32_t y = 1; y + 2 < src.m_nHeight; ++y) {
      EXPECT_EQ(std::memcmp(one.GetBuffer(0, y), many.GetBuffer(0, y), src.m_nWidth * sizeof(CPixel16)), 0)
          << radius << " row " << y;
    }
    // Above the image the bands see copies of the first row, so it is enhanced too; the first
    // column and the last one the window does not fit stay as they were.
    for (uint32_t y = 0; y < src.m_nHeight; ++y) {
      EXPECT_TRUE(many.GetPixel(0, y) == one.GetPixel(0, y)) << radius << " row " << y;
    }
  }
}

}  // namespace
