/*
 * Tests the splitting of a photo into numbered segments, first through whole runs and then one
 * stage at a time. In a label map 0xFFFF marks a border, 0 a pixel that has no segment yet, and
 * other values are segment numbers. The stage tests set m_nThreshold and the edge map by hand, let
 * InitGroupSeed write the first labels, then point m_pLabelMap at that map before GroupGrows works
 * on it in place. Growth is compared with a slow, plain second implementation, and threaded runs
 * with a run without helpers, byte for byte.
 */
#include "Segment.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>

#include "ColorSpace.h"
#include "TarnholtNew.h"
#include "TarnholtRandom.h"
#include "support/PoolScope.h"

namespace {

// What every finished label map must satisfy.
void ExpectSegmentation(const CChannel16& labels, const char* name) {
  const uint32_t w = labels.m_nWidth, h = labels.m_nHeight;
  // Sizes are counted by number, not by connected piece, so separate pieces that share a number
  // add up.
  std::map<uint16_t, int> sizes;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const uint16_t v = labels.Get(x, y);
      // The frame must be border on all four sides. Skipping it here also keeps the reads at x + 1
      // and y + 1 below inside the map.
      if (x == 0 || y == 0 || x + 1 == w || y + 1 == h) {
        ASSERT_EQ(v, 0xFFFF) << name << " frame at " << x << "," << y;
        continue;
      }
      if (v != 0 && v != 0xFFFF) ++sizes[v];
      // Right and below are enough: each touching pair is met once, from its left or upper pixel.
      // Different numbers must have a border or an unassigned pixel between them.
      const uint16_t right = labels.Get(x + 1, y), below = labels.Get(x, y + 1);
      for (uint16_t n : {right, below}) {
        if (v != 0 && v != 0xFFFF && n != 0 && n != 0xFFFF) {
          ASSERT_EQ(v, n) << name << ": two segments touch at " << x << "," << y;
        }
      }
    }
  for (const auto& [number, size] : sizes) EXPECT_GE(size, 64) << name << " segment " << number;
}

class SegmentTest : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite. The tests that start from hand-made edge maps do
  // without this fixture.
  static void SetUpTestSuite() { InitImageCore(); }
};

void Fill(CTarnholtImage8& image, uint32_t w, uint32_t h, CPixel8 colour) {
  ASSERT_TRUE(image.Create(w, h));
  for (uint32_t i = 0; i < image.m_nTotalPixel; ++i) image.m_pBuffer[i] = colour;
}

TEST_F(SegmentTest, FlatPhotoIsOneSegmentInsideABorderFrame) {
  // 10 x 10 leaves an interior of 8 x 8 = 64 pixels, exactly the smallest segment size allowed.
  // 700 is past the width of 640 above which seeding is reduced.
  struct Case {
    uint32_t w, h;
  } const cases[] = {{10, 10}, {40, 9}, {700, 20}};
  for (const Case& c : cases) {
    CTarnholtImage8 image;
    Fill(image, c.w, c.h, CPixel8(90, 140, 30, 255));
    CImageSegment segment;
    CChannel16 labels;
    EXPECT_EQ(segment.Segment(&image, &labels, 12), 1) << c.w;
    ExpectSegmentation(labels, "flat");
    if (c.w > 640) continue;  // reduced seeding leaves a wider frame of borders
    for (uint32_t y = 1; y + 1 < c.h; ++y)
      for (uint32_t x = 1; x + 1 < c.w; ++x) ASSERT_EQ(labels.Get(x, y), 1) << c.w << " at " << x << "," << y;
  }
}

