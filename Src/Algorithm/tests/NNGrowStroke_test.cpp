#include "NNGrowStroke.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "AlgorithmThread.h"
#include "support/PoolScope.h"
#include "ColorSpace.h"
#include "GrowStroke.h"
#include "TarnholtRandom.h"

namespace {

class NNGrowStrokeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitImageCore(); }
};

wxSharedPtr<CChannel8> Plane(uint32_t w, uint32_t h) {
  wxSharedPtr<CChannel8> plane(new CChannel8);
  EXPECT_TRUE(plane->Create(w, h));
  std::memset(plane->m_pBuffer, 0, plane->m_nBufferSize);
  return plane;
}

// Left half reddish, right half bluish, each with a little noise.
void TwoHalves(CTarnholtImage16& image, uint32_t w, uint32_t h, bool sameColour) {
  ASSERT_TRUE(image.Create(w, h));
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const int n = TarnholtRand() % 1500;
      const bool left = sameColour || x < w / 2;
      image.m_pBuffer[y * w + x] = left ? CPixel16(40000 + n, 12000, 8000 + n) : CPixel16(6000, 15000 + n, 45000 - n);
    }
}

// Marks `count` inner pixels of the columns x0..x1 with the stroke value, row by row.
int Mark(CChannel8& strokes, uint32_t x0, uint32_t x1, uint8_t value, int count, uint32_t step = 1) {
  int marked = 0;
  for (uint32_t y = 1; y + 1 < strokes.m_nHeight && marked < count; ++y)
    for (uint32_t x = x0; x <= x1 && marked < count; x += step) {
      strokes.Set(x, y, value);
      ++marked;
    }
  return marked;
}

// Two halves of 80 x 60 with 600 keep marks on the left and 600 drop marks on the right.
wxSharedPtr<CChannel8> NNGrowStrokeSeparable(CTarnholtImage16& image) {
  TarnholtSeed(21);
  TwoHalves(image, 80, 60, false);
  wxSharedPtr<CChannel8> strokes = Plane(80, 60);
  Mark(*strokes, 5, 20, CStrokeGrow::KEEP, 600);
  Mark(*strokes, 60, 75, CStrokeGrow::DROP, 600);
  return strokes;
}

TEST_F(NNGrowStrokeTest, SeparableStrokesTrainAWellSeparatingNetwork) {
  CTarnholtImage16 image;
  wxSharedPtr<CChannel8> strokes = NNGrowStrokeSeparable(image), keep(new CChannel8), outer(new CChannel8);
  CStrokeGrow2 grow;
  ASSERT_TRUE(grow.GrowStroke(strokes, keep, outer, &image));
  EXPECT_EQ(grow.IsSuitableForStrokeMatting(), 1);
  EXPECT_GT(grow.m_ProbMap.Get(10, 30), 240);
  EXPECT_LT(grow.m_ProbMap.Get(70, 30), 15);
  EXPECT_EQ(grow.m_ProbMap.Get(0, 30), 0);
  // Unstroked parts of each half follow their side; a band opens along the middle.
  EXPECT_EQ(keep->Get(25, 55), 255);
  EXPECT_EQ(outer->Get(65, 55), 0);
  EXPECT_EQ(keep->Get(40, 30), 0);
  EXPECT_EQ(outer->Get(40, 30), 255);
  for (uint32_t i = 0; i < keep->m_nTotalPixel; ++i) ASSERT_TRUE(!keep->m_pBuffer[i] || outer->m_pBuffer[i]);
}

// The least training is TRAINING_SAMPLES presented samples; a limit below it stops sooner and
// says so, yet the network already tells the sides apart; one above it changes nothing.
TEST_F(NNGrowStrokeTest, ATrainingLimitStopsTheTrainingAndSaysSo) {
  struct Case {
    int limit;
    bool cut;
  // 800 presents fewer samples than the strokes hold: only some of them are drawn at all.
  } const cases[] = {{0, false}, {3200, true}, {800, true}, {2 * CStrokeGrow2::TRAINING_SAMPLES, false}};
  for (const Case& c : cases) {
    CTarnholtImage16 image;
    const wxSharedPtr<CChannel8> strokes = NNGrowStrokeSeparable(image);
    CStrokeGrow2 grow;
    grow.m_nTrainingLimit = c.limit;
    grow.m_pImage = &image;
    grow.m_pStrokeMap = strokes;
    ASSERT_TRUE(grow.TrainNN()) << c.limit;
    EXPECT_EQ(grow.m_bTrainingCut, c.cut) << c.limit;
    EXPECT_GT(grow.m_ProbMap.Get(10, 30), 128) << c.limit;
    EXPECT_LT(grow.m_ProbMap.Get(70, 30), 128) << c.limit;
  }
}

