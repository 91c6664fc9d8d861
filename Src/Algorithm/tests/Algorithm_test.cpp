/*
 * Checks how an algorithm cuts an image into bands of rows, hands each band its pixel blocks and
 * brings the results back together. The first tests take the steps singly: SplitToTasks fills
 * m_rgTasks, PeekTask lends a band its blocks, and PutBackBlock writes finished rows. Later ones
 * send small filters through RunSynchronously and compare the outcome with one worked out in a
 * plain loop. Helper count, forced band height and a planned allocation failure are set before the
 * run they should affect. The closing test covers parameter records whose size differs between
 * caller and algorithm.
 */
#include "Algorithm.h"

#include <gtest/gtest.h>

#include <memory>

#include "AlgorithmThread.h"
#include "support/PoolScope.h"

namespace {

// SplitToTasks reads only an image's size, so a one-pixel image carrying a photo's size
// fields stands in for the photo.
struct SizedImage : CTarnholtImage16 {
  SizedImage(uint32_t w, uint32_t h) {
    Create(1, 1);
    m_nWidth = w;
    m_nHeight = h;
    // Only one pixel lies behind these sizes, so the image must not be given to anything that
    // reads or writes pixels by them.
    m_nTotalPixel = w * h;
  }
};

// Every pixel tells its position and some noise; alpha varies too, so that a lost alpha shows.
void FillPattern(CTarnholtImage16& image, uint32_t w, uint32_t h) {
  ASSERT_TRUE(image.Create(w, h));
  uint32_t seed = 12345;
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      // The seed starts from a constant and unsigned arithmetic wraps, so each run of the tests
      // sees the same pixels. Green holds y * 1000 + x, for example 9002 at column 2 of row 9,
      // which tells where a misplaced pixel came from.
      seed = seed * 1664525u + 1013904223u;
      image.PutPixel(x, y, CPixel16(uint16_t(seed >> 16), uint16_t(y * 1000 + x), uint16_t(seed), uint16_t(seed >> 8)));
    }
  }
}


// Row ranges are half open: from is the first row, to is one past the last. Source rows may be
// negative or pass the image height, because the overlap is not clipped at the image edge. The
// defaulted comparison lets one EXPECT_EQ check all four bounds.
struct BandRows {
  int srcFrom, srcTo, dstFrom, dstTo;
  bool operator==(const BandRows&) const = default;
};
BandRows RowsOf(const ALGORITHM_TASK& t) { return {t.nSrcFrom, t.nSrcTo, t.nDstFrom, t.nDstTo}; }

// The rows field is the height of a whole block, overlap on both sides included, and 0 leaves the
// choice to the split. A forcedHeight above 0 instead gives the rows a band writes, before
// rounding up to rowMultiple.
struct SplitCase {
  const char* name;
  uint32_t width, height;
  int overlap, rows, helpers, forcedHeight;
  size_t bands;  // 0: the split is refused
  BandRows first, last;
  int rowMultiple = 1;
};

class SplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTest, BuildsContiguousBands) {
  const SplitCase& c = GetParam();
  PoolScope pool(c.helpers);
  CAlgorithm::ForceBandHeightForTest(c.forcedHeight);
  SizedImage image(c.width, c.height);
  CAlgorithm algorithm;
  algorithm.m_pSrcImage = &image;

