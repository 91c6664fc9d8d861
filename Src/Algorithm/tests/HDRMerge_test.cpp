/*
 * Checks how CHDRMerge blends two or three 8-bit exposures into one linear 16-bit image. Most
 * tests build small synthetic photos, fill a parameter record and call the merge step directly
 * through a helper, so that pixels can be compared before the contrast stretch of a full run.
 * Expected colours are recomputed from the same linear conversion and weight tables that the class
 * provides. The weight tables, the grey map and the rejection of bad records are also tested on
 * their own.
 */
#include "HDRMerge.h"

#include <gtest/gtest.h>

#include <vector>

#include "AutoLevel.h"
#include "ColorSpace.h"
#include "support/TestPlanes.h"
#include "support/TestScene.h"

namespace {

// The patterns below depend on this size: 1000 * x + y in an alpha and y * 1500 in a green must
// fit 16 bits, so a width above 66 or a height above 44 would wrap.
constexpr uint32_t kW = 48, kH = 36;

void Flat(CTarnholtImage8& photo, CPixel8 colour) {
  photo.Create(kW, kH);
  for (uint32_t i = 0; i < photo.m_nTotalPixel; ++i) photo.m_pBuffer[i] = colour;
}

CPixel16 Linear(CPixel8 p) {
  CPixel16 out;
  CColorSpace::PixelFromSRGB8(&out, &p, 1);
  return out;
}

// The linear copy of a photo, with an alpha pattern of its own.
void LinearCopy(const CTarnholtImage8& photo, CTarnholtImage16& out) {
  Fill(out, photo.m_nWidth, photo.m_nHeight, [&](int x, int y) {
    CPixel16 p = Linear(photo.GetPixel(uint32_t(x), uint32_t(y)));
    // Differs at every pixel, so an alpha lost or taken from a neighbour during a merge shows up
    // in the comparison.
    p.a = uint16_t(1000 * x + y);
    return p;
  });
}

CHDRMerge::_PARAM_ HDRMergeRecord(int count, CTarnholtImage8* dark, CTarnholtImage8* mid, CTarnholtImage8* bright,
                          CTarnholtImage8* gray) {
  CHDRMerge::_PARAM_ p;
  p.m_nCount = count;
  // Slots run from the darkest photo to the brightest. With a count of 2 the outer slots 0 and 2
  // are the ones used.
  p.m_rgpImages[0] = dark;
  p.m_rgpImages[1] = mid;
  p.m_rgpImages[2] = bright;
  p.m_pGrayImage = gray;
  // The dialog's defaults for three photos: shadow 20, mid 30, highlight 50.
  p.m_nHigh = 50 * 256 / 100;
  // Integer division gives 128, 76 and 51, which sum to 255. The three-photo expectations do not
  // read this 76: they take the middle weight as what the other two leave of 256, here 77 before
  // any grey shift.
  p.m_nMid = 30 * 256 / 100;
  p.m_nShadow = 20 * 256 / 100;
  p.m_nEnhance = 25;
  p.m_nRadius = 10;
  return p;
}

// Stops before the contrast stretch that RunSynchronously adds. The merge object keeps plain
// pointers to the arguments, so they must outlive its use.
bool Merge(CHDRMerge& merge, CTarnholtImage16& src, CTarnholtImage16& dst, CHDRMerge::_PARAM_& param) {
  merge.m_pSrcImage = &src;
  merge.m_pDstImage = &dst;
  merge.m_pParam = &param;
  return merge.MergeExposures();
}

class HDRMergeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitImageCore(); }
};

TEST_F(HDRMergeTest, ThreeIdenticalPhotosGiveTheirLinearColours) {
  CTarnholtImage8 photo;
  CTestScene().Render(photo, kW, kH);
  CTarnholtImage16 src, dst;
  LinearCopy(photo, src);
  // The three weights sum to 256 whatever the grey shift, so blending equal colours and dividing
  // by 256 returns them exactly.
  CHDRMerge::_PARAM_ param = HDRMergeRecord(3, &photo, &photo, &photo, &photo);
  CHDRMerge merge;
  ASSERT_TRUE(Merge(merge, src, dst, param));
  // The last row and column map onto the photo's edge and keep the source, which is the same.
  EXPECT_TRUE(SameImage(dst, src));

  // The whole run stretches that merge.
  CTarnholtImage16 run, stretched;
  ASSERT_TRUE(merge.RunSynchronously(&src, &run, &param));
  // The merge alone reproduced the source, so stretching the source gives the expected result of
  // the full run.
  ASSERT_TRUE(CAutoLevel::AutoContrast(&src, &stretched, 1));
  EXPECT_TRUE(SameImage(run, stretched));
}

