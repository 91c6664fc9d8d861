#include "ShapeTransform.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cmath>

#include "support/PoolScope.h"
#include "support/TestPlanes.h"

namespace {

CPixel16 At(const CTarnholtImage16& image, int x, int y) { return image.GetPixel(uint32_t(x), uint32_t(y)); }

// Red counts columns and green rows, 1000 a pixel.
CPixel16 Ramp(int x, int y) { return CPixel16(uint16_t(1000 * x), uint16_t(1000 * y), 0); }

CShapeTransform::_PARAM_ Target(Point p0, Point p1, Point p2, Point p3, int w, int h, int step) {
  CShapeTransform::_PARAM_ param;
  param.m_rgptCtrl[0] = p0;
  param.m_rgptCtrl[1] = p1;
  param.m_rgptCtrl[2] = p2;
  param.m_rgptCtrl[3] = p3;
  param.m_nDstWidth = w;
  param.m_nDstHeight = h;
  param.m_nStep = uint8_t(step);
  return param;
}

TEST(ShapeTransform, AParallelogramMapsLinearly) {
  CTarnholtImage16 src, dst;
  Fill(src, 40, 30, Ramp);
  const Point p0(10, 10), p1(50, 10), p2(20, 40), p3(60, 40);  // diagonals cross at (35, 25)
  CShapeTransform::_PARAM_ param = Target(p0, p1, p2, p3, 70, 50, 1);
  CShapeTransform shape;
  ASSERT_TRUE(shape.Transform(&src, &dst, &param, true));
  EXPECT_FALSE(shape.m_bPerspectiveU);
  EXPECT_FALSE(shape.m_bPerspectiveV);
  EXPECT_EQ(shape.m_dPowerU, 1);
  EXPECT_EQ(shape.m_dPowerV, 1);
  int checked = 0;
  for (int i = 0; i < 50; ++i) {
    for (int j = 0; j < 70; ++j) {
      // X = p0 + u (p1 - p0) + v (p2 - p0), at the middle of the four sub-samples.
      const double x = j + 0.125, y = i + 0.125;
      const double v = (y - 10) / 30, u = (x - 10 - 10 * v) / 40;
      const double sx = u * 40, sy = v * 30;
      if (u < 0.05 || v < 0.05 || sx >= 38.5 || sy >= 28.5) continue;
      ++checked;
      ASSERT_NEAR(At(dst, j, i).r, 1000 * sx, 12) << j << "," << i;
      ASSERT_NEAR(At(dst, j, i).g, 1000 * sy, 12) << j << "," << i;
      ASSERT_EQ(At(dst, j, i).a, 65535);
    }
  }
  EXPECT_GT(checked, 800);
}

// Top and bottom parallel, sides meeting above: columns by angle, rows by distance, so a
// row of the target is one source row and the axis is the source's middle column.
TEST(ShapeTransform, ATrapezoidMapsColumnsByAngleAndRowsByDistance) {
  CTarnholtImage16 src, dst;
  Fill(src, 40, 30, Ramp);
  CShapeTransform::_PARAM_ param = Target({25, 10}, {45, 10}, {10, 40}, {60, 40}, 70, 50, 1);
  CShapeTransform shape;
  ASSERT_TRUE(shape.Transform(&src, &dst, &param, true));
  EXPECT_TRUE(shape.m_bPerspectiveU);
  EXPECT_FALSE(shape.m_bPerspectiveV);
  for (int i = 12; i < 38; ++i) {
    const int g = At(dst, 35, i).g;
    for (int j = 30; j < 40; ++j) ASSERT_EQ(At(dst, j, i).g, g) << j << "," << i;
    EXPECT_NEAR(At(dst, 35, i).r, 20000, 300) << i;
  }
}

TEST(ShapeTransform, AHorizontalTopEdgeMapsRowsByDistance) {
  CShapeTransform::_PARAM_ param = Target({10, 10}, {50, 10}, {5, 40}, {60, 48}, 70, 50, 4);
  CTarnholtImage16 src, dst;
  Fill(src, 40, 30, Ramp);
  CShapeTransform shape;
  ASSERT_TRUE(shape.Transform(&src, &dst, &param, false));
  EXPECT_FALSE(shape.m_bPerspectiveV);
  EXPECT_EQ(CShapeTransform::GetInterPoint(shape.m_rgLine[0], shape.m_rgLine[2]),
            Point(CShapeTransform::NO_CROSSING, CShapeTransform::NO_CROSSING));
}

TEST(ShapeTransform, TheCentreSamplesTheSourceCentreAndOutsideIsTransparent) {
  CTarnholtImage16 src, dst;
  Fill(src, 40, 30, Ramp);
  CShapeTransform::_PARAM_ param = Target({12, 8}, {55, 14}, {6, 44}, {64, 40}, 70, 50, 2);
  CShapeTransform shape;
  ASSERT_TRUE(shape.Transform(&src, &dst, &param, false));
  EXPECT_TRUE(shape.m_bPerspectiveU || shape.m_bPerspectiveV);
  const Point c = shape.m_ptCenter;
  EXPECT_EQ(shape.GetSinglePixel(c.x, c.y, &src, true), At(src, 20, 15));
  for (auto [x, y] : {std::pair{0, 0}, {69, 0}, {0, 49}, {69, 49}, {35, 2}, {2, 25}})
    EXPECT_EQ(At(dst, x, y), CPixel16(0, 0, 0, 0)) << x << "," << y;
}

// Each step x step block, cut at the borders, is its top-left sample; that sample lies within a
// source pixel of the exact nearest one (a ramp: 1000 a pixel), transparent exactly where that is.
TEST(ShapeTransform, APreviewStepFillsBlocksCutAtTheBorders) {
  CTarnholtImage16 src, dst;
  Fill(src, 40, 30, Ramp);
  CShapeTransform::_PARAM_ param = Target({3, 2}, {30, 5}, {1, 20}, {31, 21}, 32, 22, 3);
  CShapeTransform shape;
  ASSERT_TRUE(shape.Transform(&src, &dst, &param, false));
  for (int i = 0; i < 22; ++i) {
    for (int j = 0; j < 32; ++j) {
      const int bj = j - j % 3, bi = i - i % 3;
      ASSERT_EQ(At(dst, j, i), At(dst, bj, bi)) << j << "," << i;
      const CPixel16 exact = shape.GetSinglePixel(bj, bi, &src, true), p = At(dst, bj, bi);
      ASSERT_EQ(p.a, exact.a) << j << "," << i;
      ASSERT_LE(std::abs(p.r - exact.r), 1000) << j << "," << i;
      ASSERT_LE(std::abs(p.g - exact.g), 1000) << j << "," << i;
    }
  }
}

// The preview's cheaper positions on large, strongly distorted targets: every sample inside
// exactly where the exact one is, within one source pixel of it, and nearly all on it.
TEST(ShapeTransform, APreviewSamplesWithinAPixelOfTheExactPositions) {
  struct CASE {
    const char* pName;
    Point p[4];
    int step;
  };
  const CASE cases[] = {
      {"both by angle", {{40, 30}, {1150, 120}, {10, 880}, {900, 700}}, 4},
      {"narrow top", {{500, 10}, {700, 10}, {0, 890}, {1199, 890}}, 2},
      {"off-centre crossing", {{0, 0}, {1199, 0}, {0, 899}, {700, 600}}, 4},
  };
  CTarnholtImage16 src;
  Fill(src, 600, 400, [](int x, int y) { return CPixel16(uint16_t(100 * x), uint16_t(100 * y), 0); });
  for (const CASE& c : cases) {
    CShapeTransform::_PARAM_ param = Target(c.p[0], c.p[1], c.p[2], c.p[3], 1200, 900, c.step);
    CShapeTransform shape;
    CTarnholtImage16 dst;
    ASSERT_TRUE(shape.Transform(&src, &dst, &param, false)) << c.pName;
    int inside = 0, same = 0;
    for (int i = 0; i < 900; i += c.step) {
      for (int j = 0; j < 1200; j += c.step) {
        const CPixel16 exact = shape.GetSinglePixel(j, i, &src, true), p = At(dst, j, i);
        ASSERT_EQ(p.a, exact.a) << c.pName << " at " << j << "," << i;
        ASSERT_LE(std::abs(p.r - exact.r), 100) << c.pName << " at " << j << "," << i;
        ASSERT_LE(std::abs(p.g - exact.g), 100) << c.pName << " at " << j << "," << i;
        inside += exact.a != 0;
        same += exact.a != 0 && p == exact;
      }
    }
    EXPECT_GT(inside, 20000) << c.pName;
    EXPECT_GT(same, inside * 97 / 100) << c.pName;
  }
}

TEST(ShapeTransform, TargetsThatCannotBeMappedFail) {
  struct CASE {
    const char* pName;
    Point p[4];
  };
  const CASE cases[] = {
      {"bow tie: diagonals cross outside", {{10, 10}, {50, 10}, {50, 40}, {10, 40}}},
      {"top corners coincide", {{20, 20}, {20, 20}, {10, 40}, {50, 40}}},
      {"every corner one point", {{20, 20}, {20, 20}, {20, 20}, {20, 20}}},
      {"centre on the top and right lines", {{10, 10}, {50, 10}, {10, 40}, {50, 10}}},
      {"a line", {{10, 10}, {20, 20}, {30, 30}, {40, 40}}},
  };
  CTarnholtImage16 src, dst;
  Fill(src, 20, 10, Ramp);
  for (const CASE& c : cases) {
    CShapeTransform::_PARAM_ param = Target(c.p[0], c.p[1], c.p[2], c.p[3], 60, 50, 1);
    CShapeTransform shape;
    EXPECT_FALSE(shape.Transform(&src, &dst, &param, true)) << c.pName;
  }
  CShapeTransform::_PARAM_ param = Target({1, 1}, {5, 1}, {1, 5}, {5, 5}, 0, 6, 1);
  CShapeTransform shape;
  EXPECT_FALSE(shape.Transform(&src, &dst, &param, true)) << "no width";
}

// A one-pixel source reads its single column or row for both neighbours (clean under ASan).
TEST(ShapeTransform, AOnePixelSourceFillsTheTarget) {
  for (auto [w, h] : {std::pair{1u, 1u}, {1u, 6u}, {6u, 1u}}) {
    CTarnholtImage16 src, dst;
    Fill(src, w, h, [](int, int) { return CPixel16(9000, 8000, 7000); });
    CShapeTransform::_PARAM_ param = Target({2, 2}, {20, 3}, {1, 18}, {21, 19}, 24, 20, 1);
    CShapeTransform shape;
    ASSERT_TRUE(shape.Transform(&src, &dst, &param, true)) << w << "x" << h;
    EXPECT_EQ(At(dst, 11, 10), CPixel16(9000, 8000, 7000)) << w << "x" << h;
  }
}

// Nearly parallel edges of a large layer cross far beyond the int range (clean under UBSan).
TEST(ShapeTransform, AFarCrossingSaturates) {
  const Point p0(0, 0), p1(4000, 1), p2(0, 2000), p3(4001, 2001);
  CShapeTransform::_PARAM_ param = Target(p0, p1, p2, p3, 4002, 2002, 64);
  CTarnholtImage16 src, dst;
  Fill(src, 16, 8, Ramp);
  CShapeTransform shape;
  ASSERT_TRUE(shape.Transform(&src, &dst, &param, false));
  EXPECT_FALSE(shape.m_bPerspectiveV);
  EXPECT_FALSE(shape.m_bPerspectiveU);
  const Point far = CShapeTransform::GetInterPoint(shape.m_rgLine[0], shape.m_rgLine[2]);
  EXPECT_TRUE(far.x == INT_MAX || far.x == INT_MIN) << far.x;
}

// The final run's fill rule taken sample by sample: the mean of four bilinear samples a quarter
// pixel apart.
CPixel16 PlainFill(CShapeTransform& shape, CTarnholtImage16* src, int j, int i) {
  const double x = j, y = i;
  const CPixel16 q[4] = {shape.GetSinglePixel(x, y, src, false), shape.GetSinglePixel(x + 0.25, y, src, false),
                         shape.GetSinglePixel(x, y + 0.25, src, false),
                         shape.GetSinglePixel(x + 0.25, y + 0.25, src, false)};
  const auto mean = [&](uint16_t CPixel16::*c) { return uint16_t((q[0].*c + q[1].*c + q[2].*c + q[3].*c) >> 2); };
  return CPixel16(mean(&CPixel16::r), mean(&CPixel16::g), mean(&CPixel16::b), mean(&CPixel16::a));
}

// Bands on the helper pool, bands that start inside a block row among them, into a destination
// still holding an earlier result, give exactly the pixels of one band: for the final run those
// of the plain fill.
TEST(ShapeTransform, BandsGiveThePixelsOfOneBand) {
  struct CASE {
    const char* pName;
    Point p[4];
    int step;
  };
  const CASE cases[] = {
      {"both by angle, final", {{12, 8}, {55, 14}, {6, 44}, {64, 40}}, 1},
      {"both by angle, preview", {{12, 8}, {55, 14}, {6, 44}, {64, 40}}, 3},
      {"trapezoid, preview", {{25, 10}, {45, 10}, {10, 40}, {60, 40}}, 2},
      {"trapezoid, final", {{25, 10}, {45, 10}, {10, 40}, {60, 40}}, 1},
      {"parallelogram, final", {{10, 10}, {50, 10}, {20, 40}, {60, 40}}, 1},
  };
  // Odd sides: the last band and the last sample of a row fall short.
  CTarnholtImage16 src;
  Fill(src, 41, 29, [](int x, int y) { return CPixel16(uint16_t(1000 * x + 7 * y), uint16_t(1000 * y), uint16_t(x * y)); });
  PoolScope pool(3);
  for (const CASE& c : cases) {
    CShapeTransform::_PARAM_ param = Target(c.p[0], c.p[1], c.p[2], c.p[3], 71, 51, c.step);
    CShapeTransform one;
    CTarnholtImage16 whole;
    CAlgorithm::ForceBandHeightForTest(50);
    ASSERT_TRUE(one.Transform(&src, &whole, &param, c.step == 1)) << c.pName;
    if (c.step == 1) {
      for (int i = 0; i < 51; ++i)
        for (int j = 0; j < 71; ++j) ASSERT_EQ(At(whole, j, i), PlainFill(one, &src, j, i)) << c.pName << " at " << j << "," << i;
    }
    for (const int rows : {0, 1, 4, 7}) {
      CAlgorithm::ForceBandHeightForTest(rows);
      CTarnholtImage16 dst;
      Fill(dst, 71, 51, [](int, int) { return CPixel16(1, 2, 3, 4); });
      CShapeTransform shape;
      ASSERT_TRUE(shape.Transform(&src, &dst, &param, c.step == 1)) << c.pName;
      for (int i = 0; i < 51; ++i) {
        for (int j = 0; j < 71; ++j) {
          ASSERT_EQ(At(dst, j, i), At(whole, j, i)) << c.pName << ", rows " << rows << " at " << j << "," << i;
        }
      }
    }
  }
  CAlgorithm::ForceBandHeightForTest(0);
}

// The final run against its rule taken sample by sample over large targets of a noisy source,
// where a position a 256th of a pixel off changes the pixel: strong and mild distortions, edges
// meeting on either side, a vanishing point close to the target and one far from it, one
// direction by distance, and the source's own rectangle and a turned square, whose positions
// go by distance at power 1 (the rectangle's falling on whole 256ths).
TEST(ShapeTransform, TheFinalRunTakesTheExactSamplesOnLargeTargets) {
  struct CASE {
    const char* pName;
    Point p[4];
  };
  const CASE cases[] = {
      {"both by angle", {{20, 15}, {470, 60}, {5, 350}, {380, 300}}},
      {"narrow top", {{200, 0}, {280, 0}, {0, 359}, {479, 359}}},
      {"off-centre crossing", {{0, 0}, {479, 0}, {0, 359}, {290, 240}}},
      {"rows by distance", {{10, 10}, {470, 10}, {40, 350}, {440, 350}}},
      {"meeting below and right", {{0, 0}, {479, 40}, {60, 359}, {420, 300}}},
      {"vanishing point close by", {{230, 0}, {250, 0}, {0, 359}, {479, 359}}},
      {"vanishing point far off", {{0, 0}, {479, 0}, {20, 359}, {459, 359}}},
      {"own rectangle", {{0, 0}, {300, 0}, {0, 200}, {300, 200}}},
      {"turned parallelogram", {{200, 0}, {470, 120}, {10, 200}, {280, 320}}},
  };
  CTarnholtImage16 src;
  Fill(src, 300, 200, [](int x, int y) {
    const uint32_t n = PositionHash(x, y);
    return CPixel16(uint16_t(n), uint16_t(n >> 16), uint16_t(n >> 8), uint16_t(60000 + n % 5000));
  });
  for (const CASE& c : cases) {
    CShapeTransform::_PARAM_ param = Target(c.p[0], c.p[1], c.p[2], c.p[3], 480, 360, 1);
    CShapeTransform shape;
    CTarnholtImage16 dst;
    ASSERT_TRUE(shape.Transform(&src, &dst, &param, true)) << c.pName;
    for (int i = 0; i < 360; ++i) {
      for (int j = 0; j < 480; ++j)
        ASSERT_EQ(At(dst, j, i), PlainFill(shape, &src, j, i)) << c.pName << " at " << j << "," << i;
    }
  }
}

// The final run's pixels of a small target, as this program has always made them.
TEST(ShapeTransform, TheFinalRunKeepsItsPixels) {
  struct CASE {
    const char* pName;
    Point p[4];
    uint64_t hash;
  };
  const CASE cases[] = {
      {"both by angle", {{12, 8}, {55, 14}, {6, 44}, {64, 40}}, 13432098877601751722u},
      {"trapezoid", {{25, 10}, {45, 10}, {10, 40}, {60, 40}}, 7032501635275441971u},
  };
  CTarnholtImage16 src;
  Fill(src, 41, 29, [](int x, int y) { return CPixel16(uint16_t(1000 * x + 7 * y), uint16_t(1000 * y), uint16_t(x * y)); });
  for (const CASE& c : cases) {
    CShapeTransform::_PARAM_ param = Target(c.p[0], c.p[1], c.p[2], c.p[3], 71, 51, 1);
    CShapeTransform shape;
    CTarnholtImage16 dst;
    ASSERT_TRUE(shape.Transform(&src, &dst, &param, true)) << c.pName;
    EXPECT_EQ(PixelHash(dst), c.hash) << c.pName;
  }
}

TEST(PointDistance, BothFormsMeasureTheSame) {
  EXPECT_EQ(PointDistance(Point(1, 2), Point(4, 6)), 5);
  EXPECT_EQ(PointDistance(1.0, 2.0, Point(4, 6)), 5);
}

}  // namespace