  ASSERT_EQ(algorithm.SplitToTasks(c.overlap, c.rows, c.rowMultiple), c.bands > 0);
  const std::vector<ALGORITHM_TASK>& tasks = algorithm.m_rgTasks;
  ASSERT_EQ(tasks.size(), c.bands);
  // A refused split leaves no tasks, and front() or back() on an empty vector is undefined, so the
  // test has to stop here.
  if (c.bands == 0) return;
  EXPECT_EQ(RowsOf(tasks.front()), c.first);
  EXPECT_EQ(RowsOf(tasks.back()), c.last);
  if (c.bands == 1) {
    EXPECT_EQ(tasks[0].pSrcImage, &image);  // one band works on the real images
    return;
  }
  // Each band must begin where the one before ended. A gap would leave rows unprocessed, and a
  // shared row would be written by two bands.
  int next = 0;
  for (const ALGORITHM_TASK& task : tasks) {
    EXPECT_EQ(task.nDstFrom, next);
    EXPECT_EQ(task.nDstFrom % c.rowMultiple, 0);
    EXPECT_EQ(task.nSrcFrom, task.nDstFrom - c.overlap);
    EXPECT_EQ(task.nSrcTo, task.nDstTo + c.overlap);
    // With several bands the split records rows only. The image pointers stay null until PeekTask
    // lends the band its blocks, so many waiting bands cost no pixel memory.
    EXPECT_EQ(task.pSrcImage, nullptr);
    EXPECT_EQ(task.nStatus, ALGORITHM_TASK::FREE);
    next = task.nDstTo;
  }
  // The last band stops at the image height even when that makes it shorter than the others or no
  // multiple of rowMultiple.
  EXPECT_EQ(next, int(c.height));
}

