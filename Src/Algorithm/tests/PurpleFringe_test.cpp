/*
 * Checks that purple fringe removal drains colour only where a fringe hue meets an edge, and that
 * channel shifts, banding and stored settings behave. Most tests paint a synthetic image, run the
 * filter on it through RemoveFringe with a settings record, and compare pixels with the source or
 * a computed reference. Mode 0 results are held against the source after an HSL round trip, since
 * even pixels without a fringe carry the conversion's rounding, while mode 1 results are held
 * against the source itself. The fixture calls InitImageCore once, before the first test.
 */
#include "PurpleFringe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "ColorSpace.h"
#include "support/PoolScope.h"
#include "support/TestPlanes.h"

namespace {

using PARAM = CPurpleFringe::_PARAM_;

PARAM Record(int mode, int red = 0, int blue = 0, CPixel16 fringe = CPixel16(20000, 0, 40000, 0)) {
  PARAM p;
  p.m_nMode = mode;
  p.m_nRedShift = red;
  p.m_nBlueShift = blue;
  p.m_FringeColor = fringe;
  return p;
}

// The record is taken by value, so a temporary from Record can be passed on by address. The
// const_cast is needed because RunSynchronously takes a non-const source.
bool RemoveFringe(const CTarnholtImage16& src, CTarnholtImage16& dst, PARAM param) {
  CPurpleFringe fringe;
  return fringe.RunSynchronously(const_cast<CTarnholtImage16*>(&src), &dst, &param);
}

// RGBToHSL converts in place and leaves the hue in r; p is a copy, so the caller's pixel keeps its
// colour.
uint16_t HueOf(CPixel16 p) {
  CColorSpace::RGBToHSL(&p, 1);
  return p.r;
}

// A dark left half against a light right half with a purple stripe along the edge, and a
// purple patch far from any edge.
void FringedEdge(CTarnholtImage16& image, uint32_t w = 40, uint32_t h = 36) {
  // Alpha differs by region, and by row on the stripe, so a result that takes alpha from the wrong
  // pixel shows up. The stripe's hue lies only about 290 of 65536 steps from Record's default
  // colour, well inside the 4000 that get full weight.
  Fill(image, w, h, [](int x, int y) {
    if (x >= 19 && x <= 21) return CPixel16(20000, 2000, 40000, uint16_t(y * 100));
    if (x < 14 && y > 18) return CPixel16(20000, 2000, 40000, 777);
    return x < 20 ? CPixel16(3000, 3000, 3000, 9) : CPixel16(60000, 60000, 60000, 65535);
  });
}

class PurpleFringeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitImageCore(); }
};

TEST_F(PurpleFringeTest, HueDistancesAndWeights) {
  // Hue is a circle of 65536 steps and the shorter way round counts: 65000 to 100 is 536 + 100 =
  // 636.
  EXPECT_EQ(HueDif(100, 65000), 636);
  EXPECT_EQ(HueDif(0, 32768), 32768);
  EXPECT_EQ(HueDif(40000, 30000), 10000);

  std::vector<uint8_t> weight(65536);
  // A grey has hue 0, so reds and cyans are the fringe.
  CPurpleFringe::HueWeights(CPixel16(20000, 20000, 20000, 0), weight.data());
  EXPECT_EQ(weight[0], 255);
  EXPECT_EQ(weight[32768], 255);
  EXPECT_EQ(weight[65535], 255);
  // 16384 is a quarter turn from both 0 and 32768, the farthest a hue can be from the two weighted
  // centres.
  EXPECT_EQ(weight[16384], 0);

  const CPixel16 purple(20000, 0, 40000, 0);
  const int hue = HueOf(purple);
  CPurpleFringe::HueWeights(purple, weight.data());
  // Full weight holds up to distance 4000, then falls linearly to 0 at 8000: at 6000 it is 255 *
  // 2000 / 4000 = 127.5, cut to 127.
  const struct {
    int distance, weight;
  } cases[] = {{0, 255}, {3999, 255}, {4000, 255}, {6000, 127}, {7999, 0}, {8000, 0}, {12000, 0}};
  for (const auto& c : cases) {
    for (int base : {hue, hue + 32768}) {
      for (int sign : {-1, 1}) {
        // The sum can be negative or pass 65535, and % keeps the sign of a negative value, so
        // 65536 is added before the second %: -12000 becomes 53536.
        const int v = ((base + sign * c.distance) % 65536 + 65536) % 65536;
        EXPECT_EQ(weight[size_t(v)], c.weight) << c.distance << " from " << base;
      }
    }
  }
}

TEST_F(PurpleFringeTest, FringesAlongEdgesLoseSaturationOnly) {
  CTarnholtImage16 src, dst, roundTrip;
  FringedEdge(src);
  ASSERT_TRUE(RemoveFringe(src, dst, Record(0)));
  roundTrip.DuplicateFrom(&src);
  CColorSpace::RGBToHSL(roundTrip.m_pBuffer, roundTrip.m_nTotalPixel);
  CColorSpace::HSLToRGB(roundTrip.m_pBuffer, roundTrip.m_nTotalPixel);
  for (uint32_t i = 0; i < src.m_nTotalPixel; ++i) EXPECT_EQ(dst.m_pBuffer[i].a, src.m_pBuffer[i].a);
  // On the stripe the colour has gone nearly grey.
  const CPixel16 stripe = dst.GetPixel(20, 10);
  EXPECT_LT(std::max({stripe.r, stripe.g, stripe.b}) - std::min({stripe.r, stripe.g, stripe.b}), 4000);
  // The patch away from edges and the flat areas come back from HSL unchanged.
  for (const auto& [x, y] : {std::pair{2u, 30u}, {3u, 34u}, {10u, 5u}, {33u, 5u}})
    EXPECT_EQ(dst.GetPixel(x, y), roundTrip.GetPixel(x, y)) << x << "," << y;
}

