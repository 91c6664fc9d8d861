/*
 * Checks an iterative solver for an image's alpha on synthetic scenes, comparing it with a dense
 * elimination, with weights worked out by hand and with its own results under other band heights
 * and image sizes. A scene owns the pixels and its record only points at them, so the scene has to
 * outlive the run, and the solution is read back from its alpha. Tests that need the system itself
 * call PrepareSmallCopy, CreateLaplacionMatrix and InitCGVectors by hand, in that order; the
 * others use RunSynchronously.
 */
#include "LaplacianOptimizeV2.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numeric>
#include <vector>

#include "AlgorithmThread.h"

namespace {

using Record = CLaplacianOptimizeV2::_PARAM_;

// A linear congruential step that relies on unsigned wrap-around. The shift drops the low bits,
// which repeat with short periods, and leaves a 24-bit value. Equal seeds give equal scenes, which
// the band test depends on.
uint32_t Next(uint32_t& seed) { return (seed = seed * 1664525u + 1013904223u) >> 8; }

// A reference with a soft vertical edge and some texture, an unknown mask and an alpha.
struct Scene {
  CTarnholtImage16 image;
  CChannel8 unknown;
  CChannel16 alpha;
  Record record;

  // The record keeps the addresses of this object's members, so the record of a copied scene would
  // still point at the first one. The check is an EXPECT because gtest's ASSERT macros cannot be
  // used in a constructor.
  Scene(uint32_t w, uint32_t h, int steps, bool small) {
    EXPECT_TRUE(image.Create(w, h) && unknown.Create(w, h) && alpha.Create(w, h));
    uint32_t seed = 7;
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        // The ramp is three pixels wide around the middle column: with w = 12, columns 4 to 8 give
        // 0, 0.17, 0.5, 0.83 and 1.
        const double t = std::clamp((double(x) - w / 2.0) / 3 + 0.5, 0.0, 1.0);
        const auto noise = [&] { return int(Next(seed) % 1500); };
        image.PutPixel(x, y,
                       CPixel16(uint16_t(50000 * t + 6000 + noise()), uint16_t(20000 + noise()),
                                uint16_t(40000 * (1 - t) + 5000 + noise())));
        alpha.Set(x, y, uint16_t(65535 * t));
        unknown.Set(x, y, 255);
      }
    record.pRefImage = &image;
    record.bSmallWindow = small;
    record.pAlpha = &alpha;
    record.pchUnknown = &unknown;
    record.nIterations = steps;
  }
  // Frees the pixels of a rectangle and gives them a scrambled alpha.
  void Free(int x0, int y0, int x1, int y1) {
    uint32_t seed = 3;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        // The remainder is at most 254, so no pixel of the rectangle stays fixed by chance; 255 is
        // the mark of a fixed one.
        unknown.Set(uint32_t(x), uint32_t(y), uint8_t(Next(seed) % 255));
        alpha.Set(uint32_t(x), uint32_t(y), uint16_t(Next(seed)));
      }
  }
  std::vector<uint16_t> Alpha() const { return {alpha.m_pBuffer, alpha.m_pBuffer + alpha.m_nTotalPixel}; }
};

// Solves the dense system by Gaussian elimination with partial pivoting.
std::vector<double> DenseSolve(std::vector<std::vector<double>> a, std::vector<double> b) {
  const size_t n = b.size();
  for (size_t c = 0; c < n; ++c) {
    // Swapping in the largest entry of the column keeps every factor f at or below 1 in size,
    // which limits rounding growth. The caller must pass a regular system.
    size_t pivot = c;
    for (size_t r = c + 1; r < n; ++r)
      if (std::abs(a[r][c]) > std::abs(a[pivot][c])) pivot = r;
    std::swap(a[c], a[pivot]);
    std::swap(b[c], b[pivot]);
    for (size_t r = c + 1; r < n; ++r) {
      const double f = a[r][c] / a[c][c];
      for (size_t k = c; k < n; ++k) a[r][k] -= f * a[c][k];
      b[r] -= f * b[c];
    }
  }
  std::vector<double> x(n);
  // Back substitution from the last row up. Testing before the decrement lets the unsigned index
  // run from n - 1 to 0 without wrapping.
  for (size_t r = n; r-- > 0;) {
    double s = b[r];
    for (size_t k = r + 1; k < n; ++k) s -= a[r][k] * x[k];
    x[r] = s / a[r][r];
  }
  return x;
}

