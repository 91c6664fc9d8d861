#include "ContentAwareScale.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <set>
#include <vector>

#include "support/JobThread.h"
#include "support/PoolScope.h"
#include "support/TestPlanes.h"

namespace {

using PARAM = CContentAwareScale::_PARAM_;

PARAM Record(int nx, int ny, bool bAnalyse, const CChannel8* pProtection = nullptr) {
  PARAM p;
  p.nx = nx;
  p.ny = ny;
  p.bAnalyse = bAnalyse;
  p.pProtection = pProtection;
  return p;
}

void Noise(CTarnholtImage16& image, int w, int h, unsigned seed) {
  std::mt19937 random(seed);
  Fill(image, uint32_t(w), uint32_t(h), [&](int, int) {
    return CPixel16(uint16_t(random()), uint16_t(random()), uint16_t(random()));
  });
}

// Diagonal bands and a bright square: long structures for the seams to wind around.
CPixel16 Structured(int x, int y) {
  const uint16_t v = ((x + 2 * y) / 5) % 2 ? 60000 : 5000;
  const bool square = x > 20 && x < 34 && y > 8 && y < 20;
  return CPixel16(square ? 65535 : v, v, uint16_t(x * 900));
}

class ContentAwareScaleTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(m_thread.Running()); }
  // One job on the algorithm thread; its result.
  bool Run(CContentAwareScale& scale, const CTarnholtImage16& src, CTarnholtImage16& dst, PARAM param) {
    m_thread->DoAlgorithm(&scale, const_cast<CTarnholtImage16*>(&src), &dst, &param, int(++m_nJobs));
    EXPECT_TRUE(m_poster.WaitForEnds(m_nJobs));
    return m_poster.Ends().back() == std::make_pair(int(m_nJobs), 1);
  }
  std::vector<unsigned long long> ProgressOfLastJob() {
    std::vector<unsigned long long> progress;
    for (const PostedMessage& m : m_poster.Messages()) {
      if (m.wParam < ALGORITHM_END_OFFSET)
        progress.push_back(m.wParam);
      else if (m.wParam - ALGORITHM_END_OFFSET == m_nJobs)
        break;
      else
        progress.clear();
    }
    return progress;
  }

  CAbortingPoster m_poster;
  CJobThread m_thread{&m_poster};
  size_t m_nJobs = 0;
};

TEST_F(ContentAwareScaleTest, EverySeamNumbersEachLineOnceAndIsConnected) {
  CTarnholtImage16 random, structured;
  Noise(random, 47, 31, 3);
  Fill(structured, 60, 36, Structured);
  for (const CTarnholtImage16* src : {&random, &structured}) {
    CContentAwareScale scale;
    CTarnholtImage16 dst;
    ASSERT_TRUE(Run(scale, *src, dst, Record(0, 0, true)));
    const int mw = int(src->m_nWidth / 2), mh = int(src->m_nHeight / 2);
    ASSERT_TRUE(scale.m_pHSeanMap && scale.m_pVSeanMap);
    // Cell of seam s in line i at its compact position: the cells before it not removed earlier.
    const auto check = [&](const uint16_t* map, int lines, int cells, size_t lineStep, size_t cellStep) {
      std::vector<std::vector<int>> pos(size_t(cells) + 1, std::vector<int>(size_t(lines), -1));
      for (int i = 0; i < lines; ++i) {
        std::set<int> seen;
        for (int c = 0; c < cells; ++c) {
          const int s = map[size_t(i) * lineStep + size_t(c) * cellStep];
          ASSERT_TRUE(s >= 1 && s <= cells && seen.insert(s).second) << "line " << i << " cell " << c;
          int compact = 0;
          for (int b = 0; b < c; ++b) compact += map[size_t(i) * lineStep + size_t(b) * cellStep] > s;
          pos[size_t(s)][size_t(i)] = compact;
        }
      }
      for (int s = 1; s <= cells; ++s)
        for (int i = 1; i < lines; ++i)
          ASSERT_LE(std::abs(pos[size_t(s)][size_t(i)] - pos[size_t(s)][size_t(i - 1)]), 1) << "seam " << s;
    };
    check(scale.m_pHSeanMap, mh, mw, size_t(mw), 1);
    check(scale.m_pVSeanMap, mw, mh, 1, size_t(mw));
    // Border energy is 0, so the first vertical seam ends in the bottom row's first cell.
    EXPECT_EQ(scale.m_pHSeanMap[size_t(mh - 1) * mw], 1);
  }
}

TEST_F(ContentAwareScaleTest, TheSourceSizeCopiesAndBothTargetsBelowChangeOnlyTheWidth) {
  CTarnholtImage16 src, dst;
  Noise(src, 30, 20, 5);
  CContentAwareScale scale;
  ASSERT_TRUE(Run(scale, src, dst, Record(30, 20, false)));
  EXPECT_TRUE(SameImage(src, dst));
  EXPECT_EQ(ProgressOfLastJob(), (std::vector<unsigned long long>{100}));
  EXPECT_FALSE(scale.m_pHSeanMap || scale.m_pVSeanMap) << "no analysis";

  ASSERT_TRUE(Run(scale, src, dst, Record(21, 13, false)));
  EXPECT_EQ(dst.m_nWidth, 21u);
  EXPECT_EQ(dst.m_nHeight, 20u);
  EXPECT_FALSE(Run(scale, src, dst, Record(31, 20, false))) << "targets above the source";
}

