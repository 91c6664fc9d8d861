/*
 * Tests matting by way of a reduced image: choosing the reduction ratio, averaging blocks into
 * small images, fitting alpha as a linear function of two colour channels, and enlarging the small
 * result back to full size. The early tests fill the accelerator's members by hand and call one
 * stage directly, so a stage's inputs have to be in place before its call. Later tests run the
 * whole operation on a synthetic scene whose true alpha is known, comparing it with the direct
 * matting, with itself under forced band heights, and through a job thread. Mask ownership and
 * refusal of a missing mask are checked at the end.
 */
#include "MattingAccelerator.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "AlgorithmThread.h"
#include "ColorSpace.h"
#include "support/FakeHost.h"
#include "support/JobThread.h"
#include "support/TestPlanes.h"

namespace {

class MattingAcceleratorTest : public ::testing::Test {
 protected:
  // Runs once before the first test of a suite. The job fixture below inherits it and forms its
  // own suite, so a full run calls it again.
  static void SetUpTestSuite() { InitImageCore(); }
};

// A textured foreground over a textured background along a wavy edge across the width, with a
// soft ramp and a band of unknown pixels around it.
struct Composite {
  // RAMP is the distance over which alpha climbs from 0 to 1, thus 4 on either side of the edge.
  // BAND has to stay above that half width, so that pixels marked as known have a true alpha of
  // exactly 0 or 1.
  static constexpr double RAMP = 8, BAND = 12;
  uint32_t w, h;
  CTarnholtImage16 image;
  std::vector<double> truth;
  wxSharedPtr<CChannel8> keep, outer;

