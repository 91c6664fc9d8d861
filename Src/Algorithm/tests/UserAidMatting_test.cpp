/*
 * Checks the two halves of the smart fix: painting a user's marks into a reference picture, and
 * solving the alpha of selected pixels again from that picture. The solver tests build a scene
 * with a known soft edge, scramble the alpha inside a selection and run the fix, which reads and
 * writes through the pointers of its record. Results are compared with a direct run of the
 * underlying solver, or with the alpha that the surroundings suggest. Fixed seeds make the scenes
 * repeatable, so two scenes built alike can be compared exactly.
 */
#include "UserAidMatting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "GaussBlur.h"
#include "LaplacianOptimizeV2.h"

namespace {

// A linear congruential generator that relies on unsigned overflow wrapping at 32 bits. The seed
// is advanced in place; the lowest 8 bits are dropped because in such a generator they repeat
// after short cycles.
uint32_t Next(uint32_t& seed) { return (seed = seed * 1664525u + 1013904223u) >> 8; }

// A photo with a soft vertical edge (alpha 0 on the left, 65535 on the right) and some noise,
// every pixel fixed, and the smart fix's record over it.
struct Scene {
  CTarnholtImage16 image;
  // 255 marks a pixel as fixed, 0 as one to be solved.
  CChannel8 unknown;
  CChannel16 alpha;
  // Holds pointers to the members above, so a copied scene would still refer to the planes of the
  // first one.
  CUserAidMatting::_PARAM_ record;

  // The noise is a remainder by this number of levels: 1 gives no noise at all, and 0 is not
  // allowed.
  Scene(uint32_t w, uint32_t h, uint32_t noiseLevels = 1200) {
    EXPECT_TRUE(image.Create(w, h) && unknown.Create(w, h) && alpha.Create(w, h));
    uint32_t seed = 11;
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        // The edge is three pixels wide around the middle. For w = 40, t is 0 up to x = 18, then
        // 1/6, 1/2 and 5/6 at 19, 20 and 21, and 1 from 22 on.
        const double t = std::clamp((double(x) - w / 2.0) / 3 + 0.5, 0.0, 1.0);
        const auto noise = [&] { return int(Next(seed) % noiseLevels); };
        // With the default noise the largest value is 50000 + 6000 + 1199 = 57199, so no channel
        // wraps.
        image.PutPixel(x, y,
                       CPixel16(uint16_t(50000 * t + 6000 + noise()), uint16_t(21000 + noise()),
                                uint16_t(40000 * (1 - t) + 5000 + noise())));
        alpha.Set(x, y, uint16_t(65535 * t));
        unknown.Set(x, y, 255);
      }
    record.pRefImage = &image;
    record.pAlpha = &alpha;
    record.pchUnknown = &unknown;
    record.nReserved = 1;
  }
  // The selection: its pixels are solved again, starting from a scrambled alpha.
  void Select(int x0, int y0, int x1, int y1) {
    // The seed starts afresh with every selection, so equal selections in two scenes get the same
    // scrambled alpha.
    uint32_t seed = 5;
    // The right and bottom limits are exclusive, which matches the right and bottom of a
    // rectangle.
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        unknown.Set(uint32_t(x), uint32_t(y), 0);
        alpha.Set(uint32_t(x), uint32_t(y), uint16_t(Next(seed)));
      }
  }
  std::vector<uint16_t> Alpha() const { return {alpha.m_pBuffer, alpha.m_pBuffer + alpha.m_nTotalPixel}; }
};

