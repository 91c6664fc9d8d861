/*
 * Checks integer rectangle geometry, first the methods of Rect and then the free helpers that
 * clip, grow, normalize, measure and rotate. Throughout, the right and bottom edges are exclusive:
 * left 2 with width 10 gives right 12 and last column 11.
 */
#include "Rect.h"

#include <gtest/gtest.h>

TEST(Rect, EdgesAreExclusiveAndSettersMoveOrResize) {
  Rect r(2, 3, 10, 5);
  EXPECT_EQ(r.GetRight(), 12);
  EXPECT_EQ(r.GetBottom(), 8);
  EXPECT_EQ(r.LastCol(), 11);
  EXPECT_EQ(r.LastRow(), 7);
  r.SetLeft(4);  // moves, keeps the width
  EXPECT_EQ(r, Rect(4, 3, 10, 5));
  // Left and top stay put, so the width becomes 6 - 4 = 2 and the height 4 - 3 = 1.
  r.SetRight(6);  // resizes
  r.SetBottom(4);
  EXPECT_EQ(r, Rect(4, 3, 2, 1));
}

TEST(Rect, Containment) {
  const Rect area(0, 0, 10, 10);
  struct Case { Rect inner; bool contained; };
  // The inner rectangle's exclusive corner must itself lie inside, so {1, 1, 9, 5} fails because
  // its right edge is 10. An empty one is judged as a point.
  const Case cases[] = {
      {{2, 2, 3, 3}, true},
      {{0, 0, 9, 9}, true},
      {{0, 0, 10, 10}, false},  // the exclusive bottom-right corner lies outside
      {{1, 1, 9, 5}, false},
      {{-1, 0, 3, 3}, false},
      {{5, 5, 0, 0}, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(area.Contains(c.inner), c.contained) << c.inner.x << "," << c.inner.y << " " << c.inner.width;
  EXPECT_TRUE(area.Contains(9, 9));
  EXPECT_FALSE(area.Contains(10, 5));
  EXPECT_FALSE(area.Contains(Point(5, 10)));
  EXPECT_FALSE(area.Contains(-1, 0));
}

TEST(Rect, IntersectAndUnion) {
  struct Case { Rect a, b; bool meet; Rect common, both; };
  const Case cases[] = {
      {{0, 0, 10, 10}, {5, 5, 10, 10}, true, {5, 5, 5, 5}, {0, 0, 15, 15}},
      {{0, 0, 10, 10}, {10, 0, 5, 5}, false, {0, 0, 0, 0}, {0, 0, 15, 10}},  // touching edges
      {{0, 0, 10, 10}, {2, 2, 2, 2}, true, {2, 2, 2, 2}, {0, 0, 10, 10}},
      {{0, 0, 0, 0}, {3, 3, 2, 2}, false, {0, 0, 0, 0}, {3, 3, 2, 2}},  // empty side ignored
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.a.Intersects(c.b), c.meet);
    EXPECT_EQ(c.a.Intersection(c.b), c.common);
    // Union changes the object it is called on, so it works on a copy of the const case.
    Rect u = c.a;
    EXPECT_EQ(u.Union(c.b), c.both);
  }
}

TEST(Rect, InflateNeverGoesNegative) {
  Rect r(10, 10, 4, 4);
  EXPECT_EQ(Rect(r).Inflate(2, 1), Rect(8, 9, 8, 6));
  EXPECT_EQ(Rect(r).Deflate(1, 1), Rect(11, 11, 2, 2));
  // Taking 5 from each side of a size of 4 would give -6. The result collapses to the centre
  // instead, 10 + 4 / 2 = 12.
  EXPECT_EQ(Rect(r).Deflate(5, 5), Rect(12, 12, 0, 0));
  EXPECT_EQ(Rect(r).Offset(-10, 5), Rect(0, 15, 4, 4));
}

TEST(RectHelpers, EdgeArithmetic) {
  Rect a(-10, -10, 50, 50);
  CorrectRect(&a, 0, 0, 19, 19);
  EXPECT_EQ(a, Rect(0, 0, 19, 19));
  Rect b(-10, -10, 50, 50);
  CorrectRect(&b, Rect(0, 0, 20, 20));
  EXPECT_EQ(b, Rect(0, 0, 20, 20));
  Rect outside(30, 0, 5, 5);
  CorrectRect(&outside, Rect(0, 0, 20, 20));
  // A rectangle wholly outside the bounds gets a negative width, not zero, so a test for emptiness
  // must use <= 0.
  EXPECT_LT(outside.width, 0);

  Rect e(10, 10, 5, 5);
  EnlargeRect(&e, 0, 0, 3, 3);
  EXPECT_EQ(e, Rect(0, 0, 15, 15));

  Rect d(0, 0, 10, 10);
  // The amounts are left, top, right, bottom: the width is 10 - 1 - 3 = 6 and the height 10 - 2 -
  // 4 = 4.
  DeflateRect(&d, 1, 2, 3, 4);
  EXPECT_EQ(d, Rect(1, 2, 6, 4));

  Rect n(0, 10, 4, -5);
  NormalizeRect(n);
  EXPECT_EQ(n, Rect(0, 5, 4, 5));
  Rect m(8, 0, -3, 2);
  NormalizeRect(m);
  EXPECT_EQ(m, Rect(5, 0, 3, 2));

  EXPECT_EQ(RectCenterPoint(Rect(0, 0, 5, 5)), Point(2, 2));
  // The width is halved before it is added: -3 + 3 / 2 = -2. Halving the sum of the edges would
  // round towards zero and give -1.
  EXPECT_EQ(RectCenterPoint(Rect(-3, 0, 3, 1)), Point(-2, 0));
}

TEST(RectHelpers, DistancesAndRotation) {
  EXPECT_DOUBLE_EQ(Distance(Point(0, 0), Point(3, 4)), 5.0);
  EXPECT_DOUBLE_EQ(DistanceForLine(0, 1, 0, 0, 1, 0), -1.0);
  EXPECT_DOUBLE_EQ(DistanceForLine(0, -1, 0, 0, 1, 0), 1.0);
  // The point lies beyond the segment's end yet has distance 0, so the line counts as endless. The
  // sign in the lines above tells the side.
  EXPECT_DOUBLE_EQ(DistanceForLine(7, 0, 0, 0, 1, 0), 0.0);
  double x = 1, y = 0;
  // The last two arguments are the sine and cosine, so this is a quarter turn.
  Rotate(x, y, Point(0, 0), 1, 0);
  EXPECT_NEAR(x, 0, 1e-12);
  EXPECT_NEAR(y, 1, 1e-12);
  x = 3, y = 2;
  Rotate(x, y, Point(2, 2), 0, -1);  // half a turn about (2, 2)
  EXPECT_NEAR(x, 1, 1e-12);
  EXPECT_NEAR(y, 2, 1e-12);
}