  // The sizes are set first because Inside reads h, and truth is resized before Fill because the
  // pixel callback writes into it. A pixel is unknown where outer is 255 and keep is 0: at
  // distance 0 from the edge it is unknown with alpha 0.5, at 13 both masks are 255, at -13 both
  // are 0.
  Composite(uint32_t width, uint32_t height) : w(width), h(height) {
    truth.resize(size_t(w) * h);
    Fill(image, w, h, [&](int x, int y) {
      // The edge sits at one half: a distance of 2 gives 2 / 8 + 0.5 = 0.75, and distances of 4 or
      // more are clamped to 1.
      const double a = std::clamp(Inside(x, y) / RAMP + 0.5, 0.0, 1.0);
      truth[size_t(y) * w + size_t(x)] = a;
      const double fr = 42000 + 9000 * std::sin(x * 0.11) * std::cos(y * 0.07),
                   fg = 16000 + 5000 * std::sin((x + y) * 0.05), fb = 7000 + 3000 * std::cos(x * 0.23);
      const double br = 6000 + 3000 * std::cos(y * 0.09), bg = 26000 + 7000 * std::sin(x * 0.03 + y * 0.04),
                   bb = 40000 + 8000 * std::cos((x - y) * 0.06);
      return CPixel16(uint16_t(a * fr + (1 - a) * br), uint16_t(a * fg + (1 - a) * bg),
                      uint16_t(a * fb + (1 - a) * bb));
    });
    keep = MakeMask(w, h, [&](int x, int y) { return Inside(x, y) > BAND ? 255 : 0; });
    outer = MakeMask(w, h, [&](int x, int y) { return Inside(x, y) >= -BAND ? 255 : 0; });
  }
  // Signed distance from the edge, positive on the foreground side (the top).
  double Inside(int x, int y) const { return h / 2.0 + 25 * std::sin(x * 0.013) + 8 * std::sin(x * 0.051) - y; }
  // The record shares the scene's masks rather than copying their pixels, so each live record adds
  // one to their use counts.
  CInOutMatting::_PARAM_ Record() const {
    CInOutMatting::_PARAM_ record;
    record.m_pInMask = keep;
    record.m_pOutMask = outer;
    return record;
  }
  // Sum of |alpha - truth| over the image, alpha on 0..1.
  double Error(const CTarnholtImage16& matte) const {
    double sad = 0;
    // Walks the matte's buffer with the index of truth, y * w + x, so the matte must have the
    // scene's size.
    for (size_t i = 0; i < truth.size(); ++i) sad += std::abs(matte.m_pBuffer[i].a / 65535.0 - truth[i]);
    return sad;
  }
};

TEST_F(MattingAcceleratorTest, RatioFromTheLongerSide) {
  struct Case {
    uint32_t w, h;
    // The cases fix where the ratio steps, in either orientation: 1999 gives 1 and 2000 gives 2,
    // but 4000 and 4001 still give 2 and only 4002 gives 3.
    int ratio;
  } cases[] = {{1999, 10, 1}, {10, 1999, 1}, {2000, 10, 2},  {10, 4000, 2},
               {4001, 10, 2}, {10, 4002, 3}, {6000, 4000, 3}};
  for (const Case& c : cases) {
    CTarnholtImage16 image;
    ASSERT_TRUE(image.Create(c.w, c.h));
    EXPECT_EQ(CMattingAccelerator::GetImageSizeRatio(&image), c.ratio) << c.w << " x " << c.h;
  }
}

TEST_F(MattingAcceleratorTest, LinearFitRecoversAPlaneAndRefusesSingularSamples) {
  using PX = CMattingAccelerator::LINEAR_PX;
  struct Plane {
    double c0, c1, c2;
  } planes[] = {{0.5, -0.25, 1000}, {3.75, 1.5, -120000}, {0, 0, 40000}, {-2e-3, 7e-4, 33.5}};
  for (const Plane& p : planes) {
    std::vector<PX> samples;
    for (int j = 0; j < 5; ++j)
      for (int i = 0; i < 5; ++i) {
        // Steps in i and j move the two inputs in different directions, so the samples do not fall
        // on one line and the plane through them is unique.
        const double x0 = 20000 + 1700 * i + 300 * j, x1 = 41000 - 900 * j + 50 * i * i;
        samples.push_back({x0, x1, p.c0 * x0 + p.c1 * x1 + p.c2});
      }
    double coef[3];
    ASSERT_TRUE(CMattingAccelerator::LinearCalculate(samples.data(), int(samples.size()), coef));
    const double want[3] = {p.c0, p.c1, p.c2};
    // The tolerance is relative for large coefficients and absolute below 1: 1.2e-4 for -120000,
    // but 1e-9 for -0.25.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(coef[k], want[k], 1e-9 * std::max(1.0, std::abs(want[k]))) << k;
  }

  // Samples that do not determine a plane. In the second case the second input is twice the first
  // plus 100 throughout, so endless planes fit; two samples are too few for three coefficients.
  struct Singular {
    const char* name;
    std::vector<PX> samples;
  } singular[] = {
      {"one colour", {{30000, 5000, 0}, {30000, 5000, 65535}, {30000, 5000, 100}, {30000, 5000, 9}}},
      {"colours on one line", {{100, 300, 0}, {200, 500, 65535}, {300, 700, 100}, {400, 900, 9}}},
      {"one channel constant", {{100, 300, 0}, {200, 300, 65535}, {300, 300, 100}, {400, 300, 9}}},
      {"two samples", {{100, 300, 0}, {200, 500, 65535}}},
  };
  for (const Singular& c : singular) {
    // Marker values, which show that a refused fit leaves the caller's coefficients as they were.
    double coef[3] = {7, 8, 9};
    EXPECT_FALSE(CMattingAccelerator::LinearCalculate(c.samples.data(), int(c.samples.size()), coef)) << c.name;
    EXPECT_EQ(coef[0], 7) << c.name;
    EXPECT_EQ(coef[2], 9) << c.name;
  }
}

TEST_F(MattingAcceleratorTest, BorderBlocksAverageOnlyTheirPixelsInside) {
  const uint32_t W = 5, H = 3;
  CTarnholtImage16 source;
  Fill(source, W, H, [](int x, int y) {
    return CPixel16(uint16_t(1000 * x + 7 * y), uint16_t(60000 - 900 * y), uint16_t(333 * x * y), uint16_t(65535 - x));
  });
  CInOutMatting::_PARAM_ record;
  record.m_pInMask = MakeMask(W, H, [](int x, int y) { return 50 * x + y; });
  record.m_pOutMask = MakeMask(W, H, [](int x, int y) { return 255 - 20 * y - x; });
  // Only the members PrepareSmall needs are set, without a run. A 5 x 3 source at ratio 2 gives 3
  // x 2 blocks, where the last column and row are cut short.
  CMattingAccelerator accelerator;
  accelerator.m_pSrcImage = &source;
  accelerator.m_param.CopyFrom(record);
  accelerator.m_nRatio = 2;
  ASSERT_TRUE(accelerator.PrepareSmall(3, 2));
  for (int ys = 0; ys < 2; ++ys)
    for (int xs = 0; xs < 3; ++xs) {
      int sum[6] = {}, n = 0;
      // The limits cut the block at the image border, so n is 4 for a whole block, 2 for one cut
      // on one side and 1 for block (2, 1). Dividing by 4 there would darken the border.
      for (int y = 2 * ys; y < std::min(2 * ys + 2, int(H)); ++y)
        for (int x = 2 * xs; x < std::min(2 * xs + 2, int(W)); ++x) {
          const CPixel16 p = source.GetPixel(uint32_t(x), uint32_t(y));
          const int v[6] = {p.r,
                            p.g,
                            p.b,
                            p.a,
                            record.m_pInMask->Get(uint32_t(x), uint32_t(y)),
                            record.m_pOutMask->Get(uint32_t(x), uint32_t(y))};
          for (int k = 0; k < 6; ++k) sum[k] += v[k];
          ++n;
        }
      SCOPED_TRACE(::testing::Message() << "block " << xs << "," << ys << " of " << n);
      const CPixel16 small = accelerator.m_SmallImage.GetPixel(uint32_t(xs), uint32_t(ys));
      // Averages truncate: red in block (0, 0) is (0 + 1000 + 7 + 1007) / 4 = 503.
      EXPECT_EQ(small,
                CPixel16(uint16_t(sum[0] / n), uint16_t(sum[1] / n), uint16_t(sum[2] / n), uint16_t(sum[3] / n)));
      EXPECT_EQ(accelerator.m_SmallInMask->Get(uint32_t(xs), uint32_t(ys)), sum[4] / n);
      EXPECT_EQ(accelerator.m_SmallOutMask->Get(uint32_t(xs), uint32_t(ys)), sum[5] / n);
      // The result starts out as a copy of the reduced image, colours and alpha alike.
      EXPECT_EQ(accelerator.m_SmallResult.GetPixel(uint32_t(xs), uint32_t(ys)), small);
    }
}

// An accelerator at ratio 2 over a 3 x 3 reduced result, for the enlargement of block (1, 1):
// its window is the whole reduced image.
struct Enlargement {
  CTarnholtImage16 source, destination;
  CMattingAccelerator accelerator;