// The solver's own system as a dense matrix, once the set-up steps have run.
std::vector<std::vector<double>> DenseSystem(const CLaplacianOptimizeV2& solver, int w, int h) {
  const size_t n = size_t(w) * size_t(h);
  std::vector<std::vector<double>> a(n, std::vector<double>(n, 0.0));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
          const int nx = x + dx, ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
          // Offset (dx, dy) = (-1, 1) lies at 3 * 5 - 1 + 2 = 16 of the 25 weights. The indexing
          // takes one matrix entry per pixel, fixed ones included.
          a[size_t(y * w + x)][size_t(ny * w + nx)] = solver.m_pMatrix[y * w + x].w[(dy + 2) * 5 + dx + 2];
        }
  return a;
}

TEST(LaplacianOptimizeV2, AgreesWithADenseSolveOfItsSystem) {
  // The iteration stops at a root-mean-square residual of 300, so it lands near the exact
  // solution, not on it: the bounds are about twice the differences measured.
  struct Case {
    const char* name;
    bool small;
    double bound;
  } cases[] = {{"full window", false, 250}, {"small window", true, 1800}};
  const int w = 12, h = 10;
  for (const Case& c : cases) {
    Scene scene(w, h, 500, c.small);
    scene.Free(2, 2, w - 2, h - 2);
    CLaplacianOptimizeV2 solver;
    CopyParamRecord(solver.m_param, &scene.record);
    ASSERT_TRUE(solver.PrepareSmallCopy() && solver.CreateLaplacionMatrix() && solver.InitCGVectors()) << c.name;
    // After InitCGVectors this vector is the right-hand side. DenseSolve gets copies and runs
    // before the iteration, so later changes to the solver's vectors cannot reach the reference.
    const CVector& b = solver.m_rgVector[3];
    const std::vector<double> exact = DenseSolve(DenseSystem(solver, w, h), {b.m_pData, b.m_pData + b.m_nSize});
    ASSERT_TRUE(solver.PerformCGIteractive()) << c.name;
    for (size_t i = 0; i < exact.size(); ++i)
      EXPECT_NEAR(scene.alpha.m_pBuffer[i], std::clamp(exact[i], 0.0, 65535.0), c.bound) << c.name << " at " << i;
  }
}

// In a flat region each of the eight neighbours in the 3 x 3 window gets -1/9 and the centre 8/9,
// so the weights of a free pixel sum to zero.
TEST(LaplacianOptimizeV2, FlatRegionWeightsAreTheRelaxationsUnscaled) {
  Scene scene(9, 9, 500, true);
  std::fill(scene.image.m_pBuffer, scene.image.m_pBuffer + scene.image.m_nTotalPixel, CPixel16(20000, 30000, 40000));
  scene.unknown.Set(4, 4, 0);
  CLaplacianOptimizeV2 solver;
  CopyParamRecord(solver.m_param, &scene.record);
  ASSERT_TRUE(solver.PrepareSmallCopy() && solver.CreateLaplacionMatrix() && solver.InitCGVectors());
  const double* inside = solver.m_pMatrix[4 * 9 + 4].w;
  const double* fixedCorner = solver.m_pMatrix[0].w;
  // k runs row by row over the 5 x 5 grid: 12 is the centre, and 6 is dx = -1, dy = -1.
  for (int k = 0; k < 25; ++k) {
    const int dx = k % 5 - 2, dy = k / 5 - 2;
    const bool near = std::abs(dx) <= 1 && std::abs(dy) <= 1;
    EXPECT_DOUBLE_EQ(inside[k], k == 12 ? 8.0 / 9 : near ? -1.0 / 9 : 0.0) << k;
    // The corner pixel is fixed: its centre carries the data weight besides its three neighbours.
    const bool inImage = dx >= 0 && dy >= 0 && near;
    EXPECT_DOUBLE_EQ(fixedCorner[k], k == 12 ? 3.0 / 9 + 1000 : inImage ? -1.0 / 9 : 0.0) << k;
  }
}

