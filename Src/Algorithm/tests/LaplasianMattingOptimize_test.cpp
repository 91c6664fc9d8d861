/*
 * Checks two relaxations of an alpha channel, one in integers and one in doubles: their weights,
 * their convergence, their independence from the band layout, and how they refuse, clamp, report
 * and abort. Small scenes supply the data, among them one with a known answer and one of noise. A
 * scene's record points into the scene and a run writes its result into that alpha, so comparisons
 * build a fresh scene for each run. Weights are read after CallocLMatrix and then
 * CreateMatrixByColor, while whole runs go through RunSynchronously or, for progress and aborts, a
 * job thread.
 */
#include "LaplasianMattingOptimize.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "AlgorithmThread.h"
#include "DoubleLaplacian.h"
#include "support/FakeHost.h"

namespace {

using RelaxRecord = CLaplasianMattingOptimize::_PARAM_;

// A reference, an unknown mask and an alpha of one size, with the record that joins them.
struct RelaxScene {
  CTarnholtImage16 image;
  CChannel8 unknown;
  CChannel16 alpha;
  RelaxRecord record;

  RelaxScene(uint32_t w, uint32_t h, int passes, bool small = false) {
    EXPECT_TRUE(image.Create(w, h) && unknown.Create(w, h) && alpha.Create(w, h));
    std::fill(image.m_pBuffer, image.m_pBuffer + image.m_nTotalPixel, CPixel16(20000, 30000, 40000));
    // Zero means free, so every pixel starts out to be solved and the tests mark the fixed ones
    // with 255.
    std::fill(unknown.m_pBuffer, unknown.m_pBuffer + unknown.m_nTotalPixel, uint8_t(0));
    std::fill(alpha.m_pBuffer, alpha.m_pBuffer + alpha.m_nTotalPixel, uint16_t(0));
    record.pRefImage = &image;
    record.bSmallWindow = small;
    record.pAlpha = &alpha;
    record.pchUnknown = &unknown;
    record.nIterations = passes;
  }
  std::vector<uint16_t> Alpha() const { return {alpha.m_pBuffer, alpha.m_pBuffer + alpha.m_nTotalPixel}; }
};

// The weights of one pixel as a 5 x 5 grid, built the way a run builds them.
std::vector<int> WeightsAt(RelaxScene& scene, int x, int y) {
  CLaplasianMattingOptimize relax;
  CopyParamRecord(relax.m_param, &scene.record);
  // With every other pixel fixed the matrix has a single entry, so its first 25 weights belong to
  // (x, y). The scene's own mask is overwritten for this.
  std::fill(scene.unknown.m_pBuffer, scene.unknown.m_pBuffer + scene.unknown.m_nTotalPixel, uint8_t(255));
  scene.unknown.Set(uint32_t(x), uint32_t(y), 0);
  // Returns the number of free pixels, here one. It has to come first, as CreateMatrixByColor
  // fills the matrix it sets up.
  EXPECT_EQ(relax.CallocLMatrix(), 1);
  EXPECT_TRUE(relax.CreateMatrixByColor());
  return {relax.m_pMatrix->w, relax.m_pMatrix->w + 25};
}

// In a flat region a weight follows the number of 3 x 3 windows that hold both pixels. With full
// windows a direct neighbour shares six (-666), a diagonal one four (-443) and the far corner of
// the grid one (-110). At the image corner only windows centred inside the image count, so a
// direct neighbour shares four and drops to -443. A small window uses just the one centred on the
// pixel.
TEST(LaplasianMattingOptimize, FlatRegionAndCornerWeights) {
  struct Case {
    const char* name;
    bool small;
    int x, y;
    // Row by row, with the centre at index 12. The centre balances the rest, so the sum is zero: 4
    // * 666 + 4 * 443 + 4 * 332 + 8 * 221 + 4 * 110 = 7972.
    std::vector<int> weights;
  } cases[] = {
      {"full window inside", false, 4, 4,
       {-110, -221, -332, -221, -110,  //
        -221, -443, -666, -443, -221,  //
        -332, -666, 7972, -666, -332,  //
        -221, -443, -666, -443, -221,  //
        -110, -221, -332, -221, -110}},
      {"small window inside", true, 4, 4,
       {0, 0, 0, 0, 0,          //
        0, -110, -110, -110, 0,  //
        0, -110, 880, -110, 0,   //
        0, -110, -110, -110, 0,  //
        0, 0, 0, 0, 0}},
      {"full window at the top left corner", false, 0, 0,
       {0, 0, 0, 0, 0,           //
        0, 0, 0, 0, 0,           //
        0, 0, 2323, -443, -221,  //
        0, 0, -443, -443, -221,  //
        0, 0, -221, -221, -110}},
      {"small window at the bottom right corner", true, 8, 8,
       {0, 0, 0, 0, 0,          //
        0, -110, -110, 0, 0,    //
        0, -110, 330, 0, 0,     //
        0, 0, 0, 0, 0,          //
        0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    RelaxScene scene(9, 9, 1, c.small);
    EXPECT_EQ(WeightsAt(scene, c.x, c.y), c.weights) << c.name;
  }
}

// A colour line: the reference blends two colours by a ramp, so the ramp is the alpha the
// relaxation should find from fixed ends and a flat guess.
struct SoftEdge : RelaxScene {
  std::vector<uint16_t> truth;
  // Columns FROM up to but not including TO are free, 12 in each row; the columns on both sides
  // are fixed at the true alpha.
  static constexpr int W = 24, H = 12, FROM = 6, TO = 18;

  explicit SoftEdge(int passes) : RelaxScene(W, H, passes) {
    const CPixel16 f(52000, 21000, 9000), b(4000, 33000, 47000);
    for (int y = 0; y < H; ++y) {
      for (int x = 0; x < W; ++x) {
        // The edge is slanted: in row 0 the ramp runs from x = 8 to x = 16, with 0.5 at x = 12,
        // and each further row shifts it 0.3 pixels to the left.
        const double a = std::clamp((x - 8 + 0.3 * y) / 8.0, 0.0, 1.0);
        auto mix = [a](int fv, int bv) { return uint16_t(std::lround(a * fv + (1 - a) * bv)); };
        image.PutPixel(uint32_t(x), uint32_t(y), CPixel16(mix(f.r, b.r), mix(f.g, b.g), mix(f.b, b.b)));
        truth.push_back(uint16_t(std::lround(a * 65535)));
        const bool free = x >= FROM && x < TO;
        unknown.Set(uint32_t(x), uint32_t(y), free ? 0 : 255);
        // The fixed value is the entry pushed just above, so the push has to come first. Free
        // pixels all start at the middle of the range.
        alpha.Set(uint32_t(x), uint32_t(y), free ? 32768 : truth.back());
      }
    }
  }
  // The mean error per free pixel. The sum covers the whole image but is divided by the 144 free
  // pixels only, which is right while fixed pixels keep their true value and add nothing.
  double Error() const {
    double sum = 0;
    for (uint32_t i = 0; i < alpha.m_nTotalPixel; ++i) sum += std::abs(double(alpha.m_pBuffer[i]) - truth[i]);
    return sum / ((TO - FROM) * H);
  }
  bool FixedKept() const {
    for (uint32_t i = 0; i < alpha.m_nTotalPixel; ++i)
      if (unknown.m_pBuffer[i] == 255 && alpha.m_pBuffer[i] != truth[i]) return false;
    return true;
  }
};

// Each pass count starts again from the flat guess, so the errors compare separate runs of 1, 2,
// 4, 8 and 16 passes. The error of an untouched scene is the starting bound, and the longest run
// must at least halve it.
template <class RELAX>
void ExpectErrorFallsPassByPass() {
  double last = SoftEdge(0).Error();
  for (int passes : {1, 2, 4, 8, 16}) {
    SoftEdge edge(passes);
    RELAX relax;
    ASSERT_TRUE(relax.RunSynchronously(nullptr, nullptr, &edge.record)) << passes;
    EXPECT_LT(edge.Error(), last) << passes;
    EXPECT_TRUE(edge.FixedKept()) << passes;
    last = edge.Error();
  }
  EXPECT_LT(last, SoftEdge(0).Error() / 2);
}

TEST(LaplasianMattingOptimize, ErrorAgainstASoftEdgeFallsPassByPass) {
  ExpectErrorFallsPassByPass<CLaplasianMattingOptimize>();
}

TEST(DoubleLaplacian, ErrorAgainstASoftEdgeFallsPassByPass) { ExpectErrorFallsPassByPass<CDoubleLaplacian>(); }

// Both start from the same alpha, so after a single pass only the rounding of integer weights and
// values separates them. Further passes would work on alphas that already differ.
TEST(DoubleLaplacian, OnePassMatchesTheIntegerPassUpToRounding) {
  SoftEdge exact(1), rounded(1);
  CDoubleLaplacian doubled;
  CLaplasianMattingOptimize integer;
  ASSERT_TRUE(doubled.RunSynchronously(nullptr, nullptr, &exact.record));
  ASSERT_TRUE(integer.RunSynchronously(nullptr, nullptr, &rounded.record));
  for (uint32_t i = 0; i < exact.alpha.m_nTotalPixel; ++i)
    EXPECT_LE(std::abs(int(exact.alpha.m_pBuffer[i]) - int(rounded.alpha.m_pBuffer[i])), 1) << i;
}

// Noise in colour, mask and alpha, where any band seam would show.
struct NoisyScene : RelaxScene {
  explicit NoisyScene(int passes, bool small = false) : RelaxScene(13, 29, passes, small) {
    uint32_t seed = 99;
    auto next = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
    for (uint32_t i = 0; i < image.m_nTotalPixel; ++i) {
      image.m_pBuffer[i] = CPixel16(uint16_t(next()), uint16_t(next()), uint16_t(next()));
      // Two of the three remainders make a pixel free, so about two thirds are, scattered among
      // fixed ones.
      unknown.m_pBuffer[i] = next() % 3 ? 0 : 255;
      alpha.m_pBuffer[i] = uint16_t(next());
    }
  }
};

// Every free pixel's weights in order, and where each row's first entry lies (-1: none).
struct Weights {
  std::vector<int16_t> entries;
  // Offsets into the matrix instead of pointers, so that two builds with different allocations can
  // be compared.
  std::vector<std::ptrdiff_t> rows;
  bool operator==(const Weights&) const = default;
};

Weights BuildWeights(const RelaxScene& scene) {
  CLaplasianMattingOptimize relax;
  CopyParamRecord(relax.m_param, &scene.record);
  Weights built;
  // Either step failing gives an empty result. Two empty results compare equal, so a caller has to
  // check the size of one of them.
  if (relax.CallocLMatrix() == 0 || !relax.CreateMatrixByColor()) return built;
  // Reads all entries as one run of numbers from the first weight on, which holds only while an
  // L_MAT consists of its 25 weights and nothing else.
  built.entries.assign(relax.m_pMatrix->w, relax.m_pMatrix->w + 25 * size_t(relax.m_nMatrixCount));
  for (const CLaplasianMattingOptimize::L_MAT* first : relax.m_rgpRowMatrix)
    built.rows.push_back(first ? first - relax.m_pMatrix : -1);
  return built;
}

// The alphas of both relaxations after their passes over a fresh noisy scene.
std::pair<std::vector<uint16_t>, std::vector<uint16_t>> RelaxedAlphas(bool small) {
  // The two relaxations run on separate scenes that start alike, because the first run would
  // change the other's input.
  NoisyScene integer(5, small), doubled(3, small);
  CLaplasianMattingOptimize relax;
  CDoubleLaplacian relaxDouble;
  EXPECT_TRUE(relax.RunSynchronously(nullptr, nullptr, &integer.record));
  EXPECT_TRUE(relaxDouble.RunSynchronously(nullptr, nullptr, &doubled.record));
  return {integer.Alpha(), doubled.Alpha()};
}

TEST(LaplasianMattingOptimize, ForcedBandsGiveTheOneBandWeightsAndAlpha) {
  for (bool small : {false, true}) {
    const Weights single = BuildWeights(NoisyScene(5, small));
    // One entry per image row proves that the build succeeded; otherwise the comparisons below
    // could match empty against empty.
    ASSERT_EQ(single.rows.size(), 29u) << small;
    const auto singleAlphas = RelaxedAlphas(small);

    auto pool = std::make_unique<CAlgorithmThread>(nullptr, nullptr, 3);
    // The pool stays owned by this loop body, so the global must be cleared before the body ends.
    // That is why the checks in between do not return early.
    g_AThread = pool.get();
    // The 29 rows split into 29 bands of one, or leave a remainder of 1 with height 4 and of 2
    // with height 9.
    for (int rows : {1, 4, 9}) {
      CAlgorithm::ForceBandHeightForTest(rows);
      EXPECT_EQ(BuildWeights(NoisyScene(5, small)), single) << small << " " << rows;
      EXPECT_EQ(RelaxedAlphas(small), singleAlphas) << small << " " << rows;
    }
    CAlgorithm::ForceBandHeightForTest(0);
    g_AThread = nullptr;
  }
}

// FNV-1a over the bytes of the values.
template <class T>
uint64_t Digest(const std::vector<T>& values) {
  uint64_t h = 14695981039346656037ull;
  const auto* bytes = reinterpret_cast<const uint8_t*>(values.data());
  // The xor comes before the multiplication, which wraps modulo 2 to the 64th. Bytes are taken in
  // memory order, so the digest of multi-byte values depends on the byte order of the machine.
  for (size_t i = 0; i < values.size() * sizeof(T); ++i) h = (h ^ bytes[i]) * 1099511628211ull;
  return h;
}

// The exact weights and alphas of the noisy scene: any change to the arithmetic of the window
// statistics, the weights or the passes shows here, whatever the band layout.
TEST(LaplasianMattingOptimize, NoisySceneKeepsItsExactWeightsAndAlpha) {
  struct Case {
    bool small;
    // Recorded results, not derived ones: a mismatch tells that the arithmetic changed, not which
    // result is better. An intended change needs new values here.
    uint64_t weights, integerAlpha, doubleAlpha;
  } cases[] = {
      {false, 0x4c374d50c6cbea10ull, 0x1396e2a4212fd48bull, 0x53ade6f5d13298c8ull},
      {true, 0x69e4e17b9a1530c3ull, 0x39b54cc0a9eb4720ull, 0xcc66a6fac3f08ab3ull},
  };
  for (const Case& c : cases) {
    const auto [integer, doubled] = RelaxedAlphas(c.small);
    EXPECT_EQ(Digest(BuildWeights(NoisyScene(5, c.small)).entries), c.weights) << c.small;
    EXPECT_EQ(Digest(integer), c.integerAlpha) << c.small;
    EXPECT_EQ(Digest(doubled), c.doubleAlpha) << c.small;
  }
}

// Zero passes succeed before the mask is looked at, so they pass even with nothing free. Once
// passes are asked for, an all-fixed mask is a failure.
TEST(LaplasianMattingOptimize, RefusalsLeaveTheAlphaAsItWas) {
  struct Case {
    const char* name;
    int passes;
    bool anyFree, reference;
    bool result;
  } cases[] = {
      {"no pass", 0, true, true, true},
      {"no pass, nothing free", 0, false, true, true},
      {"nothing free", 3, false, true, false},
      {"no colour reference", 3, true, false, false},
  };
  for (const Case& c : cases) {
    NoisyScene scene(c.passes);
    if (!c.anyFree) std::fill(scene.unknown.m_pBuffer, scene.unknown.m_pBuffer + scene.unknown.m_nTotalPixel, 255);
    if (!c.reference) scene.record.pRefImage = nullptr;
    const std::vector<uint16_t> before = scene.Alpha();
    CLaplasianMattingOptimize relax;
    EXPECT_EQ(relax.RunSynchronously(nullptr, nullptr, &scene.record), c.result) << c.name;
    EXPECT_EQ(scene.Alpha(), before) << c.name;
    EXPECT_EQ(relax.m_chMean.m_pBuffer, nullptr) << c.name;
  }
}

// Unlike the integer relaxation, this one needs a free pixel even for zero passes. Its zero-pass
// run converts the alpha to doubles and back, which has to return every 16-bit value unchanged.
TEST(DoubleLaplacian, RefusalsAndTheZeroPassRun) {
  struct Case {
    const char* name;
    int passes;
    bool anyFree, reference;
    bool result;
  } cases[] = {
      {"no pass rewrites the alpha unchanged", 0, true, true, true},
      {"no pass still needs a free pixel", 0, false, true, false},
      {"no colour reference", 2, true, false, false},
  };
  for (const Case& c : cases) {
    NoisyScene scene(c.passes);
    if (!c.anyFree) std::fill(scene.unknown.m_pBuffer, scene.unknown.m_pBuffer + scene.unknown.m_nTotalPixel, 255);
    if (!c.reference) scene.record.pRefImage = nullptr;
    const std::vector<uint16_t> before = scene.Alpha();
    CDoubleLaplacian relax;
    EXPECT_EQ(relax.RunSynchronously(nullptr, nullptr, &scene.record), c.result) << c.name;
    EXPECT_EQ(scene.Alpha(), before) << c.name;
  }
}

template <class RELAX>
void ExpectValuesPastTheRangeClamped() {
  // Fixed ends at 0 and 65535 around a free pixel whose own colour lies beyond the brighter
  // end: the line model puts its alpha above 1.
  RelaxScene scene(3, 1, 3);
  scene.image.PutPixel(0, 0, CPixel16(0, 0, 0));
  // The ends put alpha at colour / 30000, so this pixel would get 65535 / 30000, about 2.18 times
  // full alpha. Stored in 16 bits without a clamp, such a value would not stay at the maximum.
  scene.image.PutPixel(1, 0, CPixel16(65535, 65535, 65535));
  scene.image.PutPixel(2, 0, CPixel16(30000, 30000, 30000));
  scene.unknown.Set(0, 0, 255);
  scene.unknown.Set(2, 0, 255);
  scene.alpha.Set(0, 0, 0);
  scene.alpha.Set(1, 0, 30000);
  scene.alpha.Set(2, 0, 65535);
  RELAX relax;
  ASSERT_TRUE(relax.RunSynchronously(nullptr, nullptr, &scene.record));
  EXPECT_EQ(scene.Alpha(), (std::vector<uint16_t>{0, 65535, 65535}));
}

TEST(LaplasianMattingOptimize, ValuesDrivenPastTheRangeAreClamped) {
  ExpectValuesPastTheRangeClamped<CLaplasianMattingOptimize>();
}

TEST(DoubleLaplacian, ValuesDrivenPastTheRangeAreClampedOnlyAtTheEnd) {
  ExpectValuesPastTheRangeClamped<CDoubleLaplacian>();
}

class LaplasianJobTest : public ::testing::Test {
 protected:
  // The percentages the job posted; its result is the last of m_poster.Ends().
  std::vector<unsigned long long> Run(CAlgorithm& relax, RelaxRecord& record) {
    // The poster collects the percentages of all jobs of a test, so this count marks where the new
    // job's own begin.
    const size_t earlier = m_poster.Progress().size();
    m_thread->DoAlgorithm(&relax, nullptr, nullptr, &record, 7);
    // The job runs on another thread and uses the caller's objects, so nothing may be read or
    // destroyed before its end is posted. The wait is for the total number of ends so far, hence
    // the running count.
    EXPECT_TRUE(m_poster.WaitForEnds(++m_nJobs));
    const std::vector<unsigned long long> all = m_poster.Progress();
    return {all.begin() + std::ptrdiff_t(earlier), all.end()};
  }
  // Valid only after a Run, since there must be a last entry: 1 for success, 0 for failure.
  int LastResult() { return m_poster.Ends().back().second; }

  CAbortingPoster m_poster;
  // Declared after the poster it points to, so it is destroyed first and never outlives it.
  CRunningAlgorithmThread m_thread{&m_poster};
  size_t m_nJobs = 0;
};

TEST_F(LaplasianJobTest, ProgressStepsThroughThePasses) {
  struct Case {
    int passes;
    // After 5 and 10 for the preparation, pass k of n posts 10 + 90 * k / n, rounded down: with
    // seven passes the first gives 22 and the second 35.
    std::vector<unsigned long long> progress;
    int bandRows;
  } cases[] = {{7, {5, 10, 22, 35, 48, 61, 74, 87, 100}, 0},
               {5, {5, 10, 28, 46, 64, 82, 100}, 0},
               {5, {5, 10, 28, 46, 64, 82, 100}, 4}};  // the statistics' and weights' bands report nothing
  for (const Case& c : cases) {
    CAlgorithm::ForceBandHeightForTest(c.bandRows);
    SoftEdge edge(c.passes);
    CLaplasianMattingOptimize relax;
    EXPECT_EQ(Run(relax, edge.record), c.progress) << c.passes << " " << c.bandRows;
    EXPECT_EQ(LastResult(), 1) << c.passes << " " << c.bandRows;
  }
  CAlgorithm::ForceBandHeightForTest(0);
}

// The integer passes write straight into the alpha, so a failed run leaves the passes done so far.
// Here one of four is finished, 10 + 90 / 4 = 32 percent is posted, and the alpha equals that of a
// one-pass run.
TEST_F(LaplasianJobTest, AnAbortStopsThePassesAndFails) {
  SoftEdge onePass(1);
  CLaplasianMattingOptimize reference;
  ASSERT_TRUE(reference.RunSynchronously(nullptr, nullptr, &onePass.record));
  SoftEdge edge(4);
  m_poster.m_nAbortAt = 10;  // once the weights are built: a single band still runs its pass
  CLaplasianMattingOptimize relax;
  EXPECT_EQ(Run(relax, edge.record), (std::vector<unsigned long long>{5, 10, 32}));
  EXPECT_EQ(LastResult(), 0);
  EXPECT_EQ(edge.Alpha(), onePass.Alpha());
}

// The double passes keep their values apart and write the alpha only at the end, so an aborted run
// leaves it untouched, with forced bands as well as without.
TEST_F(LaplasianJobTest, AnAbortDuringTheDoublePassesFailsAndKeepsTheAlpha) {
  for (int bandRows : {0, 4}) {
    CAlgorithm::ForceBandHeightForTest(bandRows);
    SoftEdge edge(4);
    const std::vector<uint16_t> before = edge.Alpha();
    m_poster.m_nAbortAt = 10;  // once the weights are built, before the first pass
    CDoubleLaplacian relax;
    Run(relax, edge.record);
    EXPECT_EQ(LastResult(), 0) << bandRows;
    EXPECT_EQ(edge.Alpha(), before) << bandRows;
  }
  CAlgorithm::ForceBandHeightForTest(0);
  // Beyond 100, the last percentage a job posts.
  m_poster.m_nAbortAt = 1000;
}

}  // namespace
