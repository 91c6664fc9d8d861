/*
 * Checks how strokes grow into two masks: keep, the pixels sure to belong to the object, and
 * outer, which also takes in a band across its edge. GrowStroke works from the colours of a
 * picture, and GrowStrokeByDrop from a map of numbered segments in which 0xFFFF marks a border.
 * Several tests read or fill the working maps m_LabelMap and m_DifMap directly, to see the reduced
 * size or to run Grow by itself. The band test computes its expected masks with a plain pass over
 * the whole map. InitImageCore runs during static initialisation, before any test, so no fixture
 * is needed.
 */
#include "GrowStroke.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "ColorSpace.h"
#include "TarnholtRandom.h"
#include "ChannelOP.h"
#include "support/PoolScope.h"

namespace {

// Uses EXPECT_TRUE because ASSERT_TRUE cannot stand in a function that returns a value.
wxSharedPtr<CChannel8> Plane(uint32_t w, uint32_t h, uint8_t value) {
  wxSharedPtr<CChannel8> plane(new CChannel8);
  EXPECT_TRUE(plane->Create(w, h));
  std::memset(plane->m_pBuffer, value, plane->m_nBufferSize);
  return plane;
}

// A bright disc on a dark, slightly noisy ground.
struct DiscScene {
  static constexpr int W = 120, H = 100, CX = 60, CY = 50, RADIUS = 28;
  CTarnholtImage16 image;
  wxSharedPtr<CChannel8> strokes = Plane(W, H, 0);

  // The fixed seed gives the same noise on each run. The noise adds at most 599 to a channel, far
  // less than the step between disc and ground, and 52599 still fits in 16 bits.
  DiscScene() {
    TarnholtSeed(3);
    EXPECT_TRUE(image.Create(W, H));
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const int n = TarnholtRand() % 600;
        image.m_pBuffer[y * W + x] = Inside(x, y) ? CPixel16(52000 + n, 30000 + n, 6000) : CPixel16(3000 + n, 9000, 14000 + n);
      }
  }
  // Signed distance to the circle in pixels: 28 at the centre, 0 at (60, 22), negative on the
  // ground. A pixel exactly on the circle counts as outside.
  static double FromEdge(int x, int y) { return RADIUS - std::hypot(x - CX, y - CY); }  // positive inside
  static bool Inside(int x, int y) { return FromEdge(x, y) > 0; }
  // Marks both end columns too.
  void Stroke(int x0, int x1, int y, uint8_t value) {
    for (int x = x0; x <= x1; ++x) strokes->Set(x, y, value);
  }
};

TEST(GrowStrokeTest, DiscGrowsToItsEdgeWithABandAcrossIt) {
  DiscScene scene;
  // The keep stroke stays within 10 pixels of the centre, and the drop strokes lie on the ground
  // near two opposite corners, so the growth itself has to find the edge.
  scene.Stroke(50, 70, 50, CStrokeGrow::KEEP);
  scene.Stroke(5, 20, 8, CStrokeGrow::DROP);
  scene.Stroke(100, 115, 90, CStrokeGrow::DROP);
  wxSharedPtr<CChannel8> keep(new CChannel8), outer(new CChannel8);
  CStrokeGrow grow;
  ASSERT_TRUE(grow.GrowStroke(scene.strokes, keep, outer, &scene.image));
  ASSERT_EQ(keep->m_nWidth, 120u);
  // The checks leave a tolerance. Within 4.5 pixels of the edge the band must be open, and more
  // than R + 6 = 12 pixels away it must be closed. In between either answer passes, as long as
  // keep stays inside the disc and outer covers it.
  const int R = 6;  // max(5, 120 / 20)
  for (int y = 0; y < DiscScene::H; ++y)
    for (int x = 0; x < DiscScene::W; ++x) {
      const double d = DiscScene::FromEdge(x, y);
      const uint8_t k = keep->Get(x, y), o = outer->Get(x, y);
      ASSERT_TRUE(k == 0 || k == 255) << x << "," << y;
      if (k) {
        ASSERT_TRUE(DiscScene::Inside(x, y)) << "keep outside the disc at " << x << "," << y;
      }
      if (d > 0) {
        ASSERT_EQ(o, 255) << "disc outside the outer mask at " << x << "," << y;
      }
      // The band reaches at least 5 pixels either side of the edge and at most R + 5 (+1 for
      // the rasterised circle).
      if (std::fabs(d) < 4.5) {
        ASSERT_TRUE(k == 0 && o == 255) << "no band at " << x << "," << y;
      }
      if (d > R + 6) {
        ASSERT_EQ(k, 255) << "deep inside at " << x << "," << y;
      }
      if (d < -(R + 6)) {
        ASSERT_EQ(o, 0) << "far outside at " << x << "," << y;
      }
    }
}

