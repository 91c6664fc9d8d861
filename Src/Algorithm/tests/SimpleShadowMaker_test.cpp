// The drop-shadow maker on small objects (scale 1000): the scale rule, the hard silhouette of
// a zero radius, the soft shadow's margin and mass, opacity, an empty object and offsets that
// move the shadow off the background's corner.
#include "SimpleShadowMaker.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// A w x h image, transparent but for a rectangle of alpha a.
void Object(CTarnholtImage16& image, int w, int h, Rect object, uint16_t a) {
  // A failed assertion leaves just this helper, not the calling test. Colours are set in
  // transparent pixels as well; alpha alone marks the object, and an empty rectangle gives a
  // picture without any.
  ASSERT_TRUE(image.Create(uint32_t(w), uint32_t(h)));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      *image.GetBuffer(x, y) = CPixel16(50000, 40000, 30000, object.Contains(x, y) ? a : 0);
    }
  }
}

// The position is where the object stands on the background; it is added to the shadow's place
// along with the offset.
CSimpleShadowMaker::_PARAM_ Param(int blur, int opacity, wxPoint offset, wxPoint position = wxPoint(0, 0)) {
  CSimpleShadowMaker::_PARAM_ p;
  p.m_nBlur = blur;
  p.m_nOpacity = opacity;
  p.m_ptOffset = offset;
  p.m_ptPosition = position;
  return p;
}

TEST(SimpleShadowMakerTest, OffsetAndBlurGrowWithTheShorterSideAbove1000) {
  const struct {
    int w, h;
    int scale;
    wxPoint offset, scaled;
    int blur;
    double radius;
  } kCases[] = {
      {300, 200, 1000, {10, -7}, {10, -7}, 4, 0},  // below 5 at scale 1000: no blur
      {800, 1000, 1000, {10, -7}, {10, -7}, 5, 1},
      {1000, 1000, 1000, {-33, 33}, {-33, 33}, 100, 20},
      {4000, 3000, 3000, {10, -7}, {30, -21}, 100, 60},
      {3000, 6000, 3000, {-1, 1}, {-3, 3}, 4, 2},
      {1500, 2000, 1500, {-1, 1}, {-1, 1}, 3, 0},  // truncated toward zero
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
    // The scale is the shorter side, but at least 1000. Radius is blur * scale / 5000 in whole
    // numbers: 4 at 3000 gives 2, and 3 at 1500 gives 0. Offset -1 at 1500 stays -1, where
    // rounding down would give -2.
    const int S = CSimpleShadowMaker::Scale(c.w, c.h);
    EXPECT_EQ(S, c.scale);
    EXPECT_EQ(CSimpleShadowMaker::ScaledOffset(c.offset, S), c.scaled);
    EXPECT_EQ(CSimpleShadowMaker::Radius(c.blur, S), c.radius);
  }
}

TEST(SimpleShadowMakerTest, AZeroRadiusGivesTheHardSilhouetteWithoutMargin) {
  CTarnholtImage16 object;
  Object(object, 40, 30, Rect(5, 6, 10, 8), 0x8000);
  CTarnholtImage16 shadow;
  CSimpleShadowMaker maker;
  auto p = Param(4, 50, wxPoint(3, -2), wxPoint(100, 200));
  ASSERT_TRUE(maker.RunSynchronously(&object, &shadow, &p));
  // Without blur there is no margin, so the shadow is as large as the object's rectangle.
  ASSERT_EQ(shadow.m_nWidth, 10u);
  ASSERT_EQ(shadow.m_nHeight, 8u);
  EXPECT_EQ(maker.m_ptShadow, wxPoint(5 + 100 + 3, 6 + 200 - 2));
  // Alpha goes through 8 bits: 0x8000 becomes 0x80, widened by 257 to 32896, and opacity 50 leaves
  // 16448.
  for (uint32_t i = 0; i < shadow.m_nTotalPixel; ++i) {
    ASSERT_EQ(shadow.m_pBuffer[i], CPixel16(0, 0, 0, uint16_t(0x80 * 257 * 50 / 100)));
  }
}