TEST_F(NNGrowStrokeTest, StrokesOnOneColourCannotBeSeparated) {
  TarnholtSeed(22);
  CTarnholtImage16 image;
  TwoHalves(image, 80, 60, true);
  wxSharedPtr<CChannel8> strokes = Plane(80, 60), keep(new CChannel8), outer(new CChannel8);
  Mark(*strokes, 5, 74, CStrokeGrow::KEEP, 700, 2);
  Mark(*strokes, 6, 75, CStrokeGrow::DROP, 700, 2);
  CStrokeGrow2 grow;
  ASSERT_TRUE(grow.GrowStroke(strokes, keep, outer, &image));
  EXPECT_EQ(grow.IsSuitableForStrokeMatting(), 0);
}

TEST_F(NNGrowStrokeTest, TooFewStrokedInnerPixelsFallBack) {
  struct Case {
    int samples;
    bool network;
  } const cases[] = {{999, false}, {1000, true}};
  for (const Case& c : cases) {
    TarnholtSeed(5);
    CTarnholtImage16 image;
    TwoHalves(image, 60, 50, false);
    wxSharedPtr<CChannel8> strokes = Plane(60, 50), keep(new CChannel8), outer(new CChannel8);
    // Strokes on the outermost rows and columns give no samples.
    for (uint32_t x = 0; x < 60; ++x) strokes->Set(x, 0, CStrokeGrow::KEEP);
    Mark(*strokes, 1, 28, CStrokeGrow::KEEP, c.samples / 2);
    Mark(*strokes, 31, 58, CStrokeGrow::DROP, c.samples - c.samples / 2);
    CStrokeGrow2 grow;
    ASSERT_TRUE(grow.GrowStroke(strokes, keep, outer, &image)) << c.samples;
    EXPECT_EQ(grow.IsSuitableForStrokeMatting() != -1, c.network) << c.samples;
    if (!c.network) {
      // The fallback's result is what comes back.
      wxSharedPtr<CChannel8> keep2(new CChannel8), outer2(new CChannel8);
      CStrokeGrow plain;
      ASSERT_TRUE(plain.GrowStroke(strokes, keep2, outer2, &image));
      EXPECT_EQ(std::memcmp(keep->m_pBuffer, keep2->m_pBuffer, keep->m_nBufferSize), 0);
      EXPECT_EQ(std::memcmp(outer->m_pBuffer, outer2->m_pBuffer, outer->m_nBufferSize), 0);
    }
  }
}

TEST_F(NNGrowStrokeTest, ASeedRepeatsARunOnOneThreadOrOnThePool) {
  TarnholtSeed(9);
  CTarnholtImage16 image;
  TwoHalves(image, 90, 70, false);
  wxSharedPtr<CChannel8> strokes = Plane(90, 70);
  Mark(*strokes, 5, 25, CStrokeGrow::KEEP, 800);
  Mark(*strokes, 65, 85, CStrokeGrow::DROP, 800);
  std::vector<uint8_t> results[2];
  for (int run = 0; run < 2; ++run) {
    std::unique_ptr<PoolScope> pool;
    if (run == 1) {
      pool = std::make_unique<PoolScope>(3);
      CAlgorithm::ForceBandHeightForTest(7);
    }
    TarnholtSeed(77);
    wxSharedPtr<CChannel8> keep(new CChannel8), outer(new CChannel8);
    CStrokeGrow2 grow;
    ASSERT_TRUE(grow.GrowStroke(strokes, keep, outer, &image));
    CAlgorithm::ForceBandHeightForTest(0);
    results[run].assign(grow.m_ProbMap.m_pBuffer, grow.m_ProbMap.m_pBuffer + grow.m_ProbMap.m_nBufferSize);
    results[run].insert(results[run].end(), keep->m_pBuffer, keep->m_pBuffer + keep->m_nBufferSize);
    results[run].insert(results[run].end(), outer->m_pBuffer, outer->m_pBuffer + outer->m_nBufferSize);
  }
  EXPECT_EQ(results[0], results[1]);
}

