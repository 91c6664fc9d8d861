#include "AntiShakeBlur.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ColorSpace.h"
#include "support/PoolScope.h"
#include "support/TestPlanes.h"

namespace {

constexpr int kSpacing = 48;
// The shake: a short oblique path of nine pixels from (-4, -2) to (4, 2).
const std::vector<std::pair<int, int>>& Path() {
  static const std::vector<std::pair<int, int>> path = [] {
    std::vector<std::pair<int, int>> p;
    for (int k = -4; k <= 4; ++k) p.emplace_back(k, int(std::lround(k / 2.0)));
    return p;
  }();
  return path;
}

// Bright points on a black ground, kSpacing apart, each smeared along the path (or sharp).
void PointField(CTarnholtImage16& image, uint32_t w, uint32_t h, bool shaken, int firstRow = kSpacing / 2) {
  std::vector<double> light(size_t(w) * h, 0.0);
  for (int cy = firstRow; cy < int(h); cy += kSpacing)
    for (int cx = kSpacing / 2; cx < int(w); cx += kSpacing) {
      if (!shaken) {
        light[size_t(cy) * w + size_t(cx)] = 1;
        continue;
      }
      for (const auto& [dx, dy] : Path())
        if (cx + dx >= 0 && cx + dx < int(w) && cy + dy >= 0 && cy + dy < int(h))
          light[size_t(cy + dy) * w + size_t(cx + dx)] = 1;
    }
  Fill(image, w, h, [&](int x, int y) {
    const uint16_t v = uint16_t(65535 * light[size_t(y) * w + size_t(x)]);
    return CPixel16(v, v, v, 65535);
  });
}

bool Deblur(CTarnholtImage16& src, CTarnholtImage16& dst, CAntiShakeBlur* pFilter = nullptr) {
  CAntiShakeBlur own;
  return (pFilter ? pFilter : &own)->RunSynchronously(&src, &dst, nullptr);
}

// The luminance through the 8-bit sRGB scale and back: what a filter that changes nothing gives.
void Quantised(const CTarnholtImage16& src, CTarnholtImage16& out) {
  ASSERT_TRUE(out.DuplicateFrom(&src));
  out.ToYUV();
  for (uint32_t i = 0; i < out.m_nTotalPixel; ++i) out.m_pBuffer[i].r = g_sRGB[g_sRGBTab[out.m_pBuffer[i].r]];
  out.ToRGB();
}

class AntiShakeBlurTest : public ::testing::Test {
 protected:
  void SetUp() override { InitImageCore(); }
};

// The kernel found in a shaken point field lies along the path: the best placement of the
// path, one pixel wide, holds most of the kernel's weight.
TEST_F(AntiShakeBlurTest, AShakenPointFieldGivesItsPath) {
  CTarnholtImage16 src, dst;
  PointField(src, 480, 384, true);
  CAntiShakeBlur filter;
  ASSERT_TRUE(Deblur(src, dst, &filter));
  EXPECT_GT(filter.m_rgSamples.size(), 20u);
  const CChannel8& kernel = filter.m_KernelImage;
  ASSERT_EQ(kernel.m_nWidth, 48u);
  double total = 0, best = 0;
  for (uint32_t i = 0; i < kernel.m_nTotalPixel; ++i) total += kernel.m_pBuffer[i];
  ASSERT_GT(total, 0);
  for (int oy = 4; oy < 44; ++oy)
    for (int ox = 6; ox < 42; ++ox) {
      double along = 0;
      for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x) {
          bool near = false;
          for (const auto& [dx, dy] : Path()) near = near || (std::abs(x - ox - dx) <= 1 && std::abs(y - oy - dy) <= 1);
          if (near) along += kernel.Get(uint32_t(x), uint32_t(y));
        }
      best = std::max(best, along / total);
    }
  EXPECT_GT(best, 0.8);
  EXPECT_FALSE(SameImage(dst, src));
}

