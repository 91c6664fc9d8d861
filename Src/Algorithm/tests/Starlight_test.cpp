#include "Starlight.h"

#include <gtest/gtest.h>

#include <vector>

#include "GaussBlur.h"
#include "support/TestPlanes.h"

namespace {

CPixel16 Grey(int v) { return CPixel16(uint16_t(v), uint16_t(v), uint16_t(v), 65535); }

wxSharedPtr<CChannel8> Cross() {
  return MakeMask(128, 128, [](int x, int y) {
    const int d = std::min(std::abs(x - 64), std::abs(y - 64));
    return d < 8 ? 255 - (std::abs(x - 64) + std::abs(y - 64)) : 0;
  });
}

// A star light object whose source is `src`, ready for its steps to be called one by one.
struct Starlight : CStarlight {
  Starlight(CTarnholtImage16& src, int radius = 3, int highlight = 50) {
    m_pSrcImage = &src;
    m_Param.m_nRadius = radius;
    m_Param.m_nHighlight = highlight;
  }
};

// Where the detection copy's pixels are the source's, the candidates are found positions.
std::vector<std::pair<int, int>> Stars(CTarnholtImage16& copy, int highlight = 50) {
  Starlight star(copy, 3, highlight);
  EXPECT_TRUE(star.GetStars(&copy));
  std::vector<std::pair<int, int>> found;
  for (const CStarlight::CANDIDATE& c : star.m_rgCandidates) found.emplace_back(c.x, c.y);
  return found;
}

// How far a pixel stands out: its grey less that of the detection's blur, as GetStars sees it.
int Excess(const CTarnholtImage16& image, uint32_t x, uint32_t y) {
  CTarnholtImage16 blurred;
  CGaussBlur blur;
  EXPECT_TRUE(blur.GaussBlur(&image, &blurred, CStarlight::SURROUNDING_RADIUS));
  return image.GetPixel(x, y).GetGray2() - blurred.GetPixel(x, y).GetGray2();
}

TEST(Starlight, APixelMustBeBrightAndStandOut) {
  // Grey: on black any point stands out; it must be brighter than 40000.
  for (const auto& [grey, star] : {std::pair{40000, false}, {40079, false}, {40080, true}, {65535, true}}) {
    CTarnholtImage16 copy;
    Fill(copy, 40, 30, [grey = grey](int x, int y) { return x == 20 && y == 15 ? Grey(grey) : Grey(0); });
    EXPECT_EQ(Stars(copy).size(), star ? 1u : 0u) << grey;
  }
  // Excess: on a bright ground, the point must exceed its blurred surroundings by 10100.
  int below = -1, above = -1;
  for (int v = 60500; v < 65535 && above < 0; ++v) {
    CTarnholtImage16 copy;
    Fill(copy, 40, 30, [v](int x, int y) { return x == 20 && y == 15 ? Grey(v) : Grey(51500); });
    const int excess = Excess(copy, 20, 15);
    if (excess <= 10099) below = v;
    if (excess >= 10100) above = v;
  }
  ASSERT_GT(below, 0);
  ASSERT_GT(above, 0);
  for (const auto& [v, stars] : {std::pair{below, 0u}, {above, 1u}}) {
    CTarnholtImage16 copy;
    Fill(copy, 40, 30, [v = v](int x, int y) { return x == 20 && y == 15 ? Grey(v) : Grey(51500); });
    EXPECT_EQ(Stars(copy).size(), stars) << v << " excess " << Excess(copy, 20, 15);
  }
}

TEST(Starlight, TheHighlightSetsTheSuppressionRadius) {
  EXPECT_EQ(CStarlight::SuppressionRadius(100), 5);
  EXPECT_EQ(CStarlight::SuppressionRadius(50), 17);
  EXPECT_EQ(CStarlight::SuppressionRadius(0), 30);
  const struct {
    int highlight, distance;
    size_t stars;
  } cases[] = {{100, 5, 1}, {100, 6, 2}, {0, 30, 1}, {0, 31, 2}};
  for (const auto& c : cases) {
    CTarnholtImage16 copy;
    Fill(copy, 80, 20, [&](int x, int y) { return y == 10 && (x == 20 || x == 20 + c.distance) ? Grey(65535) : Grey(0); });
    EXPECT_EQ(Stars(copy, c.highlight).size(), c.stars) << c.highlight << " " << c.distance;
  }
}

TEST(Starlight, CandidatesAreInSourcePixels) {
  CTarnholtImage16 src, copy;
  Fill(src, 400, 100, [](int, int) { return Grey(0); });
  Fill(copy, 40, 10, [](int x, int y) { return x == 10 && y == 5 ? Grey(65535) : Grey(0); });
  Starlight star(src);
  ASSERT_TRUE(star.GetStars(&copy));
  ASSERT_EQ(star.m_rgCandidates.size(), 1u);
  EXPECT_EQ(star.m_rgCandidates[0].x, 100);
  EXPECT_EQ(star.m_rgCandidates[0].y, 50);
  EXPECT_GE(star.m_rgCandidates[0].nStrength, 240);
}

// A flat white 3 x 3 stamp of radius 1: a star adds the source colour times strength / 100.
TEST(Starlight, StampsCoverTheirSquareClippedAtTheBorder) {
  CTarnholtImage16 src, layer;
  Fill(src, 12, 10, [](int, int) { return CPixel16(30000, 15000, 60000, 65535); });
  CTarnholtImage8 stamp;
  ASSERT_TRUE(stamp.Create(3, 3));
  for (uint32_t i = 0; i < 9; ++i) stamp.m_pBuffer[i] = CPixel8(255, 255, 255, 255);
  Starlight star(src, 1);
  const auto clear = [&] { Fill(layer, 12, 10, [](int, int) { return CPixel16(0, 0, 0, 0); }); };
  const auto lit = [&](int x, int y) { return layer.GetPixel(uint32_t(x), uint32_t(y)).r != 0; };

  clear();
  star.PutOneStar(&layer, 5, 4, 40, &stamp);
  // 255 x 40 / 100 = 102: red 30000 x 102 / 30000, green 15000 x 102 / 30000, blue 204.
  EXPECT_EQ(layer.GetPixel(4, 3), CPixel16(102, 51, 204, 0));
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 12; ++x) EXPECT_EQ(lit(x, y), x >= 4 && x <= 6 && y >= 3 && y <= 5) << x << "," << y;