TEST_F(SegmentTest, SyntheticAndRandomPhotosKeepTheInvariants) {
  // A fixed seed makes the noise the same on every run, so a failure can be repeated.
  TarnholtSeed(7);
  struct Case {
    const char* name;
    uint32_t w, h;
    int noise;
  } const cases[] = {{"discs on a ramp", 96, 80, 0}, {"noisy discs", 96, 80, 40}, {"reduced seeding", 700, 120, 6}};
  for (const Case& c : cases) {
    CTarnholtImage8 image;
    ASSERT_TRUE(image.Create(c.w, c.h));
    for (uint32_t y = 0; y < c.h; ++y)
      for (uint32_t x = 0; x < c.w; ++x) {
        // Discs of radius 15 are centred at x = 24, 72 and so on, on row 40. The probes below use
        // this: (24, 40) is a centre, and (24, 70) lies 30 rows down, well outside.
        const int dx = int(x % 48) - 24, dy = int(y) - 40;
        const bool disc = dx * dx + dy * dy < 15 * 15;
        int v = disc ? 220 : int(x * 100 / c.w);
        // The test for zero avoids a modulo by zero. Without the clamp, a dark ramp pixel pushed
        // below 0 would wrap to a bright value in the cast to a byte.
        if (c.noise) v = std::clamp(v + TarnholtRand() % c.noise - c.noise / 2, 0, 255);
        image.m_pBuffer[y * c.w + x] = CPixel8(uint8_t(v), uint8_t(disc ? 40 : v), 60, 255);
      }
    CImageSegment segment;
    CChannel16 labels;
    EXPECT_GT(segment.Segment(&image, &labels, 12), 0) << c.name;
    ExpectSegmentation(labels, c.name);
    // The disc and the ramp around it end up in different segments.
    const uint16_t inside = labels.Get(24, 40), outside = labels.Get(24, 70);
    EXPECT_NE(inside, outside) << c.name;
  }
  CTarnholtImage8 noise;
  ASSERT_TRUE(noise.Create(64, 64));
  for (uint32_t i = 0; i < noise.m_nTotalPixel; ++i)
    noise.m_pBuffer[i] = CPixel8(uint8_t(TarnholtRand()), uint8_t(TarnholtRand()), uint8_t(TarnholtRand()), 255);
  CImageSegment segment;
  CChannel16 labels;
  // Pure noise may yield any number of segments, so the count is not checked, only the rules of
  // the map.
  segment.Segment(&noise, &labels, 12);
  ExpectSegmentation(labels, "noise");
}

TEST(SegmentSeedTest, RunsSeedAndMergeIntoTheSmallerNumber) {
  // Two runs of the first row, separated by a wall, are joined by the second row; edge 12
  // seeds, 13 does not. The edge map is framed by walls so that the frame hides nothing.
  const uint8_t values[] = {0, 12, 13, 0, 0, 0, 0, 0, 0, 0, 13, 13, 13, 13, 13};
  CImageSegment segment;
  segment.m_nThreshold = 12;
  CChannel16 labels;
  CChannel8 inner;
  ASSERT_TRUE(inner.Create(7, 5));
  // Sets the outer ring to 255 as well; the 5 x 3 values then go in one pixel from each side.
  std::memset(inner.m_pBuffer, 255, inner.m_nBufferSize);
  for (uint32_t y = 0; y < 3; ++y)
    for (uint32_t x = 0; x < 5; ++x) inner.Set(x + 1, y + 1, values[y * 5 + x]);
  // Row one gives 0, 12 the number 1, leaves 13 unlabelled and starts number 2 after it. Row two
  // touches both runs, so 2 is folded into 1 in the row above too.
  ASSERT_TRUE(segment.InitGroupSeed(&inner, &labels));
  EXPECT_EQ(segment.m_nGroupCount, 2);  // the retired number still counts
  const uint16_t expected[3][5] = {{1, 1, 0, 1, 1}, {1, 1, 1, 1, 1}, {0, 0, 0, 0, 0}};
  for (uint32_t y = 0; y < 3; ++y)
    for (uint32_t x = 0; x < 5; ++x) EXPECT_EQ(labels.Get(x + 1, y + 1), expected[y][x]) << x << "," << y;
  EXPECT_EQ(labels.Get(0, 2), 0xFFFF);
}

