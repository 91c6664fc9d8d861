/*
 * Runs the contrast algorithm on small synthetic images and checks both the destination and the
 * planes and numbers the object keeps after a run. The builders fill a source, Contrast runs the
 * object synchronously, and the tests then read its step, pass count, envelopes and fog level. The
 * mapping test calls GetMappedValue directly, but only after a run, because it relies on the fog
 * level that run left behind.
 */
#include "AdaptiveMaskingContrast.h"

#include <gtest/gtest.h>

#include "ColorSpace.h"
#include "support/TestPlanes.h"

namespace {

using PARAM = CAdaptiveMaskingContrast::_PARAM_;

PARAM Record(int strength) {
  PARAM p;
  p.m_nStrength = strength;
  return p;
}

// The record comes in by value, so the run gets the address of a private copy. The const_cast is
// there because RunSynchronously takes a non-const source.
bool Contrast(CAdaptiveMaskingContrast& contrast, const CTarnholtImage16& src, CTarnholtImage16& dst, PARAM param) {
  return contrast.RunSynchronously(const_cast<CTarnholtImage16*>(&src), &dst, &param);
}

// 37 and 50 share no factor, so red takes 50 different levels before it repeats. Alpha varies with
// x + y, so a misplaced alpha would show.
void Hazy(CTarnholtImage16& image, uint32_t w, uint32_t h) {
  Fill(image, w, h, [](int x, int y) {
    return CPixel16(uint16_t(30000 + (x * 37 % 50) * 200), uint16_t(28000 + y * 90), uint16_t(26000 + (x + y) % 70 * 150),
                    uint16_t(x + y));
  });
}

// No pixel with a colour range: nothing passes the fog test.
void GreyRamp(CTarnholtImage16& image) {
  Fill(image, 30, 20, [](int x, int y) {
    const auto v = uint16_t(20000 + x * 300 + y * 200);
    return CPixel16(v, v, v, 65535);
  });
}

class AdaptiveMaskingContrastTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitImageCore(); }
};

TEST_F(AdaptiveMaskingContrastTest, WorkSizeAndPasses) {
  const struct {
    uint32_t w, h;
    int step, iterations;
    uint32_t workW;
  } cases[] = {{500, 3, 1, 2, 500}, {501, 3, 2, 1, 251}, {1001, 3, 2, 2, 501},
               {1002, 3, 3, 1, 334}, {199, 5, 1, 0, 199},  {400, 3, 1, 2, 400}, {399, 3, 1, 1, 399}};
  // In these cases the step equals w / 501 + 1, the work width is w / step rounded up, and the
  // passes are the work width / 200 rounded down. For 1002 that gives step 3, width 334 and one
  // pass.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    CTarnholtImage16 src, dst;
    Hazy(src, c.w, c.h);
    CAdaptiveMaskingContrast contrast;
    ASSERT_TRUE(Contrast(contrast, src, dst, Record(60)));
    EXPECT_EQ(contrast.m_nStep, c.step);
    EXPECT_EQ(contrast.m_nIterations, c.iterations);
    EXPECT_EQ(contrast.m_bmpSmall.m_nWidth, c.workW);
    EXPECT_EQ(dst.m_nWidth, c.w);
    for (uint32_t i = 0; i < src.m_nTotalPixel; ++i) ASSERT_EQ(dst.m_pBuffer[i].a, src.m_pBuffer[i].a);
  }
}

// Below 200 pixels there are no passes and each coarse fit sees a single sample: the raw
// envelopes stay.
TEST_F(AdaptiveMaskingContrastTest, SmallImagesKeepTheRawEnvelopes) {
  CTarnholtImage16 src, dst;
  Hazy(src, 40, 30);
  CAdaptiveMaskingContrast contrast;
  ASSERT_TRUE(Contrast(contrast, src, dst, Record(50)));
  for (uint32_t i = 0; i < src.m_nTotalPixel; ++i) {
    const CPixel16& p = src.m_pBuffer[i];
    ASSERT_EQ(contrast.m_chMax.m_pBuffer[i], std::max({p.r, p.g, p.b}));
    ASSERT_EQ(contrast.m_chMin.m_pBuffer[i], std::min({p.r, p.g, p.b}));
    ASSERT_EQ(contrast.m_chMode.m_pBuffer[i], 255);
  }
}

// At width 230 one envelope pass still runs, so the identity has to come from the mapping and not
// from skipped work.
TEST_F(AdaptiveMaskingContrastTest, StrengthZeroIsTheIdentity) {
  CTarnholtImage16 src, dst;
  Hazy(src, 230, 40);
  CAdaptiveMaskingContrast contrast;
  ASSERT_TRUE(Contrast(contrast, src, dst, Record(0)));
  EXPECT_TRUE(SameImage(src, dst));
}

TEST_F(AdaptiveMaskingContrastTest, UniformImagesFallBackToConstants) {
  CTarnholtImage16 src, dst;
  Fill(src, 220, 20, [](int, int) { return CPixel16(30000, 20000, 10000, 500); });
  CAdaptiveMaskingContrast contrast;
  ASSERT_TRUE(Contrast(contrast, src, dst, Record(100)));
  for (uint32_t i = 0; i < src.m_nTotalPixel; ++i) {
    ASSERT_EQ(contrast.m_chMax.m_pBuffer[i], 30000);
    ASSERT_EQ(contrast.m_chMin.m_pBuffer[i], 10000);
    ASSERT_EQ(dst.m_pBuffer[i], dst.m_pBuffer[0]);
  }
}

TEST_F(AdaptiveMaskingContrastTest, GreyImagesHaveNoFogPixel) {
  CTarnholtImage16 src, dst;
  GreyRamp(src);
  CAdaptiveMaskingContrast contrast;
  ASSERT_TRUE(Contrast(contrast, src, dst, Record(70)));
  EXPECT_EQ(contrast.m_nFogLevel, 39321);
}

// A floor below the fog moves further below it; the range is stretched only where both
// envelopes may move at most twice their distance from the fog.
TEST_F(AdaptiveMaskingContrastTest, MappingPushesAwayFromTheFog) {
  CTarnholtImage16 src, dst;
  GreyRamp(src);
  CAdaptiveMaskingContrast contrast;
  ASSERT_TRUE(Contrast(contrast, src, dst, Record(100)));
  ASSERT_EQ(contrast.m_nFogLevel, 39321);
  const struct {
    int lo, hi;
    bool stretched;
  } cases[] = {{5000, 10000, true}, {25000, 30000, false}};
  for (const auto& c : cases) {
    // Red sits on the floor and blue on the ceiling, so out.b - out.r is the mapped range. Both
    // cases start with a range of 5000 below the fog level and differ only in their distance to
    // it.
    const CPixel16 out = contrast.GetMappedValue(c.hi, c.lo, CPixel16(uint16_t(c.lo), 0, uint16_t(c.hi), 9));
    EXPECT_LT(out.r, c.lo);
    EXPECT_EQ(out.b - out.r > c.hi - c.lo, c.stretched) << c.lo;
    EXPECT_EQ(out.a, 9);
  }
}

}  // namespace
