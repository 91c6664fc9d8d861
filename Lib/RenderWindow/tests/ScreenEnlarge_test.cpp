/*
 * Checks the enlarging of grey images by the factors 2 and 1.5 against levels worked out by hand.
 * One helper builds an opaque source, the other compares the result with its alpha, which tells
 * copied pixels from blended ones. Further cases cover regions at the image's edges, output sizes
 * that are no multiple of a block, and refused input.
 */
#include "ScreenEnlarge.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
// A grey image from rows of levels, fully opaque.
void Grey(CTarnholtImage8& image, const std::vector<std::vector<int>>& rows) {
  // The first row sets the width, so the list must not be empty and the rows must be equally long.
  // A failed assertion leaves only this helper; the calling test goes on.
  ASSERT_TRUE(image.Create(uint32_t(rows[0].size()), uint32_t(rows.size())));
  for (size_t y = 0; y < rows.size(); ++y) {
    for (size_t x = 0; x < rows[y].size(); ++x) {
      const auto v = uint8_t(rows[y][x]);
      image.PutPixel(uint32_t(x), uint32_t(y), CPixel8(v, v, v, 255));
    }
  }
}

// Expects the grey levels, and alpha 255 exactly where the pixel is a copy.
void ExpectGrey(const CTarnholtImage8& image, const std::vector<std::vector<int>>& levels,
                const std::vector<std::vector<int>>& copied) {
  for (size_t y = 0; y < levels.size(); ++y) {
    for (size_t x = 0; x < levels[y].size(); ++x) {
      const auto v = uint8_t(levels[y][x]);
      EXPECT_EQ(image.GetPixel(uint32_t(x), uint32_t(y)), CPixel8(v, v, v, copied[y][x] ? 255 : 0))
          << "at " << x << "," << y;
    }
  }
}
}  // namespace

TEST(ScreenEnlarge, TwiceLeansEachPixelsBlockTowardsItsLeftAndUpperNeighbours) {
  CTarnholtImage8 source, out;
  Grey(source, {{0, 40, 80}, {120, 160, 200}});
  Size filled;
  ASSERT_TRUE(EnlargeForScreen(source, Point(0, 0), 2.0, Size(6, 4), &out, &filled));
  EXPECT_EQ(filled, Size(6, 4));
  // Pixels with two odd coordinates are copies, the others means: (2,2) is (0 + 40 + 120 + 160) /
  // 4 = 80. At the left and upper edge a pixel stands in for its missing neighbour.
  ExpectGrey(out,
             {{0, 0, 20, 40, 60, 80},  //
              {0, 0, 20, 40, 60, 80},
              {60, 60, 80, 100, 120, 140},
              {120, 120, 140, 160, 180, 200}},
             {{0, 0, 0, 0, 0, 0}, {0, 1, 0, 1, 0, 1}, {0, 0, 0, 0, 0, 0}, {0, 1, 0, 1, 0, 1}});

  // A region that starts inside the image takes its neighbours from outside the region.
  ASSERT_TRUE(EnlargeForScreen(source, Point(1, 1), 2.0, Size(2, 2), &out, &filled));
  // The region holds only the 160, yet 80 is again the mean of all four source pixels, 100 is (40
  // + 160) / 2 and 140 is (120 + 160) / 2.
  ExpectGrey(out, {{80, 100}, {140, 160}}, {{0, 0}, {0, 1}});
}

TEST(ScreenEnlarge, ThreeHalvesTurnsEachTwoByTwoBlockIntoThreeByThree) {
  CTarnholtImage8 source, out;
  Grey(source, {{0, 40, 80, 120}, {100, 140, 180, 220}});
  Size filled;
  // The third block repeats the last pair of columns.
  ASSERT_TRUE(EnlargeForScreen(source, Point(0, 0), 1.5, Size(9, 3), &out, &filled));
  EXPECT_EQ(filled, Size(9, 3));
  // The corners of a block are copies. Between them lie means: 50 is (0 + 100) / 2, and the centre
  // 70 is (0 + 40 + 100 + 140) / 4.
  ExpectGrey(out,
             {{0, 20, 40, 80, 100, 120, 80, 100, 120},
              {50, 70, 90, 130, 150, 170, 130, 150, 170},
              {100, 120, 140, 180, 200, 220, 180, 200, 220}},
             {{1, 0, 1, 1, 0, 1, 1, 0, 1}, {0, 0, 0, 0, 0, 0, 0, 0, 0}, {1, 0, 1, 1, 0, 1, 1, 0, 1}});

  // An odd width: the last block's right column would lie past the image and repeats the last
  // column instead. A single row repeats likewise.
  CTarnholtImage8 odd;
  Grey(odd, {{0, 40, 80, 120, 160}});
  ASSERT_TRUE(EnlargeForScreen(odd, Point(0, 0), 1.5, Size(9, 3), &out, &filled));
  ExpectGrey(out,
             {{0, 20, 40, 80, 100, 120, 160, 160, 160},
              {0, 20, 40, 80, 100, 120, 160, 160, 160},
              {0, 20, 40, 80, 100, 120, 160, 160, 160}},
             {{1, 0, 1, 1, 0, 1, 1, 0, 1}, {0, 0, 0, 0, 0, 0, 0, 0, 0}, {1, 0, 1, 1, 0, 1, 1, 0, 1}});
}

TEST(ScreenEnlarge, OutputIsCutToWholeBlocksAndTheRestStaysBlack) {
  CTarnholtImage8 source, out;
  ASSERT_TRUE(source.Create(700, 500));
  std::fill_n(source.m_pBuffer, source.m_nTotalPixel, CPixel8(9, 9, 9, 255));
  struct Case {
    double factor;
    Size out, filled;
  };
  // At 1.5 a block is 3 pixels wide, so 1000 by 700 holds 333 by 233 blocks.
  const Case cases[] = {{1.5, {1000, 700}, {999, 699}}, {1.5, {3, 3}, {3, 3}}, {2.0, {7, 5}, {6, 4}}};
  for (const Case& c : cases) {
    Size filled;
    ASSERT_TRUE(EnlargeForScreen(source, Point(0, 0), c.factor, c.out, &out, &filled));
    EXPECT_EQ(filled, c.filled) << c.factor << " " << c.out.width;
    EXPECT_EQ(out.m_nWidth, uint32_t(c.out.width));
    EXPECT_EQ(out.GetPixel(uint32_t(c.out.width - 1), uint32_t(c.out.height - 1)).r,
              c.filled == c.out ? 9 : 0);
  }
  // Starts non-empty, so that the check below proves a refused factor resets it.
  Size filled(1, 1);
  EXPECT_FALSE(EnlargeForScreen(source, Point(0, 0), 1.25, Size(10, 10), &out, &filled));
  EXPECT_EQ(filled, Size());
  CTarnholtImage8 empty;
  EXPECT_FALSE(EnlargeForScreen(empty, Point(0, 0), 2.0, Size(10, 10), &out, &filled));
}