TEST(GrowStrokeTest, StrokeKindsAndTinyImages) {
  struct Case {
    const char* name;
    uint32_t w, h;
    uint8_t fill;     // every pixel's stroke
    uint8_t centre;   // the centre pixel's stroke
  } const cases[] = {
      {"no strokes", 40, 30, 0, 0},
      {"drop strokes only", 40, 30, 0, CStrokeGrow::DROP},
      {"keep strokes only", 40, 30, 0, CStrokeGrow::KEEP},
      {"2 x 2 keeps its strokes", 2, 2, 0, CStrokeGrow::KEEP},
  };
  for (const Case& c : cases) {
    CTarnholtImage16 image;
    ASSERT_TRUE(image.Create(c.w, c.h));
    for (uint32_t i = 0; i < image.m_nTotalPixel; ++i) image.m_pBuffer[i] = CPixel16(uint16_t(i * 37), 20000, 9000);
    wxSharedPtr<CChannel8> strokes = Plane(c.w, c.h, c.fill), keep(new CChannel8), outer(new CChannel8);
    strokes->Set(c.w / 2, c.h / 2, c.centre);
    CStrokeGrow grow;
    ASSERT_TRUE(grow.GrowStroke(strokes, keep, outer, &image)) << c.name;
    for (uint32_t y = 0; y < c.h; ++y)
      for (uint32_t x = 0; x < c.w; ++x) {
        const bool edge = x == 0 || y == 0 || x + 1 == c.w || y + 1 == c.h;
        uint8_t k = 0, o = 0;
        // With no drop stroke to compete, the single keep stroke takes all inner pixels although
        // the colours vary. Without a keep stroke both masks are expected to be empty.
        if (c.centre == CStrokeGrow::KEEP && c.w > 2) {
          // Every inner pixel is object; the unstroked image edge opens a band of at least 5.
          const uint32_t toEdge = std::min({x, y, c.w - 1 - x, c.h - 1 - y});
          k = toEdge > 6 ? 255 : toEdge <= 5 ? 0 : k;
          o = 255;
          // Exactly 6 pixels from the edge either value is accepted, so the result is compared
          // with itself.
          if (toEdge == 6) k = keep->Get(x, y);
        } else if (c.centre == CStrokeGrow::KEEP) {
          // A 2 x 2 image has no inner pixels to grow into, so only the stroked pixel (1, 1) is
          // set, in both masks.
          k = o = x == c.w / 2 && y == c.h / 2 ? 255 : 0;
        }
        ASSERT_EQ(keep->Get(x, y), k) << c.name << " at " << x << "," << y << (edge ? " (edge)" : "");
        ASSERT_EQ(outer->Get(x, y), o) << c.name << " at " << x << "," << y;
      }
  }
}

TEST(GrowStrokeTest, LongPhotosGrowReducedAndComeBackAtFullSize) {
  struct Case {
    uint32_t w, h;
    // Expected size of the working maps. A long side of 2000 is still used as it is; beyond that
    // it becomes 1024 and the short side follows, cut to whole pixels: 6 * 1024 / 2001 gives 3 and
    // 6 * 1024 / 2400 gives 2.
    uint32_t workW, workH;
  } const cases[] = {{2000, 6, 2000, 6}, {2001, 6, 1024, 3}, {6, 2400, 2, 1024}};
  for (const Case& c : cases) {
    CTarnholtImage16 image;
    ASSERT_TRUE(image.Create(c.w, c.h));
    for (uint32_t i = 0; i < image.m_nTotalPixel; ++i) image.m_pBuffer[i] = CPixel16(30000, 30000, 30000);
    wxSharedPtr<CChannel8> strokes = Plane(c.w, c.h, CStrokeGrow::KEEP), keep(new CChannel8), outer(new CChannel8);
    CStrokeGrow grow;
    ASSERT_TRUE(grow.GrowStroke(strokes, keep, outer, &image)) << c.w;
    EXPECT_EQ(grow.m_DifMap.m_nWidth, c.workW) << c.w;
    EXPECT_EQ(grow.m_DifMap.m_nHeight, c.workH) << c.w;
    EXPECT_EQ(keep->m_nWidth, c.w);
    EXPECT_EQ(outer->m_nHeight, c.h);
  }
}

