#include "Descreen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "AutomationScheme.h"
#include "ColorSpace.h"
#include "support/PoolScope.h"
#include "support/TestPlanes.h"

namespace {

// A halftone-like dot screen of the period over a gentle ramp, in 8-bit sRGB levels; 16-bit
// pixels hold them exactly (the filter reads them back through the same table).
int ScreenLevel(int x, int y, int period, double amplitude) {
  const double base = 110 + 30.0 * x / 400 + 20.0 * y / 400;
  return int(std::lround(base + amplitude * std::cos(2 * M_PI * x / period) * std::cos(2 * M_PI * y / period)));
}

void Screen(CTarnholtImage16& image, uint32_t w, uint32_t h, int period, double amplitude = 40) {
  Fill(image, w, h, [=](int x, int y) {
    const uint16_t v = g_sRGB[ScreenLevel(x, y, period, amplitude)];
    return CPixel16(v, v, uint16_t(v / 2), 40000);
  });
}

// How much of the screen is left: the projection of (green level - ramp) on the screen pattern.
double ScreenAmplitude(const CTarnholtImage16& image, int period) {
  double dot = 0, norm = 0;
  for (uint32_t y = 0; y < image.m_nHeight; ++y)
    for (uint32_t x = 0; x < image.m_nWidth; ++x) {
      const double p = std::cos(2 * M_PI * x / period) * std::cos(2 * M_PI * y / period);
      dot += (g_sRGBTab[image.GetPixel(x, y).g] - ScreenLevel(int(x), int(y), period, 0)) * p;
      norm += p * p;
    }
  return dot / norm;
}

CDescreen::_PARAM_ DescreenRecord(int pattern, bool fast, int strength = 50) {
  CDescreen::_PARAM_ p;
  p.m_nPatternSize = pattern;
  p.m_bFastProcess = fast;
  p.m_nCleanStrength = strength;
  return p;
}

bool Descreen(CTarnholtImage16& src, CTarnholtImage16& dst, CDescreen::_PARAM_ p) {
  return CDescreen().RunSynchronously(&src, &dst, &p);
}

class DescreenTest : public ::testing::Test {
 protected:
  void SetUp() override { InitImageCore(); }
};

// Each screen loses its peak with the pattern size that suits it, in both modes and on images
// of one panel and one padded band as well as of several of each.
TEST_F(DescreenTest, ScreensLoseTheirPeaks) {
  const struct {
    int period, pattern;
  } cases[] = {{4, CDescreen::PATTERN_SMALL}, {8, CDescreen::PATTERN_MEDIUM}, {16, CDescreen::PATTERN_BIG}};
  for (const auto& c : cases)
    for (const auto& [w, h] : {std::pair{400u, 300u}, {160u, 120u}})
      for (bool fast : {false, true}) {
        CTarnholtImage16 src, dst;
        Screen(src, w, h, c.period);
        ASSERT_NEAR(ScreenAmplitude(src, c.period), 40, 1);
        ASSERT_TRUE(Descreen(src, dst, DescreenRecord(c.pattern, fast)));
        EXPECT_LT(std::abs(ScreenAmplitude(dst, c.period)), 4) << c.period << " " << w << " " << fast;
        EXPECT_EQ(dst.GetPixel(7, 5).a, 40000);
      }
  // Too fine a threshold for a coarse screen: a period of 16 lies below the small size's.
  CTarnholtImage16 src, dst;
  Screen(src, 400, 300, 16);
  ASSERT_TRUE(Descreen(src, dst, DescreenRecord(CDescreen::PATTERN_SMALL, false)));
  EXPECT_NEAR(ScreenAmplitude(dst, 16), 40, 1);
}

// Without a coefficient to clean, each channel comes back through the 8-bit sRGB scale; in fast
// mode only the luminance does, U and V keep their 16-bit values.
TEST_F(DescreenTest, UntouchedPanelsComeBackAtEightBitPrecision) {
  CTarnholtImage16 flat, screen;
  Fill(flat, 300, 270, [](int, int) { return CPixel16(30001, 12345, 50000, 777); });
  Screen(screen, 250, 300, 8);
  const struct {
    const char* name;
    CTarnholtImage16* src;
    int pattern;
  } cases[] = {{"flat, medium", &flat, 1}, {"flat, pattern 7", &flat, 7}, {"screen, pattern -1", &screen, -1}};
  for (const auto& c : cases)
    for (bool fast : {false, true}) {
      CTarnholtImage16 dst, expected;
      ASSERT_TRUE(Descreen(*c.src, dst, DescreenRecord(c.pattern, fast)));
      ASSERT_TRUE(expected.DuplicateFrom(c.src));
      if (fast) expected.ToYUV();
      for (uint32_t i = 0; i < expected.m_nTotalPixel; ++i) {
        CPixel16& p = expected.m_pBuffer[i];
        p.r = g_sRGB[g_sRGBTab[p.r]];
        if (!fast) {
          p.g = g_sRGB[g_sRGBTab[p.g]];
          p.b = g_sRGB[g_sRGBTab[p.b]];
        }
      }
      if (fast) expected.ToRGB();
      EXPECT_TRUE(SameImage(dst, expected)) << c.name << " " << fast;
    }
}

TEST_F(DescreenTest, RobustBandMeans) {
  constexpr int N = CDescreen::PANEL;
  std::vector<double> magnitudes(size_t(N) * N, 1.0);
  magnitudes[size_t(10 * N + 10)] = 100;  // band 10 (u + v 20 or 21) holds 43 coefficients
  magnitudes[size_t(0 * N + 30)] = 2;     // band 15
  std::vector<double> means(512, -1);
  CDescreen::GetAverageMap(magnitudes.data(), means.data());
  EXPECT_DOUBLE_EQ(means[10], 1.0);  // 100 is above 4 x the plain mean and left out
  EXPECT_DOUBLE_EQ(means[15], 64.0 / 63);  // 63 coefficients, none left out
  EXPECT_DOUBLE_EQ(means[255], 1.0);  // only (255, 255)
  EXPECT_EQ(means[256], 0);
  EXPECT_EQ(CountIndex(255, 254), 254);
  EXPECT_EQ(CDescreen::FrequencyThreshold(0), 85);
  EXPECT_EQ(CDescreen::FrequencyThreshold(1), 51);
  EXPECT_EQ(CDescreen::FrequencyThreshold(2), 21);
  EXPECT_EQ(CDescreen::FrequencyThreshold(3), 256);
}

TEST_F(DescreenTest, CleaningScalesByTheRatioToTheBandMean) {
  constexpr int N = CDescreen::PANEL;
  CDescreen descreen;
  descreen.m_Param = DescreenRecord(CDescreen::PATTERN_BIG, true);  // t 2.25, scale 5
  CTransform panel;
  ASSERT_TRUE(panel.Create(CDescreen::PANEL_ORDER));
  std::fill_n(panel.m_pdData, N * N, -1.0);
  // Band 100 (u + v 200 or 201) holds 403 coefficients of magnitude 1; four stand out, and all
  // but the largest (above 4 x the band's plain mean) count in its robust mean.
  enum { KEEP, WEAKEN, REMOVE };
  const struct {
    int u, v;
    double value;
    int outcome;
  } cases[] = {
      {100, 100, 2.0, KEEP}, {101, 99, -3.0, WEAKEN}, {102, 98, 4.05, WEAKEN}, {103, 97, 5.0, REMOVE},
      {10, 10, 50.0, KEEP},  // band 10 lies below the threshold
  };
  for (const auto& c : cases) *panel.GetResultBuf(c.u, c.v) = c.value;
  const double mean = (399 + 2 + 3 + 4.05) / 402;
  // A band of zeros (band 200) keeps a zero and loses anything else.
  for (int u = 0; u < N; ++u)
    for (int sum : {400, 401})
      if (sum - u >= 0 && sum - u < N) *panel.GetResultBuf(u, sum - u) = 0;
  *panel.GetResultBuf(200, 200) = 7;
  descreen.CleanPanel(&panel);
  for (const auto& c : cases) {
    const double ratio = std::abs(c.value) / mean;
    const double expected = c.outcome == KEEP ? c.value : c.outcome == REMOVE ? 0 : c.value / (1 + (ratio - 2.25) * 5);
    EXPECT_NEAR(*panel.GetResultBuf(c.u, c.v), expected, 1e-9) << c.u << "," << c.v;
  }
  EXPECT_EQ(*panel.GetResultBuf(200, 200), 0);
  EXPECT_EQ(*panel.GetResultBuf(201, 199), 0);
  EXPECT_EQ(*panel.GetResultBuf(0, 0), -1);
}

TEST_F(DescreenTest, OneHelperAndEightGiveTheSameBytes) {
  CTarnholtImage16 src;
  Screen(src, 450, 600, 8);
  for (bool fast : {false, true}) {
    CTarnholtImage16 one, eight;
    {
      PoolScope pool(1);
      ASSERT_TRUE(Descreen(src, one, DescreenRecord(CDescreen::PATTERN_MEDIUM, fast)));
    }
    {
      PoolScope pool(8);
      CAlgorithm::ForceBandHeightForTest(5);  // the bands keep their own layout
      ASSERT_TRUE(Descreen(src, eight, DescreenRecord(CDescreen::PATTERN_MEDIUM, fast)));
    }
    EXPECT_TRUE(SameImage(one, eight)) << fast;
  }
}

TEST_F(DescreenTest, StoredRecord) {
  CDescreen::_PARAM_ p = DescreenRecord(2, true, 70);
  p.nPadding = 0xBEEF;
  const CDescreen::_PARAM_ stored = p.StoredCopy();
  const uint8_t expected[16] = {16, 0, 0, 0, 2, 0, 0, 0, 70, 0, 0, 0, 1, 0, 0, 0};
  EXPECT_EQ(std::memcmp(&stored, expected, sizeof expected), 0);
  for (const auto& [strength, held] : {std::pair{-5, 0}, {100, 100}, {1000, 100}}) {
    const CDescreen::_PARAM_ record = DescreenRecord(1, false, strength);
    const CDescreen::_PARAM_ back = CDescreen::ParamFromStored(&record, sizeof record);
    EXPECT_EQ(back.m_nCleanStrength, held) << strength;
  }
  // A shorter record keeps the defaults for its tail.
  const CDescreen::_PARAM_ shortOne = CDescreen::ParamFromStored(expected, 8);
  EXPECT_EQ(shortOne.m_nPatternSize, 2);
  EXPECT_EQ(shortOne.m_nCleanStrength, 50);
  EXPECT_EQ(shortOne.m_bFastProcess, 1);
  // Schemes replay it as step kind 32.
  EXPECT_NE(CAutomationScheme::KindRow(32).pMake, nullptr);
}

}  // namespace