TEST(SegmentSeedTest, TooManySeedsStopWithTheOverflowCount) {
  // A checkerboard of flat pixels: every one starts a number of its own.
  CChannel8 edge;
  // Half of 160000 pixels are flat and none touches another by a side, so 80000 numbers would be
  // needed, more than 16 bits can hold.
  ASSERT_TRUE(edge.Create(400, 400));
  for (uint32_t y = 0; y < 400; ++y)
    for (uint32_t x = 0; x < 400; ++x) edge.Set(x, y, (x + y) % 2 ? 255 : 0);
  CImageSegment segment;
  segment.m_nThreshold = 12;
  CChannel16 labels;
  // An overflow is not a failed call: the result is still true, and only the count tells the
  // caller to stop.
  ASSERT_TRUE(segment.InitGroupSeed(&edge, &labels));
  EXPECT_EQ(segment.m_nGroupCount, CImageSegment::TOO_MANY_GROUPS);
  EXPECT_NE(labels.Get(0, 0), 0xFFFF);  // no frame after an overflow
}

TEST(SegmentGrowTest, SmallSegmentsDissolveAndRegrowFromTheirNeighbours) {
  for (const int side : {7, 8}) {  // 7 x 9 = 63 pixels dissolves, 8 x 8 = 64 stays
    const uint32_t w = 24, h = 24, ph = side == 7 ? 9 : 8;
    CImageSegment segment;
    segment.m_nThreshold = 12;
    ASSERT_TRUE(segment.m_Edge.Create(w, h));
    // An edge of 20 lies above the threshold of 12, so nothing here could seed anew; freed pixels
    // can only be taken by growth from a segment that remains.
    std::memset(segment.m_Edge.m_pBuffer, 20, segment.m_Edge.m_nBufferSize);
    CChannel16 labels;
    ASSERT_TRUE(labels.Create(w, h));
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        const bool frame = x == 0 || y == 0 || x + 1 == w || y + 1 == h;
        // The patch is segment 2, the ring a border one pixel wide around it, and the rest segment
        // 1. For side 7 the patch spans columns 8 to 14 and rows 8 to 16, the ring columns 7 to 15
        // and rows 7 to 17.
        const bool patch = x >= 8 && x < 8u + side && y >= 8 && y < 8 + ph;
        const bool ring = x >= 7 && x < 9u + side && y >= 7 && y < 9 + ph;
        labels.Set(x, y, frame || (ring && !patch) ? 0xFFFF : patch ? 2 : 1);
      }
    segment.m_pLabelMap = &labels;
    ASSERT_TRUE(segment.BlockOptimize());
    ExpectSegmentation(labels, "regrown");
    EXPECT_EQ(labels.Get(10, 10), side == 7 ? 1 : 2) << side;
    // (7, 10) is on the ring. When the patch dissolves, the border has nothing left to separate
    // and must be absorbed too; otherwise it stays.
    EXPECT_EQ(labels.Get(7, 10), side == 7 ? 1 : 0xFFFF) << side;
  }
}

TEST(SegmentGrowTest, EdgeAtTheThresholdSeedsAndOneAboveJoinsLater) {
  CImageSegment segment;
  segment.m_nThreshold = 12;
  ASSERT_TRUE(segment.m_Edge.Create(12, 12));
  std::memset(segment.m_Edge.m_pBuffer, 12, segment.m_Edge.m_nBufferSize);
  for (uint32_t x = 0; x < 12; ++x) segment.m_Edge.Set(x, 6, 13);
  CChannel16 labels;
  ASSERT_TRUE(segment.InitGroupSeed(&segment.m_Edge, &labels));
  // Seeding takes edges up to 12, so the row of 13 stays free and cuts the map into segment 1
  // above and segment 2 below.
  EXPECT_EQ(labels.Get(3, 6), 0);
  EXPECT_EQ(labels.Get(3, 3), 1);
  EXPECT_EQ(labels.Get(3, 8), 2);
  segment.m_pLabelMap = &labels;
  ASSERT_TRUE(segment.GroupGrows());
  // The row of 13 lies between two segments: each pixel meets both at once.
  for (uint32_t x = 1; x < 11; ++x) EXPECT_EQ(labels.Get(x, 6), 0xFFFF) << x;
}