// Zero steps and an all-fixed mask both count as success. The 2001 x 2000 case is too large to be
// solved whole and has no free pixel to draw a box around.
TEST(LaplacianOptimizeV2, NothingToSolveLeavesTheAlphaAsItWas) {
  struct Case {
    const char* name;
    uint32_t w, h;
    int steps;
    bool anyFree;
  } cases[] = {
      {"no step asked for", 12, 10, 0, true},
      {"every pixel fixed", 12, 10, 500, false},
      {"every pixel fixed, large image", 2001, 2000, 500, false},
  };
  for (const Case& c : cases) {
    Scene scene(c.w, c.h, c.steps, true);
    if (c.anyFree) scene.Free(2, 2, 8, 8);
    const std::vector<uint16_t> before = scene.Alpha();
    CLaplacianOptimizeV2 solver;
    EXPECT_TRUE(solver.RunSynchronously(nullptr, nullptr, &scene.record)) << c.name;
    EXPECT_EQ(scene.Alpha(), before) << c.name;
    EXPECT_EQ(solver.m_pMatrix, nullptr) << c.name;
  }
}

TEST(LaplacianOptimizeV2, RefusesARecordWithoutAReference) {
  Scene scene(12, 10, 500, true);
  scene.Free(2, 2, 8, 8);
  scene.record.pRefImage = nullptr;
  const std::vector<uint16_t> before = scene.Alpha();
  CLaplacianOptimizeV2 solver;
  EXPECT_FALSE(solver.RunSynchronously(nullptr, nullptr, &scene.record));
  EXPECT_EQ(scene.Alpha(), before);
}

TEST(LaplacianOptimizeV2, WithoutConvergenceRunsEveryStepInCyclesOfForty) {
  // Small windows give an unsymmetric system on which these steps do not converge.
  struct Case {
    int steps;
    // The steps of each cycle in turn: 500 is twelve cycles of 40 and a last one of 20, and
    // exactly 40 must not leave an empty cycle behind.
    std::vector<int> cycles;
  } cases[] = {
      {500, {40, 40, 40, 40, 40, 40, 40, 40, 40, 40, 40, 40, 20}},
      {100, {40, 40, 20}},
      {40, {40}},
  };
  for (const Case& c : cases) {
    Scene scene(40, 40, c.steps, true);
    scene.Free(2, 2, 38, 38);
    CLaplacianOptimizeV2 solver;
    ASSERT_TRUE(solver.RunSynchronously(nullptr, nullptr, &scene.record)) << c.steps;
    EXPECT_EQ(solver.m_rgCycleSteps, c.cycles) << c.steps;
  }
}

TEST(LaplacianOptimizeV2, ForcedBandsGiveTheOneBandSolution) {
  struct Case {
    const char* name;
    bool small;
  } cases[] = {{"full window", false}, {"small window", true}};
  for (const Case& c : cases) {
    Scene single(23, 17, 500, c.small);
    single.Free(2, 3, 20, 15);
    CLaplacianOptimizeV2 one;
    ASSERT_TRUE(one.RunSynchronously(nullptr, nullptr, &single.record)) << c.name;

    auto pool = std::make_unique<CAlgorithmThread>(nullptr, nullptr, 3);
    // The global only borrows the pool, which is destroyed at the end of this loop body. The
    // checks before the reset are EXPECT, because an ASSERT would return early and leave the
    // global dangling.
    g_AThread = pool.get();
    // Neither 4 nor 9 divides the 17 rows, so uneven splits are covered as well as single rows.
    for (int rows : {1, 4, 9}) {
      CAlgorithm::ForceBandHeightForTest(rows);
      Scene banded(23, 17, 500, c.small);
      banded.Free(2, 3, 20, 15);
      CLaplacianOptimizeV2 many;
      EXPECT_TRUE(many.RunSynchronously(nullptr, nullptr, &banded.record)) << c.name << " " << rows;
      // Equality is exact, with no tolerance for sums that are split differently among bands.
      EXPECT_EQ(banded.Alpha(), single.Alpha()) << c.name << " " << rows;
    }
    // The forced height is static and would carry over into later tests.
    CAlgorithm::ForceBandHeightForTest(0);
    g_AThread = nullptr;
  }
}

