/*
 * Checks the haze removal step from its parts up to whole pictures: the limits chosen from a local
 * minimum and maximum, the table lookup that stretches a level between them, the size of the
 * working copy, and the finished image. Whole-picture tests go through one helper that runs the
 * step on a generated scene. They look for properties such as order, spread and untouched alpha,
 * or compare two runs that must agree. Stored records and direct calls are both held to the same
 * ranges.
 */
#include "Defog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "ColorSpace.h"
#include "support/PoolScope.h"
#include "support/TestPlanes.h"

namespace {

CDefog::_PARAM_ Record(int strength) {
  CDefog::_PARAM_ p;
  p.m_nWindow = CDefog::DIALOG_WINDOW;
  p.m_nStrength = strength;
  return p;
}

// The record is taken by value, so the run works on a copy and a caller's record stays as it was.
bool Defog(const CTarnholtImage16& src, CTarnholtImage16& dst, CDefog::_PARAM_ param) {
  CDefog defog;
  return defog.RunSynchronously(const_cast<CTarnholtImage16*>(&src), &dst, &param);
}

// A hazy scene: soft gradients with a bright blob, every pixel its own alpha.
void Hazy(CTarnholtImage16& image, uint32_t w = 61, uint32_t h = 43) {
  Fill(image, w, h, [](int x, int y) {
    // The blob lifts red by 15000 within about 9 pixels of (20, 15). Green and blue keep their
    // plain gradients there.
    const int blob = (x - 20) * (x - 20) + (y - 15) * (y - 15) < 90 ? 15000 : 0;
    return CPixel16(uint16_t(20000 + x * 300 + blob), uint16_t(22000 + y * 400), uint16_t(25000 + (x + y) * 150),
                    uint16_t(x * 1000 + y));
  });
}

class DefogTest : public ::testing::Test {
 protected:
  // The test framework calls this once, before the first test of the fixture, so the tests share
  // the one initialisation.
  static void SetUpTestSuite() { InitImageCore(); }
};

TEST_F(DefogTest, StrengthZeroKeepsTheImageUpToTruncation) {
  CTarnholtImage16 src, dst;
  Hazy(src);
  ASSERT_TRUE(Defog(src, dst, Record(0)));
  for (uint32_t i = 0; i < src.m_nTotalPixel; ++i) {
    for (auto [in, out] : {std::pair{src.m_pBuffer[i].r, dst.m_pBuffer[i].r}, {src.m_pBuffer[i].g, dst.m_pBuffer[i].g},
                           {src.m_pBuffer[i].b, dst.m_pBuffer[i].b}}) {
      EXPECT_LE(out, in);
      // The result may be one level lower but never higher. The sum is done in int, so 65535 + 1
      // does not wrap.
      EXPECT_GE(out + 1, in);
    }
  }
}

// lo never above the local minimum and hi never below the local maximum, so tones keep their
// order; full strength over flat black or white meets in one value.
TEST_F(DefogTest, LimitsNeverInvert) {
  for (int strength = 0; strength <= 100; strength += 5) {
    // 1285 * 51 = 65535, so the grid includes both black and white exactly, where the limits have
    // no room left to move outwards.
    for (int mn = 0; mn <= 65535; mn += 1285) {
      for (int mx = mn; mx <= 65535; mx += 1285) {
        int lo, hi;
        // The maximum is passed before the minimum, the reverse of the output order lo, hi.
        CDefog::StretchLimits(mx, mn, strength, lo, hi);
        ASSERT_LE(lo, mn) << strength << " " << mn << " " << mx;
        ASSERT_GE(hi, mx) << strength << " " << mn << " " << mx;
        ASSERT_GE(lo, 0);
        ASSERT_LE(hi, 65535);
      }
    }
  }
}

TEST_F(DefogTest, FullStrengthLeavesBlackAndKeepsAlpha) {
  CTarnholtImage16 src, dst;
  Fill(src, 50, 30, [](int x, int y) {
    const uint16_t v = x < 25 ? 0 : uint16_t(30000 + y * 500);
    return CPixel16(v, v, v, uint16_t(x * 1300 + y));
  });
  ASSERT_TRUE(Defog(src, dst, Record(100)));
  for (uint32_t y = 0; y < 30; ++y) {
    for (uint32_t x = 0; x < 50; ++x) {
      EXPECT_EQ(dst.GetPixel(x, y).a, src.GetPixel(x, y).a);
      // The black half far from the bright one.
      if (x < 5) {
        // These columns lie at least 20 pixels from the bright half, so their surroundings are
        // black and the stretch must leave them black.
        EXPECT_EQ(dst.GetPixel(x, y), src.GetPixel(x, y)) << x << "," << y;
      }
    }
  }
}

TEST_F(DefogTest, StretchSpreadsHazeAndKeepsOrder) {
  CTarnholtImage16 src, dst;
  Hazy(src);
  ASSERT_TRUE(Defog(src, dst, Record(80)));
  int minIn = 65535, maxIn = 0, minOut = 65535, maxOut = 0;
  for (uint32_t i = 0; i < src.m_nTotalPixel; ++i) {
    minIn = std::min<int>(minIn, src.m_pBuffer[i].g), maxIn = std::max<int>(maxIn, src.m_pBuffer[i].g);
    minOut = std::min<int>(minOut, dst.m_pBuffer[i].g), maxOut = std::max<int>(maxOut, dst.m_pBuffer[i].g);
    EXPECT_EQ(dst.m_pBuffer[i].a, src.m_pBuffer[i].a);
  }
  // Green runs from 22000 to 38800 in the source, a span of 16800, and the result must cover more
  // than that.
  EXPECT_GT(maxOut - minOut, maxIn - minIn);
  // Along a row red rises in the source, so it must not fall in the result.
  for (uint32_t x = 1; x < 15; ++x) EXPECT_GE(dst.GetPixel(x, 40).r, dst.GetPixel(x - 1, 40).r) << x;
}

TEST_F(DefogTest, WorkingCopyIsLongSide200) {
  const struct {
    int w, h, workW, workH;
  } cases[] = {{4000, 3000, 200, 150}, {3000, 4000, 150, 200}, {500, 500, 200, 200}, {1, 900, 1, 200}, {90, 60, 200, 133}};
  for (const auto& c : cases) {
    int w, h;
    CDefog::WorkingSize(c.w, c.h, w, h);
    EXPECT_EQ(w, c.workW) << c.w << "x" << c.h;
    EXPECT_EQ(h, c.workH) << c.w << "x" << c.h;
  }
}

TEST_F(DefogTest, TableMatchesTheFormula) {
  for (const auto& [lo, hi] : {std::pair{0, 65535}, {1000, 50000}, {30000, 30001}, {12345, 40000}}) {
    for (int v = 0; v <= 65535; v += 97) {
      const double s = CColorSpace::LineToGamma(v / 65535.0), sLo = CColorSpace::LineToGamma(lo / 65535.0),
                   sHi = CColorSpace::LineToGamma(hi / 65535.0);
      // The stretch is done on the gamma scale and the result turned back to linear. Levels
      // outside lo to hi clamp to the ends, so the pair 30000, 30001 acts as a hard step.
      const double n = std::clamp((s - sLo) / (sHi - sLo), 0.0, 1.0);
      const auto expected = uint16_t(std::clamp(CColorSpace::GammaToLine(n) * 65535.0, 0.0, 65535.0));
      ASSERT_EQ(GetValueFromMinMax(v, lo, hi), expected) << v << " " << lo << " " << hi;
    }
  }
}

TEST_F(DefogTest, ReplayedRecordsAreHeldToTheDialog) {
  CDefog::_PARAM_ stored = Record(150);
  stored.m_nWindow = 100000;
  const CDefog::_PARAM_ replay = CDefog::ParamFromStored(&stored, sizeof stored);
  EXPECT_EQ(replay.m_nStrength, 100);
  EXPECT_EQ(replay.m_nWindow, 40);
  stored.m_nStrength = -7;
  EXPECT_EQ(CDefog::ParamFromStored(&stored, sizeof stored).m_nStrength, 0);
  EXPECT_EQ(CDefog::ParamFromStored(&stored, 1).m_nStrength, 0);  // too short: the defaults

  CTarnholtImage16 src, over, full;
  Hazy(src);
  // The strength limit applies to a direct run as well, not only to records read from storage.
  ASSERT_TRUE(Defog(src, over, Record(150)));
  ASSERT_TRUE(Defog(src, full, Record(100)));
  EXPECT_TRUE(SameImage(over, full));
}

// A direct caller's window is held to the dialog's too: none, a negative and a huge one run
// as the dialog's 40.
TEST_F(DefogTest, ADirectCallersWindowIsHeldToTheDialog) {
  CTarnholtImage16 src, dialog;
  Hazy(src);
  ASSERT_TRUE(Defog(src, dialog, Record(70)));
  // A window of 1 is replaced by the dialog's as well, although it is positive.
  for (int window : {0, 1, -5, 100000}) {
    CDefog::_PARAM_ param = Record(70);
    param.m_nWindow = window;
    CTarnholtImage16 dst;
    ASSERT_TRUE(Defog(src, dst, param)) << window;
    EXPECT_TRUE(SameImage(dst, dialog)) << window;
  }
}

TEST_F(DefogTest, SmallBandsGiveTheSameResult) {
  CTarnholtImage16 src, whole, banded;
  Hazy(src, 70, 90);
  // The reference is rendered before the pool and band height are changed. 90 rows are not a
  // multiple of 7, so the bands cannot all be equal.
  ASSERT_TRUE(Defog(src, whole, Record(60)));
  ASSERT_TRUE(banded.Create(5, 3));  // a destination of another size is resized
  PoolScope pool(3);
  CAlgorithm::ForceBandHeightForTest(7);
  ASSERT_TRUE(Defog(src, banded, Record(60)));
  EXPECT_TRUE(SameImage(whole, banded));
}

}  // namespace