// Growing as written: every level rescans the whole map for pixels to queue.
void GrowByFullScans(const CChannel8& edge, CChannel16& labels, int threshold) {
  const int w = int(labels.m_nWidth), h = int(labels.m_nHeight);
  auto segmentAt = [&](int p) { return labels.m_pBuffer[p] != 0 && labels.m_pBuffer[p] != 0xFFFF; };
  const int step[4] = {-1, 1, -w, w};
  // Levels up to the threshold were already used by seeding, so growth starts one above it.
  for (int t = threshold + 1; t <= 255; ++t) {
    // The queue is filled before any label of this level is written, so the scan sees only the
    // result of the level before.
    std::vector<int> queue;
    for (int y = 1; y + 1 < h; ++y)
      for (int x = 1; x + 1 < w; ++x) {
        const int p = y * w + x;
        if (edge.m_pBuffer[p] > t || labels.m_pBuffer[p] != 0) continue;
        if (segmentAt(p - 1) || segmentAt(p + 1) || segmentAt(p - w) || segmentAt(p + w)) queue.push_back(p);
      }
    for (size_t i = 0; i < queue.size(); ++i) {
      const int p = queue[i];
      // Several neighbours may have queued the same pixel; the first visit decides it.
      if (labels.m_pBuffer[p]) continue;
      uint16_t found = 0;
      for (int d : step)
        if (segmentAt(p + d)) {
          // Neighbours 1, 1, 2 take found from 1 to 1 to 0xFFFF, and once there it stays: a pixel
          // that meets two segments becomes a border.
          if (found && found != labels.m_pBuffer[p + d]) found = 0xFFFF;
          if (found != 0xFFFF) found = labels.m_pBuffer[p + d];
        }
      labels.m_pBuffer[p] = found;
      // Borders do not spread; only a pixel that joined a segment queues its neighbours.
      if (found == 0xFFFF || !found) continue;
      // Neighbours join at the same level, so a level is flooded completely before the next. The
      // frame is already labelled and never queued, which keeps p + d inside the map.
      for (int d : step)
        if (!labels.m_pBuffer[p + d] && edge.m_pBuffer[p + d] <= t) queue.push_back(p + d);
    }
  }
}

// A noisy checkerboard: many free pixels at every level, in pieces within one band of rows and
// pieces across several.
void SegmentTestBoard(CTarnholtImage8& image, uint32_t w, uint32_t h, uint32_t square) {
  ASSERT_TRUE(image.Create(w, h));
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const int v = ((x / square + y / square) % 2 ? 200 : 40) + TarnholtRand() % 50;
      image.m_pBuffer[y * w + x] = CPixel8(uint8_t(v), uint8_t(v / 2), uint8_t(255 - v), 255);
    }
}

TEST_F(SegmentTest, GrowingVisitsOnlyTheNewLevelYetMatchesFullRescans) {
  // Without helpers the bands run one after the other; with them side by side.
  for (const int helpers : {0, 4}) {
    PoolScope pool(helpers);
    // Seeded inside the loop so that both helper counts get the same picture.
    TarnholtSeed(11);
    CTarnholtImage8 image;
    SegmentTestBoard(image, 400, 300, 30);
    CImageSegment segment;
    CChannel16 labels;
    segment.m_nThreshold = 12;
    ASSERT_TRUE(CImageSegment::BuildEdge(&image, &segment.m_Edge));
    ASSERT_TRUE(segment.InitGroupSeed(&segment.m_Edge, &labels));
    CChannel16 reference;
    // Copied after seeding and before growing, because GroupGrows changes labels in place and both
    // methods must start from the same seeds.
    ASSERT_TRUE(reference.DuplicateFrom(&labels));
    segment.m_pLabelMap = &labels;
    ASSERT_TRUE(segment.GroupGrows());
    GrowByFullScans(segment.m_Edge, reference, 12);
    EXPECT_EQ(std::memcmp(labels.m_pBuffer, reference.m_pBuffer, labels.m_nBufferSize), 0) << helpers;
  }
}

