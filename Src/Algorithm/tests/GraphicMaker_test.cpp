/*
 * Checks the colour fills of the graphic maker pixel by pixel against positions worked out
 * independently. Record builds a parameter set with two points, given in percent of the image
 * sides, and two fixed colours. Source makes a picture whose alpha differs from pixel to pixel,
 * because gradients keep the source alpha while flat fills replace it. The remaining tests cover
 * gradient ends, degenerate points, unknown types and an empty source.
 */
#include "GraphicMaker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "support/TestPlanes.h"

namespace {

using GraphicMakerParam = CGraphicMaker::_PARAM_;

// Red rises from start to end while green and blue fall, so blends are tried in both directions.
// The channels all differ, so swapped ones would show.
const CPixel16 kStart(1000, 20000, 60000, 7000);
const CPixel16 kEnd(61000, 3000, 0, 100);

GraphicMakerParam Record(int type, Point p0, Point p1) {
  GraphicMakerParam p;
  p.nType = type;
  p.pt[0] = p0;
  p.pt[1] = p1;
  p.color[0] = kStart;
  p.color[1] = kEnd;
  return p;
}

// The source alpha varies, so that a fill that takes it shows.
void Source(CTarnholtImage16& image, uint32_t w, uint32_t h) {
  Fill(image, w, h, [](int x, int y) { return CPixel16(5, 6, 7, uint16_t(x * 300 + y * 11 + 1)); });
}

// The result is cut to whole numbers, not rounded. Halfway between the two colours red is 61000 *
// 0.5 + 1000 * 0.5 = 31000; at u = 0 and u = 1 the colours come out unchanged.
uint16_t Blend(uint16_t c0, uint16_t c1, double u) { return uint16_t(c1 * u + c0 * (1 - u)); }

TEST(GraphicMaker, GradientGeometry) {
  // Points in percent turn into whole pixels: on 7 x 9 the centre {50, 50} is (3, 4), not (3.5,
  // 4.5), and {100, 100} is (7, 9), which gives the radius sqrt(16 + 25).
  const struct Case {
    const char* name;
    int type;
    Point p0, p1;
    uint32_t w, h;
    std::function<double(int, int)> u;  // exact position between the colours
  } cases[] = {
      // P1 = (W / 2, H) lies just below the image.
      {"linear down", 1, {50, 0}, {50, 100}, 8, 10, [](int, int y) { return y / 10.0; }},
      {"linear clamped before P0 and beyond P1", 1, {50, 20}, {50, 60}, 8, 10,
       [](int, int y) { return std::clamp((y - 2) / 4.0, 0.0, 1.0); }},
      {"linear across a diagonal", 1, {0, 0}, {100, 100}, 10, 10,
       [](int x, int y) { return std::clamp((x + y) / 20.0, 0.0, 1.0); }},
      {"mirrored about the middle row", 3, {50, 50}, {50, 100}, 8, 10,
       [](int, int y) { return std::abs(y - 5) / 5.0; }},
      {"radial on even sides", 2, {50, 50}, {100, 100}, 8, 10,
       [](int x, int y) { return std::min(std::hypot(x - 4, y - 5) / std::sqrt(41.0), 1.0); }},
      {"radial on odd sides", 2, {50, 50}, {100, 100}, 7, 9,
       [](int x, int y) { return std::min(std::hypot(x - 3, y - 4) / std::sqrt(41.0), 1.0); }},
      // Points 200000 pixels out: squared distances near 4e10 would wrap in 32 bits.
      {"far outside a long strip", 1, {-1000, 0}, {1000, 0}, 20000, 1,
       [](int x, int) { return (x + 200000) / 400000.0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CTarnholtImage16 src, dst;
    Source(src, c.w, c.h);
    GraphicMakerParam param = Record(c.type, c.p0, c.p1);
    CGraphicMaker maker;
    ASSERT_TRUE(maker.RunSynchronously(&src, &dst, &param));
    for (uint32_t y = 0; y < c.h; ++y)
      for (uint32_t x = 0; x < c.w; ++x) {
        const double u = c.u(int(x), int(y));
        // Alpha is read back from the source, so it does not matter that Source wraps it on the
        // 20000-pixel strip.
        const CPixel16 expected(Blend(kStart.r, kEnd.r, u), Blend(kStart.g, kEnd.g, u), Blend(kStart.b, kEnd.b, u),
                                src.GetPixel(x, y).a);
        ASSERT_EQ(dst.GetPixel(x, y), expected) << x << ", " << y;
      }
  }
}

// The ends of the gradients the dialog offers by default land exactly on their colours.
TEST(GraphicMaker, GradientEndsAreExact) {
  CTarnholtImage16 src, dst;
  // Alpha is zeroed because a gradient takes it from the source and only the colour is of
  // interest. The lambda reads src by reference, so a later call to Source changes the picture it
  // works on.
  const auto colour = [&](int type, Point p0, Point p1, int x, int y) {
    GraphicMakerParam param = Record(type, p0, p1);
    CGraphicMaker maker;
    EXPECT_TRUE(maker.RunSynchronously(&src, &dst, &param));
    CPixel16 p = dst.GetPixel(uint32_t(x), uint32_t(y));
    p.a = 0;
    return p;
  };
  const CPixel16 start(kStart.r, kStart.g, kStart.b, 0), end(kEnd.r, kEnd.g, kEnd.b, 0);
  Source(src, 8, 10);
  EXPECT_EQ(colour(1, {50, 0}, {50, 100}, 3, 0), start);
  EXPECT_EQ(colour(3, {50, 50}, {50, 100}, 3, 5), start);
  EXPECT_EQ(colour(3, {50, 50}, {50, 100}, 3, 0), end);
  EXPECT_EQ(colour(2, {50, 50}, {100, 100}, 0, 0), end);
  Source(src, 7, 9);
  // On odd sides the corner is only 5 pixels from the centre (3, 4) while the radius is about 6.4,
  // so the end colour is not reached there. On 8 x 10 the corner lies exactly one radius away.
  EXPECT_NE(colour(2, {50, 50}, {100, 100}, 0, 0), end);
}

// The solid fill and points on one pixel take the start colour's alpha too; an unknown type
// copies.
TEST(GraphicMaker, FlatFills) {
  const struct Case {
    const char* name;
    int type;
    Point p0, p1;
    bool copies;
  } cases[] = {
      {"solid", 0, {0, 0}, {100, 100}, false},
      {"linear between coincident points", 1, {50, 50}, {50, 50}, false},
      {"radial between points on one pixel", 2, {50, 50}, {52, 52}, false},
      {"mirrored between coincident points", 3, {10, 90}, {10, 90}, false},
      {"unknown type", 4, {0, 0}, {100, 100}, true},
      {"negative type", -1, {0, 0}, {100, 100}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CTarnholtImage16 src, dst;
    Source(src, 8, 10);
    GraphicMakerParam param = Record(c.type, c.p0, c.p1);
    CGraphicMaker maker;
    ASSERT_TRUE(maker.RunSynchronously(&src, &dst, &param));
    // Whole pixels are compared, alpha included. The source alpha stays at or below 7 * 300 + 9 *
    // 11 + 1 = 2200 here, so the 7000 of the start colour cannot come from the source. {50, 50}
    // and {52, 52} both fall on pixel (4, 5).
    for (uint32_t i = 0; i < dst.m_nTotalPixel; ++i)
      ASSERT_EQ(dst.m_pBuffer[i], c.copies ? src.m_pBuffer[i] : kStart) << i;
  }
}

// The solid fill needs nothing from its points, so the source that was never created is the one
// reason for this run to fail.
TEST(GraphicMaker, FailsOnlyWithoutACopy) {
  CTarnholtImage16 empty, dst;
  GraphicMakerParam param = Record(0, {0, 0}, {0, 0});
  CGraphicMaker maker;
  EXPECT_FALSE(maker.RunSynchronously(&empty, &dst, &param));
}

}  // namespace