TEST(UserAidMatting, GradientReferencePullsTowardsTheMarks) {
  // A map 1 pixel high blurs with a radius below 0.1, which leaves it as it is.
  const uint8_t levels[] = {127, 128, 255, 0, 200, 60};
  const uint32_t n = std::size(levels);
  CTarnholtImage16 image;
  ASSERT_TRUE(image.Create(n, 1));
  CChannel8 map;
  ASSERT_TRUE(map.Create(n, 1));
  for (uint32_t x = 0; x < n; ++x) {
    // The alpha differs per pixel and must come through unchanged, whatever the mark does to the
    // colours.
    image.PutPixel(x, 0, CPixel16(40000, 20000, 1000, uint16_t(123 + x)));
    map.Set(x, 0, levels[x]);
  }
  CTarnholtImage16 reference;
  ASSERT_TRUE(CUserAidMatting::PrepareGradientReference(&image, &map, &reference));
  // Levels from 128 up mix in white with weight 2 * level - 254, lower ones black with 2 * (127 -
  // level), both out of 256. So 127 changes nothing, 128 adds 2 parts of white, 255 gives full
  // white, and 0 leaves 2 parts of the picture: 40000 * 2 >> 8 = 312. Level 200 gives 146 parts of
  // white, level 60 gives 134 of black.
  const CPixel16 want[] = {
      CPixel16(40000, 20000, 1000, 123),
      CPixel16((65535 * 2 + 40000 * 254) >> 8, (65535 * 2 + 20000 * 254) >> 8, (65535 * 2 + 1000 * 254) >> 8, 124),
      CPixel16(65535, 65535, 65535, 125),
      CPixel16(40000 * 2 >> 8, 20000 * 2 >> 8, 1000 * 2 >> 8, 126),
      CPixel16((65535 * 146 + 40000 * 110) >> 8, (65535 * 146 + 20000 * 110) >> 8, (65535 * 146 + 1000 * 110) >> 8,
               127),
      CPixel16(40000 * 122 >> 8, 20000 * 122 >> 8, 1000 * 122 >> 8, 128),
  };
  for (uint32_t x = 0; x < n; ++x) EXPECT_EQ(reference.GetPixel(x, 0), want[x]) << int(levels[x]);
}

TEST(UserAidMatting, GradientReferenceRefusesAMapOfAnotherSize) {
  CTarnholtImage16 image, reference;
  ASSERT_TRUE(image.Create(20, 10) && reference.Create(3, 3));
  std::fill(image.m_pBuffer, image.m_pBuffer + image.m_nTotalPixel, CPixel16(100, 200, 300, 400));
  // The target starts with a size and content of its own, so the test can tell that a refused call
  // has not touched it.
  std::fill(reference.m_pBuffer, reference.m_pBuffer + reference.m_nTotalPixel, CPixel16(1, 2, 3, 4));
  // The maps differ in the width alone or the height alone, smaller as well as larger, so both
  // sides have to be compared for equality.
  for (const auto& [w, h] : std::vector<std::pair<uint32_t, uint32_t>>{{10, 10}, {20, 11}, {21, 10}}) {
    CChannel8 map;
    ASSERT_TRUE(map.Create(w, h));
    std::fill(map.m_pBuffer, map.m_pBuffer + map.m_nTotalPixel, uint8_t(255));
    EXPECT_FALSE(CUserAidMatting::PrepareGradientReference(&image, &map, &reference)) << w << " x " << h;
    EXPECT_EQ(reference.m_nWidth, 3u);
    EXPECT_EQ(reference.GetPixel(2, 2), CPixel16(1, 2, 3, 4));
  }
}

TEST(UserAidMatting, GradientReferenceBlursTheMapOverAFiftiethOfItsShorterSide) {
  const uint32_t w = 300, h = 200;
  CTarnholtImage16 image;
  ASSERT_TRUE(image.Create(w, h));
  std::fill(image.m_pBuffer, image.m_pBuffer + image.m_nTotalPixel, CPixel16(30000, 30000, 30000));
  CChannel8 map;
  ASSERT_TRUE(map.Create(w, h));
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) map.Set(x, y, x < 100 ? 0 : x < 200 ? 128 : 255);
  CChannel8 blurred;
  CGaussBlur blur;
  // The shorter side is 200, so the radius is 200 / 50 = 4.
  ASSERT_TRUE(blur.GaussBlurMask(&map, &blurred, 4.0));
  CTarnholtImage16 reference;
  ASSERT_TRUE(CUserAidMatting::PrepareGradientReference(&image, &map, &reference));
  // The range covers the steps at 100 and 200, where the blurred map takes values between the
  // three levels. The map does not change from row to row, so one row in the middle is enough.
  for (uint32_t x = 90; x < 215; ++x) {
    const int d = blurred.Get(x, 100);
    const int f = d >= 128 ? 2 * d - 254 : 2 * (127 - d);
    const int want = ((d >= 128 ? 65535 : 0) * f + 30000 * (256 - f)) >> 8;
    EXPECT_EQ(reference.GetPixel(x, 100).g, want) << x;
  }
}

