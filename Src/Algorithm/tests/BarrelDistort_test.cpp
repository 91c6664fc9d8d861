/*
 * Runs the lens correction on small synthetic pictures and checks its geometry, its crop and the
 * reading of its stored record. The pictures rise linearly in red and green, so a pixel's colour
 * tells which source position it was taken from, and alpha 0 marks places the source does not
 * reach. Most tests go through Correct, which builds the record and runs synchronously; the last
 * one uses a job thread to check the progress reports.
 */
#include "BarrelDistort.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "support/JobThread.h"
#include "support/TestPlanes.h"

namespace {

// Coordinates must not be negative, since the casts would turn them into huge ones.
CPixel16 At(const CTarnholtImage16& image, int x, int y) { return image.GetPixel(uint32_t(x), uint32_t(y)); }

// Opaque, red rising by 100 a column.
CPixel16 Ramp(int x, int y) { return CPixel16(uint16_t(100 * x), uint16_t(50 * y), 7000); }

bool Correct(const CTarnholtImage16& src, CTarnholtImage16& dst, double k, bool bCrop) {
  CBarrelDistort::_PARAM_ param;
  param.m_dDistort = k;
  param.m_bCrop = bCrop;
  CBarrelDistort lens;
  return lens.RunSynchronously(const_cast<CTarnholtImage16*>(&src), &dst, &param);
}

// Counts fully transparent pixels only, leaving out a frame of border pixels. After a crop the
// outermost pixels may still touch the empty area, so those checks pass a border of 2.
int TransparentPixels(const CTarnholtImage16& image, int border) {
  int n = 0;
  for (int y = border; y < int(image.m_nHeight) - border; ++y)
    for (int x = border; x < int(image.m_nWidth) - border; ++x) n += At(image, x, y).a == 0;
  return n;
}

TEST(BarrelDistortRecord, StoredBytesAreDecodedAndHeldToTheDialogsRange) {
  struct CASE {
    double dStored;
    bool bAccepted;
    double dRead;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // Finite values are held to -1 to 1, while NaN and the infinities are refused outright.
  const CASE cases[] = {{-0.37, true, -0.37}, {1, true, 1},       {1.5, true, 1},     {-1e308, true, -1},
                        {std::nan(""), false, 0}, {inf, false, 0}, {-inf, false, 0}};
  for (const CASE& c : cases) {
    CBarrelDistort::_PARAM_ stored;
    stored.m_dDistort = c.dStored;
    // Any non-zero flag has to come back as 1, and the padding as 0.
    stored.m_bCrop = -3;
    stored.nPadding2 = 0xFFFFFFFF;
    CBarrelDistort::_PARAM_ read;
    ASSERT_EQ(CBarrelDistort::ParamFromStored(&stored, sizeof stored, read), c.bAccepted) << c.dStored;
    if (!c.bAccepted) continue;
    EXPECT_EQ(read.m_dDistort, c.dRead);
    EXPECT_EQ(read.m_bCrop, 1);
    EXPECT_EQ(read.nPadding2, 0u);
  }
  // The size field may claim more than is there; only the bytes present count.
  CBarrelDistort::_PARAM_ stored;
  stored.m_dDistort = 0.5;
  stored.m_bCrop = 1;
  CBarrelDistort::_PARAM_ read;
  // Twelve bytes end in the middle of the coefficient, so neither it nor the flag behind it counts
  // and both keep their defaults.
  ASSERT_TRUE(CBarrelDistort::ParamFromStored(&stored, 12, read));
  EXPECT_EQ(read.m_dDistort, 0) << "half a double is no coefficient";
  EXPECT_EQ(read.m_bCrop, 0);
}

TEST(BarrelDistort, ZeroIsAnExactCopyWithoutCrop) {
  CTarnholtImage16 src, dst;
  // Alpha is 0 along the first row and column. A crop that looked at alpha would cut them, so this
  // shows that coefficient 0 copies before any cropping.
  Fill(src, 40, 30, [](int x, int y) { return CPixel16(uint16_t(x * 999), uint16_t(y), 5, uint16_t(x * y)); });
  ASSERT_TRUE(Correct(src, dst, 0, true));
  ASSERT_EQ(dst.m_nWidth, 40u);
  ASSERT_EQ(dst.m_nHeight, 30u);
  EXPECT_EQ(0, std::memcmp(dst.m_pBuffer, src.m_pBuffer, src.m_nBufferSize));
}

TEST(BarrelDistort, PositiveOneMagnifiesTheCentreAndKeepsTheCorners) {
  CTarnholtImage16 src, dst;
  Fill(src, 400, 300, Ramp);
  ASSERT_TRUE(Correct(src, dst, 1, false));
  EXPECT_EQ(TransparentPixels(dst, 0), 0);
  EXPECT_EQ(At(dst, 0, 0), At(src, 0, 0));
  EXPECT_EQ(At(dst, 200, 150), At(src, 200, 150));
  // Source x = 384.4: 0.4 of column 385 on column 384.
  const uint32_t a = uint32_t(0.4 * 256);
  // The fraction becomes 102 of 256 steps, which puts the expected red at 38439. The tolerance of
  // 26 is about a quarter of a column's step of 100.
  EXPECT_NEAR(At(dst, 399, 150).r, (a * 38500 + (256 - a) * 38400) >> 8, 26);
  EXPECT_GT(At(dst, 399, 150).r, 38400);
  EXPECT_LT(At(dst, 399, 150).r, 38500);
}

TEST(BarrelDistort, NegativeOneEmptiesTheEdgeMidpointsAndTheCropCutsThemAway) {
  CTarnholtImage16 src, dst, cut;
  Fill(src, 400, 300, Ramp);
  ASSERT_TRUE(Correct(src, dst, -1, false));
  for (auto [x, y] : {std::pair{0, 150}, {399, 150}, {200, 0}, {200, 299}})
    EXPECT_EQ(At(dst, x, y), CPixel16(0, 0, 0, 0)) << x << "," << y;
  ASSERT_TRUE(Correct(src, cut, -1, true));
  // Both sides shrink by nearly the same factor, about 0.895, so the 4 to 3 proportion survives
  // the rounding to whole pixels.
  EXPECT_NEAR(cut.m_nWidth, 358, 1);
  EXPECT_NEAR(cut.m_nHeight, 268, 1);
  EXPECT_NEAR(double(cut.m_nWidth) / cut.m_nHeight, 4.0 / 3.0, 0.01);
  EXPECT_EQ(TransparentPixels(cut, 2), 0);
}

TEST(BarrelDistort, TheCropCutsOnlyWhatIsTransparent) {
  CTarnholtImage16 src, dst;
  Fill(src, 400, 300, Ramp);
  // Coefficient 1 leaves no transparent pixel, so the crop has nothing to cut; 0.5 empties the
  // corners and must lose rows and columns.
  ASSERT_TRUE(Correct(src, dst, 1, true));
  EXPECT_EQ(dst.m_nWidth, 400u);
  EXPECT_EQ(dst.m_nHeight, 300u);
  ASSERT_TRUE(Correct(src, dst, 0.5, false));
  EXPECT_EQ(At(dst, 0, 0).a, 0);
  EXPECT_EQ(At(dst, 399, 299).a, 0);
  ASSERT_TRUE(Correct(src, dst, 0.5, true));
  EXPECT_LT(dst.m_nWidth, 400u);
  EXPECT_LT(dst.m_nHeight, 300u);
  EXPECT_EQ(TransparentPixels(dst, 2), 0);
}

TEST(BarrelDistort, TheJobReportsEveryTenthRowThenTheEnd) {
  CFakePoster poster;
  CJobThread thread(&poster);
  ASSERT_TRUE(thread.Running());
  CTarnholtImage16 src, dst;
  Fill(src, 40, 30, Ramp);
  CBarrelDistort lens;
  CBarrelDistort::_PARAM_ param;
  param.m_dDistort = 0;
  thread->DoAlgorithm(&lens, &src, &dst, &param, 1);
  // The job was given the addresses of lens and param, so param may be changed only once the first
  // job has ended.
  ASSERT_TRUE(poster.WaitForEnds(1));
  EXPECT_TRUE(poster.Progress().empty()) << "a plain copy reports nothing";
  param.m_dDistort = 0.3;
  thread->DoAlgorithm(&lens, &src, &dst, &param, 2);
  ASSERT_TRUE(poster.WaitForEnds(2));
  EXPECT_EQ(poster.Ends().back(), std::make_pair(2, 1));
  // Row 0's 0 is where every job starts, so it is not posted again.
  EXPECT_EQ(poster.Progress(), (std::vector<unsigned long long>{30, 60, 100}));
}

}  // namespace