// The probability map and both masks of whole stroke ends, fingerprinted and compared with
// the results recorded before the network's pixel run was rewritten. The photos mix two
// overlapping colour clouds, so many pixels get outputs between the extremes, and their inner
// widths leave every remainder of four and eight pixels; the pool cuts them into short bands.
// Four and eight pixels at a time give the same bits.
TEST_F(NNGrowStrokeTest, StrokeEndsKeepTheirRecordedResults) {
  struct Case {
    uint32_t w, h;
    uint64_t fingerprint;
  } const cases[] = {{157, 113, 18012659270686990845ull},
                     {64, 40, 9557080391302277557ull},
                     {333, 61, 4257021602702212657ull},
                     {95, 50, 13498712762595154633ull}};
  PoolScope pool(3);
  CAlgorithm::ForceBandHeightForTest(9);
  for (const Case& c : cases)
    for (const bool avx : {false, true}) {
      TarnholtSeed(31);
      CTarnholtImage16 image;
      ASSERT_TRUE(image.Create(c.w, c.h));
      wxSharedPtr<CChannel8> strokes = Plane(c.w, c.h), keep(new CChannel8), outer(new CChannel8);
      for (uint32_t y = 0; y < c.h; ++y)
        for (uint32_t x = 0; x < c.w; ++x) {
          const int n = TarnholtRand() % 12000;
          const double dx = x - c.w / 2.0, dy = y - c.h / 2.0;
          image.m_pBuffer[y * c.w + x] = dx * dx + dy * dy < c.h * c.h / 9.0 ? CPixel16(30000 + n, 20000 + n / 2, 15000)
                                                                             : CPixel16(22000 + n, 24000, 20000 + n / 3);
        }
      Mark(*strokes, c.w / 2 - 6, c.w / 2 + 6, CStrokeGrow::KEEP, 1400);
      Mark(*strokes, 1, 10, CStrokeGrow::DROP, 600);
      Mark(*strokes, c.w - 11, c.w - 2, CStrokeGrow::DROP, 600);
      CStrokeGrow2 grow;
      grow.m_Network.m_cpu.m_bAVX = avx;
      ASSERT_TRUE(grow.GrowStroke(strokes, keep, outer, &image)) << c.w << "x" << c.h;
      ASSERT_NE(grow.IsSuitableForStrokeMatting(), -1) << c.w << "x" << c.h;
      uint64_t fingerprint = 14695981039346656037ull;
      for (const CChannel8* plane : {&grow.m_ProbMap, keep.get(), outer.get()})
        for (uint32_t i = 0; i < plane->m_nBufferSize; ++i)
          fingerprint = (fingerprint ^ plane->m_pBuffer[i]) * 1099511628211ull;
      EXPECT_EQ(fingerprint, c.fingerprint) << c.w << "x" << c.h << (avx ? " AVX" : "");
    }
  CAlgorithm::ForceBandHeightForTest(0);
}