  for (const auto& [x, y] : {std::pair{0, 0}, {11, 9}, {-1, 3}, {3, 10}}) {
    clear();
    star.PutOneStar(&layer, x, y, 100, &stamp);
    int count = 0;
    for (int yy = 0; yy < 10; ++yy)
      for (int xx = 0; xx < 12; ++xx) count += lit(xx, yy);
    EXPECT_EQ(count, x < 0 || y >= 10 ? 0 : 4) << x << "," << y;
  }
}

TEST(Starlight, AStarInTheCornerStampsItsRightAndLowerNeighbours) {
  CTarnholtImage16 src, layer;
  Fill(src, 12, 10, [](int, int) { return Grey(30000); });
  const wxSharedPtr<CChannel8> white = MakeMask(9, 9, [](int, int) { return 255; });
  Starlight star(src, 1);
  star.m_Param.m_pShape = white.get();
  star.m_rgCandidates = {{0, 0, 200}};
  ASSERT_TRUE(star.GetBlendingLayer(&layer));
  // (2, 2) lies only in the stamp of the diagonal neighbour (1, 1), strength 200 >> 2.
  EXPECT_EQ(layer.GetPixel(2, 2).r, 255 * 50 / 100);
  // (2, 0) in those of (1, 0) at 100 and (1, 1) at 50.
  EXPECT_EQ(layer.GetPixel(2, 0).r, 255 + 127);
  EXPECT_EQ(layer.GetPixel(3, 0).r, 0);
  EXPECT_EQ(layer.GetPixel(0, 3).r, 0);
}

// A dark picture with a few lights: each gains a star, the rest of the picture stays.
TEST(Starlight, LightsGainStarsAndAmountZeroKeepsTheColours) {
  CTarnholtImage16 src;
  const auto light = [](int x, int y) { return (x == 40 && y == 30) || (x == 150 && y == 90); };
  Fill(src, 200, 120, [&](int x, int y) { return light(x, y) ? CPixel16(65535, 60000, 50000, 9000) : CPixel16(800, 900, 1000, 9000); });
  const wxSharedPtr<CChannel8> cross = Cross();
  CStarlight::_PARAM_ p;
  p.m_nRadius = 12;
  p.m_nAmount = 50;
  p.m_pShape = cross.get();
  for (bool colourful : {false, true}) {
    p.m_bColorful = colourful;
    CTarnholtImage16 dst;
    ASSERT_TRUE(dst.DuplicateFrom(&src));
    CStarlight star;
    ASSERT_TRUE(star.RunSynchronously(&src, &dst, &p));
    EXPECT_EQ(star.m_rgCandidates.size(), 2u);
    // Along the arms of the cross the light spreads, far from the lights nothing changes.
    EXPECT_GT(dst.GetPixel(40 + 8, 30).r, src.GetPixel(48, 30).r) << colourful;
    EXPECT_GT(dst.GetPixel(150, 90 - 8).r + dst.GetPixel(150, 90 - 8).g + dst.GetPixel(150, 90 - 8).b, 2700);
    EXPECT_EQ(dst.GetPixel(100, 60), src.GetPixel(100, 60));
    EXPECT_EQ(dst.GetPixel(48, 30).a, 9000);
  }
  p.m_nAmount = 0;
  CTarnholtImage16 dst;
  ASSERT_TRUE(dst.DuplicateFrom(&src));
  ASSERT_TRUE(CStarlight().RunSynchronously(&src, &dst, &p));
  EXPECT_TRUE(SameImage(dst, src));
}

TEST(Starlight, ARecordWithoutAShapeFails) {
  CTarnholtImage16 src, dst;
  Fill(src, 20, 20, [](int, int) { return Grey(1000); });
  CChannel8 empty;
  for (const CChannel8* shape : {static_cast<const CChannel8*>(nullptr), static_cast<const CChannel8*>(&empty)}) {
    CStarlight::_PARAM_ p;
    p.m_pShape = shape;
    EXPECT_FALSE(CStarlight().RunSynchronously(&src, &dst, &p));
  }
}

}  // namespace
