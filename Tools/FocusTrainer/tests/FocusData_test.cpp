/*
 * Checks that a seed and a number fix a focus sample completely, that a radius passed in changes
 * the blurred plane and leaves the sharp one alone, and how the PSNR treats its border and equal
 * planes. The tests share no state: each builds its own samples or buffers.
 */
#include "FocusData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

TEST(FocusData, ASeedAndANumberMakeTheSameSampleAgain) {
  const FOCUS_SAMPLE a = MakeFocusSample(11, 3, 40, 30), b = MakeFocusSample(11, 3, 40, 30);
  EXPECT_EQ(a.sharp, b.sharp);
  EXPECT_EQ(a.blurred, b.blurred);
  EXPECT_EQ(a.fRadius, b.fRadius);
  ASSERT_EQ(a.sharp.size(), 40u * 30u);
  EXPECT_GE(a.fRadius, kFocusMinRadius);
  EXPECT_LE(a.fRadius, kFocusMaxRadius);
  // Another number or another seed is another scene.
  EXPECT_NE(MakeFocusSample(11, 4, 40, 30).sharp, a.sharp);
  EXPECT_NE(MakeFocusSample(12, 3, 40, 30).sharp, a.sharp);
}

TEST(FocusData, TheRadiusBlursOneSceneMoreOrNotAtAll) {
  const FOCUS_SAMPLE sharp = MakeFocusSample(kFocusHeldOutSeed, 0, 64, 64, 0);
  EXPECT_EQ(sharp.blurred, sharp.sharp);
  // Equal planes score 99, as the last test shows, so even the smallest radius must bring the
  // figure below it.
  double previous = 99;
  for (float radius : {1.0f, 2.0f, 4.0f}) {
    const FOCUS_SAMPLE s = MakeFocusSample(kFocusHeldOutSeed, 0, 64, 64, radius);
    EXPECT_EQ(s.sharp, sharp.sharp) << radius;
    const double psnr = FocusPSNR(s.sharp.data(), s.blurred.data(), 64, 64, 0);
    EXPECT_LT(psnr, previous) << radius;
    previous = psnr;
  }
}

TEST(FocusData, PSNRCountsOnlyTheInterior) {
  std::vector<uint8_t> a(16, 100), b(16, 100);
  EXPECT_EQ(FocusPSNR(a.data(), b.data(), 4, 4, 0), 99);
  b[0] = 110;  // a corner: outside a border of 1
  // A border of 1 leaves the 2 x 2 centre of the 4 x 4 plane, which is still equal.
  EXPECT_EQ(FocusPSNR(a.data(), b.data(), 4, 4, 1), 99);
  // One pixel of 16 is off by 10, so the mean squared error is 100 / 16 and the result about 40.17
  // dB.
  EXPECT_NEAR(FocusPSNR(a.data(), b.data(), 4, 4, 0), 10 * std::log10(255.0 * 255.0 * 16 / 100), 1e-9);
}

}  // namespace