// A sharp point field gives a kernel of one point: the image comes back through the luminance's
// 8-bit scale alone.
TEST_F(AntiShakeBlurTest, ASharpPointFieldChangesOnlyByTheQuantisation) {
  CTarnholtImage16 src, dst, expected;
  PointField(src, 400, 300, false);
  ASSERT_TRUE(Deblur(src, dst));
  Quantised(src, expected);
  EXPECT_TRUE(SameImage(dst, expected));
}

TEST_F(AntiShakeBlurTest, ASmoothGradientHasNoPoints) {
  CTarnholtImage16 src, dst;
  Fill(src, 300, 200, [](int x, int y) { return CPixel16(uint16_t(x * 200), uint16_t(y * 300), 20000, 65535); });
  CAntiShakeBlur filter;
  EXPECT_FALSE(Deblur(src, dst, &filter));
  EXPECT_TRUE(filter.m_rgSamples.empty());
}

// The luminance's gradient energy over rows [top, bottom): a copy keeps it, a blur lowers it and
// sharpening raises it.
double GradientEnergy(CTarnholtImage16& image, uint32_t top, uint32_t bottom) {
  CChannel8 grey;
  EXPECT_TRUE(image.BuildGrayChannel(&grey));
  double sum = 0;
  for (uint32_t y = top; y + 1 < bottom; ++y)
    for (uint32_t x = 0; x + 1 < grey.m_nWidth; ++x) {
      const double v = grey.Get(x, y), right = grey.Get(x + 1, y), below = grey.Get(x, y + 1);
      sum += (right - v) * (right - v) + (below - v) * (below - v);
    }
  return sum;
}

// The inverse filter sharpens a shaken field in every band, down to the last rows: a short
// image is one band reflected to a panel's height, and so is a last band of 40 output rows
// (96 x 3 + 40 rows, with a course of points in it).
TEST_F(AntiShakeBlurTest, TheInverseFilterSharpensToTheLastRow) {
  struct Case {
    uint32_t h;
    int firstRow;
    uint32_t lastBandTop;  // the first output row of the last band
  } cases[] = {{127, 36, 0}, {128, 36, 0}, {328, 24, 288}};
  for (const Case& c : cases) {
    CTarnholtImage16 src, dst;
    PointField(src, 300, c.h, true, c.firstRow);
    ASSERT_TRUE(Deblur(src, dst)) << c.h;
    if (c.lastBandTop > 0) {
      EXPECT_GT(GradientEnergy(dst, 0, c.lastBandTop), 1.05 * GradientEnergy(src, 0, c.lastBandTop)) << c.h;
    }
    // About 1.09 to 1.11 when written.
    EXPECT_GT(GradientEnergy(dst, c.lastBandTop, c.h), 1.05 * GradientEnergy(src, c.lastBandTop, c.h)) << c.h;
  }
}

// Samples on a flat plane gather no positive response: the kernel fails instead of dividing
// zero by zero.
TEST_F(AntiShakeBlurTest, NoPositiveResponseFails) {
  const wxSharedPtr<CChannel8> flat = MakeMask(120, 120, [](int, int) { return 90; });
  CAntiShakeBlur filter;
  CAntiShakeBlur::SAMPLE_POINT s{};
  s.x = s.y = 60;
  for (bool bright : {true, false}) {
    s.m_bBright = bright;
    filter.m_rgSamples = {s};
    EXPECT_FALSE(filter.BuildMask(flat.get())) << bright;
  }
}

TEST_F(AntiShakeBlurTest, OneHelperAndEightGiveTheSameBytes) {
  CTarnholtImage16 src, one, eight;
  PointField(src, 400, 500, true);
  {
    PoolScope pool(1);
    ASSERT_TRUE(Deblur(src, one));
  }
  {
    PoolScope pool(8);
    CAlgorithm::ForceBandHeightForTest(7);  // the bands keep their own layout
    ASSERT_TRUE(Deblur(src, eight));
  }
  EXPECT_TRUE(SameImage(one, eight));
}

}  // namespace