// The alpha of a rectangle of the scene, row by row.
std::vector<uint16_t> AlphaIn(const CChannel16& alpha, const Rect& r) {
  std::vector<uint16_t> values;
  for (int y = r.y; y < r.GetBottom(); ++y)
    for (int x = r.x; x < r.GetRight(); ++x) values.push_back(alpha.Get(uint32_t(x), uint32_t(y)));
  return values;
}

TEST(LaplacianOptimizeV2, LargeImageSolvesTheBoxAroundItsPixelsToSolve) {
  const uint32_t W = 2001, H = 2000;  // just over the pixels solved whole
  Scene large(W, H, 500, true);
  large.Free(990, 1000, 1010, 1020);
  CChannel16 before;
  ASSERT_TRUE(before.DuplicateFrom(&large.alpha));
  // Four pixels of margin on each side: 990 - 4 = 986 and 1010 + 4 = 1014 = 986 + 28.
  const Rect box(986, 996, 28, 28);  // the pixels to solve and their margin

  // The same pixels as a small image of their own: solved whole, the same way.
  Scene small(uint32_t(box.width), uint32_t(box.height), 500, true);
  for (int y = 0; y < box.height; ++y)
    for (int x = 0; x < box.width; ++x) {
      const uint32_t lx = uint32_t(box.x + x), ly = uint32_t(box.y + y);
      small.image.PutPixel(uint32_t(x), uint32_t(y), large.image.GetPixel(lx, ly));
      small.alpha.Set(uint32_t(x), uint32_t(y), large.alpha.Get(lx, ly));
      small.unknown.Set(uint32_t(x), uint32_t(y), large.unknown.Get(lx, ly));
    }
  CLaplacianOptimizeV2 whole;
  ASSERT_TRUE(whole.RunSynchronously(nullptr, nullptr, &small.record));

  CLaplacianOptimizeV2 solver;
  ASSERT_TRUE(solver.RunSynchronously(nullptr, nullptr, &large.record));
  EXPECT_EQ(solver.m_nRatio, 1);
  EXPECT_EQ(solver.m_rcSolve, box);
  EXPECT_EQ(AlphaIn(large.alpha, box), small.Alpha());
  // Without this, two runs that changed nothing would pass the comparison above.
  EXPECT_NE(AlphaIn(large.alpha, box), AlphaIn(before, box));
  for (uint32_t y = 0; y < H; y += 7)
    for (uint32_t x = 0; x < W; x += 3) {
      if (box.Contains(int(x), int(y))) continue;
      ASSERT_EQ(large.alpha.Get(x, y), before.Get(x, y)) << x << "," << y;
    }
}

TEST(LaplacianOptimizeV2, ABoxTooLargeIsSolvedReducedAndBroughtBackIntoThePixelsToSolve) {
  const uint32_t W = 2001, H = 2000;
  Scene large(W, H, 500, false);
  // Two patches in opposite corners, one where the alpha should be 0 and one where it should
  // be 65535: the box around them is the whole image.
  large.Free(0, 0, 30, 30);
  large.Free(1971, 1970, 2001, 2000);
  const std::vector<uint16_t> before = large.Alpha();
  CLaplacianOptimizeV2 solver;
  ASSERT_TRUE(solver.RunSynchronously(nullptr, nullptr, &large.record));
  EXPECT_EQ(solver.m_nRatio, 3);
  for (uint32_t y = 0; y < H; ++y)
    for (uint32_t x = 0; x < W; ++x) {
      const size_t i = size_t(y) * W + x;
      const uint16_t got = large.alpha.m_pBuffer[i];
      // Fixed pixels must keep their exact values, so the enlarged solution may be written only
      // where the mask is below 255.
      if (large.unknown.m_pBuffer[i] == 255) {
        ASSERT_EQ(got, before[i]) << x << "," << y;
      } else {
        // The bound is about 3% of the range, since a reduced solution is only approximate. Free
        // pixels left of column 1000 can only belong to the first patch.
        ASSERT_NEAR(got, x < W / 2 ? 0 : 65535, 2000) << x << "," << y;
      }
    }
}

}  // namespace