TEST_F(SegmentTest, HelpersAndBandsLeaveTheMapAsOneThreadMakesIt) {
  TarnholtSeed(5);
  CTarnholtImage16 photo;
  ASSERT_TRUE(photo.Create(900, 620));
  for (uint32_t y = 0; y < photo.m_nHeight; ++y)
    for (uint32_t x = 0; x < photo.m_nWidth; ++x) {
      const int dx = int(x % 150) - 75, dy = int(y % 150) - 75;
      const int v = (dx * dx + dy * dy < 50 * 50 ? 50000 : 12000) + TarnholtRand() % 6000;
      // v stays below 56000, so 60000 - v cannot go negative, and x * 60 reaches at most 899 * 60
      // = 53940; all three fit 16 bits.
      photo.m_pBuffer[y * photo.m_nWidth + x] = CPixel16(uint16_t(v), uint16_t(60000 - v), uint16_t(x * 60));
    }
  CChannel16 reference;
  {
    PoolScope pool(0);
    CImageSegment segment;
    ASSERT_TRUE(segment.RunSynchronously(&photo, nullptr, &reference));
  }
  struct Case {
    // Neither 7 nor 64 divides the 620 rows (88 * 7 + 4, 9 * 64 + 44), so the forced heights do
    // not split the picture evenly.
    int helpers, bandRows;
  } const cases[] = {{8, 0}, {8, 7}, {3, 64}};
  for (const Case& c : cases) {
    PoolScope pool(c.helpers);
    CAlgorithm::ForceBandHeightForTest(c.bandRows);
    CChannel16 labels;
    CImageSegment segment;
    ASSERT_TRUE(segment.RunSynchronously(&photo, nullptr, &labels));
    EXPECT_EQ(std::memcmp(labels.m_pBuffer, reference.m_pBuffer, labels.m_nBufferSize), 0)
        << c.helpers << " helpers, bands of " << c.bandRows;
  }
}

TEST_F(SegmentTest, AlgorithmFailsWhenSegmentationGivesNothing) {
  CTarnholtImage16 photo;
  ASSERT_TRUE(photo.Create(30, 30));
  for (uint32_t i = 0; i < photo.m_nTotalPixel; ++i) photo.m_pBuffer[i] = CPixel16(20000, 30000, 1000);
  CChannel16 labels;
  CImageSegment segment;
  EXPECT_TRUE(segment.RunSynchronously(&photo, nullptr, &labels));
  EXPECT_EQ(labels.Get(15, 15), 1);
  // A missing output or a missing photo gives false, and the same object is used again afterwards.
  EXPECT_FALSE(segment.RunSynchronously(&photo, nullptr, nullptr));
  EXPECT_FALSE(segment.RunSynchronously(nullptr, nullptr, &labels));
  // Allocations past the 8-bit copy fail inside the segmentation itself.
  bool sawFailure = false;
  for (int nth = 2; nth < 12; ++nth) {
    TarnholtFailAllocationForTest(nth);
    const bool ok = segment.RunSynchronously(&photo, nullptr, &labels);
    // Switched off before the result is judged, so a count that was not reached cannot strike
    // later. A run that still succeeds must deliver a map that keeps all the rules.
    TarnholtFailAllocationForTest(0);
    if (!ok) sawFailure = true;
    else ExpectSegmentation(labels, "after an allocation failure elsewhere");
  }
  EXPECT_TRUE(sawFailure);
}

}  // namespace