TEST_F(ContentAwareScaleTest, FewRemovedSeamsKeepTheFirstColumns) {
  // 6 -> 4 removes no seam (e = 1), 5 -> 4 neither (e = 0).
  for (int w : {6, 5}) {
    CTarnholtImage16 src, dst;
    Noise(src, w, 6, unsigned(w));
    CContentAwareScale scale;
    ASSERT_TRUE(Run(scale, src, dst, Record(4, 6, false)));
    ASSERT_EQ(dst.m_nWidth, 4u);
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 4; ++x) ASSERT_EQ(dst.GetPixel(x, y), src.GetPixel(x, y)) << w << ": " << x << "," << y;
  }
}

TEST(ContentAwareScaleSteps, MinValuePosTies) {
  const unsigned M = UINT_MAX;  // the missing neighbour at either end
  const struct Case {
    unsigned a, b, d;
    int step;
  } cases[] = {
      // inside
      {1, 2, 3, -1}, {1, 2, 1, 1}, {1, 2, 0, 1}, {2, 1, 3, 0}, {2, 1, 1, 1}, {1, 1, 2, 0}, {1, 1, 1, 1},
      {3, 2, 1, 1},
      // at the last position: only a smaller A moves
      {1, 2, M, -1}, {2, 2, M, 0}, {3, 2, M, 0},
      // at 0: a tie moves
      {M, 2, 2, 1}, {M, 2, 1, 1}, {M, 1, 2, 0},
      // a single cell
      {M, 5, M, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(GetMinValuePos(c.a, c.b, c.d), c.step) << c.a << " " << c.b << " " << c.d;
  EXPECT_EQ(GetMinValue(4, 2, 9), 2u);
}

// Red 1000 x + x % 2 over columns, so means show which columns they took and round down.
CPixel16 Columns(int x, int) { return CPixel16(uint16_t(1000 * x + x % 2), 0, 0, uint16_t(100 * x)); }

TEST_F(ContentAwareScaleTest, RemovedRunsAreAveragedIntoTheirKeptNeighbours) {
  CTarnholtImage16 src, dst;
  Fill(src, 12, 2, Columns);
  CContentAwareScale scale;
  // One map row of six cells; narrowing to 6 gives e = 3: seams 1 and 2 are removed.
  scale.m_nMapWidth = 6;
  scale.m_nMapHeight = 1;
  scale.m_pHSeanMap = new uint16_t[6]{1, 3, 2, 4, 5, 6};
  ASSERT_TRUE(Run(scale, src, dst, Record(6, 2, false)));
  ASSERT_EQ(dst.m_nWidth, 6u);
  const auto mean = [&](std::vector<int> cols) {
    int r = 0, a = 0;
    for (int c : cols) r += Columns(c, 0).r, a += Columns(c, 0).a;
    return std::make_pair(r / int(cols.size()), a / int(cols.size()));
  };
  // A run at the start loses its first pixel, one between kept cells is shared out, the last
  // cell is dropped.
  const std::vector<std::vector<int>> expected = {{1, 2}, {3, 4}, {5, 6}, {7}, {8}, {9}};
  for (int y = 0; y < 2; ++y)
    for (int j = 0; j < 6; ++j) {
      const CPixel16 p = dst.GetPixel(j, y);
      EXPECT_EQ(std::make_pair(int(p.r), int(p.a)), mean(expected[size_t(j)])) << j;
    }
}

TEST_F(ContentAwareScaleTest, AnOddSizeNeverShowsItsLastLine) {
  CTarnholtImage16 wide, tall, dst;
  Fill(wide, 21, 9, [](int x, int y) { return CPixel16(x == 20 ? 65535 : uint16_t((x * 7 + y * 13) % 10 * 100), 0, 0); });
  Fill(tall, 9, 21, [](int x, int y) { return CPixel16(y == 20 ? 65535 : uint16_t((x * 7 + y * 13) % 10 * 100), 0, 0); });
  for (int target : {20, 15, 8}) {
    CContentAwareScale scale;
    ASSERT_TRUE(Run(scale, wide, dst, Record(target, 9, false)));
    ASSERT_EQ(dst.m_nWidth, uint32_t(target));
    ASSERT_EQ(dst.m_nHeight, 9u);
    for (uint32_t i = 0; i < dst.m_nTotalPixel; ++i) ASSERT_LT(dst.m_pBuffer[i].r, 1000) << target;
    CContentAwareScale lower;
    ASSERT_TRUE(Run(lower, tall, dst, Record(9, target, false)));
    ASSERT_EQ(dst.m_nWidth, 9u);
    ASSERT_EQ(dst.m_nHeight, uint32_t(target));
    for (uint32_t i = 0; i < dst.m_nTotalPixel; ++i) ASSERT_LT(dst.m_pBuffer[i].r, 1000) << target;
  }
}

TEST_F(ContentAwareScaleTest, AProtectedStripeKeepsItsWidth) {
  const int w = 100, h = 40, from = 40, to = 56;  // a stripe 16 pixels wide
  std::mt19937 random(9);
  CTarnholtImage16 src, dst;
  Fill(src, w, h, [&](int x, int) {
    const uint16_t v = uint16_t(random());
    return x >= from && x < to ? CPixel16(30000, 30000, 30000) : CPixel16(v, v, v);
  });
  const wxSharedPtr<CChannel8> mask = MakeMask(w, h, [&](int x, int) { return x >= from && x < to ? 255 : 0; });
  // Columns of a middle row holding the stripe's grey.
  const auto stripe = [&] {
    int n = 0;
    for (uint32_t x = 0; x < dst.m_nWidth; ++x) n += dst.GetPixel(x, h / 2) == CPixel16(30000, 30000, 30000);
    return n;
  };
  for (const CChannel8* protection : {mask.get(), static_cast<CChannel8*>(nullptr)}) {
    CContentAwareScale scale;
    ASSERT_TRUE(Run(scale, src, dst, Record(0, 0, true, protection)));
    ASSERT_TRUE(Run(scale, src, dst, Record(60, h, false)));
    if (protection)
      EXPECT_NEAR(stripe(), to - from, 2);
    else
      EXPECT_LT(stripe(), (to - from) / 2);
  }
}

TEST_F(ContentAwareScaleTest, AScalingRunAnalysesEverySeamAndAnAbortLeavesNoMap) {
  CTarnholtImage16 src, first, second;
  Noise(src, 240, 40, 12);
  {
    CContentAwareScale scale;
    ASSERT_TRUE(Run(scale, src, first, Record(0, 0, true)));
    ASSERT_TRUE(Run(scale, src, first, Record(180, 40, false)));
    ASSERT_TRUE(Run(scale, src, second, Record(100, 40, false)));
  }
  CContentAwareScale lazy;
  CTarnholtImage16 dst;
  ASSERT_TRUE(Run(lazy, src, dst, Record(180, 40, false)));
  EXPECT_TRUE(SameImage(dst, first));
  ASSERT_TRUE(Run(lazy, src, dst, Record(100, 40, false)));
  EXPECT_TRUE(SameImage(dst, second)) << "the lazy analysis ordered every seam";

  // 10: before the width analysis; 18: inside it (100 columns left of 120); 55: between the
  // two; 100 - 10 * 45 / 20 would be inside the height one, which has fewer than 100 rows.
  for (unsigned long long at : {10ull, 18ull, 55ull}) {
    CContentAwareScale scale;
    m_poster.m_nAbortAt = at;
    EXPECT_FALSE(Run(scale, src, dst, Record(0, 0, true))) << at;
    EXPECT_FALSE(scale.m_pHSeanMap || scale.m_pVSeanMap) << at;
    m_poster.m_nAbortAt = 1000;
    ASSERT_TRUE(Run(scale, src, dst, Record(100, 40, false))) << at;
    EXPECT_TRUE(SameImage(dst, second)) << at;
  }
}

// The cumulative energy is built in parts across the seams, as many as the pool has helpers:
// every count orders the same seams, with and without a protected block, on maps wider and
// taller than a block of lines and parts narrower than their margins.
TEST(ContentAwareScaleBands, OneBandAndManyOrderTheSameSeams) {
  CTarnholtImage16 random, structured;
  Noise(random, 300, 180, 7);
  Fill(structured, 260, 300, Structured);
  CChannel8 protection;
  ASSERT_TRUE(protection.Create(260, 300));
  for (uint32_t y = 0; y < 300; ++y)
    for (uint32_t x = 0; x < 260; ++x) protection.Set(x, y, x > 100 && x < 140 && y > 50 && y < 200 ? 255 : 0);
  const struct {
    const char* what;
    const CTarnholtImage16* src;
    const CChannel8* protection;
  } kCases[] = {{"noise", &random, nullptr}, {"structured, protected", &structured, &protection}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    std::vector<std::vector<uint16_t>> maps;
    for (int helpers : {0, 3, 8}) {
      PoolScope pool(helpers);
      CContentAwareScale scale;
      CTarnholtImage16 dst;
      PARAM param = Record(0, 0, true, c.protection);
      ASSERT_TRUE(scale.RunSynchronously(const_cast<CTarnholtImage16*>(c.src), &dst, &param)) << helpers;
      const size_t cells = size_t(c.src->m_nWidth / 2) * (c.src->m_nHeight / 2);
      std::vector<uint16_t> both(scale.m_pHSeanMap, scale.m_pHSeanMap + cells);
      both.insert(both.end(), scale.m_pVSeanMap, scale.m_pVSeanMap + cells);
      maps.push_back(std::move(both));
    }
    EXPECT_TRUE(maps[1] == maps[0]) << "3 helpers";
    EXPECT_TRUE(maps[2] == maps[0]) << "8 helpers";
  }
}

}  // namespace