TEST_F(NNGrowStrokeTest, ReducedCopyScaleAndCellLabels) {
  struct Case {
    uint32_t w, h;
    int scale;
    uint32_t cellsW;
  } const cases[] = {{300, 2, 1, 300}, {301, 2, 2, 151}, {2, 2400, 8, 1}, {3000, 2, 8, 375}};
  for (const Case& c : cases) {
    CTarnholtImage16 image;
    ASSERT_TRUE(image.Create(c.w, c.h));
    for (uint32_t i = 0; i < image.m_nTotalPixel; ++i) image.m_pBuffer[i] = CPixel16(65535, 0, 65535);
    CStrokeGrow2 grow;
    grow.m_pImage = &image;
    grow.m_pStrokeMap = Plane(c.w, c.h);
    ASSERT_TRUE(grow.m_ProbMap.Create(c.w, c.h));
    std::memset(grow.m_ProbMap.m_pBuffer, 200, grow.m_ProbMap.m_nBufferSize);
    ASSERT_TRUE(grow.CreateSmallSample());
    EXPECT_EQ(grow.m_nScale, c.scale) << c.w << "x" << c.h;
    EXPECT_EQ(grow.m_SmallSample.m_nWidth, c.cellsW) << c.w << "x" << c.h;
    const CPixel8 cell = grow.m_SmallSample.GetPixel(0, 0);
    EXPECT_EQ(cell.r, 255);
    EXPECT_EQ(cell.g, 0);
    EXPECT_EQ(cell.a, 200);
  }
  // A 2 x 2 cell: more than half of one kind and none of the other.
  struct Cell {
    uint8_t strokes[4];
    uint8_t label;
  } const cells[] = {{{1, 1, 1, 0}, 64}, {{3, 3, 3, 3}, 128}, {{1, 1, 0, 0}, 0}, {{3, 3, 3, 1}, 0}};
  for (const Cell& c : cells) {
    CTarnholtImage16 image;
    ASSERT_TRUE(image.Create(302, 2));
    CStrokeGrow2 grow;
    grow.m_pImage = &image;
    grow.m_pStrokeMap = Plane(302, 2);
    for (int i = 0; i < 4; ++i) grow.m_pStrokeMap->Set(i % 2, i / 2, c.strokes[i]);
    ASSERT_TRUE(grow.m_ProbMap.Create(302, 2));
    ASSERT_TRUE(grow.CreateSmallSample());
    EXPECT_EQ(grow.m_SmallTrimap.Get(0, 0), c.label);
  }
}

TEST(NNGrowStrokeBandTest, BandWidthFollowsHowWellTheNetworkSeparatesTheSides) {
  // 200 x 10 cells (R = 5): keep left of column 100, drop from it on.
  struct Case {
    const char* name;
    uint8_t keepAlpha, dropAlpha;
    int firstCleared, lastCleared;
  } const cases[] = {
      {"fully separated", 255, 0, 98, 100},   // E = 1
      {"not separated", 100, 100, 93, 105},   // E = R + 1
      {"drop side brighter", 0, 255, 93, 105},  // the difference is clamped at 0
  };
  for (const Case& c : cases) {
    CStrokeGrow2 grow;
    ASSERT_TRUE(grow.m_SmallTrimap.Create(200, 10));
    ASSERT_TRUE(grow.m_SmallSample.Create(200, 10));
    for (uint32_t y = 0; y < 10; ++y)
      for (uint32_t x = 0; x < 200; ++x) {
        const bool keep = x < 100;
        grow.m_SmallTrimap.Set(x, y, keep ? CStrokeGrow2::CELL_KEEP : CStrokeGrow2::CELL_DROP);
        *grow.m_SmallSample.GetBuffer(x, y) = CPixel8(0, 0, 0, keep ? c.keepAlpha : c.dropAlpha);
      }
    ASSERT_TRUE(grow.GenerateSmallTrimap());
    for (int x = c.firstCleared - 1; x <= c.lastCleared + 1; ++x) {
      const bool cleared = x >= c.firstCleared && x <= c.lastCleared;
      EXPECT_EQ(grow.m_SmallTrimap.Get(x, 5) == 0, cleared) << c.name << " at " << x;
    }
  }
  // A lone keep cell among drop cells: its windows hold one keep cell, so nothing clears.
  CStrokeGrow2 grow;
  ASSERT_TRUE(grow.m_SmallTrimap.Create(40, 40));
  ASSERT_TRUE(grow.m_SmallSample.Create(40, 40));
  std::memset(grow.m_SmallTrimap.m_pBuffer, CStrokeGrow2::CELL_DROP, grow.m_SmallTrimap.m_nBufferSize);
  std::memset(static_cast<void*>(grow.m_SmallSample.m_pBuffer), 0, grow.m_SmallSample.m_nBufferSize);
  grow.m_SmallTrimap.Set(20, 20, CStrokeGrow2::CELL_KEEP);
  ASSERT_TRUE(grow.GenerateSmallTrimap());
  EXPECT_EQ(grow.m_SmallTrimap.Get(20, 20), CStrokeGrow2::CELL_KEEP);
  EXPECT_EQ(grow.m_SmallTrimap.Get(19, 20), CStrokeGrow2::CELL_DROP);
}