TEST(GrowStrokeTest, RefusesMissingOrMismatchedInput) {
  CTarnholtImage16 image;
  ASSERT_TRUE(image.Create(20, 20));
  wxSharedPtr<CChannel8> keep(new CChannel8), outer(new CChannel8);
  CStrokeGrow grow;
  // The stroke plane is one row shorter than the picture; the two calls after it lack the outer
  // mask and the picture.
  EXPECT_FALSE(grow.GrowStroke(Plane(20, 19, 3), keep, outer, &image));
  EXPECT_FALSE(grow.GrowStroke(Plane(20, 20, 3), keep, wxSharedPtr<CChannel8>(), &image));
  EXPECT_FALSE(grow.GrowStroke(Plane(20, 20, 3), keep, outer, nullptr));
}

TEST(GrowStrokeTest, TheLastLevelLetsEveryDifferenceThrough) {
  CStrokeGrow grow;
  ASSERT_TRUE(grow.m_LabelMap.Create(6, 5));
  std::memset(grow.m_LabelMap.m_pBuffer, 0, grow.m_LabelMap.m_nBufferSize);
  grow.m_LabelMap.Set(2, 2, 240);
  ASSERT_TRUE(grow.m_DifMap.Create(6, 5));
  std::memset(static_cast<void*>(grow.m_DifMap.m_pBuffer), 255, grow.m_DifMap.m_nBufferSize);
  // Grow runs on maps filled by hand: one labelled pixel and the largest difference, 255,
  // everywhere. The label must still reach all 12 inner pixels, since a last level that stopped
  // short of 255 would leave pixels without a label. The outermost rows and columns are not grown
  // into.
  grow.Grow();
  for (uint32_t y = 0; y < 5; ++y)
    for (uint32_t x = 0; x < 6; ++x) {
      const bool inner = x > 0 && y > 0 && x < 5 && y < 4;
      EXPECT_EQ(grow.m_LabelMap.Get(x, y), inner ? 240 : 0) << x << "," << y;
    }
}

TEST(GrowStrokeTest, Distances) {
  struct Case {
    CPixel8 a, b;  // constructed r, g, b, a
    int distance, distance2;
  } const cases[] = {
      {CPixel8(10, 0, 0, 0), CPixel8(0, 0, 0, 0), 5, 10},      // luma counts half
      {CPixel8(0, 3, 9, 0), CPixel8(0, 0, 0, 0), 36, 9},       // chroma: 4 x the larger
      {CPixel8(0, 0, 0, 7), CPixel8(0, 0, 0, 0), 42, 0},       // edge strength 6; alpha ignored by the second
      {CPixel8(200, 200, 0, 90), CPixel8(0, 0, 0, 0), 255, 200},
  };
  // In the last case the chroma part alone would be 4 * 200 = 800, so the first distance is capped
  // at 255. The second takes the largest single difference, not a sum: 9 for (0, 3, 9) and 200 for
  // (200, 200, 0). The first must not depend on the order of its arguments.
  for (const Case& c : cases) {
    EXPECT_EQ(PixelDistance(c.a, c.b), c.distance);
    EXPECT_EQ(PixelDistance(c.b, c.a), c.distance);
    EXPECT_EQ(PixelDistance2(c.a, c.b), c.distance2);
  }
}

