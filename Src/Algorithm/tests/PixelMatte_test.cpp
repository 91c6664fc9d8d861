#include "PixelMatte.h"

#include <gtest/gtest.h>

#include "ColorDistance.h"
#include "ColorSpace.h"

namespace {

class PixelMatteTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitImageCore(); }
};

const CPixel16 kRed(40000, 3000, 2000), kBlue(2000, 4000, 38000);

TEST_F(PixelMatteTest, OpacityBetweenTheStoredColours) {
  CPixelMatte matte;
  matte.DesideType(kRed, kBlue);
  EXPECT_DOUBLE_EQ(matte.m_dDistance, PixelDistance(kRed, kBlue));
  double err = -1;
  EXPECT_EQ(matte.EstimateAlpha(kBlue, err), 0);
  EXPECT_DOUBLE_EQ(err, 1);
  EXPECT_EQ(matte.EstimateAlpha(kRed, err), 1);  // 1.2 before the clamp
  // Halfway in sRGB levels reads as about half.
  const CPixel16 mid(g_sRGB[(g_sRGBTab[kRed.r] + g_sRGBTab[kBlue.r]) / 2],
                     g_sRGB[(g_sRGBTab[kRed.g] + g_sRGBTab[kBlue.g]) / 2],
                     g_sRGB[(g_sRGBTab[kRed.b] + g_sRGBTab[kBlue.b]) / 2]);
  EXPECT_NEAR(matte.EstimateAlpha(mid, err), 0.5, 0.05);
  EXPECT_NEAR(err, 1, 0.01);

  CPixelMatte same;
  same.DesideType(kRed, kRed);
  err = -1;
  EXPECT_EQ(same.EstimateAlpha(kBlue, err), 0);
  EXPECT_EQ(err, -1);  // not written
}