TEST(UserAidMatting, SolvesWithSmallWindowsAndFiveHundredStepsWhateverTheRecordSays) {
  Scene fixed(40, 30), direct(40, 30);
  // Both scenes get the same picture and the same scrambled start, so any difference in the
  // results comes from the solver settings.
  for (Scene* s : {&fixed, &direct}) s->Select(10, 5, 30, 25);
  // An unusual value here must have no influence on the result.
  fixed.record.nReserved = 77;
  CUserAidMatting smartFix;
  // The picture arguments stay null: the fix finds its planes through the record.
  ASSERT_TRUE(smartFix.RunSynchronously(nullptr, nullptr, &fixed.record));

  CLaplacianOptimizeV2::_PARAM_ record;
  record.pRefImage = &direct.image;
  record.bSmallWindow = true;
  record.pAlpha = &direct.alpha;
  record.pchUnknown = &direct.unknown;
  record.nIterations = 500;
  CLaplacianOptimizeV2 solver;
  ASSERT_TRUE(solver.RunSynchronously(nullptr, nullptr, &record));
  // Compared for exact equality: a different window size or number of steps would show in the
  // iterated values.
  EXPECT_EQ(fixed.Alpha(), direct.Alpha());
}

TEST(UserAidMatting, WithoutAReferenceFailsAndLeavesTheAlpha) {
  Scene scene(20, 20);
  scene.Select(5, 5, 15, 15);
  scene.record.pRefImage = nullptr;
  // Taken after the selection, so it holds the scrambled alpha, which must still be there after
  // the failure.
  const std::vector<uint16_t> before = scene.Alpha();
  CUserAidMatting smartFix;
  EXPECT_FALSE(smartFix.RunSynchronously(nullptr, nullptr, &scene.record));
  EXPECT_EQ(scene.Alpha(), before);
}

TEST(UserAidMatting, WritesTheSelectionBackInPhotosAboveFourMegapixels) {
  // 2001 * 2000 = 4002000 pixels, just above four million.
  const uint32_t W = 2001, H = 2000;
  // Without texture the small windows' system is symmetric in the flat areas and converges.
  Scene scene(W, H, 1);
  // Selections on both sides of the edge and across it.
  const Rect selections[] = {Rect(960, 700, 20, 16), Rect(1020, 720, 16, 20), Rect(990, 760, 24, 10)};
  for (const Rect& r : selections) scene.Select(r.x, r.y, r.GetRight(), r.GetBottom());
  CChannel16 before;
  ASSERT_TRUE(before.DuplicateFrom(&scene.alpha));
  CUserAidMatting smartFix;
  ASSERT_TRUE(smartFix.RunSynchronously(nullptr, nullptr, &scene.record));
  // Flat areas settle towards the alpha around them, from a scrambled start that was off by half
  // the range on average.
  for (int side = 0; side < 2; ++side) {
    // Only the first two selections are measured, since the one across the edge has no single
    // alpha to settle to.
    const Rect& r = selections[side];
    double error = 0;
    for (int y = r.y; y < r.GetBottom(); ++y)
      for (int x = r.x; x < r.GetRight(); ++x)
        error += std::abs(scene.alpha.Get(uint32_t(x), uint32_t(y)) - (side ? 65535.0 : 0.0));
    EXPECT_LT(error / (r.width * r.height), 6000) << side;
  }
  // Outside the box around the selections (and its margin) nothing changes; fixed pixels inside
  // it come back with their solved value, which the data term keeps close to their own.
  const Rect box(956, 696, 84, 78);
  for (uint32_t y = 0; y < H; ++y)
    for (uint32_t x = 0; x < W; ++x) {
      if (!box.Contains(int(x), int(y))) {
        // Outside the box the match is exact, because those pixels are not written back. Selected
        // pixels inside it are meant to change, so neither branch tests them.
        ASSERT_EQ(scene.alpha.Get(x, y), before.Get(x, y)) << x << "," << y;
      } else if (scene.unknown.Get(x, y) == 255) {
        ASSERT_NEAR(scene.alpha.Get(x, y), before.Get(x, y), 300) << x << "," << y;
      }
    }
}

}  // namespace
