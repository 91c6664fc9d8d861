#include "ColorDistance.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ColorSpace.h"

namespace {

struct Case8 {
  const char* name;
  CPixel8 a, b;
  double expected;
};

TEST(ColorDistanceTest, KnownDistancesOf8BitPixels) {
  const double redGreen = std::sqrt(std::pow(0.5 * (0.2126 - 0.7152) * 255, 2) + std::pow((0.33 + 0.5) * 255, 2) +
                                    std::pow((0.12 - 0.38) * 255, 2));
  const Case8 cases[] = {
      {"black and white", CPixel8(0, 0, 0, 255), CPixel8(255, 255, 255, 255), 127.5},
      {"only alpha differs", CPixel8(10, 200, 30, 0), CPixel8(10, 200, 30, 255), 0.0},
      {"red and green", CPixel8(255, 0, 0, 255), CPixel8(0, 255, 0, 255), redGreen},
      // Blue alone: dY = 0.0722, dU = 0.17, dV = -0.5 per level.
      {"one blue level", CPixel8(0, 0, 0, 0), CPixel8(0, 0, 1, 0), std::sqrt(0.0361 * 0.0361 + 0.17 * 0.17 + 0.25)},
  };
  for (const Case8& c : cases) {
    EXPECT_NEAR(PixelDistance8(c.a, c.b), c.expected, 1e-9) << c.name;
    EXPECT_DOUBLE_EQ(PixelDistance8(c.a, c.b), PixelDistance8(c.b, c.a)) << c.name;
  }
}

class ColorDistance16Test : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitImageCore(); }
};

TEST_F(ColorDistance16Test, WorkingPixelsCompareByTheirPlainSrgbLevels) {
  // Working values read through the lookup alone; the primaries mix of the display conversion
  // would give other levels for saturated colours such as these.
  const CPixel16 pixels[] = {CPixel16(65535, 0, 0), CPixel16(0, 40000, 1200), CPixel16(300, 300, 65000, 0),
                             CPixel16(12000, 50000, 7000)};
  for (const CPixel16& a : pixels) {
    for (const CPixel16& b : pixels) {
      const CPixel8 a8(g_sRGBTab[a.r], g_sRGBTab[a.g], g_sRGBTab[a.b], 0);
      const CPixel8 b8(g_sRGBTab[b.r], g_sRGBTab[b.g], g_sRGBTab[b.b], 0);
      EXPECT_DOUBLE_EQ(PixelDistance(a, b), PixelDistance8(a8, b8));
    }
  }
}

TEST_F(ColorDistance16Test, ValuesWithinOneLevelAreTheSameColour) {
  // The highest working value that still maps to the level of 20000.
  const uint8_t level = g_sRGBTab[20000];
  uint16_t top = 20000;
  while (top < 65535 && g_sRGBTab[top + 1] == level) ++top;
  ASSERT_GT(top, 20000);
  EXPECT_EQ(PixelDistance(CPixel16(20000, 20000, 20000, 0), CPixel16(top, top, top, 65535)), 0.0);
  EXPECT_GT(PixelDistance(CPixel16(20000, 20000, 20000), CPixel16(uint16_t(top + 1), top, top)), 0.0);
}

}  // namespace
