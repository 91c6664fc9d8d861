/*
 * Checks how steps of contrast, brightness and colour become factors, tables and finally a changed
 * picture. The factors can be read directly from a record; rendering builds tables from them on
 * first use and keeps them in the object for the given amount. Because changed steps alone do not
 * rebuild these tables, most tests render through a helper that makes a new object each time.
 * Others cover the reuse of tables, a failed allocation and rendering on several threads.
 */
#include "Visual.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "TarnholtNew.h"
#include "support/TestPlanes.h"

namespace {

using VisualParam = CVisual::_PARAM_;

// A step of 0 leaves its property alone, so each test names only the steps it is about.
VisualParam Steps(int contrast, int brightness, int red = 0, int green = 0, int blue = 0) {
  VisualParam p;
  p.m_nContrast = contrast;
  p.m_nBrightness = brightness;
  p.m_nRed = red;
  p.m_nGreen = green;
  p.m_nBlue = blue;
  return p;
}

// At 32 x 24 every value fits into 16 bits, the largest being 31 * 2000 + 300 = 62300. Larger
// pictures wrap in the cast, as 66300 becomes 764 at x = 33, which does no harm because the values
// stay repeatable.
void Picture(CTarnholtImage16& image, uint32_t w = 32, uint32_t h = 24) {
  Fill(image, w, h, [](int x, int y) {
    return CPixel16(uint16_t(x * 2000 + 300), uint16_t(y * 2700), uint16_t((x + y) * 1100), uint16_t(x * 99 + y));
  });
}

// A new object for every call starts without tables, so the result depends on these arguments
// only.
bool Render(const VisualParam& param, const CTarnholtImage16& src, CTarnholtImage16& dst, int amount) {
  CVisual visual;
  visual.m_Param = param;
  return visual.GetChangedImage(&src, &dst, amount);
}

TEST(Visual, NoStepsCopyAtAnyAmount) {
  CTarnholtImage16 src, dst;
  Picture(src);
  for (int amount : {0, 1, 50, 100, -40}) {
    ASSERT_TRUE(Render(VisualParam(), src, dst, amount)) << amount;
    EXPECT_TRUE(SameImage(src, dst)) << amount;
  }
}

TEST(Visual, FactorTable) {
  // Darker steps multiply by 0.75 each, so two give 0.5625. Lighter steps add 0.5 each to 1 and
  // move the knee by 20000 each; without them the knee stays at 5000. A contrast step is worth 50
  // / 300: one down gives about 0.833, two up about 1.333.
  const struct Case {
    const char* name;
    VisualParam param;
    double brightness;
    int brightnessKnee;
    double contrast;
    double red, green, blue;
    int redKnee;
  } cases[] = {
      {"darker", Steps(0, -1), 0.75, 5000, 1, 1, 1, 1, 0},
      {"two darker", Steps(0, -2), 0.5625, 5000, 1, 1, 1, 1, 0},
      {"lighter", Steps(0, 1), 1.5, 20000, 1, 1, 1, 1, 0},
      {"two lighter", Steps(0, 2), 2.0, 40000, 1, 1, 1, 1, 0},
      {"less contrast", Steps(-1, 0), 1, 5000, 1 - 50 / 300.0, 1, 1, 1, 0},
      {"more contrast", Steps(2, 0), 1, 5000, 1 + 100 / 300.0, 1, 1, 1, 0},
      // Red moves 3500 off the middle; the grey of (36268, 32768, 32768) is 33818.
      {"redder", Steps(0, 0, 1), 1, 5000, 1, 36268 / 33818.0, 32768 / 33818.0, 32768 / 33818.0,
       int(20000 * (36268 / 33818.0))},
      {"equal colour steps", Steps(0, 0, 3, 3, 3), 1, 5000, 1, 1, 1, 1, 0},
      {"equal negative colour steps", Steps(0, 0, -2, -2, -2), 1, 5000, 1, 1, 1, 1, 0},
  };
  for (const Case& c : cases) {
    // Adds the case name to every failure message below, since the checks themselves do not show
    // it.
    SCOPED_TRACE(c.name);
    const CVisual::FACTORS f = CVisual::Factors(c.param);
    EXPECT_DOUBLE_EQ(f.dBrightness, c.brightness);
    EXPECT_EQ(f.nBrightnessKnee, c.brightnessKnee);
    EXPECT_DOUBLE_EQ(f.dContrast, c.contrast);
    EXPECT_EQ(f.dColor[0], c.red);  // equal steps give exactly 1
    EXPECT_DOUBLE_EQ(f.dColor[1], c.green);
    EXPECT_DOUBLE_EQ(f.dColor[2], c.blue);
    // A colour knee belongs to a factor above 1: for one red step it is 20000 * 1.0724, cut to
    // 21448. Channels that are lowered or left alone keep 0.
    EXPECT_EQ(f.nColorKnee[0], c.redKnee);
    EXPECT_EQ(f.nColorKnee[1], 0);
  }
}

// Brightness acts before contrast: one step lighter takes 20000 to 30000, where the contrast
// curve of factor 1 leaves it. Equal colour steps change nothing further.
TEST(Visual, TablesInOrder) {
  CTarnholtImage16 src, lighter, tinted;
  // The second pixel is grey, so tint and brightness can be followed on it without a colour of its
  // own; the first one has three different levels.
  Fill(src, 2, 1, [](int x, int) { return x ? CPixel16(20000, 20000, 20000, 9) : CPixel16(30000, 20000, 10000, 9); });
  ASSERT_TRUE(Render(Steps(0, 1), src, lighter, 50));
  EXPECT_EQ(lighter.GetPixel(1, 0), CPixel16(30000, 30000, 30000, 9));
  ASSERT_TRUE(Render(Steps(0, 1, 2, 2, 2), src, tinted, 50));
  // Equal steps in all three colours cancel out, so the picture must match the one with the
  // lighter step alone.
  EXPECT_TRUE(SameImage(lighter, tinted));

  // More red: red up, green and blue down, the grey about where it was.
  CTarnholtImage16 redder;
  ASSERT_TRUE(Render(Steps(0, 0, 1), src, redder, 50));
  const CPixel16 before = src.GetPixel(1, 0), after = redder.GetPixel(1, 0);
  EXPECT_GT(after.r, before.r);
  EXPECT_LT(after.g, before.g);
  EXPECT_LT(after.b, before.b);
  // The colour factors are divided by the grey of the tinted middle, which keeps the brightness
  // roughly in place; the rounding of the tables accounts for part of the allowance.
  EXPECT_NEAR(after.GetGray2(), before.GetGray2(), 200);
}

// The tables follow the amount; new steps alone need a new object, as the chooser makes.
TEST(Visual, TablesAreRebuiltWhenTheAmountChanges) {
  CTarnholtImage16 src, first, stale, fresh, expected;
  Picture(src);
  CVisual visual;
  visual.m_Param = Steps(0, 1);
  ASSERT_TRUE(visual.GetChangedImage(&src, &first, 50));
  visual.m_Param.m_nBrightness = -1;
  // With the amount still at 50 the tables of the first call are used again, so the new step has
  // no effect yet.
  ASSERT_TRUE(visual.GetChangedImage(&src, &stale, 50));
  EXPECT_TRUE(SameImage(first, stale));
  // The new amount makes the object build its tables again, and now they follow the darker step.
  ASSERT_TRUE(visual.GetChangedImage(&src, &fresh, 30));
  ASSERT_TRUE(Render(Steps(0, -1), src, expected, 30));
  EXPECT_TRUE(SameImage(fresh, expected));
}

TEST(Visual, FailsWhenTheTablesCannotBeHad) {
  CTarnholtImage16 src, dst;
  Picture(src);
  ASSERT_TRUE(dst.DuplicateFrom(&src));
  // Set after both pictures have their memory, so that the failure meets the tables.
  TarnholtFailAllocationForTest(1);
  CVisual visual;
  visual.m_Param = Steps(1, 1);
  EXPECT_FALSE(visual.GetChangedImage(&src, &dst, 50));
  TarnholtFailAllocationForTest(0);
  // Same object, same amount: the failed attempt must not count as built tables, or this call
  // would have none to work with.
  EXPECT_TRUE(visual.GetChangedImage(&src, &dst, 50));
}

// The chooser renders its grid on the render thread while the user-interface thread renders
// the chosen variant: objects of their own on one shared picture give what one thread gives.
TEST(VisualThreads, VariantsOnSeveralThreads) {
  CTarnholtImage16 src;
  Picture(src, 64, 48);
  const VisualParam variants[3] = {Steps(1, -1), Steps(0, 2, 1, -1, 0), Steps(-2, 0, 0, 0, 2)};
  // Rendered one after the other before any thread starts, and only read by the threads.
  CTarnholtImage16 expected[3];
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(Render(variants[i], src, expected[i], 40));
  bool same[3] = {};
  std::vector<std::thread> threads;
  for (int i = 0; i < 3; ++i)
    threads.emplace_back([&, i] {
      bool ok = true;
      for (int round = 0; round < 10; ++round) {
        CTarnholtImage16 dst;
        // Once a round has failed, the flag skips further rendering and stays false.
        ok = ok && Render(variants[i], src, dst, 40) && SameImage(dst, expected[i]);
      }
      // Each thread writes its own element once, and the array is read only after all joins, so no
      // lock is needed.
      same[i] = ok;
    });
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(same[i]) << i;
}

}  // namespace