// In GivenRowsWithoutHelpers a block of 128 rows loses 16 on each side, so a band writes 96; 300
// rows then take four bands, the last from 288 to 300. RowsNotAboveOverlap has 6 - 2 * 3 = 0 rows
// left to write and is refused. ChosenHeightToRowMultiple rounds 75 rows up to 76, and 39 such
// bands end at 2964, leaving 36 rows for the fortieth. A single band always has the plain range
// from 0 to the height, without overlap.
INSTANTIATE_TEST_SUITE_P(
    Algorithm, SplitTest,
    ::testing::Values(
        SplitCase{"BelowSplitSize", 1000, 800, 0, 0, 2, 0, 1, {0, 800, 0, 800}, {0, 800, 0, 800}},
        SplitCase{"FortyBands", 4000, 3000, 16, 0, 2, 0, 40, {-16, 91, 0, 75}, {2909, 3016, 2925, 3000}},
        SplitCase{"OverlapTooWide", 2000, 500, 40, 0, 2, 0, 1, {0, 500, 0, 500}, {0, 500, 0, 500}},
        SplitCase{"NoHelpers", 4000, 3000, 16, 0, 0, 0, 1, {0, 3000, 0, 3000}, {0, 3000, 0, 3000}},
        SplitCase{"RowsReachHeight", 100, 300, 16, 300, 2, 0, 1, {0, 300, 0, 300}, {0, 300, 0, 300}},
        SplitCase{"GivenRowsWithoutHelpers", 100, 300, 16, 128, 0, 0, 4, {-16, 112, 0, 96}, {272, 316, 288, 300}},
        SplitCase{"TooWideForOneRow", 300001, 3, 0, 0, 2, 0, 1, {0, 3, 0, 3}, {0, 3, 0, 3}},
        SplitCase{"ForcedHeight", 10, 20, 2, 0, 0, 7, 3, {-2, 9, 0, 7}, {12, 22, 14, 20}},
        SplitCase{"ForcedHeightToRowMultiple", 10, 20, 2, 0, 0, 7, 3, {-2, 10, 0, 8}, {14, 22, 16, 20}, 4},
        SplitCase{"ChosenHeightToRowMultiple", 4000, 3000, 16, 0, 2, 0, 40, {-16, 92, 0, 76}, {2948, 3016, 2964, 3000}, 4},
        SplitCase{"RowsNotAboveOverlap", 100, 300, 3, 6, 2, 0, 0, {}, {}},
        SplitCase{"NegativeOverlap", 100, 300, -1, 0, 2, 0, 0, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A negative height reads back as 0, the value that means no height is forced.
TEST(Algorithm, ForcedBandHeightReadsBack) {
  PoolScope pool(0);
  CAlgorithm::ForceBandHeightForTest(5);
  EXPECT_EQ(CAlgorithm::ForcedBandHeightForTest(), 5);
  CAlgorithm::ForceBandHeightForTest(-3);
  EXPECT_EQ(CAlgorithm::ForcedBandHeightForTest(), 0);
}

TEST(Algorithm, SplitFailsWithoutSourceOrWhenTheDestinationCopyFails) {
  CAlgorithm algorithm;
  EXPECT_FALSE(algorithm.SplitToTasks(0, 0));
  EXPECT_FALSE(algorithm.ProcessAllTasks());

  CTarnholtImage16 source;
  CTarnholtImage16 destination;
  FillPattern(source, 4, 4);
  algorithm.m_pSrcImage = &source;
  algorithm.m_pDstImage = &destination;
  // The source already has its pixels, so the next allocation is the copy of it that the split
  // makes for the empty destination.
  TarnholtFailAllocationForTest(1);
  EXPECT_FALSE(algorithm.SplitToTasks(0, 0));
  TarnholtFailAllocationForTest(0);
  EXPECT_TRUE(algorithm.m_rgTasks.empty());
  EXPECT_FALSE(algorithm.ProcessAllTasks());
}

// The block holds source rows srcFrom up to but not including srcTo, so rows has srcTo - srcFrom
// entries: -2 to 7 gives nine.
struct EdgeCase {
  const char* name;
  int height, mode, srcFrom, srcTo;
  std::vector<int> rows;  // source row each block row holds; -1 a row of zeros
};

class EdgeModeTest : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(EdgeModeTest, FillsRowsOutsideTheImage) {
  const EdgeCase& c = GetParam();
  CTarnholtImage16 source;
  ASSERT_TRUE(source.Create(2, uint32_t(c.height)));
  for (int y = 0; y < c.height; ++y) {
    // Red is y + 1 rather than y, so that row 0 cannot be mistaken for a row of zeros.
    for (uint32_t x = 0; x < 2; ++x) source.PutPixel(x, uint32_t(y), CPixel16(uint16_t(y + 1), 7, 9, uint16_t(100 + y)));
  }
  CAlgorithm algorithm;
  algorithm.m_pSrcImage = &source;
  algorithm.m_nEdgeMode = c.mode == 1 ? 0 : 1;  // the argument wins over the member
  // The band is added by hand instead of through SplitToTasks, which allows any source range, even
  // one reaching further outside than the image is high.
  algorithm.m_rgTasks.emplace_back(&algorithm, c.srcFrom, c.srcTo, 0, c.height, nullptr, nullptr);

  CBandBlocks blocks;
  const CTarnholtImage16& srcBlock = blocks.m_src;
  const CTarnholtImage16& dstBlock = blocks.m_dst;
  ALGORITHM_TASK* pTask = algorithm.PeekTask(&blocks, c.mode);
  ASSERT_NE(pTask, nullptr);
  EXPECT_EQ(pTask->nStatus, ALGORITHM_TASK::RUNNING);
  EXPECT_EQ(pTask->pSrcImage, &srcBlock);
  EXPECT_EQ(pTask->pDstImage, &dstBlock);
  ASSERT_EQ(srcBlock.m_nHeight, c.rows.size());
  ASSERT_EQ(dstBlock.m_nTotalPixel, srcBlock.m_nTotalPixel);
  for (size_t i = 0; i < c.rows.size(); ++i) {
    const CPixel16 expected = c.rows[i] < 0 ? CPixel16(0, 0, 0, 0) : source.GetPixel(1, uint32_t(c.rows[i]));
    EXPECT_EQ(srcBlock.GetPixel(1, uint32_t(i)), expected) << "block row " << i;
    // Filters here write only the colours, so the destination block must already carry the
    // source's alpha when a band starts; otherwise the rows put back would lose it.
    EXPECT_EQ(dstBlock.GetPixel(1, uint32_t(i)).a, expected.a) << "block row " << i;
  }
  EXPECT_EQ(algorithm.PeekTask(&blocks), nullptr);  // the only band is taken
}

// Mirroring does not repeat the edge row: with five rows, row -1 is row 1 and row 5 is row 3. A
// row whose reflection is itself outside falls back to row 0, as in MirrorTwoRows, where row -2
// would reflect to row 2 of a two-row image.
INSTANTIATE_TEST_SUITE_P(
    Algorithm, EdgeModeTest,
    ::testing::Values(EdgeCase{"Zeros", 5, 0, -2, 7, {-1, -1, 0, 1, 2, 3, 4, -1, -1}},
                      EdgeCase{"Repeat", 5, 1, -2, 7, {0, 0, 0, 1, 2, 3, 4, 4, 4}},
                      EdgeCase{"Mirror", 5, 2, -2, 7, {2, 1, 0, 1, 2, 3, 4, 3, 2}},
                      EdgeCase{"MirrorTwoRows", 2, 2, -3, 5, {0, 0, 1, 0, 1, 0, 0, 0}},
                      EdgeCase{"MirrorOneRow", 1, 2, -2, 3, {0, 0, 0, 0, 0}},
                      EdgeCase{"ZerosOneRow", 1, 0, -2, 3, {-1, -1, 0, -1, -1}},
                      EdgeCase{"RepeatOneRow", 1, 1, -1, 2, {0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Algorithm, PutBackBlockCopiesRowsOnlyWhenTheBlockFits) {
  CTarnholtImage16 destination;
  CTarnholtImage16 block;
  FillPattern(block, 3, 6);
  const auto reset = [&] {
    ASSERT_TRUE(destination.Create(3, 4));
    for (uint32_t i = 0; i < destination.m_nTotalPixel; ++i) destination.m_pBuffer[i] = CPixel16(1, 1, 1, 1);
  };
  CAlgorithm algorithm;
  algorithm.m_pDstImage = &destination;

  reset();
  algorithm.PutBackBlock(&block, 1, 3, 2);  // block rows 2 and 3 into rows 1 and 2
  for (uint32_t x = 0; x < 3; ++x) {
    EXPECT_EQ(destination.GetPixel(x, 0), CPixel16(1, 1, 1, 1));
    EXPECT_EQ(destination.GetPixel(x, 1), block.GetPixel(x, 2));
    EXPECT_EQ(destination.GetPixel(x, 2), block.GetPixel(x, 3));
    EXPECT_EQ(destination.GetPixel(x, 3), CPixel16(1, 1, 1, 1));
  }

  CTarnholtImage16 narrow;
  FillPattern(narrow, 2, 6);
  struct Refused {
    CTarnholtImage16* pBlock;
    int from, to, offset;
  };
  // The last entry asks for four rows starting at block row 3, but a block of six has only three
  // left.
  for (const Refused& r : {Refused{&block, 2, 5, 0},   // beyond the destination
                           Refused{&narrow, 0, 2, 0},  // another width
                           Refused{&block, 0, 4, 3}}) {  // more rows than the block has left
    reset();
    algorithm.PutBackBlock(r.pBlock, r.from, r.to, r.offset);
    // A block that does not fit is refused whole, not clipped. Rows 2 and 3 of the first entry
    // would have fitted, yet they too keep their ones.
    for (uint32_t i = 0; i < destination.m_nTotalPixel; ++i) ASSERT_EQ(destination.m_pBuffer[i], CPixel16(1, 1, 1, 1));
  }
}

// A vertical [1 2 1] / 4 filter of the colour channels; the image's own edges are mirrored,
// which edge mode 2 gives the bands too.
class CVerticalFilter : public CAlgorithm {
 public:
  CVerticalFilter() { m_nEdgeMode = 2; }
  bool DoAlgorithm() override {
    if (!SplitToTasks(1, 0)) return false;
    return ProcessAllTasks();
  }
  bool DoProcess(ALGORITHM_TASK* pTask) override {
    if (pTask->nDstFrom <= m_nFailRow && m_nFailRow < pTask->nDstTo) return false;
    const CTarnholtImage16& in = *pTask->pSrcImage;
    CTarnholtImage16& out = *pTask->pDstImage;
    const int h = int(in.m_nHeight);
    // Reflects a row index at the ends of the block: -1 becomes 1, and h becomes h - 2, so the
    // block needs at least two rows. For a single band these are the image's own edges. Among
    // several bands the reflection only touches overlap rows, which are not put back, so it cannot
    // alter the result.
    const auto row = [h](int y) { return uint32_t(y < 0 ? -y : y >= h ? 2 * h - 2 - y : y); };
    for (int y = 0; y < h; ++y) {
      for (uint32_t x = 0; x < in.m_nWidth; ++x) {
        const CPixel16 a = in.GetPixel(x, row(y - 1)), b = in.GetPixel(x, row(y)), c = in.GetPixel(x, row(y + 1));
        CPixel16* p = out.GetBuffer(x, uint32_t(y));
        // The sum is formed in int, where its maximum of 4 * 65535 fits, and is narrowed only
        // after the division. Alpha is left as the block already holds it.
        p->r = uint16_t((a.r + 2 * b.r + c.r) / 4);
        p->g = uint16_t((a.g + 2 * b.g + c.g) / 4);
        p->b = uint16_t((a.b + 2 * b.b + c.b) / 4);
      }
    }
    return true;
  }
  // Makes the band that writes this row fail. No band writes row -1, so by default none does.
  int m_nFailRow = -1;
};

// The reference result, computed without bands. It reads the untouched source and writes another
// image, since filtering in place would feed filtered rows into the next one. The source needs at
// least two rows.
void Filtered(const CTarnholtImage16& source, CTarnholtImage16& expected) {
  ASSERT_TRUE(expected.DuplicateFrom(&source));
  const int h = int(source.m_nHeight);
  for (int y = 0; y < h; ++y) {
    const CTarnholtImage16* s = &source;
    for (uint32_t x = 0; x < source.m_nWidth; ++x) {
      const CPixel16 a = s->GetPixel(x, uint32_t(y == 0 ? 1 : y - 1)), b = s->GetPixel(x, uint32_t(y));
      const CPixel16 c = s->GetPixel(x, uint32_t(y == h - 1 ? h - 2 : y + 1));
      expected.PutPixel(x, uint32_t(y),
                        CPixel16(uint16_t((a.r + 2 * b.r + c.r) / 4), uint16_t((a.g + 2 * b.g + c.g) / 4),
                                 uint16_t((a.b + 2 * b.b + c.b) / 4), b.a));
    }
  }
}

struct BandRunCase {
  int helpers, bandHeight;
};

class BandRunTest : public ::testing::TestWithParam<BandRunCase> {};

TEST_P(BandRunTest, ManyBandsGiveTheOneBandResult) {
  PoolScope pool(GetParam().helpers);
  CAlgorithm::ForceBandHeightForTest(GetParam().bandHeight);
  CTarnholtImage16 source;
  FillPattern(source, 7, 23);
  CTarnholtImage16 expected;
  Filtered(source, expected);

  CTarnholtImage16 destination;  // empty: the run starts it as a copy of the source
  CVerticalFilter filter;
  EXPECT_TRUE(filter.RunSynchronously(&source, &destination, nullptr));
  ASSERT_EQ(destination.m_nTotalPixel, expected.m_nTotalPixel);
  for (uint32_t i = 0; i < expected.m_nTotalPixel; ++i) ASSERT_EQ(destination.m_pBuffer[i], expected.m_pBuffer[i]) << i;
  EXPECT_TRUE(filter.m_rgTasks.empty());
}

// The 23 rows split unevenly on purpose: height 5 ends with a band of 3 rows, and height 22 leaves
// a band of a single row that depends on its overlap.
INSTANTIATE_TEST_SUITE_P(Algorithm, BandRunTest,
                         ::testing::Values(BandRunCase{0, 0}, BandRunCase{0, 1}, BandRunCase{0, 5}, BandRunCase{3, 1},
                                           BandRunCase{3, 2}, BandRunCase{3, 5}, BandRunCase{3, 22}));

// Inverts the colours and notes, per band, whether its blocks were the images' own rows.
class CInvertBands : public CAlgorithm {
 public:
  explicit CInvertBands(int nOverlap) : m_nOverlap(nOverlap) {}
  bool DoAlgorithm() override { return SplitToTasks(m_nOverlap, 0) && ProcessAllTasks(); }
  bool DoProcess(ALGORITHM_TASK* pTask) override {
    const CTarnholtImage16& in = *pTask->pSrcImage;
    CTarnholtImage16& out = *pTask->pDstImage;
    for (uint32_t i = 0; i < in.m_nTotalPixel; ++i) {
      const CPixel16 p = in.m_pBuffer[i];
      out.m_pBuffer[i].r = uint16_t(~p.r), out.m_pBuffer[i].g = uint16_t(~p.g), out.m_pBuffer[i].b = uint16_t(~p.b);
    }
    // The sign is tested first because a negative row cast to unsigned would become a huge index.
    const bool srcInPlace = pTask->nSrcFrom >= 0 && in.m_pBuffer == m_pSrcImage->GetBuffer(0, uint32_t(pTask->nSrcFrom));
    const bool dstInPlace = out.m_pBuffer == m_pDstImage->GetBuffer(0, uint32_t(pTask->nDstFrom));
    // Bands can run on several helpers at once, so the shared counters are changed only under the
    // algorithm's lock.
    Lock(true);
    m_srcInPlace += srcInPlace;
    m_dstInPlace += dstInPlace;
    Lock(false);
    return true;
  }
  int m_nOverlap;
  int m_srcInPlace = 0, m_dstInPlace = 0;
};

// Bands read rows inside the source where they are and, without overlap, write the destination
// in place; a run over its own source copies instead. The result is the same every way.
TEST(Algorithm, BandsWorkOnTheImagesWhereTheyMay) {
  // With overlap 1 the four bands read rows -1..5, 3..9, 7..13 and 11..17 of a 16-row image, so
  // only the middle two can read the source where it is.
  struct Case {
    const char* name;
    int overlap;
    bool sameImage;
    int srcInPlace, dstInPlace;  // of the 4 bands
  } cases[] = {
      {"no overlap", 0, false, 4, 4},
      {"overlap: the edge bands need filled rows", 1, false, 2, 0},
      {"the run writes over its source", 0, true, 0, 0},
  };
  for (const Case& c : cases) {
    PoolScope pool(2);
    CAlgorithm::ForceBandHeightForTest(4);
    CTarnholtImage16 source, expected, destination;
    FillPattern(source, 5, 16);
    ASSERT_TRUE(expected.DuplicateFrom(&source));
    for (uint32_t i = 0; i < expected.m_nTotalPixel; ++i) {
      CPixel16& p = expected.m_pBuffer[i];
      p.r = uint16_t(~p.r), p.g = uint16_t(~p.g), p.b = uint16_t(~p.b);
    }
    ASSERT_TRUE(destination.Create(5, 16));  // a destination with pixels of its own
    // The bands never write alpha, so the final comparison passes only if the source's alpha has
    // replaced the 4 set here.
    std::fill(destination.m_pBuffer, destination.m_pBuffer + destination.m_nTotalPixel, CPixel16(1, 2, 3, 4));
    CTarnholtImage16* pDst = c.sameImage ? &source : &destination;
    CInvertBands bands(c.overlap);
    EXPECT_TRUE(bands.RunSynchronously(&source, pDst, nullptr)) << c.name;
    EXPECT_EQ(bands.m_srcInPlace, c.srcInPlace) << c.name;
    EXPECT_EQ(bands.m_dstInPlace, c.dstInPlace) << c.name;
    for (uint32_t i = 0; i < expected.m_nTotalPixel; ++i) ASSERT_EQ(pDst->m_pBuffer[i], expected.m_pBuffer[i]) << c.name << " " << i;
  }
}

TEST(Algorithm, FailedBandFailsTheRunAndKeepsItsRows) {
  PoolScope pool(2);
  CAlgorithm::ForceBandHeightForTest(4);
  CTarnholtImage16 source;
  FillPattern(source, 5, 16);
  CTarnholtImage16 expected;
  Filtered(source, expected);

  CTarnholtImage16 destination;
  CVerticalFilter filter;
  filter.m_nFailRow = 9;  // the band of rows 8..11
  EXPECT_FALSE(filter.RunSynchronously(&source, &destination, nullptr));
  for (uint32_t y = 0; y < 16; ++y) {
    // The destination began as a copy of the source, so the failed band's rows still show the
    // source while the other bands' results are kept.
    const CTarnholtImage16& want = (y >= 8 && y < 12) ? source : expected;
    for (uint32_t x = 0; x < 5; ++x) ASSERT_EQ(destination.GetPixel(x, y), want.GetPixel(x, y)) << x << "," << y;
  }
}

TEST(Algorithm, BlocksThatCannotBeAllocatedFailTheirBandOnly) {
  PoolScope pool(0);  // every band on this thread, so the failing allocation is predictable
  CAlgorithm::ForceBandHeightForTest(4);
  CTarnholtImage16 source;
  FillPattern(source, 5, 16);
  CTarnholtImage16 destination;
  // Giving the destination its pixels beforehand spares the split that allocation, so the planned
  // failure hits a band's block instead.
  ASSERT_TRUE(destination.DuplicateFrom(&source));
  CVerticalFilter filter;
  TarnholtFailAllocationForTest(1);  // the first band's source block
  EXPECT_FALSE(filter.RunSynchronously(&source, &destination, nullptr));
  TarnholtFailAllocationForTest(0);
  EXPECT_TRUE(filter.m_rgTasks.empty());
  CTarnholtImage16 expected;
  Filtered(source, expected);
  EXPECT_EQ(destination.GetPixel(2, 1), source.GetPixel(2, 1));
  EXPECT_EQ(destination.GetPixel(2, 9), expected.GetPixel(2, 9));
}

struct AlgorithmRecord {
  uint16_t nSize = sizeof(AlgorithmRecord);
  int16_t nFirst = 11;
  int32_t nSecond = 22;
  double dThird = 3.5;
};
// The expected sizes of 16 below and the four-byte prefix shared with OldRecord rely on this
// layout.
static_assert(sizeof(AlgorithmRecord) == 16 && offsetof(AlgorithmRecord, nFirst) == 2 && offsetof(AlgorithmRecord, dThird) == 8);

// An older build's record: only the first field after the size.
struct OldRecord {
  uint16_t nSize = sizeof(OldRecord);
  int16_t nFirst = 0;
};

// A newer build's record: one more field at the end.
struct NewRecord {
  AlgorithmRecord base;
  int64_t nFourth = 0;
};

// The caller's nSize decides how much is taken. OldRecord's 4 bytes supply nFirst = 5 and leave 22
// and 3.5 from the defaults; NewRecord's extra field is dropped. The algorithm's own nSize stays
// 16 in each case.
TEST(Algorithm, CopyParamRecordKeepsDefaultsForWhatTheCallerLacks) {
  OldRecord old;
  old.nFirst = 5;
  NewRecord newer;
  newer.base = {sizeof(NewRecord), 6, 7, 8.5};
  newer.nFourth = 9;
  AlgorithmRecord bogus{0, 1, 2, 3.0};  // a size of 0 carries nothing
  AlgorithmRecord exact{sizeof(AlgorithmRecord), 4, 5, 6.0};

  struct Case {
    const char* name;
    const void* pCaller;
    AlgorithmRecord expected;
  };
  const AlgorithmRecord defaults;
  for (const Case& c : {Case{"null", nullptr, defaults},
                        Case{"older", &old, {16, 5, 22, 3.5}},
                        Case{"newer", &newer, {16, 6, 7, 8.5}},
                        Case{"size zero", &bogus, defaults},
                        Case{"exact", &exact, {16, 4, 5, 6.0}}}) {
    // Values of -1 match no expected result, so a field left over from an earlier run would show.
    AlgorithmRecord own{16, -1, -1, -1.0};  // what a previous run left
    CopyParamRecord(own, c.pCaller);
    EXPECT_EQ(own.nSize, 16) << c.name;
    EXPECT_EQ(own.nFirst, c.expected.nFirst) << c.name;
    EXPECT_EQ(own.nSecond, c.expected.nSecond) << c.name;
    EXPECT_EQ(own.dThird, c.expected.dThird) << c.name;
  }

  // An algorithm whose defaults differ from the record's own passes them.
  AlgorithmRecord own;
  CopyParamRecord(own, &old, AlgorithmRecord{16, 0, 99, 0.25});
  EXPECT_EQ(own.nFirst, 5);
  EXPECT_EQ(own.nSecond, 99);
  // Handed its own record, an algorithm keeps it.
  CopyParamRecord(own, &own);
  // Defaults written over the record before it was read would lose its values, and nSecond would
  // come back as 22 instead of 99.
  EXPECT_EQ(own.nFirst, 5);
  EXPECT_EQ(own.nSecond, 99);
}

}  // namespace
