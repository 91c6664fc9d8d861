/*
 * Checks a polygon fill that turns a closed outline into an 8-bit selection mask, and the function
 * that finds where a row meets an edge. Each table outline is filled into a mask preset to a
 * marker value, then compared at chosen pixels and scanned whole for impossible levels. Refused
 * calls must return false and leave the marker intact.
 */
#include "PolygonSelection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// The expected level is 0 with no sample inside, else 3 + 28 per sample: 3 of 9 give 87, all 9
// give 255.
struct Probe {
  int x, y;
  int value;
};

struct FillCase {
  const char* name;
  std::vector<Point> outline;
  int width, height;
  std::vector<Probe> probes;
};

// Stepping two fifths of a turn visits the tips in the order 0, 2, 4, 1, 3, 0, so the edges cross.
// The sixth point repeats the first exactly, as the fill refuses an open outline.
std::vector<Point> Pentagram(int cx, int cy, double radius) {
  std::vector<Point> points;
  for (int i = 0; i <= 5; ++i) {
    const double angle = -M_PI / 2 + (i * 2 % 5) * 2 * M_PI / 5;
    points.push_back(Point(int(std::lround(cx + radius * std::cos(angle))), int(std::lround(cy + radius * std::sin(angle)))));
  }
  return points;
}

TEST(PolygonSelectionTest, FillsByNineSamplesAndEvenOdd) {
  // Corner levels multiply both directions: rectangle pixel (2, 1) has 2 of 3 columns and 2 of 3
  // rows inside, so 4 samples and 3 + 4 * 28 = 115.
  const FillCase cases[] = {
      {"triangle", {{0, 0}, {8, 0}, {0, 8}, {0, 0}}, 10, 10, {{2, 2, 255}, {3, 4, 255}, {8, 8, 0}, {9, 0, 0}}},
      // Vertical edges at integer x: 6 of 9 samples on the inner side of the left edge, 3 of 9
      // beyond the right one; top and bottom rows likewise, since edges are half-open in y.
      {"rectangle with vertical edges",
       {{2, 1}, {6, 1}, {6, 5}, {2, 5}, {2, 1}},
       8,
       7,
       {{4, 3, 255}, {2, 3, 171}, {6, 3, 87}, {4, 1, 171}, {4, 5, 87}, {2, 1, 115}, {6, 5, 31}, {1, 3, 0}, {4, 6, 0}}},
      {"self-crossing star leaves its centre empty",
       Pentagram(25, 25, 20),
       50,
       50,
       {{25, 25, 0}, {25, 27, 0}, {25, 9, 255}, {25, 2, 0}}},
      // Crossings beyond the mask still count, so the parity inside stays right.
      {"outline partly outside",
       {{-10, -10}, {3, -10}, {3, 3}, {-10, 3}, {-10, -10}},
       6,
       6,
       {{0, 0, 255}, {2, 2, 255}, {3, 3, 31}, {3, 0, 87}, {5, 5, 0}, {5, 0, 0}}},
      {"outline around the whole mask", {{-5, -5}, {100, -5}, {100, 100}, {-5, 100}, {-5, -5}}, 5, 4, {{0, 0, 255}, {4, 3, 255}}},
      {"outline right of the mask", {{20, 0}, {30, 0}, {30, 5}, {20, 5}, {20, 0}}, 5, 4, {{0, 2, 0}, {4, 2, 0}}},
      // The outline turns back in y at (4, 2): that row's samples meet the vertex twice or never.
      {"turning vertex", {{0, 0}, {8, 0}, {4, 2}, {8, 4}, {0, 4}, {0, 0}}, 10, 5, {{6, 2, 0}, {2, 2, 255}, {6, 0, 171}}},
  };
  for (const FillCase& c : cases) {
    CChannel8 mask;
    ASSERT_TRUE(mask.Create(c.width, c.height));
    // 77 is no level of the fill (74 is not a multiple of 28), so the scan below also catches
    // pixels left unwritten.
    std::memset(mask.m_pBuffer, 77, mask.m_nBufferSize);
    ASSERT_TRUE(PolygonSelection(c.outline.data(), int(c.outline.size()), &mask)) << c.name;
    for (const Probe& p : c.probes) EXPECT_EQ(mask.Get(p.x, p.y), p.value) << c.name << " at " << p.x << "," << p.y;
    for (uint32_t i = 0; i < mask.m_nTotalPixel; ++i) {
      const int v = mask.m_pBuffer[i];
      ASSERT_TRUE(v == 0 || (v - 3) % 28 == 0) << c.name << " holds " << v;
    }
  }
}

TEST(PolygonSelectionTest, RefusesWithoutTouchingTheMask) {
  const Point triangle[] = {{0, 0}, {8, 0}, {0, 8}, {0, 0}};
  // Enough points, but the last lies one pixel from the first.
  const Point open[] = {{0, 0}, {8, 0}, {0, 8}, {1, 0}};
  struct Case {
    const char* name;
    const Point* points;
    int count;
  } const cases[] = {{"three points", triangle + 1, 3}, {"open outline", open, 4}, {"no points", nullptr, 0}};
  for (const Case& c : cases) {
    CChannel8 mask;
    ASSERT_TRUE(mask.Create(4, 4));
    std::memset(mask.m_pBuffer, 9, mask.m_nBufferSize);
    EXPECT_FALSE(PolygonSelection(c.points, c.count, &mask)) << c.name;
    for (uint32_t i = 0; i < mask.m_nTotalPixel; ++i) ASSERT_EQ(mask.m_pBuffer[i], 9) << c.name;
  }
  // The fill test accepts this same triangle, so here the mask alone causes the refusal.
  CChannel8 empty;
  EXPECT_FALSE(PolygonSelection(triangle, 4, &empty));
  EXPECT_FALSE(PolygonSelection(triangle, 4, nullptr));
}

TEST(PolygonSelectionTest, EdgePositionsAreHalfOpenInY) {
  // The edge runs from y 2 to 6 and x 10 to 30, 5 per row, so y = 4 gives 20. Outside that range
  // 1000000 means no crossing.
  const LINE line{2, 6, 10, 30, {}, {}};
  EXPECT_DOUBLE_EQ(GetLineXPos(line, 2), 10);
  EXPECT_DOUBLE_EQ(GetLineXPos(line, 4), 20);
  EXPECT_DOUBLE_EQ(GetLineXPos(line, 6), 1000000);
  EXPECT_DOUBLE_EQ(GetLineXPos(line, 1.9), 1000000);
  // With equal ends the half-open range is empty, so a horizontal edge has no crossing even at its
  // own y.
  const LINE flat{3, 3, 0, 9, {}, {}};
  EXPECT_DOUBLE_EQ(GetLineXPos(flat, 3), 1000000);
}

}  // namespace