  // Every source pixel is the same colour, full, so the output depends only on the reduced data.
  // The accelerator keeps pointers to this object's own images, which must therefore outlive its
  // use. The destination gets no size here; EnlargeResult has to provide it.
  Enlargement(const CPixel16 (&colours)[9], const uint16_t (&alphas)[9], CPixel16 full) {
    Fill(source, 6, 6, [&](int, int) { return full; });
    CTarnholtImage16& small = accelerator.m_SmallImage;
    CTarnholtImage16& result = accelerator.m_SmallResult;
    EXPECT_TRUE(small.Create(3, 3) && result.Create(3, 3));
    for (int i = 0; i < 9; ++i) {
      small.m_pBuffer[i] = colours[i];
      // The result's colour differs from the small image's on purpose, so a test can tell which of
      // the two reached the output.
      result.m_pBuffer[i] = CPixel16(1000, 2000, 3000, alphas[i]);
    }
    accelerator.m_pSrcImage = &source;
    accelerator.m_pDstImage = &destination;
    accelerator.m_nRatio = 2;
    EXPECT_TRUE(accelerator.EnlargeResult());
  }
  // At ratio 2, pixel (2, 2) is the first one of block (1, 1), whose reduced alpha is alphas[4].
  CPixel16 Centre() const { return destination.GetPixel(2, 2); }
};

TEST_F(MattingAcceleratorTest, TheChannelThatVariesLeastIsLeftOutOfTheFit) {
  // Alpha depends on all three channels; the fit sees two, so the output shows which two.
  struct Case {
    const char* name;
    int rangeR, rangeG, rangeB;
    // Ties fall to blue: in these cases red or green is dropped only when its range is strictly
    // the smallest, so ranges of 500, 500 and 9000 still drop blue.
    int dropped;  // 0 red, 1 green, 2 blue
  } cases[] = {
      {"blue varies most", 500, 500, 9000, 2}, {"red least", 100, 900, 900, 0}, {"green least", 900, 100, 900, 1},
      {"red and blue tie", 500, 900, 500, 2},  {"all equal", 700, 700, 700, 2},
  };
  for (const Case& c : cases) {
    CPixel16 colours[9];
    uint16_t alphas[9];
    for (int i = 0; i < 9; ++i) {
      // Distinct, not collinear offsets; each channel reaches its range.
      const double u = (i % 3) / 2.0, v = (i / 3) / 2.0, t = ((i * 5) % 9) / 8.0;
      const int r = int(20000 + c.rangeR * u), g = int(30000 + c.rangeG * v), b = int(25000 + c.rangeB * t);
      colours[i] = CPixel16(uint16_t(r), uint16_t(g), uint16_t(b));
      // Unequal weights make each pair of channels give a different fit. Between the first and the
      // last sample alpha differs by at least 2775, above the range of 1200 that the next test
      // expects to be copied without a fit.
      alphas[i] = uint16_t(std::clamp(3.0 * (r - 20000) + 2.0 * (g - 30000) + 1.5 * (b - 25000) + 4000, 0.0, 65535.0));
    }
    const CPixel16 full(20200, 30300, 26000);
    Enlargement e(colours, alphas, full);
    // The fit the block should have used.
    std::vector<CMattingAccelerator::LINEAR_PX> samples;
    // Gives the two remaining channels in ascending order: 1 and 2 without red, 0 and 2 without
    // green, 0 and 1 without blue.
    const int kept[2] = {c.dropped == 0 ? 1 : 0, c.dropped == 2 ? 1 : 2};
    auto channel = [](const CPixel16& p, int k) { return double(k == 0 ? p.r : k == 1 ? p.g : p.b); };
    for (int i = 0; i < 9; ++i)
      samples.push_back({channel(colours[i], kept[0]), channel(colours[i], kept[1]), double(alphas[i])});
    double coef[3];
    ASSERT_TRUE(CMattingAccelerator::LinearCalculate(samples.data(), 9, coef)) << c.name;
    const double v = coef[0] * channel(full, kept[0]) + coef[1] * channel(full, kept[1]) + coef[2];
    // The comparison is exact, so the expected value follows the same steps: clamp to 0..65535
    // first, then drop the fraction. Converting before clamping would break on values outside the
    // range.
    EXPECT_EQ(e.Centre().a, uint16_t(std::clamp(v, 0.0, 65535.0))) << c.name;
  }
}

TEST_F(MattingAcceleratorTest, EnlargementCopiesFlatOrSingularWindowsAndClampsModels) {
  CPixel16 ramp[9];
  for (int i = 0; i < 9; ++i)
    ramp[i] = CPixel16(uint16_t(20000 + 900 * (i % 3)), uint16_t(30000 + 700 * (i / 3)), uint16_t(25000 + 100 * i));
  CPixel16 flat[9];
  std::fill(std::begin(flat), std::end(flat), CPixel16(20000, 30000, 25000));
  auto alphaRamp = [](int range) {
    std::array<uint16_t, 9> a{};
    // Alpha changes along the columns only. A range of 1200 gives 30000, 30600, 31200, so a copied
    // centre is 30600; a range of 30000 gives 30000, 45000, 60000.
    for (int i = 0; i < 9; ++i) a[size_t(i)] = uint16_t(30000 + range * (i % 3) / 2);
    return a;
  };
  // In the ramp, blue varies least and is left out, and alpha follows red alone. With a range of
  // 30000 over 1800 of red the slope is about 16.7, so a red of 60000 models far above 65535 and a
  // red of 1000 far below 0; both must be clamped.
  struct Case {
    const char* name;
    const CPixel16* colours;
    int alphaRange;
    CPixel16 full;
    int alpha;  // -1: the reduced alpha of the block
  } cases[] = {
      {"alpha range 1200 copies", ramp, 1200, CPixel16(50000, 50000, 50000), -1},
      {"one colour is singular", flat, 30000, CPixel16(50000, 50000, 50000), -1},
      {"model above the range", ramp, 30000, CPixel16(60000, 60000, 25000), 65535},
      {"model below the range", ramp, 30000, CPixel16(1000, 1000, 25000), 0},
  };
  for (const Case& c : cases) {
    CPixel16 colours[9];
    std::copy(c.colours, c.colours + 9, colours);
    uint16_t alphas[9];
    const std::array<uint16_t, 9> a = alphaRamp(c.alphaRange);
    std::copy(a.begin(), a.end(), alphas);
    Enlargement e(colours, alphas, c.full);
    EXPECT_EQ(e.Centre().a, c.alpha < 0 ? alphas[4] : c.alpha) << c.name;
  }
}

// Below an alpha of 220 the colour is a mix of the source's, weighted alpha / 255, and the reduced
// result's with the rest. At 100 red is (50000 * 100 + 1000 * 155) / 255 = 20215; from 220 on the
// source colour is taken unmixed.
TEST_F(MattingAcceleratorTest, NearlyTransparentPixelsTakeTheReducedColour) {
  struct Case {
    uint16_t alpha;
    CPixel16 colour;
  } cases[] = {
      {0, CPixel16(1000, 2000, 3000, 0)},
      {100, CPixel16((50000 * 100 + 1000 * 155) / 255, (40000 * 100 + 2000 * 155) / 255,
                     (30000 * 100 + 3000 * 155) / 255, 100)},
      {219, CPixel16((50000 * 219 + 1000 * 36) / 255, (40000 * 219 + 2000 * 36) / 255, (30000 * 219 + 3000 * 36) / 255,
                     219)},
      {220, CPixel16(50000, 40000, 30000, 220)},
      {65535, CPixel16(50000, 40000, 30000, 65535)},
  };
  for (const Case& c : cases) {
    CPixel16 colours[9];
    // One colour and one alpha in the whole window mean that alpha is copied, which leaves the
    // colour mix as the only thing under test.
    std::fill(std::begin(colours), std::end(colours), CPixel16(9, 9, 9));
    uint16_t alphas[9];
    std::fill(std::begin(alphas), std::end(alphas), c.alpha);
    Enlargement e(colours, alphas, CPixel16(50000, 40000, 30000, 65535));
    // Checks all 36 pixels, so the border blocks are held to the same result as the centre.
    for (uint32_t y = 0; y < 6; ++y)
      for (uint32_t x = 0; x < 6; ++x) ASSERT_EQ(e.destination.GetPixel(x, y), c.colour) << c.alpha;
  }
}

TEST_F(MattingAcceleratorTest, JustAboveTheLimitTheMatteStaysCloseToTheDirectOne) {
  // The smallest photos that take the reduced path: a factor of 2.
  const Composite scene(2000, 160);
  CInOutMatting::_PARAM_ record = scene.Record();

  CTarnholtImage16 direct;
  ASSERT_TRUE(direct.DuplicateFrom(&scene.image));
  CInOutMatting matting;
  ASSERT_TRUE(matting.RunSynchronously(const_cast<CTarnholtImage16*>(&scene.image), &direct, &record));

  CTarnholtImage16 accelerated;
  ASSERT_TRUE(accelerated.DuplicateFrom(&scene.image));
  CMattingAccelerator accelerator;
  ASSERT_TRUE(accelerator.RunSynchronously(const_cast<CTarnholtImage16*>(&scene.image), &accelerated, &record));
  // Confirms that the reduced path was taken; at ratio 1 the comparison below would say nothing
  // about it.
  EXPECT_EQ(accelerator.m_nRatio, 2);

  // Measured: the accelerated matte's error is 0.80 of the direct one's on this scene (the
  // direct run's relaxation smooths across the ramp more than the local fits do).
  EXPECT_LT(scene.Error(accelerated), 1.0 * scene.Error(direct));
  // Away from the band the known pixels come back whole.
  for (uint32_t y = 0; y < scene.h; ++y)
    for (uint32_t x = 0; x < scene.w; ++x) {
      const double d = scene.Inside(int(x), int(y));
      // The 4 pixels beyond the band leave out the surroundings of the mask edges, where a 2 x 2
      // block can average known with unknown pixels.
      if (std::abs(d) > Composite::BAND + 4) {
        ASSERT_EQ(accelerated.GetPixel(x, y).a, d > 0 ? 65535 : 0) << x << "," << y;
      }
    }
}

TEST_F(MattingAcceleratorTest, ForcedBandsGiveTheOneBandMatte) {
  // A strip, and a picture whose reduced pass has several rows of hubs and of gathered bands.
  for (const auto& [w, h] : {std::pair{2000, 48}, std::pair{2400, 700}}) {
    const Composite scene(w, h);
    CInOutMatting::_PARAM_ record = scene.Record();
    // A failed ASSERT in here leaves only the lambda, not the test; the comparison that follows
    // still runs.
    auto run = [&](CTarnholtImage16& destination) {
      ASSERT_TRUE(destination.DuplicateFrom(&scene.image));
      CMattingAccelerator accelerator;
      ASSERT_TRUE(accelerator.RunSynchronously(const_cast<CTarnholtImage16*>(&scene.image), &destination, &record));
    };
    CTarnholtImage16 single;
    // The reference is made before the pool is installed and before a band height is forced.
    run(single);
    auto pool = std::make_unique<CAlgorithmThread>(nullptr, nullptr, 3);
    g_AThread = pool.get();
    for (int rows : {1, 5, 16}) {
      CAlgorithm::ForceBandHeightForTest(rows);
      CTarnholtImage16 banded;
      run(banded);
      EXPECT_EQ(std::memcmp(banded.m_pBuffer, single.m_pBuffer, single.m_nBufferSize), 0) << w << "x" << h << ", " << rows;
    }
    // The forced height is shared by all algorithms, so it has to be put back or the next scene's
    // reference, and later tests, would run with it.
    CAlgorithm::ForceBandHeightForTest(0);
    // Must come before the end of the loop body, where the pool is destroyed and the global
    // pointer would be left dangling.
    g_AThread = nullptr;
  }
}

class MattingAcceleratorJobTest : public MattingAcceleratorTest {
 protected:
  // Declared before the thread, which holds its address; members are destroyed in reverse order,
  // so the poster outlives the thread.
  CFakePoster m_poster;
  CJobThread m_thread{&m_poster};
};

TEST_F(MattingAcceleratorJobTest, ProgressOfTheDirectAndTheReducedPaths) {
  struct Case {
    uint32_t w;
    // The second list is the start of the first scaled by 0.7 and truncated: 4 becomes 2, 10
    // becomes 7, 20 becomes 14, 40 becomes 28 and 60 becomes 42.
    std::vector<unsigned long long> progress;
  } cases[] = {
      {1999, {4, 10, 20, 40, 60, 62, 64, 100}},
      // The reduced pass's percentages in 0..70; the enlargement reports nothing.
      {2000, {2, 7, 14, 28, 42}},
  };
  ASSERT_TRUE(m_thread.Running());
  size_t ends = 0;
  for (const Case& c : cases) {
    const Composite scene(c.w, 48);
    CInOutMatting::_PARAM_ record = scene.Record();
    CTarnholtImage16 destination;
    ASSERT_TRUE(destination.DuplicateFrom(&scene.image));
    // The poster gathers progress over both cases, so the entries already there are skipped in the
    // comparison.
    const size_t earlier = m_poster.Progress().size();
    CMattingAccelerator accelerator;
    m_thread->DoAlgorithm(&accelerator, const_cast<CTarnholtImage16*>(&scene.image), &destination, &record, 5);
    // The count of ends is cumulative as well, hence the increment. The wait also keeps the scene,
    // record and accelerator alive until the job has finished with them.
    ASSERT_TRUE(m_poster.WaitForEnds(++ends));
    EXPECT_EQ(m_poster.Ends().back(), std::make_pair(5, 1)) << c.w;
    const std::vector<unsigned long long> all = m_poster.Progress();
    EXPECT_EQ(std::vector<unsigned long long>(all.begin() + std::ptrdiff_t(earlier), all.end()), c.progress) << c.w;
  }
}

// The masks are held only while the run reads them: after a run, direct, reduced or refused,
// the accelerator keeps no share of them (a photo's pair is tens of megabytes).
TEST_F(MattingAcceleratorTest, ARunKeepsNoShareOfTheMasks) {
  struct Case {
    uint32_t w;
    bool withKeep;
    bool matted;
  } cases[] = {{1999, true, true}, {2000, true, true}, {2000, false, false}};
  for (const Case& c : cases) {
    const Composite scene(c.w, 40);
    CInOutMatting::_PARAM_ record = scene.Record();
    if (!c.withKeep) record.m_pInMask = wxSharedPtr<CChannel8>();
    CTarnholtImage16 destination;
    ASSERT_TRUE(destination.DuplicateFrom(&scene.image));
    CMattingAccelerator accelerator;
    EXPECT_EQ(accelerator.RunSynchronously(const_cast<CTarnholtImage16*>(&scene.image), &destination, &record), c.matted)
        << c.w;
    // Counted while the accelerator still exists: the scene and the record hold one share each,
    // making 2, and a share kept by the accelerator would make 3. Where the record's mask was
    // removed, only the scene's share is left.
    EXPECT_EQ(scene.keep.use_count(), c.withKeep ? 2 : 1) << c.w;
    EXPECT_EQ(scene.outer.use_count(), 2) << c.w;
  }
}

TEST_F(MattingAcceleratorTest, AMissingMaskFailsAndLeavesTheDestination) {
  const Composite scene(2000, 40);
  // Each pass removes one mask and leaves the other. The width of 2000 gives a ratio of 2, so the
  // refusal is tested for the reduced path.
  for (bool keep : {true, false}) {
    CInOutMatting::_PARAM_ record = scene.Record();
    (keep ? record.m_pInMask : record.m_pOutMask) = wxSharedPtr<CChannel8>();
    CTarnholtImage16 destination;
    ASSERT_TRUE(destination.DuplicateFrom(&scene.image));
    CMattingAccelerator accelerator;
    EXPECT_FALSE(accelerator.RunSynchronously(const_cast<CTarnholtImage16*>(&scene.image), &destination, &record));
    // The destination began as a copy of the scene's image, so equal bytes show that the refused
    // run wrote nothing different into it.
    EXPECT_EQ(std::memcmp(destination.m_pBuffer, scene.image.m_pBuffer, scene.image.m_nBufferSize), 0);
  }
}

}  // namespace