TEST(GrowStrokeByDropTest, DroppedSegmentsBecomeBackgroundWhole) {
  // Segment 1 left, segment 2 right, a border column between and around.
  const uint32_t w = 30, h = 20;
  CChannel16 labels;
  ASSERT_TRUE(labels.Create(w, h));
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      labels.Set(x, y, x == 0 || y == 0 || x == w - 1 || y == h - 1 || x == 15 ? 0xFFFF : x < 15 ? 1 : 2);
  wxSharedPtr<CChannel8> strokes = Plane(w, h, 0), keep(new CChannel8), outer(new CChannel8);
  // One drop mark is enough to send the whole of segment 2 to the background, however far a pixel
  // lies from it.
  strokes->Set(20, 10, CStrokeGrow::DROP);
  for (uint32_t x = 16; x < 29; ++x) strokes->Set(x, 5, CStrokeGrow::KEEP);  // keep strokes play no part
  CStrokeGrow grow;
  ASSERT_TRUE(grow.GrowStrokeByDrop(strokes, keep, outer, &labels));
  EXPECT_EQ(outer->Get(25, 10), 0);
  EXPECT_EQ(keep->Get(25, 5), 0);
  EXPECT_EQ(outer->Get(16, 10), 255);  // grown by 2 over the dropped side
  EXPECT_EQ(outer->Get(18, 10), 0);
  EXPECT_EQ(keep->Get(7, 10), 255);
  // The border column resolves into segment 1, so the outer mask ends at 17 and the keep mask,
  // shrunk by 4, at 13.
  EXPECT_EQ(keep->Get(13, 10), 255);
  // Border pixels look above first, then left. Row 0 passes label 1 along from the left, and
  // column 15 then takes it from above, so segment 1 ends at 15. Growing by 2 gives 17, and
  // shrinking that by 4 gives 13.
  EXPECT_EQ(keep->Get(14, 10), 0);

  // Every pixel a border nothing resolves: 128 throughout.
  CChannel16 borders;
  ASSERT_TRUE(borders.Create(3, 3));
  for (uint32_t i = 0; i < 9; ++i) borders.m_pBuffer[i] = 0xFFFF;
  // Growing and shrinking leave an even plane as it is, so the 128 for unresolved pixels reaches
  // both masks.
  ASSERT_TRUE(grow.GrowStrokeByDrop(Plane(3, 3, 0), keep, outer, &borders));
  EXPECT_EQ(outer->Get(1, 1), 128);
  EXPECT_EQ(keep->Get(1, 1), 128);

  // Filled with 9 to show that a refused call leaves the keep mask alone. The calls pass a map
  // never created, no map, and strokes one column wider than the map.
  wxSharedPtr<CChannel8> untouched = Plane(3, 3, 9);
  CChannel16 empty;
  EXPECT_FALSE(grow.GrowStrokeByDrop(Plane(3, 3, 0), untouched, outer, &empty));
  EXPECT_FALSE(grow.GrowStrokeByDrop(Plane(3, 3, 0), untouched, outer, nullptr));
  EXPECT_FALSE(grow.GrowStrokeByDrop(Plane(4, 3, 0), untouched, outer, &borders));
  EXPECT_EQ(untouched->Get(1, 1), 9);
}

