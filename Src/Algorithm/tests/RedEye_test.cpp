/*
 * Checks that red-eye removal accepts only masks whose marked box has a suitable size, and that
 * inside the box it changes nothing but the red channel of pupil-like pixels. The tests paint a 30
 * x 30 photo, mark a region with a 255-valued mask, run the filter through RemoveRedEye and
 * compare the result with the source pixel by pixel.
 */
#include "RedEye.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "ColorSpace.h"
#include "support/TestPlanes.h"

namespace {

bool RemoveRedEye(const CTarnholtImage16& src, CTarnholtImage16& dst, CChannel8* pMask) {
  CRedEye redEye;
  // The filter's parameter is the address of the mask pointer, so a null mask still arrives as a
  // non-null parameter that points to null.
  return redEye.RunSynchronously(const_cast<CTarnholtImage16*>(&src), &dst, &pMask);
}

// A 255 box of w x h at (x0, y0) in a 30 x 30 mask.
wxSharedPtr<CChannel8> Box(int x0, int y0, int w, int h) {
  return MakeMask(30, 30, [=](int x, int y) { return x >= x0 && x < x0 + w && y >= y0 && y < y0 + h ? 255 : 0; });
}

class RedEyeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitImageCore(); }
};

// Each side of the mask's bounding box must measure 4 to 15 pixels. The extent counts, not the
// number of marked pixels: dots in columns 2 and 17 span 17 - 2 + 1 = 16 and are refused.
TEST_F(RedEyeTest, MaskBoxesOutsideTheLimitsAreRefused) {
  CTarnholtImage16 src, dst;
  Fill(src, 30, 30, [](int, int) { return CPixel16(30000, 1000, 2000, 65535); });
  const struct {
    wxSharedPtr<CChannel8> mask;
    bool accepted;
  } cases[] = {
      {Box(5, 5, 4, 4), true},
      {Box(5, 5, 3, 4), false},
      {Box(5, 5, 4, 3), false},
      {Box(5, 5, 15, 15), true},
      {Box(5, 5, 16, 4), false},
      // Sparse: two dots 16 columns apart.
      {MakeMask(30, 30, [](int x, int y) { return (x == 2 || x == 17) && y >= 2 && y < 8 ? 255 : 0; }), false},
      {MakeMask(30, 30, [](int, int) { return 0; }), false},
  };
  for (const auto& c : cases) {
    // Without this, the result of an earlier accepted case would still be in dst and fail the null
    // check for a refused one.
    dst.Free();
    EXPECT_EQ(RemoveRedEye(src, dst, c.mask.get()), c.accepted);
    if (!c.accepted) {
      EXPECT_EQ(dst.m_pBuffer, nullptr);
    }
  }
  // A mask of another size than the photo.
  wxSharedPtr<CChannel8> other = MakeMask(20, 30, [](int x, int y) { return x < 6 && y < 6 ? 255 : 0; });
  // The marked 6 x 6 box is within the limits, so only the 20 x 30 mask size can cause the
  // refusal.
  EXPECT_FALSE(RemoveRedEye(src, dst, other.get()));
  EXPECT_FALSE(RemoveRedEye(src, dst, nullptr));
}

TEST_F(RedEyeTest, RedPupilsTakeTheirGreenOrBlue) {
  CTarnholtImage16 src, dst;
  // The mask's columns 8 to 19 straddle x = 15, so one run covers both outcomes: red drops from
  // 30000 to the blue 2000 on the left and to the green 2500 on the right.
  Fill(src, 30, 30, [](int x, int) { return CPixel16(30000, x < 15 ? 1000 : 2500, 2000, 4321); });
  wxSharedPtr<CChannel8> mask = Box(8, 8, 12, 12);
  ASSERT_TRUE(RemoveRedEye(src, dst, mask.get()));
  for (uint32_t y = 0; y < 30; ++y) {
    for (uint32_t x = 0; x < 30; ++x) {
      const CPixel16 in = src.GetPixel(x, y), out = dst.GetPixel(x, y);
      EXPECT_EQ(out.g, in.g);
      EXPECT_EQ(out.b, in.b);
      EXPECT_EQ(out.a, in.a);
      const bool inside = x >= 8 && x < 20 && y >= 8 && y < 20;
      if (!inside) {
        EXPECT_EQ(out, in) << x << "," << y;
      }
      // Away from the box edge, where feathering thins the score.
      if (x >= 10 && x < 18 && y >= 10 && y < 18) {
        EXPECT_EQ(out.r, std::max(in.g, in.b)) << x << "," << y;
      }
    }
  }
}

// Too dark, too light or too grey for a pupil: areas of such pixels never change.
TEST_F(RedEyeTest, DarkLightAndGreyPixelsStay) {
  // Red is the largest channel in each case, so only the lightness and saturation limits hold the
  // pixels back. Lightness is (max + min) / 2; the last saturation is 2000 / 38000 of 65535, about
  // 3449.
  const CPixel16 cases[] = {
      CPixel16(1500, 0, 0, 65535),          // lightness 750
      CPixel16(65535, 20000, 20000, 65535),  // lightness 42767
      CPixel16(20000, 18000, 18000, 65535),  // saturation about 3400
  };
  for (const CPixel16& c : cases) {
    CTarnholtImage16 src, dst;
    Fill(src, 30, 30, [&](int, int) { return c; });
    wxSharedPtr<CChannel8> mask = Box(4, 4, 12, 12);
    // Finding no pupil in a valid mask still counts as success, with dst a full copy of the
    // source.
    ASSERT_TRUE(RemoveRedEye(src, dst, mask.get()));
    EXPECT_TRUE(SameImage(src, dst)) << c.r << " " << c.g << " " << c.b;
  }
}

}  // namespace