// The features of a whole row come from rolled column sums; each pixel must still get exactly
// the features of its own 3 x 3 neighbourhood.
TEST(NNGrowStrokeFeatureTest, RowFeaturesEqualEachPixelsOwnFeatures) {
  const int w = 7, h = 3;
  std::vector<CPixel16> image(size_t(w) * h);
  TarnholtSeed(5);
  for (CPixel16& px : image) px = CPixel16(TarnholtRand() % 65536, TarnholtRand() % 65536, TarnholtRand() % 65536);
  image[w + 3] = CPixel16(65535, 0, 300);
  const CPixel16* row = image.data() + w + 1;
  std::vector<float> rolled(9 * (w - 2));
  CStrokeGrow2::GetPxVecs(row, w, w - 2, rolled.data());
  for (int x = 0; x < w - 2; ++x) {
    float one[9];
    CStrokeGrow2::GetPxVec(row + x, w, one);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(rolled[size_t(x) * 9 + i], one[i]) << "pixel " << x << ", feature " << i;
  }
  // Pixel (3, 1) by hand: its red range across the rows and along its own row.
  const CPixel16* p = image.data() + w + 3;
  const int r[3] = {p[-w].r, p->r, p[w].r};
  EXPECT_EQ(rolled[2 * 9 + 3], float((*std::max_element(r, r + 3) - *std::min_element(r, r + 3)) / 65536.0));
  EXPECT_EQ(rolled[2 * 9 + 6], float((65535 - std::min(p[-1].r, p[1].r)) / 65536.0));
  uint32_t green = 0;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) green += p[dy * w + dx].g;
  EXPECT_EQ(rolled[2 * 9 + 1], float(green / 589824.0));
}

// A 3 x 3 cell grid over a 7 x 5 photo: the last column and row of cells are cut short. On the
// pool, bands as short as a row still start on whole cell rows.
TEST(NNGrowStrokeSpreadTest, EveryPixelTakesItsCellsLabel) {
  CStrokeGrow2 grow;
  grow.m_nScale = 3;
  ASSERT_TRUE(grow.m_SmallTrimap.Create(3, 2));
  const uint8_t labels[6] = {CStrokeGrow2::CELL_KEEP, 0, CStrokeGrow2::CELL_DROP,
                             CStrokeGrow2::CELL_DROP, CStrokeGrow2::CELL_KEEP, 0};
  std::memcpy(grow.m_SmallTrimap.m_pBuffer, labels, 6);
  for (const int bandHeight : {0, 1, 2}) {
    std::unique_ptr<PoolScope> pool;
    if (bandHeight) pool = std::make_unique<PoolScope>(3);
    CAlgorithm::ForceBandHeightForTest(bandHeight);
    CChannel8 keep, outer;
    ASSERT_TRUE(grow.SpreadSmallTrimap(keep, outer, 7, 5));
    CAlgorithm::ForceBandHeightForTest(0);
    for (uint32_t y = 0; y < 5; ++y)
      for (uint32_t x = 0; x < 7; ++x) {
        const uint8_t label = labels[(y / 3) * 3 + x / 3];
        EXPECT_EQ(keep.Get(x, y), label == CStrokeGrow2::CELL_KEEP ? 255 : 0) << x << "," << y << " " << bandHeight;
        EXPECT_EQ(outer.Get(x, y), label == CStrokeGrow2::CELL_DROP ? 0 : 255) << x << "," << y << " " << bandHeight;
      }
  }
}

TEST_F(NNGrowStrokeTest, RefusesMismatchedStrokes) {
  CTarnholtImage16 image;
  ASSERT_TRUE(image.Create(20, 20));
  wxSharedPtr<CChannel8> keep(new CChannel8), outer(new CChannel8);
  CStrokeGrow2 grow;
  EXPECT_FALSE(grow.GrowStroke(Plane(21, 20), keep, outer, &image));
  EXPECT_EQ(grow.IsSuitableForStrokeMatting(), -1);
}

}  // namespace
