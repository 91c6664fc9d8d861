#include "AntiShakeBlur.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

#include "ColorSpace.h"
#include "TestPaths.h"
#include "WideString.h"
#include "support/PoolScope.h"
#include "support/TestPlanes.h"
#include "support/TestScene.h"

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

// A sharp point field gives a kernel of one point: no shake, and the image comes back as it was.
TEST_F(AntiShakeBlurTest, ASharpPointFieldComesBackAsItWas) {
  CTarnholtImage16 src, dst;
  PointField(src, 400, 300, false);
  CAntiShakeBlur filter;
  ASSERT_TRUE(Deblur(src, dst, &filter));
  EXPECT_FALSE(filter.IsShaken());
  EXPECT_TRUE(SameImage(dst, src));
}

TEST_F(AntiShakeBlurTest, ASmoothGradientHasNoPoints) {
  CTarnholtImage16 src, dst;
  Fill(src, 300, 200, [](int x, int y) { return CPixel16(uint16_t(x * 200), uint16_t(y * 300), 20000, 65535); });
  CAntiShakeBlur filter;
  EXPECT_FALSE(Deblur(src, dst, &filter));
  EXPECT_TRUE(filter.m_rgSamples.empty());
}

// How many pixels of rows [top, bottom) the filter changed.
size_t Changed(const CTarnholtImage16& before, const CTarnholtImage16& after, uint32_t top, uint32_t bottom) {
  size_t n = 0;
  for (uint32_t y = top; y < bottom; ++y)
    for (uint32_t x = 0; x < before.m_nWidth; ++x) n += !(before.GetPixel(x, y) == after.GetPixel(x, y));
  return n;
}

// The filter reaches every band of a shaken field, down to the last rows: a short image is one
// band reflected to a panel's height, and so is a last band of 40 output rows (96 x 3 + 40
// rows, with a course of points in it). How well it restores is the sample photo's test.
TEST_F(AntiShakeBlurTest, TheFilterReachesTheLastRow) {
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
      EXPECT_GT(Changed(src, dst, 0, c.lastBandTop), 1000u) << c.h;
    }
    EXPECT_GT(Changed(src, dst, c.lastBandTop, c.h), 1000u) << c.h;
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