TEST_F(HDRMergeTest, WeightTablesFollowTheGreyAndClamp) {
  struct CASE {
    int enhance, high, shadow, grey;
    int low, upper;
  };
  // The lower bound starts at high and the upper at 256 - shadow, then both move by the same t and
  // clamp to 0..255. With enhance 25 and white grey, 128 + 40 = 168 and 205 + 40 = 245. With
  // enhance 100 and black grey, 128 - 163 clamps to 0 while 205 - 163 = 42.
  for (const CASE& c : {CASE{0, 128, 51, 0, 128, 205}, CASE{0, 128, 51, 65535, 128, 205},
                        CASE{25, 128, 51, 65535, 168, 245},  // t = 40
                        CASE{100, 128, 51, 32768, 128, 205},  // mid grey: no shift
                        CASE{100, 128, 51, 0, 0, 42},         // t = -163
                        CASE{100, 128, 51, 65535, 255, 255},  // t = 163
                        CASE{100, 51, 200, 0, 0, 0}, CASE{100, 51, 200, 65535, 214, 219}}) {
    CHDRMerge::_PARAM_ param;
    param.m_nEnhance = c.enhance;
    param.m_nHigh = c.high;
    param.m_nShadow = c.shadow;
    // One entry for each 16-bit grey value, as the tables are indexed by the grey itself.
    std::vector<uint8_t> low(65536), high(65536);
    CHDRMerge::BuildWeightTables(param, low.data(), high.data());
    EXPECT_EQ(low[size_t(c.grey)], c.low) << c.enhance << " " << c.grey;
    EXPECT_EQ(high[size_t(c.grey)], c.upper) << c.enhance << " " << c.grey;
    // Without enhancement the grey must have no influence, so samples across the whole table have
    // to equal the unshifted bounds.
    if (c.enhance == 0) {
      for (int v = 0; v < 65536; v += 97) {
        EXPECT_EQ(low[size_t(v)], c.high);
        EXPECT_EQ(high[size_t(v)], 256 - c.shadow);
      }
    }
  }
}

// Flat exposures under a grey image dark on the left and bright on the right: bright parts of
// the scene take more of the darkest photo.
TEST_F(HDRMergeTest, BrightPartsComeMostlyFromTheDarkestPhoto) {
  CTarnholtImage8 dark, mid, bright, gray;
  Flat(dark, CPixel8(40, 30, 20, 255));
  Flat(mid, CPixel8(120, 110, 100, 255));
  Flat(bright, CPixel8(230, 220, 210, 255));
  gray.Create(kW, kH);
  for (uint32_t y = 0; y < kH; ++y)
    for (uint32_t x = 0; x < kW; ++x) gray.PutPixel(x, y, x < kW / 2 ? CPixel8(20, 20, 20, 255) : CPixel8(240, 240, 240, 255));
  CTarnholtImage16 src, dst;
  LinearCopy(mid, src);
  CHDRMerge::_PARAM_ param = HDRMergeRecord(3, &dark, &mid, &bright, &gray);
  param.m_nEnhance = 100;
  // No blur, so the grey at each sampled column is exactly that of its own half.
  param.m_nRadius = 0;
  CHDRMerge merge;
  ASSERT_TRUE(Merge(merge, src, dst, param));
  std::vector<uint8_t> low(65536), high(65536);
  CHDRMerge::BuildWeightTables(param, low.data(), high.data());
  for (uint32_t x : {3u, kW - 4}) {
    const int g = g_sRGB[x < kW / 2 ? 20 : 240];
    // The two bounds cut 0..256 into three shares: below the lower one for the darkest photo,
    // between them for the middle, above the upper one for the brightest. A brighter grey raises
    // both bounds and so moves weight towards the darkest.
    const int w[3] = {low[size_t(g)], high[size_t(g)] - low[size_t(g)], 256 - high[size_t(g)]};
    const CPixel16 l[3] = {Linear(dark.GetPixel(0, 0)), Linear(mid.GetPixel(0, 0)), Linear(bright.GetPixel(0, 0))};
    const CPixel16 out = dst.GetPixel(x, 5);
    EXPECT_EQ(out.r, (w[0] * l[0].r + w[1] * l[1].r + w[2] * l[2].r) / 256) << x;
    EXPECT_EQ(out.b, (w[0] * l[0].b + w[1] * l[1].b + w[2] * l[2].b) / 256) << x;
    EXPECT_EQ(out.a, src.GetPixel(x, 5).a);
  }
  // The photos are flat, so only the grey can make the right side come out darker.
  EXPECT_LT(dst.GetPixel(kW - 4, 5).g, dst.GetPixel(3, 5).g);
}

// Two photos: slot 1 is skipped even when it holds a photo, and the weights of slots 0 and 2
// are used as they are, though they sum to less than 256.
TEST_F(HDRMergeTest, TwoPhotosUseTheOuterSlotsAsTheyAre) {
  CTarnholtImage8 dark, stray, bright;
  Flat(dark, CPixel8(50, 60, 70, 255));
  Flat(stray, CPixel8(255, 255, 255, 255));
  Flat(bright, CPixel8(200, 190, 180, 255));
  CTarnholtImage16 src, dst;
  LinearCopy(bright, src);
  CHDRMerge::_PARAM_ param = HDRMergeRecord(2, &dark, &stray, &bright, &bright);
  param.m_nHigh = 70 * 256 / 100;
  param.m_nMid = 0;
  param.m_nShadow = 30 * 256 / 100;
  // Keeps the weights independent of the grey image, so the expected values can use the record's
  // numbers directly.
  param.m_nEnhance = 0;
  CHDRMerge merge;
  ASSERT_TRUE(Merge(merge, src, dst, param));
  const CPixel16 l0 = Linear(dark.GetPixel(0, 0)), l2 = Linear(bright.GetPixel(0, 0));
  const int w0 = param.m_nHigh, w2 = param.m_nShadow;
  // 179 + 76 = 255, so the expected colours are divided by the actual sum; a fixed 256 would
  // darken them slightly.
  ASSERT_LT(w0 + w2, 256);
  const CPixel16 out = dst.GetPixel(10, 10);
  EXPECT_EQ(out.r, (w0 * l0.r + w2 * l2.r) / (w0 + w2));
  EXPECT_EQ(out.g, (w0 * l0.g + w2 * l2.g) / (w0 + w2));
  EXPECT_EQ(out.b, (w0 * l0.b + w2 * l2.b) / (w0 + w2));
}

