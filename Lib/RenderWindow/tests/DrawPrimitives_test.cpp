/*
 * Checks the drawing calls of CBasicImageResource pixel by pixel on images of a few pixels a side:
 * clipping, layer blending, fills, outlines, lines and gradients. Each test fills an image with
 * one colour through Make, draws on it through the fixture's res, then compares single pixels or
 * whole rows turned into text by Row. Expected colours are mostly exact, so a change in rounding
 * fails here as surely as a change in geometry. The line tests also depend on the current point
 * m_ptCur, which MoveTo sets and a drawn LineTo moves on to its end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "BasicImageResource.h"
#include "BlendTable.h"

namespace {
constexpr CPixel8 kWhite(255, 255, 255, 255);
constexpr CPixel8 kBlack(0, 0, 0, 255);
constexpr CPixel8 kClear(0, 0, 0, 0);

// Also used to reset an image between cases, since it creates and fills the buffer anew.
// ASSERT_TRUE needs a void function and leaves only Make when it fails; the calling test goes on.
void Make(CTarnholtImage8& image, int w, int h, CPixel8 p) {
  ASSERT_TRUE(image.Create(uint32_t(w), uint32_t(h)));
  std::fill_n(image.m_pBuffer, image.m_nTotalPixel, p);
}

// Both tables hold one row of 256 colour values per weight. Taking expected colours from them
// gives the blend tests the tables' own rounding.
int Fwd(int a, int v) { return g_pFwdBlendTab[a * 256 + v]; }
int Bk(int a, int v) { return g_pBkBlendTab[a * 256 + v]; }

// One row of an image as text: "#" where the pixel differs from bg, "." where it does not.
std::string Row(const CTarnholtImage8& image, int y, CPixel8 bg) {
  std::string s;
  for (uint32_t x = 0; x < image.m_nWidth; ++x) s += image.GetPixel(x, uint32_t(y)) == bg ? '.' : '#';
  return s;
}

class DrawPrimitivesTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so no current point carries over from one test
  // to the next.
  CBasicImageResource res;
};

TEST_F(DrawPrimitivesTest, AdjustRectSizeCoversTheOverlapAndAppliesTheClip) {
  CTarnholtImage8 base, layer;
  Make(base, 10, 8, kClear);
  Make(layer, 4, 3, kClear);
  // The 4x3 layer at (8,6) on the 10x8 base keeps 10-8 = 2 columns and 8-6 = 2 rows. With a clip,
  // the edges are intersected: the layer at (2,3) ends at (6,6), so clip {3,4,10,10} leaves 3..6
  // by 4..6, which is 3x2. Clip {7,0,2,2} gives a width of 6-7 = -1 and a height of 2-3 = -1, yet
  // the call still reports an overlap.
  struct Case {
    int x, y;
    bool clipped;
    Rect clip;
    bool overlaps;
    Rect out;
  } cases[] = {
      {2, 3, false, {}, true, {2, 3, 4, 3}},
      {-2, -1, false, {}, true, {0, 0, 2, 2}},
      {8, 6, false, {}, true, {8, 6, 2, 2}},
      {10, 0, false, {}, false, {}},
      {0, 8, false, {}, false, {}},
      {-5, 0, false, {}, false, {}},
      {0, -4, false, {}, false, {}},
      {-4, 0, false, {}, true, {0, 0, 0, 3}},  // touching the left edge: an empty overlap
      {2, 3, true, {3, 4, 10, 10}, true, {3, 4, 3, 2}},
      {2, 3, true, {0, 0, 4, 5}, true, {2, 3, 2, 2}},
      {2, 3, true, {7, 0, 2, 2}, true, {7, 3, -1, -1}},  // the clip misses: negative, drawn as nothing
  };
  for (const Case& c : cases) {
    Rect out;
    const bool overlaps = res.AdjustRectSize(&base, &layer, c.x, c.y, c.clipped ? &c.clip : nullptr, &out);
    EXPECT_EQ(overlaps, c.overlaps) << c.x << "," << c.y;
    // The rectangle has a stated result only when the call returns true; for a layer outside the
    // base it is not compared.
    if (overlaps) {
      EXPECT_EQ(out, c.out) << c.x << "," << c.y;
    }
  }
}

TEST_F(DrawPrimitivesTest, BlendImageWeighsByLayerAlphaAndOpacity) {
  const CPixel8 base(10, 100, 200, 255);
  const CPixel8 layer(250, 50, 0, 255);
  // Opacity runs from 0 to 256 and scales the layer's alpha: 255 * 128 / 256 is 127 after
  // truncation, hence table row 127 for half opacity. Over a transparent base the colour is
  // weighted by the layer alpha and that alpha, 60, is stored. With alphaFlag false the colours
  // are blended but the base keeps its own alpha, 40.
  struct Case {
    const char* name;
    CPixel8 base, layer;
    bool alphaFlag;
    int opacity;
    CPixel8 expected;
  } cases[] = {
      {"opacity 0 changes nothing", base, layer, true, 0, base},
      {"opaque layer at 256 replaces", base, layer, true, 256, layer},
      {"above 256 is 256", base, layer, true, 100000, layer},
      {"half opacity",
       base, layer, true, 128,
       CPixel8(uint8_t(Fwd(127, 250) + Bk(127, 10)), uint8_t(Fwd(127, 50) + Bk(127, 100)),
               uint8_t(Fwd(127, 0) + Bk(127, 200)), 255)},
      {"transparent layer pixel skipped", base, CPixel8(1, 2, 3, 0), true, 256, base},
      {"transparent base takes the layer alpha", kClear, CPixel8(90, 90, 90, 60), true, 256,
       CPixel8(uint8_t(Fwd(60, 90)), uint8_t(Fwd(60, 90)), uint8_t(Fwd(60, 90)), 60)},
      {"without the flag the base alpha stays", CPixel8(10, 10, 10, 40), layer, false, 256,
       CPixel8(250, 50, 0, 40)},
  };
  for (const Case& c : cases) {
    CTarnholtImage8 b, l;
    Make(b, 2, 1, c.base);
    Make(l, 2, 1, c.layer);
    // The default Rect stands for no clip, not for an empty drawing area: the layer is still
    // drawn.
    res.BlendImage(&b, &l, 0, 0, c.alphaFlag, Rect(), c.opacity);
    EXPECT_EQ(b.GetPixel(0, 0), c.expected) << c.name;
  }
}

TEST_F(DrawPrimitivesTest, BlendImageDrawsOnlyTheVisibleAndClippedPart) {
  CTarnholtImage8 base, layer;
  Make(layer, 3, 2, kWhite);
  Make(base, 6, 3, kBlack);
  res.BlendImage(&base, &layer, -1, 1, true);  // over the left edge: two visible columns
  EXPECT_EQ(Row(base, 0, kBlack), "......");
  EXPECT_EQ(Row(base, 1, kBlack), "##....");
  EXPECT_EQ(Row(base, 2, kBlack), "##....");

  Make(base, 6, 3, kBlack);
  // The layer covers columns 2 to 4 and rows 0 to 1; the clip starts at (3,1), which leaves
  // columns 3 and 4 of row 1.
  res.BlendImage(&base, &layer, 2, 0, true, Rect(3, 1, 10, 10));
  EXPECT_EQ(Row(base, 0, kBlack), "......");
  EXPECT_EQ(Row(base, 1, kBlack), "...##.");

  Make(base, 6, 3, kBlack);
  res.BlendImage(&base, &layer, 6, 0, true);  // wholly outside
  EXPECT_EQ(Row(base, 0, kBlack) + Row(base, 1, kBlack), "............");
}

TEST_F(DrawPrimitivesTest, BlendImageWithRefRestoresTheBackgroundFirst) {
  CTarnholtImage8 base, ref, layer;
  Make(base, 4, 2, kWhite);
  Make(ref, 4, 2, kBlack);
  // Transparent everywhere but at (1,0), which lands on base column 2. The other covered pixels
  // therefore show what was copied from ref.
  Make(layer, 2, 2, CPixel8(200, 0, 0, 0));
  layer.PutPixel(1, 0, CPixel8(200, 0, 0, 255));
  res.BlendImageWithRef(&base, &ref, &layer, 1, 0, true);
  // Under the layer the background comes back; its opaque pixel is drawn; the rest stays.
  EXPECT_EQ(base.GetPixel(0, 0), kWhite);
  EXPECT_EQ(base.GetPixel(1, 0), kBlack);
  EXPECT_EQ(base.GetPixel(2, 0), CPixel8(200, 0, 0, 255));
  EXPECT_EQ(base.GetPixel(1, 1), kBlack);
  EXPECT_EQ(base.GetPixel(3, 1), kWhite);

  CTarnholtImage8 small;
  Make(small, 2, 2, kBlack);
  Make(base, 4, 2, kWhite);
  res.BlendImageWithRef(&base, &small, &layer, 1, 0, true);  // a background of the wrong size
  // The layer is transparent here, so a copied background would have turned this pixel black.
  EXPECT_EQ(base.GetPixel(1, 0), kWhite);
}

TEST_F(DrawPrimitivesTest, FillSolidRectWeighsByThePixelsOwnAlpha) {
  const CPixel8 red(255, 0, 0, 255);
  // The fill weight is scaled by the pixel's own alpha, which is kept: at alpha 128 a full red
  // fill gives 255 * 128 / 255 = 128. A fully transparent pixel would get no colour that way, so a
  // fill of 255 is the exception that makes it solid, while 128 leaves it untouched.
  struct Case {
    const char* name;
    CPixel8 pixel;
    int alpha;
    CPixel8 expected;
  } cases[] = {
      {"full fill on opaque", kBlack, 255, red},
      {"full fill paints transparent solid", kClear, 255, red},
      {"lighter fill leaves transparent alone", kClear, 128, kClear},
      {"half-visible pixel, full fill", CPixel8(0, 0, 0, 128), 255, CPixel8(128, 0, 0, 128)},
      {"half fill on opaque", CPixel8(0, 100, 0, 255), 128, CPixel8(128, 50, 0, 255)},
      {"alpha above 255 is 255", kClear, 1000, red},
  };
  for (const Case& c : cases) {
    CTarnholtImage8 image;
    Make(image, 1, 1, c.pixel);
    res.FillSolidRect(&image, Rect(0, 0, 1, 1), red, c.alpha);
    EXPECT_EQ(image.GetPixel(0, 0), c.expected) << c.name;
  }

  CTarnholtImage8 image;
  Make(image, 4, 3, kBlack);
  res.FillSolidRect(&image, Rect(-5, -5, 50, 50), red, 255);
  // The background passed to Row is red, so dots here mean filled pixels.
  for (int y = 0; y < 3; ++y) EXPECT_EQ(Row(image, y, red), "....") << y;
  Make(image, 4, 3, kBlack);
  // Columns 1 and 2; the five rows from row 1 are cut at the image's height of 3.
  res.FillSolidRect(&image, Rect(1, 1, 2, 5), red, 255);
  EXPECT_EQ(Row(image, 0, kBlack) + "|" + Row(image, 1, kBlack) + "|" + Row(image, 2, kBlack), "....|.##.|.##.");
}

TEST_F(DrawPrimitivesTest, RectangleLeavesTheCornersOpen) {
  CTarnholtImage8 image;
  // With the corners left out, an edge has side - 2 pixels, so sides of 1 and 2 draw nothing.
  for (int side : {1, 2}) {
    Make(image, 4, 4, kBlack);
    res.Rectangle(&image, Rect(1, 1, side, side), kWhite, 255);
    for (int y = 0; y < 4; ++y) EXPECT_EQ(Row(image, y, kBlack), "....") << side;
  }
  Make(image, 6, 5, kBlack);
  // The outline lies within the rectangle, on columns 1 and 5 and rows 1 and 4. RectangleFrame,
  // given the same rectangle, reaches column 6 and row 5.
  res.Rectangle(&image, Rect(1, 1, 5, 4), kWhite, 255);
  const char* expected[] = {"......", "..###.", ".#...#", ".#...#", "..###."};
  for (int y = 0; y < 5; ++y) EXPECT_EQ(Row(image, y, kBlack), expected[y]) << y;
  EXPECT_EQ(image.GetPixel(2, 1), kWhite);
}

TEST_F(DrawPrimitivesTest, LineCoverageRows) {
  CTarnholtImage8 image;
  Make(image, 14, 9, kWhite);
  res.MoveTo(Point(0, 5));
  res.LineTo(&image, Point(10, 5), kBlack, 10, 0, 255);
  // Full coverage on the row from end to end; coverage 1 on the rows beside it, which only
  // darkens by one; nothing beyond the ends.
  for (int x = 0; x <= 10; ++x) {
    EXPECT_EQ(image.GetPixel(uint32_t(x), 5), kBlack) << x;
    EXPECT_EQ(image.GetPixel(uint32_t(x), 4), CPixel8(254, 254, 254, 255)) << x;
    EXPECT_EQ(image.GetPixel(uint32_t(x), 6), CPixel8(254, 254, 254, 255)) << x;
  }
  EXPECT_EQ(image.GetPixel(11, 5), kWhite);
  EXPECT_EQ(Row(image, 3, kWhite), "..............");
  EXPECT_EQ(Row(image, 7, kWhite), "..............");
  EXPECT_EQ(res.m_ptCur, Point(10, 5));

  // The ink is never quite reached.
  Make(image, 3, 1, kBlack);
  res.MoveTo(Point(0, 0));
  res.LineTo(&image, Point(2, 0), kWhite, 10, 0, 255);
  // Black ink on white came out as exactly 0, but white on black stops one below 255, so comparing
  // with kWhite would fail.
  EXPECT_EQ(image.GetPixel(1, 0), CPixel8(254, 254, 254, 255));
}

TEST_F(DrawPrimitivesTest, LineToSkipsEmptyAndOverlongSegments) {
  CTarnholtImage8 image;
  Make(image, 8, 8, kWhite);
  res.MoveTo(Point(3, 3));
  res.LineTo(&image, Point(3, 3), kBlack, 10, 0, 255);
  // A skipped segment must not move the current point; otherwise the next line would start at y =
  // 20000, far outside the image.
  res.LineTo(&image, Point(3, 20000), kBlack, 10, 0, 255);
  for (int y = 0; y < 8; ++y) EXPECT_EQ(Row(image, y, kWhite), "........") << y;
  EXPECT_EQ(res.m_ptCur, Point(3, 3));
  res.LineTo(&image, Point(3, 6), kBlack, 10, 0, 255);  // still starts at the kept point
  EXPECT_EQ(image.GetPixel(3, 3), kBlack);
  EXPECT_EQ(image.GetPixel(3, 2), kWhite);
}

TEST_F(DrawPrimitivesTest, DashedLineAlternatesEveryFourPixels) {
  // A mid grey lets a white dash show as brighter than 128; anything else counts as 'b'. The
  // pattern starts halfway through a dash, so the runs are 2, 4, 4, 4 and 2 pixels.
  const CPixel8 grey(128, 128, 128, 255);
  CTarnholtImage8 image;
  Make(image, 16, 1, grey);
  res.MoveTo(Point(0, 0));
  res.LineTo(&image, Point(15, 0), kWhite, 10, 1, 255);
  std::string dashes;
  for (uint32_t x = 0; x < 16; ++x) dashes += image.GetPixel(x, 0).r > 128 ? 'w' : 'b';
  EXPECT_EQ(dashes, "wwbbbbwwwwbbbbww");
}

TEST_F(DrawPrimitivesTest, RectangleFrameRunsAlongTheExcludedEdges) {
  CTarnholtImage8 image;
  Make(image, 8, 7, kWhite);
  res.RectangleFrame(&image, Rect(1, 1, 5, 4), kBlack, 10, 0, 255);
  EXPECT_EQ(image.GetPixel(1, 1), kBlack);
  EXPECT_EQ(image.GetPixel(6, 5), kBlack);  // right = 6, bottom = 5
  EXPECT_EQ(image.GetPixel(3, 3), kWhite);
  // The frame ends where it began, at the top-left corner.
  EXPECT_EQ(res.m_ptCur, Point(1, 1));
}

TEST_F(DrawPrimitivesTest, RoundDrawsTheInscribedEllipseAndCloses) {
  CTarnholtImage8 image;
  Make(image, 14, 14, kWhite);
  // The centre is 2 + 10/2 = 7 and the radius 5, so the extremes lie at 2 and 12 on both axes.
  res.Round(&image, Rect(2, 2, 10, 10), kBlack, 10, 0, 255);
  // The extreme points of the circle are inked, the middle is not, and the polygon ends on
  // its first point.
  for (Point p : {Point(12, 7), Point(7, 12), Point(2, 7), Point(7, 2)}) {
    EXPECT_EQ(image.GetPixel(uint32_t(p.x), uint32_t(p.y)), kBlack) << p.x << "," << p.y;
  }
  EXPECT_EQ(image.GetPixel(7, 7), kWhite);
  EXPECT_EQ(image.GetPixel(2, 2), kWhite);
  EXPECT_EQ(res.m_ptCur, Point(12, 7));

  Make(image, 6, 6, kWhite);
  // A rectangle without width draws nothing, not even a vertical line.
  res.Round(&image, Rect(1, 1, 0, 4), kBlack, 10, 0, 255);
  for (int y = 0; y < 6; ++y) EXPECT_EQ(Row(image, y, kWhite), "......") << y;
}

TEST_F(DrawPrimitivesTest, GradientLineRamps) {
  const CPixel8 c1(0, 100, 200, 10), c2(200, 100, 0, 10);
  // The expected colour k/256 of the way from c1 to c2. The shift rounds down, also for a falling
  // channel: at k = 230 red is 46000 >> 8 = 179 and blue is 200 - 180 = 20. Alpha is 255 although
  // both colours have 10, as the line is written opaque.
  auto mix = [&](int k) {
    return CPixel8(uint8_t(c1.r + (((c2.r - c1.r) * k) >> 8)), 100, uint8_t(c1.b + (((c2.b - c1.b) * k) >> 8)), 255);
  };
  CTarnholtImage8 image;
  Make(image, 8, 12, kClear);
  res.GradientLine(&image, Point(5, 0), Point(5, 10), c1, c2, 1.0, 0);
  EXPECT_EQ(image.GetPixel(5, 0), mix(0));
  EXPECT_EQ(image.GetPixel(5, 5), mix(128));
  // Nine of ten steps: 9 * 256 / 10 = 230.4, cut to 230.
  EXPECT_EQ(image.GetPixel(5, 9), mix(230));
  EXPECT_EQ(image.GetPixel(5, 10), kClear);  // the end row is not drawn
  EXPECT_EQ(image.GetPixel(4, 5), kClear);

  // Gamma 2 from the middle to both ends.
  Make(image, 12, 2, kClear);
  res.GradientLine(&image, Point(0, 1), Point(10, 1), c1, c2, 2.0, 1);
  EXPECT_EQ(image.GetPixel(5, 1), mix(0));
  // The full distance would give 256; the ramp is capped at 255, so c2 is not quite reached.
  EXPECT_EQ(image.GetPixel(0, 1), mix(255));
  EXPECT_EQ(image.GetPixel(3, 1), mix(40));  // (2/5)^2 * 256
  EXPECT_EQ(image.GetPixel(10, 1), kClear);

  // Upward, and a span too short to have halves.
  Make(image, 4, 4, kClear);
  res.GradientLine(&image, Point(1, 3), Point(1, 0), c1, c2, 1.0, 0);
  // The ramp follows the direction of drawing: c1 is at the start point, y = 3, and the end point
  // at the top stays clear.
  EXPECT_EQ(image.GetPixel(1, 3), mix(0));
  EXPECT_EQ(image.GetPixel(1, 0), kClear);
  // Half of a one-pixel span is 0, so there is no distance to divide by; the single pixel takes
  // c1.
  res.GradientLine(&image, Point(0, 0), Point(1, 0), c1, c2, 2.0, 1);
  EXPECT_EQ(image.GetPixel(0, 0), mix(0));

  // Nothing for a backward horizontal line, a negative x or equal points.
  Make(image, 4, 4, kClear);
  res.GradientLine(&image, Point(3, 1), Point(1, 1), c1, c2, 1.0, 0);
  // A negative start drops the whole line, not just the part outside the image.
  res.GradientLine(&image, Point(-1, 1), Point(3, 1), c1, c2, 1.0, 0);
  res.GradientLine(&image, Point(2, 2), Point(2, 2), c1, c2, 1.0, 0);
  for (int y = 0; y < 4; ++y) EXPECT_EQ(Row(image, y, kClear), "....") << y;
}
}  // namespace
