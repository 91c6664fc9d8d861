/*
 * Checks the enlarger's integer helpers against values worked by hand, chosen where truncation,
 * sign and range limits matter.
 */
#include "Enlarge2XTables.h"

#include <gtest/gtest.h>

namespace {

// The length is scaled by 64 before truncation: (1, 1) gives 1.4142 x 64 = 90.5, so 90.
TEST(Enlarge2XTablesTest, DistanceIsTruncatedSixtyFourths) {
  struct Case {
    double x, y;
    int expected;
  } cases[] = {
      {3, 4, 320}, {0, 0, 0}, {1, 1, 90}, {-3, 4, 320}, {0.5, 0, 32}, {0.999, 0, 63},
  };
  for (const Case& c : cases) EXPECT_EQ(GetDistance(c.x, c.y), c.expected) << c.x << ", " << c.y;
}

// The smallest int is included because negating it would overflow.
TEST(Enlarge2XTablesTest, LimitDifKeepsTheSign) {
  struct Case {
    int value, limit, expected;
  } cases[] = {
      {-700, 512, -512}, {300, 512, 300}, {0, 512, 0}, {700, 512, 512}, {-300, 512, -300}, {-2147483647 - 1, 512, -512},
  };
  for (const Case& c : cases) EXPECT_EQ(LimitDif(c.value, c.limit), c.expected) << c.value;
}

TEST(Enlarge2XTablesTest, SharpValueBrightensFullyAndDarkensByHalf) {
  struct Case {
    uint16_t blurred, sample;
    int percent;
    uint16_t expected;
  } cases[] = {
      {29000, 30000, 50, 30500},  // brightening at the full percentage
      {30000, 29000, 50, 28750},  // darkening at half of it
      {30000, 29000, 0, 29000},
      {60000, 65000, 100, 65535},  // held to the range
      {65535, 100, 100, 0},
      {30000, 30000, 100, 30000},
      {30000, 29999, 100, 29999},  // half of a one-step darkening truncates to nothing
      {30000, 29997, 10, 29997},   // 3 x 10 / 100 truncates to 0
  };
  // For 30000 blurred and 29000 sampled at 50 percent, 1000 x 50 / 100 = 500 is halved to 250, and
  // 29000 - 250 = 28750.
  for (const Case& c : cases) {
    EXPECT_EQ(GetSharpValue(c.blurred, c.sample, c.percent), c.expected) << c.blurred << " " << c.sample;
  }
}

}  // namespace