TEST_F(PixelMatteTest, SingleColourAndLineEstimatorsFollowTheirThresholds) {
  // A colour a few levels from red, between the same-colour and the clearly-different distance.
  CPixel16 near = kRed;
  near.g = g_sRGB[g_sRGBTab[kRed.g] + 8];
  const double d = PixelDistance(near, kRed);
  ASSERT_GT(d, 3);
  ASSERT_LT(d, 12);
  struct Case {
    CPixel16 p;
    bool back;
    double alpha;
  } cases[] = {
      {kRed, true, 0},  {kRed, false, 1}, {kBlue, true, 1}, {kBlue, false, 0},
      {near, true, (d - 3) / 9}, {near, false, (12 - d) / 9},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(CPixelMatte::EstimateAlpha(c.p, kRed, c.back), c.alpha) << c.back;

  const CPixel16 green(3000, 40000, 3000);
  EXPECT_EQ(CPixelMatte::EstimateAlpha_2Clr(kRed, kRed, kBlue), 0);  // on an end
  EXPECT_EQ(CPixelMatte::EstimateAlpha_2Clr(green, kRed, kBlue), 1);  // far off the line
  EXPECT_EQ(CPixelMatte::EstimateAlpha_2Clr(green, kRed, kRed), 1);   // two equal colours: a point
  EXPECT_NEAR(CPixelMatte::GetLinearError(kRed, kRed, kBlue), 1, 1e-12);
  EXPECT_LT(CPixelMatte::GetLinearError(green, kRed, kBlue), 0.8);
}

TEST_F(PixelMatteTest, CloseColourTakesTheNearestUnderTwelveAndTheFirstOfEquals) {
  CPixel16 near = kRed;
  near.g = g_sRGB[g_sRGBTab[kRed.g] + 8];
  struct Case {
    std::vector<CPixel16> list;
    int index;
  } cases[] = {
      {{kBlue}, -1}, {{kBlue, kRed, kRed}, 1}, {{near, kRed}, 1}, {{near, kBlue}, 0}, {{}, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(CPixelMatte::GetCloseColor(kRed, c.list.data(), int(c.list.size())), c.index);
}

TEST_F(PixelMatteTest, ReversePixelCutOffsAndTheDirectionlessCase) {
  CPixelMatte matte;
  matte.DesideType(kRed, kBlue);
  const CPixel16 mixed(21000, 3500, 20000, 65535);
  CPixel16 expected = mixed;
  expected.a = uint16_t(0.04 * 65535);
  EXPECT_EQ(matte.CountReversePixel(mixed, 0.04), expected);
  EXPECT_EQ(matte.CountReversePixel(mixed, 0.96), mixed);
  // Worked back from blue at half opacity the colour leaves blue, but only by the share t
  // (0.76 here) of the full step that keeps it from turning past grey.
  const CPixel16 bluish(10000, 10000, 30000);
  const CPixel16 recovered = matte.CountReversePixel(bluish, 0.5);
  EXPECT_EQ(recovered.a, 32767);
  EXPECT_NEAR(recovered.r, 16080, 1);
  EXPECT_NEAR(recovered.g, 14560, 1);
  EXPECT_NEAR(recovered.b, 23920, 1);
  // The cut-offs are strict: at 0.05 the full step (clamped) is taken.
  EXPECT_EQ(matte.CountReversePixel(bluish, 0.05), (CPixel16(65535, 65535, 0, 3276)));
  // On the background itself the step has no direction: the observed colour with the alpha.
  CPixel16 back = kBlue;
  back.a = 32767;
  EXPECT_EQ(matte.CountReversePixel(kBlue, 0.5), back);
}

struct Selection {
  static constexpr uint32_t W = 12, H = 6;
  CTarnholtImage16 src, dst, old;
  CChannel8 mask;
  Selection() {
    src.Create(W, H);
    dst.Create(W, H);
    old.Create(W, H);
    mask.Create(W, H);
    for (uint32_t y = 0; y < H; ++y) {
      for (uint32_t x = 0; x < W; ++x) {
        src.PutPixel(x, y, x < W / 2 ? kRed : kBlue);
        dst.PutPixel(x, y, CPixel16(1, 2, 3, 4));
        old.PutPixel(x, y, CPixel16(0, 0, 0, 1000));
        mask.Set(x, y, x >= 1 && x + 1 < W ? 255 : 0);
      }
    }
  }
};

TEST_F(PixelMatteTest, MatteSelectOnATwoColourSelection) {
  Selection s;
  CPixel16 fore[] = {kRed}, back[] = {kBlue};
  CPixelMatte matte;
  ASSERT_TRUE(matte.MatteSelect(&s.src, &s.mask, fore, 1, back, 1, &s.dst, &s.old));
  for (uint32_t x = 0; x < Selection::W; ++x) {
    const CPixel16 p = s.dst.GetPixel(x, 2);
    if (!s.mask.Get(x, 2)) {
      EXPECT_EQ(p, CPixel16(1, 2, 3, 4)) << x;  // not selected: untouched
    } else if (x < Selection::W / 2) {
      EXPECT_EQ(p.a, 65535) << x;
      EXPECT_NEAR(p.r, kRed.r, 300) << x;
    } else {
      EXPECT_EQ(p.a, 0) << x;
    }
  }

  // A half-weight selection mixes the new matte with the old alpha.
  Selection half;
  for (uint32_t i = 0; i < half.mask.m_nTotalPixel; ++i) half.mask.m_pBuffer[i] = half.mask.m_pBuffer[i] ? 128 : 0;
  ASSERT_TRUE(matte.MatteSelect(&half.src, &half.mask, fore, 1, back, 1, &half.dst, &half.old));
  EXPECT_EQ(half.dst.GetPixel(2, 2).a, (1000 * 127 + 65535 * 128) / 255);
  EXPECT_EQ(half.dst.GetPixel(9, 2).a, 1000 * 127 / 255);
}

TEST_F(PixelMatteTest, MatteSelectRefusalsLeaveTheDestination) {
  CPixel16 fore[] = {kRed}, back[] = {kBlue};
  CPixelMatte matte;
  Selection empty;
  std::fill(empty.mask.m_pBuffer, empty.mask.m_pBuffer + empty.mask.m_nTotalPixel, 0);
  EXPECT_FALSE(matte.MatteSelect(&empty.src, &empty.mask, fore, 1, back, 1, &empty.dst, &empty.old));
  EXPECT_EQ(empty.dst.GetPixel(5, 3), CPixel16(1, 2, 3, 4));

  // One matching pixel cannot spread into a selection where no 7 x 7 window holds four.
  Selection stuck;
  for (uint32_t y = 0; y < Selection::H; ++y)
    for (uint32_t x = 0; x < Selection::W; ++x) stuck.src.PutPixel(x, y, CPixel16(3000, 40000, 3000));
  stuck.src.PutPixel(2, 2, kRed);
  EXPECT_FALSE(matte.MatteSelect(&stuck.src, &stuck.mask, fore, 1, back, 1, &stuck.dst, &stuck.old));
  EXPECT_EQ(stuck.dst.GetPixel(2, 2), CPixel16(1, 2, 3, 4));

  // Any image of another size than the mask is refused before anything is written.
  for (int which = 0; which < 3; ++which) {
    Selection sized;
    CTarnholtImage16 other;
    ASSERT_TRUE(other.Create(Selection::W - 1, Selection::H));
    std::fill(other.m_pBuffer, other.m_pBuffer + other.m_nTotalPixel, CPixel16(1, 2, 3, 4));
    CTarnholtImage16* src = which == 0 ? &other : &sized.src;
    CTarnholtImage16* dst = which == 1 ? &other : &sized.dst;
    CTarnholtImage16* old = which == 2 ? &other : &sized.old;
    EXPECT_FALSE(matte.MatteSelect(src, &sized.mask, fore, 1, back, 1, dst, old)) << which;
    for (const CTarnholtImage16* image : {dst, &sized.dst}) EXPECT_EQ(image->GetPixel(2, 2), CPixel16(1, 2, 3, 4)) << which;
  }

  // The same colour on both lists: every pixel matches both, both estimates are the same mean
  // and the old alpha stays.
  Selection both;
  CPixel16 red[] = {kRed};
  ASSERT_TRUE(matte.MatteSelect(&both.src, &both.mask, red, 1, red, 1, &both.dst, &both.old));
  EXPECT_EQ(both.dst.GetPixel(3, 3), (CPixel16(kRed.r, kRed.g, kRed.b, 1000)));
}

TEST_F(PixelMatteTest, ExtendColorSpreadsTheMeanOfKnownNeighbours) {
  CTarnholtImage8 image;
  ASSERT_TRUE(image.Create(9, 4));
  for (uint32_t i = 0; i < image.m_nTotalPixel; ++i) image.m_pBuffer[i] = CPixel8(0, 0, 0, CPixelMatte::UNKNOWN);
  image.PutPixel(0, 0, CPixel8(100, 0, 0, 255));
  image.PutPixel(1, 0, CPixel8(100, 0, 0, 255));
  image.PutPixel(0, 1, CPixel8(200, 0, 0, 255));
  image.PutPixel(1, 1, CPixel8(200, 0, 0, 255));
  image.PutPixel(8, 3, CPixel8(0, 0, 0, CPixelMatte::OUTSIDE));
  ASSERT_TRUE(CPixelMatte::ExtendColor(&image));
  EXPECT_EQ(image.GetPixel(3, 3), CPixel8(150, 0, 0, 255));  // first pass
  EXPECT_EQ(image.GetPixel(7, 3), CPixel8(150, 0, 0, 255));  // a later pass
  EXPECT_EQ(image.GetPixel(8, 3).a, CPixelMatte::OUTSIDE);

  image.PutPixel(1, 1, CPixel8(0, 0, 0, CPixelMatte::UNKNOWN));
  for (uint32_t i = 0; i < image.m_nTotalPixel; ++i)
    if (i != 0 && i != 1 && i != 9) image.m_pBuffer[i].a = CPixelMatte::UNKNOWN;
  EXPECT_FALSE(CPixelMatte::ExtendColor(&image));  // three known pixels never make four

  CPixel16 list[] = {CPixel16(10000, 20000, 30000), CPixel16(30000, 40000, 50001)};
  CTarnholtImage8 fill;
  ASSERT_TRUE(fill.Create(2, 1));
  fill.PutPixel(0, 0, CPixel8(1, 1, 1, CPixelMatte::UNKNOWN));
  fill.PutPixel(1, 0, CPixel8(1, 1, 1, CPixelMatte::KNOWN));
  CPixelMatte::FillWithColor(&fill, list, 2);
  EXPECT_EQ(fill.GetPixel(0, 0), CPixel8(g_sRGBTab[20000], g_sRGBTab[30000], g_sRGBTab[40000], 255));
  EXPECT_EQ(fill.GetPixel(1, 0), CPixel8(1, 1, 1, CPixelMatte::KNOWN));
}

}  // namespace