// Maps that carry the right part of the reference past the photos' edge leave it as it was.
TEST_F(HDRMergeTest, UncoveredPixelsKeepTheSourceColour) {
  CTarnholtImage8 dark, bright;
  Flat(dark, CPixel8(50, 60, 70, 255));
  Flat(bright, CPixel8(200, 190, 180, 255));
  CTarnholtImage16 src, dst;
  // Blue stays at 777, below the linear blue of both photos, so no blended pixel can equal its
  // source by chance.
  Fill(src, kW, kH, [](int x, int y) { return CPixel16(uint16_t(x * 900), uint16_t(y * 1500), 777, 4321); });
  CHDRMerge::_PARAM_ param = HDRMergeRecord(2, &dark, nullptr, &bright, &bright);
  // Shifts the lookup 24 pixels to the right: column 22 reads photo column 46 and is blended,
  // while column 23 would read the last column, 47, and keeps the source.
  for (SHAKE_MAP& map : param.m_rgMaps) map.m_dX0 = kW / 2;
  CHDRMerge merge;
  ASSERT_TRUE(Merge(merge, src, dst, param));
  // The last row is left out because it keeps the source at any x, which the covered test below
  // does not model.
  for (uint32_t y = 0; y < kH - 1; ++y)
    for (uint32_t x = 0; x < kW; ++x) {
      const bool covered = x + kW / 2 < kW - 1;
      EXPECT_EQ(dst.GetPixel(x, y) == src.GetPixel(x, y), !covered) << x << "," << y;
    }
}

TEST_F(HDRMergeTest, RadiusZeroUsesTheUnblurredGreyMap) {
  CTarnholtImage8 gray;
  gray.Create(kW, kH);
  // The step between the halves is what makes a blur visible; on a uniform image radius 4 would
  // change nothing.
  for (uint32_t y = 0; y < kH; ++y)
    for (uint32_t x = 0; x < kW; ++x) gray.PutPixel(x, y, x < kW / 2 ? CPixel8(30, 40, 50, 255) : CPixel8(200, 210, 220, 255));
  for (int radius : {0, 4}) {
    CHDRMerge merge;
    // PrepareGrayMap is called on its own here, so its input goes into the object's own record
    // instead of through m_pParam.
    merge.m_Param.m_pGrayImage = &gray;
    merge.m_Param.m_nRadius = radius;
    ASSERT_TRUE(merge.PrepareGrayMap());
    int differing = 0;
    for (uint32_t y = 0; y < kH; ++y)
      for (uint32_t x = 0; x < kW; ++x)
        differing += merge.m_GrayMap.Get(x, y) != g_sRGB[gray.GetPixel(x, y).GetGray2()];
    if (radius == 0)
      EXPECT_EQ(differing, 0);
    else
      EXPECT_GT(differing, 0);
  }
}

TEST_F(HDRMergeTest, RecordsWithoutTheirPhotosFail) {
  CTarnholtImage8 photo, small, empty;
  Flat(photo, CPixel8(90, 90, 90, 255));
  small.Create(kW - 1, kH);
  CTarnholtImage16 src, dst;
  LinearCopy(photo, src);
  struct CASE {
    const char* what;
    CHDRMerge::_PARAM_ param;
  };
  // Each record departs from a usable one in a single respect, so a failure points at one check.
  // The loop copies each case because the run takes a pointer to a modifiable record.
  for (CASE c : {CASE{"one photo", HDRMergeRecord(1, &photo, nullptr, &photo, &photo)},
                 CASE{"four photos", HDRMergeRecord(4, &photo, &photo, &photo, &photo)},
                 CASE{"no middle of three", HDRMergeRecord(3, &photo, nullptr, &photo, &photo)},
                 CASE{"an empty brightest", HDRMergeRecord(2, &photo, nullptr, &empty, &photo)},
                 CASE{"no grey image", HDRMergeRecord(2, &photo, nullptr, &photo, nullptr)},
                 CASE{"a grey image of another size", HDRMergeRecord(2, &photo, nullptr, &photo, &small)}}) {
    CHDRMerge merge;
    EXPECT_FALSE(merge.RunSynchronously(&src, &dst, &c.param)) << c.what;
  }
}

}  // namespace