TEST(SimpleShadowMakerTest, ABlurSpreadsTheShadowOverThreeRadiiAndKeepsItsMass) {
  CTarnholtImage16 object;
  Object(object, 60, 50, Rect(20, 15, 20, 20), 65535);
  CTarnholtImage16 shadow;
  CSimpleShadowMaker maker;
  auto p = Param(25, 100, wxPoint(0, 0));  // radius 5, margin 15
  ASSERT_TRUE(maker.RunSynchronously(&object, &shadow, &p));
  // The margin of 15 is added on both sides, 20 + 30 = 50, and moves the corner from (20, 15) to
  // (5, 0).
  ASSERT_EQ(shadow.m_nWidth, 50u);
  ASSERT_EQ(shadow.m_nHeight, 50u);
  EXPECT_EQ(maker.m_ptShadow, wxPoint(5, 0));
  // The opaque 20 x 20 object weighs 400 pixels. A blur spreads that weight without losing it, but
  // for rounding and the cut at the margin, hence the 2 percent.
  double mass = 0;
  for (uint32_t i = 0; i < shadow.m_nTotalPixel; ++i) mass += shadow.m_pBuffer[i].a / 65535.0;
  EXPECT_NEAR(mass, 400.0, 400.0 * 0.02);
  EXPECT_EQ(shadow.GetBuffer(0, 0)->a, 0);
  EXPECT_GT(shadow.GetBuffer(25, 25)->a, 50000);
  // Column 15 of the shadow is the object's first column, where the blur has to leave a partial
  // alpha.
  EXPECT_GT(shadow.GetBuffer(15, 25)->a, 0);
  EXPECT_LT(shadow.GetBuffer(15, 25)->a, 65535);
}

TEST(SimpleShadowMakerTest, OpacityZeroStillGivesATransparentImage) {
  CTarnholtImage16 object;
  Object(object, 20, 20, Rect(2, 2, 5, 5), 65535);
  CTarnholtImage16 shadow;
  CSimpleShadowMaker maker;
  auto p = Param(50, 0, wxPoint(1, 1));
  ASSERT_TRUE(maker.RunSynchronously(&object, &shadow, &p));
  // Guards the loop below, which would pass without checking anything on an empty image.
  ASSERT_GT(shadow.m_nTotalPixel, 0u);
  for (uint32_t i = 0; i < shadow.m_nTotalPixel; ++i) ASSERT_EQ(shadow.m_pBuffer[i].a, 0);
}

TEST(SimpleShadowMakerTest, AnObjectWithoutAlphaGivesNoShadowAndSucceeds) {
  CTarnholtImage16 object;
  Object(object, 20, 20, Rect(), 65535);
  CTarnholtImage16 shadow;
  ASSERT_TRUE(shadow.Create(3, 3));
  CSimpleShadowMaker maker;
  // Output and position start with leftovers, to show that an empty object clears both instead of
  // leaving them alone.
  maker.m_ptShadow = wxPoint(7, 7);
  auto p = Param(50, 80, wxPoint(5, 5));
  ASSERT_TRUE(maker.RunSynchronously(&object, &shadow, &p));
  EXPECT_EQ(shadow.m_pBuffer, nullptr);
  EXPECT_EQ(maker.m_ptShadow, wxPoint(0, 0));
}

TEST(SimpleShadowMakerTest, ANegativeOffsetMovesTheShadowPastTheCorner) {
  CTarnholtImage16 object;
  Object(object, 20, 20, Rect(0, 0, 6, 6), 65535);
  CTarnholtImage16 shadow;
  CSimpleShadowMaker maker;
  auto p = Param(10, 100, wxPoint(-8, -3));  // radius 2, margin 6
  ASSERT_TRUE(maker.RunSynchronously(&object, &shadow, &p));
  // Blur 10 gives radius 2 and margin 6, so the corner goes to -8 - 6 = -14 and -3 - 6 = -9.
  // Negative positions are kept, not cut at the background's edge.
  EXPECT_EQ(maker.m_ptShadow, wxPoint(-8 - 6, -3 - 6));
  EXPECT_EQ(shadow.m_nWidth, 6u + 12u);
}

}  // namespace