// Fewer points than make a group by their spread alone: five copies of the path's streak are a
// shake; five corners turned five ways, which spread alike and sum into a wide kernel, are not.
TEST_F(AntiShakeBlurTest, AFewPointsAreAShakeOnlyAsCopiesOfOneShape) {
  using STREAK = std::vector<std::pair<int, int>>;
  const auto corner = [](int turn) {
    STREAK p;
    for (const double arm : {-0.6, 0.6})
      for (int t = 0; t <= 6; ++t) {
        const double a = turn * 2 * M_PI / 5 + arm;
        p.emplace_back(int(std::lround(t * std::cos(a))), int(std::lround(t * std::sin(a))));
      }
    return p;
  };
  const STREAK path = Path();
  const struct {
    const char* name;
    std::vector<STREAK> streaks;
    bool shaken;
  } cases[] = {
      {"one shape", {path, path, path, path, path}, true},
      {"five corners", {corner(0), corner(1), corner(2), corner(3), corner(4)}, false},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> light(400 * 200, 20);
    CAntiShakeBlur filter;
    for (size_t k = 0; k < c.streaks.size(); ++k) {
      CAntiShakeBlur::SAMPLE_POINT s{};
      s.x = 60 + 70 * int(k);
      s.y = 100;
      s.m_bBright = true;
      filter.m_rgSamples.push_back(s);
      for (const auto& [dx, dy] : c.streaks[k]) light[size_t(s.y + dy) * 400 + size_t(s.x + dx)] = 255;
    }
    const wxSharedPtr<CChannel8> plane = MakeMask(400, 200, [&](int x, int y) { return light[size_t(y) * 400 + size_t(x)]; });
    ASSERT_TRUE(filter.BuildMask(plane.get())) << c.name;
    EXPECT_EQ(filter.IsShaken(), c.shaken) << c.name << ", spread " << filter.m_dKernelSpread;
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

// The sample photo the program ships, in working colour.
void SamplePhoto(CTarnholtImage16& photo) {
  CTarnholtImage8 file;
  ASSERT_TRUE(file.LoadFile(Utf8ToWide(ProgramDir() + "/samples/sample.jpg").c_str()));
  ASSERT_TRUE(photo.From8Bit(&file, 1));
}

// The photo as a camera moving along the path would have taken it: each pixel the mean of the
// light along the path behind it (the edges repeated). With lamps, there is one every kSpacing
// pixels: one pixel as bright as many whites, so that its streak is the path itself, white, as a
// camera clips it.
void Shaken(const CTarnholtImage16& sharp, CTarnholtImage16& out, bool lamps = false) {
  ASSERT_TRUE(out.DuplicateFrom(&sharp));
  const double lamp = 65535.0 * double(Path().size());
  const int w = int(sharp.m_nWidth), h = int(sharp.m_nHeight), n = int(Path().size());
  const auto light = [&](int x, int y, int c) {
    x = std::clamp(x, 0, w - 1);
    y = std::clamp(y, 0, h - 1);
    if (lamps && x % kSpacing == kSpacing / 2 && y % kSpacing == kSpacing / 2) return lamp;
    const CPixel16 p = sharp.GetPixel(uint32_t(x), uint32_t(y));
    return double(c == 0 ? p.r : c == 1 ? p.g : p.b);
  };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double sum[3] = {0, 0, 0};
      for (const auto& [dx, dy] : Path())
        for (int c = 0; c < 3; ++c) sum[c] += light(x + dx, y + dy, c);
      const auto clip = [n](double v) { return uint16_t(std::min(v / n + 0.5, 65535.0)); };
      out.PutPixel(uint32_t(x), uint32_t(y), CPixel16(clip(sum[0]), clip(sum[1]), clip(sum[2]), 65535));
    }
}

// Small white lights (3 x 3 pixels) kSpacing apart, as the points of the point field.
void AddLights(CTarnholtImage16& photo) {
  for (uint32_t y = kSpacing / 2; y < photo.m_nHeight; y += kSpacing)
    for (uint32_t x = kSpacing / 2; x < photo.m_nWidth; x += kSpacing)
      for (uint32_t j = y - 1; j <= y + 1; ++j)
        for (uint32_t i = x - 1; i <= x + 1; ++i) photo.PutPixel(i, j, CPixel16(65535, 65535, 65535, 65535));
}

// The peak signal-to-noise ratio of the 8-bit sRGB greys, a margin of a kernel's half width
// left out, where no photo says what lay beyond its edge; away from lights, also the squares
// round the lights and lamps kSpacing apart, whose clipped streaks say nothing of the shake's
// undoing.
double GreyPsnr(const CTarnholtImage16& a, const CTarnholtImage16& b, bool awayFromLights = false) {
  CChannel8 ga, gb;
  EXPECT_TRUE(a.BuildGrayChannel(&ga) && b.BuildGrayChannel(&gb));
  constexpr uint32_t kMargin = CAntiShakeBlur::KERNEL_SIZE / 2;
  double sum = 0;
  size_t n = 0;
  for (uint32_t y = kMargin; y + kMargin < ga.m_nHeight; ++y)
    for (uint32_t x = kMargin; x + kMargin < ga.m_nWidth; ++x) {
      const int dx = int(x % kSpacing) - kSpacing / 2, dy = int(y % kSpacing) - kSpacing / 2;
      if (awayFromLights && std::abs(dx) < 12 && std::abs(dy) < 12) continue;
      ++n;
      const double d = double(ga.Get(x, y)) - gb.Get(x, y);
      sum += d * d;
    }
  return 10 * std::log10(255.0 * 255.0 / std::max(sum / double(n), 1e-9));
}

// The mean grey error where neighbouring panels (96 columns apart) and bands (96 rows apart)
// meet, as a share of that of the rest; a seam shows as more than 1.
double SeamError(const CTarnholtImage16& result, const CTarnholtImage16& sharp) {
  CChannel8 restored, original;
  EXPECT_TRUE(result.BuildGrayChannel(&restored) && sharp.BuildGrayChannel(&original));
  double seam = 0, rest = 0;
  size_t seams = 0, rests = 0;
  constexpr uint32_t kStride = CAntiShakeBlur::PANEL_STRIDE;
  for (uint32_t y = kSpacing / 2; y + kSpacing / 2 < restored.m_nHeight; ++y)
    for (uint32_t x = kSpacing / 2; x + kSpacing / 2 < restored.m_nWidth; ++x) {
      const double off = std::abs(double(restored.Get(x, y)) - original.Get(x, y));
      const bool meeting = (x + 8) % kStride < 16 || (y + 8) % kStride < 16;
      (meeting ? seam : rest) += off;
      ++(meeting ? seams : rests);
    }
  return seam / double(seams) / std::max(rest / double(rests), 1e-9);
}

// On the sample photo: as it is (too few points to tell a shake from the texture) and with
// sharp lights in it, it comes back as it was; with the lights, shaken along the path, it comes
// back nearer the sharp photo than it went in, and no nearer in the panels' and bands' middles
// than where they meet.
TEST_F(AntiShakeBlurTest, APhotoStaysSharpAndAShakenOneGetsSharper) {
  CTarnholtImage16 plain, sharp, shaken, result;
  SamplePhoto(plain);
  ASSERT_TRUE(sharp.DuplicateFrom(&plain));
  AddLights(sharp);
  for (CTarnholtImage16* photo : {&plain, &sharp}) {
    ASSERT_TRUE(Deblur(*photo, result));
    EXPECT_TRUE(SameImage(result, *photo));
  }
  Shaken(sharp, shaken);
  CAntiShakeBlur filter;
  ASSERT_TRUE(Deblur(shaken, result, &filter));
  EXPECT_TRUE(filter.IsShaken());
  // About 28.9 dB before and 30.9 after when written; the amplitude-only inverse filter gave 28.1.
  const double before = GreyPsnr(shaken, sharp), after = GreyPsnr(result, sharp);
  EXPECT_GT(after, before + 1.5) << before << " dB before";
  EXPECT_LT(SeamError(result, sharp), 1.1);
}

// Sharp photos of different kinds, 640 x 480, made from the test scene and the position hash:
// each has the content that fooled the kernel's estimate into a shake of its own.
struct SHARP_PHOTO {
  const char* name;
  std::function<int(int, int)> grey;
};
const std::vector<SHARP_PHOTO>& SharpPhotos() {
  static const std::vector<SHARP_PHOTO> photos = {
      // Value noise at every scale from 3 pixels up, as foliage or gravel.
      {"fine texture", [](int x, int y) { return int(std::lround(CTestScene(7).Value(x / 3.0, y / 3.0))); }},
      // Hard-edged blocks, dots and thin lines of high contrast, as text, windows or fences.
      {"strong edges",
       [](int x, int y) {
         const uint32_t cell = PositionHash(x / 23, y / 17);
         int v = (cell & 1) ? 230 : 25;
         if (x % 23 == 11 && y % 17 == 8) v = 255 - v;  // a lone dot in each block
         if ((x + 2 * y) % 61 == 0) v = 128;            // oblique thin lines
         return v;
       }},
      // Large flat areas with a few soft blobs and sharp specks, as sky and walls.
      {"flat areas",
       [](int x, int y) {
         int v = y < 200 ? 190 : (x < 300 ? 90 : 140);
         if ((PositionHash(x, y) % 997) == 0) v = 255;  // specks
         const double d = std::hypot(x - 450.0, y - 120.0);
         return v - int(40 * std::exp(-d * d / 800));
       }},
      // Bright specks of 2 x 2 pixels on a regular grid over a dark grain, as lit windows at night
      // or the holes of a grille: each speck's neighbours lie alike around it.
      {"regular specks",
       [](int x, int y) {
         const bool speck = x % 25 < 2 && y % 11 < 2 && (PositionHash(x / 25, y / 11) & 3) == 0;
         return speck ? 250 : int(30 + PositionHash(x, y) % 9);
       }},
      // Grain of a high sensitivity over a mid grey with a slow gradient.
      {"noise", [](int x, int y) { return int(60 + x / 8 + y / 10 + PositionHash(x, y) % 61); }},
  };
  return photos;
}

void MakeSharpPhoto(const SHARP_PHOTO& photo, CTarnholtImage16& out) {
  Fill(out, 640, 480, [&](int x, int y) {
    const uint16_t v = g_sRGB[std::clamp(photo.grey(x, y), 0, 255)];
    return CPixel16(v, v, v, 65535);
  });
}

// The largest difference of the 8-bit sRGB greys, and the share of pixels that differ at all.
std::pair<int, double> GreyDifference(const CTarnholtImage16& a, const CTarnholtImage16& b) {
  CChannel8 ga, gb;
  EXPECT_TRUE(a.BuildGrayChannel(&ga) && b.BuildGrayChannel(&gb));
  int most = 0;
  size_t changed = 0;
  for (uint32_t i = 0; i < ga.m_nTotalPixel; ++i) {
    const int d = std::abs(int(ga.m_pBuffer[i]) - int(gb.m_pBuffer[i]));
    most = std::max(most, d);
    changed += d > 1;
  }
  return {most, double(changed) / ga.m_nTotalPixel};
}

// Whatever a sharp photo shows, it comes back as it was, within the rounding of a pass; shaken
// along the path, with lamps to measure the shake by, it comes back nearer the sharp photo, and
// never further from it.
TEST_F(AntiShakeBlurTest, SharpPhotosOfEveryKindStaySharpAndShakenOnesGetSharper) {
  for (const SHARP_PHOTO& photo : SharpPhotos()) {
    SCOPED_TRACE(photo.name);
    CTarnholtImage16 sharp, result, shaken;
    MakeSharpPhoto(photo, sharp);
    CAntiShakeBlur filter;
    const bool ran = Deblur(sharp, result, &filter);
    // No points at all is a failed run, which leaves the photo alone too.
    if (ran) {
      const auto [most, share] = GreyDifference(result, sharp);
      EXPECT_LE(most, 2) << filter.m_rgSamples.size() << " points, spread " << filter.m_dKernelSpread;
      EXPECT_LT(share, 0.001);
    }
    Shaken(sharp, shaken, true);
    ASSERT_TRUE(Deblur(shaken, result, &filter));
    const double before = GreyPsnr(shaken, sharp, true), after = GreyPsnr(result, sharp, true);
    // Among the strong edges' blocks only a few lamps are found, about 12.4 dB before and 14.9
    // after when written.
    EXPECT_TRUE(filter.IsShaken()) << filter.m_rgSamples.size() << " points";
    EXPECT_GT(after, before + 1) << before << " dB before";
    EXPECT_LT(SeamError(result, sharp), 1.1);
  }
}

}  // namespace