TEST_F(PurpleFringeTest, ZeroShiftsOnlyDesaturateEdges) {
  CTarnholtImage16 src, dst;
  FringedEdge(src);
  ASSERT_TRUE(RemoveFringe(src, dst, Record(1)));
  for (uint32_t y = 0; y < src.m_nHeight; ++y) {
    for (uint32_t x = 0; x < src.m_nWidth; ++x) {
      const CPixel16 in = src.GetPixel(x, y), out = dst.GetPixel(x, y);
      EXPECT_EQ(out.a, in.a);
      const bool border = x == 0 || y == 0 || x + 1 == src.m_nWidth || y + 1 == src.m_nHeight;
      // The stripe's columns 19 to 21 and the patch (x up to 13, y from 19) are each widened by
      // two pixels; outside that reach the output must match the source exactly.
      const bool nearEdge = (x >= 17 && x <= 23) || (x <= 15 && y >= 17);
      if (border || !nearEdge) {
        EXPECT_EQ(out, in) << x << "," << y;
      }
      // Toward grey: the spread of the channels never grows.
      const int spreadIn = std::max({in.r, in.g, in.b}) - std::min({in.r, in.g, in.b});
      EXPECT_LE(std::max({out.r, out.g, out.b}) - std::min({out.r, out.g, out.b}), spreadIn);
    }
  }
  EXPECT_LT(dst.GetPixel(19, 10).b, src.GetPixel(19, 10).b);
}

TEST_F(PurpleFringeTest, ShiftsReadTheNearestEdgePixelOutside) {
  CTarnholtImage16 src, dst;
  Fill(src, 30, 24, [](int x, int y) { return CPixel16(uint16_t(x * 2000 + y * 50), 30000, uint16_t(y * 2500), 100); });
  // The pixels checked below lie on the top or bottom row, which desaturation leaves alone, so any
  // change in them comes from the shifts.
  ASSERT_TRUE(RemoveFringe(src, dst, Record(1, 100, -100)));
  // Corners sample beyond the image and read the corner itself.
  EXPECT_EQ(dst.GetPixel(0, 0).r, src.GetPixel(0, 0).r);
  EXPECT_EQ(dst.GetPixel(29, 23).r, src.GetPixel(29, 23).r);
  // Red moves outward, so the corner's neighbour takes some of the corner's red.
  EXPECT_LT(dst.GetPixel(1, 0).r, src.GetPixel(1, 0).r);
  EXPECT_EQ(dst.GetPixel(15, 0).g, src.GetPixel(15, 0).g);
}

TEST_F(PurpleFringeTest, TinyImagesHaveNoEdges) {
  for (const auto& [w, h] : {std::pair{2u, 9u}, {9u, 2u}, {1u, 1u}}) {
    CTarnholtImage16 src, dst, roundTrip;
    // x * 30000 passes 65535 from x = 3 and wraps in the cast (90000 becomes 24464); only a varied
    // pattern is needed.
    Fill(src, w, h, [](int x, int y) { return CPixel16(uint16_t(x * 30000), 20000, uint16_t(y * 7000), 5); });
    ASSERT_TRUE(RemoveFringe(src, dst, Record(1)));
    EXPECT_TRUE(SameImage(src, dst));
    ASSERT_TRUE(RemoveFringe(src, dst, Record(0, 0, 0, CPixel16(30000, 20000, 0, 0))));
    roundTrip.DuplicateFrom(&src);
    CColorSpace::RGBToHSL(roundTrip.m_pBuffer, roundTrip.m_nTotalPixel);
    CColorSpace::HSLToRGB(roundTrip.m_pBuffer, roundTrip.m_nTotalPixel);
    EXPECT_TRUE(SameImage(roundTrip, dst)) << w << "x" << h;
  }
}

TEST_F(PurpleFringeTest, SmallBandsGiveTheSameResult) {
  CTarnholtImage16 src, whole, banded;
  FringedEdge(src, 50, 70);
  ASSERT_TRUE(RemoveFringe(src, whole, Record(0)));
  // The reference is computed before the pool and band height are forced. The stripe runs through
  // every row, so each seam between the 3-row bands crosses it.
  PoolScope pool(3);
  CAlgorithm::ForceBandHeightForTest(3);
  ASSERT_TRUE(RemoveFringe(src, banded, Record(0)));
  EXPECT_TRUE(SameImage(whole, banded));
}

TEST_F(PurpleFringeTest, ReplayedRecordsAreHeldToTheDialog) {
  PARAM stored = Record(7, 300, -250, CPixel16(1, 2, 3, 4));
  const PARAM p = CPurpleFringe::ParamFromStored(&stored, sizeof stored);
  EXPECT_EQ(p.m_nMode, 1);
  EXPECT_EQ(p.m_nRedShift, 100);
  EXPECT_EQ(p.m_nBlueShift, -100);
  EXPECT_EQ(p.m_FringeColor, CPixel16(1, 2, 3, 4));
  // Cut to 10 bytes, the record still yields its red shift, clamped from 300 to 100, while the
  // blue shift and colour read as 0 instead of the stored -250 and (1, 2, 3, 4).
  const PARAM shortRecord = CPurpleFringe::ParamFromStored(&stored, 10);
  EXPECT_EQ(shortRecord.m_nRedShift, 100);
  EXPECT_EQ(shortRecord.m_nBlueShift, 0);
  EXPECT_EQ(shortRecord.m_FringeColor, CPixel16(0, 0, 0, 0));
}

}  // namespace