// Runs of borders long enough to cross the bands of rows the masks are made in, between
// blocks of segments, and patches of border nothing resolves: the masks must be those of one
// pass in row order over the whole map.
TEST(GrowStrokeByDropTest, BandsResolveBordersAsOnePassInRowOrder) {
  struct Case {
    uint32_t w, h;
    int helpers;
  } const cases[] = {{70, 150, 4}, {41, 333, 0}, {130, 90, 3}, {5, 40, 2}};
  for (const Case& c : cases) {
    PoolScope pool(c.helpers);
    TarnholtSeed(int(c.w + c.h));
    const uint32_t w = c.w, h = c.h;
    CChannel16 labels;
    ASSERT_TRUE(labels.Create(w, h));
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) labels.Set(x, y, uint16_t(1 + x / 9 + 20 * (y / 13)));
    for (int line = 0; line < int(w / 4); ++line) {
      const uint32_t x = uint32_t(TarnholtRand()) % w, y0 = uint32_t(TarnholtRand()) % h;
      for (uint32_t y = y0; y < std::min(h, y0 + 60); ++y) labels.Set(x, y, 0xFFFF);
    }
    for (int patch = 0; patch < 6; ++patch) {
      const uint32_t x0 = uint32_t(TarnholtRand()) % w, y0 = uint32_t(TarnholtRand()) % h;
      for (uint32_t y = y0; y < std::min(h, y0 + 5); ++y)
        for (uint32_t x = x0; x < std::min(w, x0 + 7); ++x) labels.Set(x, y, 0xFFFF);
    }
    for (uint32_t x = 0; x < w; ++x) labels.Set(x, 0, 0xFFFF), labels.Set(x, h - 1, 0xFFFF);
    // Guarantees an unresolved pixel whatever the random runs do: when (0, 0) is visited it has
    // nothing above or to its left, and its neighbours below and to the right are still borders.
    for (uint32_t y = 0; y < 3; ++y)
      for (uint32_t x = 0; x < 3; ++x) labels.Set(x, y, 0xFFFF);
    wxSharedPtr<CChannel8> strokes = Plane(w, h, 0), keep(new CChannel8), outer(new CChannel8);
    for (int mark = 0; mark < 40; ++mark)
      strokes->Set(uint32_t(TarnholtRand()) % w, uint32_t(TarnholtRand()) % h, CStrokeGrow::DROP);

    // The expected labels are resolved in place, so the order matters: a pixel filled earlier in
    // the pass can hand its label on to the right and downwards, while the neighbours below and to
    // the right are seen as they were. This is how a label runs down a long border column across
    // several bands.
    CChannel16 resolved;
    ASSERT_TRUE(resolved.DuplicateFrom(&labels));
    uint16_t* v = resolved.m_pBuffer;
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        const size_t p = size_t(y) * w + x;
        if (v[p] != 0xFFFF) continue;
        if (y > 0 && v[p - w] != 0xFFFF) v[p] = v[p - w];
        else if (x > 0 && v[p - 1] != 0xFFFF) v[p] = v[p - 1];
        else if (y + 1 < h && v[p + w] != 0xFFFF) v[p] = v[p + w];
        else if (x + 1 < w && v[p + 1] != 0xFFFF) v[p] = v[p + 1];
      }
    // One flag for each 16-bit label. The marks are looked up in the labels before resolving, so a
    // mark on a border sets only the flag of 0xFFFF, which the mask below does not consult.
    std::vector<bool> dropped(65536, false);
    for (size_t i = 0; i < labels.m_nTotalPixel; ++i)
      if (strokes->m_pBuffer[i] == CStrokeGrow::DROP) dropped[labels.m_pBuffer[i]] = true;
    CChannel8 mask, wantOuter, wantKeep;
    ASSERT_TRUE(mask.Create(w, h));
    size_t unresolved = 0;
    for (size_t i = 0; i < mask.m_nTotalPixel; ++i) {
      unresolved += v[i] == 0xFFFF;
      mask.m_pBuffer[i] = v[i] == 0xFFFF ? 128 : dropped[v[i]] ? 0 : 255;
    }
    ASSERT_TRUE(CChannelOP::QuickExpand(&mask, &wantOuter, 2));
    // Keep is shrunk from the grown outer mask, not from the segments themselves, so its edge
    // normally ends up 4 - 2 = 2 pixels inside them.
    ASSERT_TRUE(CChannelOP::QuickShrink(&wantOuter, &wantKeep, 4));

    CStrokeGrow grow;
    ASSERT_TRUE(grow.GrowStrokeByDrop(strokes, keep, outer, &labels));
    EXPECT_EQ(std::memcmp(outer->m_pBuffer, wantOuter.m_pBuffer, wantOuter.m_nTotalPixel), 0) << w << "x" << h;
    EXPECT_EQ(std::memcmp(keep->m_pBuffer, wantKeep.m_pBuffer, wantKeep.m_nTotalPixel), 0) << w << "x" << h;
    EXPECT_GT(unresolved, 0u) << "the border block in the corner stays";
  }
}

}  // namespace

// The colour tables the 8-bit conversions read.
static const bool g_tables = (InitImageCore(), true);
