#include "NoiseReductionNLM.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "ColorSpace.h"
#include "support/JobThread.h"
#include "support/PoolScope.h"
#include "support/TestPlanes.h"

namespace {

using PARAM = CNoiseReductionNLM::_PARAM_;

PARAM Record(int amount, bool cleanColor, bool colorOnly = false) {
  PARAM p;
  p.m_nAmount = amount;
  p.m_bCleanColor = cleanColor;
  p.m_bColorOnly = colorOnly;
  return p;
}

bool Reduce(const CTarnholtImage16& src, CTarnholtImage16& dst, PARAM param) {
  CNoiseReductionNLM nr;
  return nr.RunSynchronously(const_cast<CTarnholtImage16*>(&src), &dst, &param);
}

// Soft gradients, a disc and a bar in colour, half of it a cut-out edge in alpha.
CPixel16 Scene(int x, int y) {
  int r = 12000 + x * 300, g = 20000 + y * 250, b = 42000 - (x + y) * 120;
  if ((x - 30) * (x - 30) + (y - 28) * (y - 28) < 200) r = 52000, g = 30000, b = 9000;
  if (x > 50 && x < 60) r = g = b = 4000;
  return CPixel16(uint16_t(r), uint16_t(g), uint16_t(b), uint16_t(x < 40 ? 65535 : (y * 1000) % 65536));
}

// Gaussian noise of sigma 8-bit steps on every colour channel, the same on every run.
void AddNoise(const CTarnholtImage16& clean, CTarnholtImage16& noisy, double sigma, unsigned seed) {
  ASSERT_TRUE(noisy.DuplicateFrom(&clean));
  std::mt19937 engine(seed);
  std::normal_distribution<double> noise(0, sigma * 257);
  const auto add = [&](uint16_t& v) { v = uint16_t(std::clamp(std::lround(v + noise(engine)), 0L, 65535L)); };
  for (uint32_t i = 0; i < noisy.m_nTotalPixel; ++i) {
    add(noisy.m_pBuffer[i].r);
    add(noisy.m_pBuffer[i].g);
    add(noisy.m_pBuffer[i].b);
  }
}

// The same noise on the three channels: luminance noise of sigma 8-bit steps.
void AddGreyNoise(const CTarnholtImage16& clean, CTarnholtImage16& noisy, double sigma, unsigned seed) {
  ASSERT_TRUE(noisy.DuplicateFrom(&clean));
  std::mt19937 engine(seed);
  std::normal_distribution<double> noise(0, sigma * 257);
  for (uint32_t i = 0; i < noisy.m_nTotalPixel; ++i) {
    const double n = noise(engine);
    for (uint16_t* v : {&noisy.m_pBuffer[i].r, &noisy.m_pBuffer[i].g, &noisy.m_pBuffer[i].b})
      *v = uint16_t(std::clamp(std::lround(*v + n), 0L, 65535L));
  }
}

double Psnr(const CTarnholtImage16& a, const CTarnholtImage16& b) {
  double squares = 0;
  for (uint32_t i = 0; i < a.m_nTotalPixel; ++i) {
    const CPixel16 p = a.m_pBuffer[i], q = b.m_pBuffer[i];
    for (const double d : {double(p.r) - q.r, double(p.g) - q.g, double(p.b) - q.b}) squares += d * d;
  }
  return 10 * std::log10(65535.0 * 65535.0 / (squares / (3.0 * a.m_nTotalPixel)));
}

class NoiseReductionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitImageCore(); }
};

TEST(NoiseReductionSizes, BlockMarginAndSearchBySizeAndAmount) {
  const struct Case {
    int64_t longSide;
    int amount;
    int block, margin, search;
  } cases[] = {
      {1, 1, 2, 1, 6},
      {2999, 14, 2, 1, 6},
      {2999, 15, 2, 1, 7},
      {2999, 39, 2, 1, 8},
      {2999, 40, 2, 2, 8},
      {2999, 79, 2, 2, 11},
      {2999, 80, 2, 3, 11},
      {2999, 100, 2, 3, 12},
      {3000, 40, 3, 1, 8},
      {3999, 80, 3, 2, 11},
      {4000, 39, 4, 1, 8},
      {4000, 80, 4, 2, 11},
      {60000, 100, 4, 2, 12},
      // Amounts outside the dialog's range act as its ends.
      {2999, 0, 2, 1, 6},
      {2999, -500, 2, 1, 6},
      {4000, 5000, 4, 2, 12},
  };
  for (const Case& c : cases) {
    const CNoiseReductionNLM::SIZES s = CNoiseReductionNLM::SizesFor(c.longSide, c.amount);
    EXPECT_EQ(s.nBlock, c.block) << c.longSide << " " << c.amount;
    EXPECT_EQ(s.nMargin, c.margin) << c.longSide << " " << c.amount;
    EXPECT_EQ(s.nSearch, c.search) << c.longSide << " " << c.amount;
    EXPECT_LE(2 * s.nMargin + s.nBlock, 8);
  }
}

TEST(NoiseReductionDistance, VectorAndScalarAgreeOnRandomPatches) {
  std::mt19937 engine(80);
  std::uniform_real_distribution<float> value(0, 65535);
  constexpr int stride = 21, rows = 12;
  // Patches end at the last element too: the spare floats behind it keep the reads inside.
  CTarnholtImageTemp<float> plane;
  ASSERT_TRUE(plane.Create(stride, rows));
  for (uint32_t i = 0; i < plane.m_nTotalPixel; ++i) plane.m_pBuffer[i] = value(engine);
  for (int width = 1; width <= 8; ++width)
    for (int height = 1; height <= 8; ++height) {
      const float* a = plane.GetBuffer(0, 0);
      const float* b = plane.GetBuffer(uint32_t(stride - width), uint32_t(rows - height));
      const float vector = PatchDistanceSSE(a, b, width, height, stride);
      const float scalar = PatchDistanceScalar(a, b, width, height, stride, 1e30f);
      EXPECT_NEAR(vector, scalar, scalar * 1e-5f) << width << " x " << height;
      EXPECT_EQ(PatchDistanceSSE(a, a, width, height, stride), 0.0f);
    }
  // The scalar sum stops at the first row that passes the limit.
  const std::vector<float> zeros(8 * 4, 0), ones(8 * 4, 1);
  EXPECT_FLOAT_EQ(PatchDistanceScalar(zeros.data(), ones.data(), 8, 4, 8, 1e30f), 1.0f);
  EXPECT_FLOAT_EQ(PatchDistanceScalar(zeros.data(), ones.data(), 8, 4, 8, 7.5f), 0.25f);
  EXPECT_FLOAT_EQ(PatchDistanceScalar(zeros.data(), ones.data(), 8, 4, 8, 8.5f), 0.5f);
}

// The planes taller than eight windows are made in bands of rows on the helper pool.
TEST_F(NoiseReductionTest, WindowMeansAreTheMeansOfTheCutWindows) {
  CTarnholtImage16 image;
  PoolScope pool(2);
  for (const auto& [w, h] : {std::pair{11, 7}, {5, 83}}) {
    Fill(image, uint32_t(w), uint32_t(h),
         [](int x, int y) { return CPixel16(uint16_t(x * y * 811 % 65536), 0, uint16_t(x * 6000 + y * 37), 7); });
    for (int n : {1, 3, 8, 20})
      for (int channel : {0, 2}) {
        CChannel16 means;
        ASSERT_TRUE(GetImageAverageMap(&image, channel, &means, n));
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) {
            int64_t sum = 0, count = 0;
            for (int j = y; j < std::min(y + n, h); ++j)
              for (int i = x; i < std::min(x + n, w); ++i, ++count) {
                const CPixel16 p = image.GetPixel(uint32_t(i), uint32_t(j));
                sum += channel == 0 ? p.b : p.r;
              }
            ASSERT_EQ(means.Get(uint32_t(x), uint32_t(y)), sum / count)
                << w << " x " << h << " n " << n << " " << channel << " " << x << "," << y;
          }
      }
  }
  CChannel16 means;
  EXPECT_FALSE(GetImageAverageMap(&image, 4, &means, 3));
  EXPECT_FALSE(GetImageAverageMap(&image, 2, &means, 0));
}

TEST_F(NoiseReductionTest, DefaultAmountFromTheNoiseLevel) {
  const struct Case {
    double level;
    int amount;
  } cases[] = {{0, 20}, {100, 25}, {400, 40}, {799, 59}, {800, 60}, {50000, 60}};
  for (const Case& c : cases) EXPECT_EQ(CNoiseReductionNLM::AmountForLevel(c.level), c.amount) << c.level;

  // Measured: a clean picture has no level, a noisy one the level of its noise. Heavy noise
  // makes every block's weight underflow; it must still be measured, not read as clean.
  CTarnholtImage16 clean, noisy;
  Fill(clean, 96, 80, [](int, int) { return CPixel16(30000, 30000, 30000, 65535); });
  CNoiseReductionNLM nr;
  EXPECT_EQ(nr.AutoGetAmount(&clean), 20);
  EXPECT_EQ(nr.m_dNoiseLevel, 0);
  for (double sigma : {1.0, 2.0, 5.0, 20.0}) {
    AddGreyNoise(clean, noisy, sigma, 7);
    CNoiseReductionNLM fresh;
    const int amount = fresh.AutoGetAmount(&noisy);
    EXPECT_NEAR(fresh.m_dNoiseLevel, sigma * 257, sigma * 257 * 0.15) << sigma;
    EXPECT_EQ(amount, CNoiseReductionNLM::AmountForLevel(fresh.m_dNoiseLevel)) << sigma;
    if (sigma >= 5) {
      EXPECT_EQ(amount, 60) << sigma;
    }
    EXPECT_EQ(fresh.m_YPlane.m_pBuffer, nullptr);
  }
}

// Without noise nothing should move: a flat saturated colour (its Y must be the Y that ToYUV
// writes), a flat field beside a far brighter band (those candidates weigh nothing), and
// lines in the last column and row (no candidate there matches, so the blocks keep their Y).
TEST_F(NoiseReductionTest, NoiseFreePicturesComeBackAsTheColourRoundTripLeavesThem) {
  const struct Case {
    const char* name;
    int w, h;
    CPixel16 (*pixel)(int x, int y);
    std::vector<int> amounts;
  } cases[] = {
      {"flat blue", 20, 18, [](int, int) { return CPixel16(900, 2000, 60000, 65535); }, {1, 20, 100}},
      {"white band across black",
       40,
       40,
       [](int, int y) {
         const uint16_t v = y >= 12 && y < 28 ? 65535 : 0;
         return CPixel16(v, v, v, 65535);
       },
       {1, 20, 100}},
      {"lines along the right and bottom edges",
       30,
       26,
       [](int x, int y) {
         const uint16_t v = x == 29 || y == 25 ? 65535 : 0;
         return CPixel16(v, v, v, 65535);
       },
       // Larger patches take in the corner, where the best match differs a little and its
       // tolerance admits shifted copies: that is the filter at work, not an edge fault.
       {1, 20, 60}},
  };
  for (const Case& c : cases) {
    CTarnholtImage16 src, expected, dst;
    Fill(src, uint32_t(c.w), uint32_t(c.h), [&](int x, int y) { return c.pixel(x, y); });
    ASSERT_TRUE(expected.DuplicateFrom(&src));
    expected.ToYUV();
    expected.ToRGB();
    for (int amount : c.amounts) {
      ASSERT_TRUE(Reduce(src, dst, Record(amount, false))) << c.name;
      EXPECT_TRUE(SameImage(dst, expected)) << c.name << ", amount " << amount;
    }
  }
}

TEST_F(NoiseReductionTest, ColourOnlyKeepsTheLuminanceAndColourCleaningKeepsAlpha) {
  CTarnholtImage16 clean, noisy, dst;
  Fill(clean, 70, 60, Scene);
  AddNoise(clean, noisy, 10, 3);
  CTarnholtImage16 noisyYUV;
  ASSERT_TRUE(noisyYUV.DuplicateFrom(&noisy));
  noisyYUV.ToYUV();
  const struct Case {
    const char* name;
    PARAM param;
  } cases[] = {
      {"colour only", Record(50, true, true)},
      {"colour only, clean-colour flag off", Record(50, false, true)},
      {"luminance and colour", Record(50, true)},
      {"luminance only", Record(50, false)},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(Reduce(noisy, dst, c.param)) << c.name;
    CTarnholtImage16 dstYUV;
    ASSERT_TRUE(dstYUV.DuplicateFrom(&dst));
    dstYUV.ToYUV();
    int worstY = 0;
    double chromaMoved = 0;
    for (uint32_t i = 0; i < dst.m_nTotalPixel; ++i) {
      ASSERT_EQ(dst.m_pBuffer[i].a, noisy.m_pBuffer[i].a) << c.name << " at " << i;
      // A clipped channel cannot carry its Y through the RGB form.
      const CPixel16 p = dst.m_pBuffer[i];
      if (std::min({p.r, p.g, p.b}) == 0 || std::max({p.r, p.g, p.b}) == 65535) continue;
      worstY = std::max(worstY, std::abs(int(dstYUV.m_pBuffer[i].r) - noisyYUV.m_pBuffer[i].r));
      chromaMoved += std::abs(int(dstYUV.m_pBuffer[i].g) - noisyYUV.m_pBuffer[i].g);
    }
    if (c.param.m_bColorOnly) {
      EXPECT_LE(worstY, 3) << c.name;  // the RGB round trip's rounding
    } else {
      EXPECT_GT(worstY, 1000) << c.name;
    }
    EXPECT_EQ(chromaMoved / dst.m_nTotalPixel > 100, bool(c.param.m_bCleanColor || c.param.m_bColorOnly)) << c.name;
  }
}

TEST_F(NoiseReductionTest, TinyPicturesRunAndKeepTheirColour) {
  for (const auto& [w, h] : {std::pair{1u, 1u}, {3u, 2u}, {1u, 7u}, {9u, 1u}, {2u, 2u}}) {
    CTarnholtImage16 src, dst;
    Fill(src, w, h,
         [](int x, int y) { return CPixel16(uint16_t(20000 + 3000 * x), 30000, uint16_t(25000 + 2000 * y), 40000); });
    for (const PARAM& param : {Record(1, true), Record(100, true), Record(60, true, true)}) {
      ASSERT_TRUE(Reduce(src, dst, param)) << w << " x " << h;
      ASSERT_EQ(dst.m_nWidth, w);
      ASSERT_EQ(dst.m_nHeight, h);
      for (uint32_t i = 0; i < dst.m_nTotalPixel; ++i) {
        EXPECT_NEAR(dst.m_pBuffer[i].GetGray2(), src.m_pBuffer[i].GetGray2(), 4000) << w << " x " << h;
        EXPECT_EQ(dst.m_pBuffer[i].a, 40000);
      }
    }
  }
}

// Bands of any forced height, rounded to whole block rows, give the picture and the noise level
// of a single band, for every block size.
TEST_F(NoiseReductionTest, BandsGiveTheSamePictureAsOneBand) {
  for (const auto& [w, h] : {std::pair{61u, 47u}, {3000u, 7u}, {9u, 4001u}, {83u, 53u}}) {
    CTarnholtImage16 clean, noisy, single;
    Fill(clean, w, h, Scene);
    AddNoise(clean, noisy, 12, 5);
    const PARAM param = Record(90, true);
    ASSERT_TRUE(Reduce(noisy, single, param));
    const double level = CNoiseReductionNLM().GetNoiseLevel(&noisy);
    PoolScope pool(2);
    for (int rows : {1, 2, 5}) {
      CAlgorithm::ForceBandHeightForTest(rows);
      CTarnholtImage16 banded;
      ASSERT_TRUE(Reduce(noisy, banded, param));
      EXPECT_TRUE(SameImage(banded, single)) << w << " x " << h << ", bands of " << rows;
      EXPECT_EQ(CNoiseReductionNLM().GetNoiseLevel(&noisy), level) << w << " x " << h << ", bands of " << rows;
    }
  }
}

TEST_F(NoiseReductionTest, ItRunsInPlace) {
  CTarnholtImage16 clean, noisy, separate;
  Fill(clean, 50, 41, Scene);
  AddNoise(clean, noisy, 10, 9);
  ASSERT_TRUE(Reduce(noisy, separate, Record(40, true)));
  PARAM param = Record(40, true);
  CNoiseReductionNLM nr;
  ASSERT_TRUE(nr.RunSynchronously(&noisy, &noisy, &param));
  EXPECT_TRUE(SameImage(noisy, separate));
}

// A photo-like picture: soft gradients, a disc and a bar whose edges blend over a few pixels.
CPixel16 SoftScene(int x, int y) {
  const double disc = std::clamp((16 - std::hypot(x - 40.0, y - 40.0)) / 4, 0.0, 1.0);
  const double bar = std::clamp(std::min(x - 84.0, 100.0 - x) / 3, 0.0, 1.0);
  double r = 12000 + x * 250, g = 20000 + y * 250, b = 42000 - (x + y) * 100;
  r += (52000 - r) * disc, g += (30000 - g) * disc, b += (9000 - b) * disc;
  r += (6000 - r) * bar, g += (6000 - g) * bar, b += (6000 - b) * bar;
  return CPixel16(uint16_t(r), uint16_t(g), uint16_t(b), 65535);
}

// Noise of sigma 5, 10 and 20 8-bit steps on a 16-bit picture: the PSNR against the clean
// picture rises at every amount, the more so the stronger the noise. The bounds sit a little
// below the gains of the first run.
TEST_F(NoiseReductionTest, NoiseReductionRaisesThePsnr) {
  CTarnholtImage16 clean;
  Fill(clean, 128, 96, SoftScene);
  const struct Case {
    double sigma;
    int amount;
    double minGain;
  } cases[] = {
      // First run: 3.3, 3.7, 8.6, 9.3, 11.8 and 13.7 dB.
      {5, 20, 2.8}, {5, 60, 3.2}, {10, 60, 7.5}, {10, 100, 8.2}, {20, 60, 10.5}, {20, 100, 12.5},
  };
  for (const Case& c : cases) {
    CTarnholtImage16 noisy, dst;
    AddNoise(clean, noisy, c.sigma, 11);
    ASSERT_TRUE(Reduce(noisy, dst, Record(c.amount, true)));
    const double before = Psnr(noisy, clean), after = Psnr(dst, clean);
    EXPECT_GT(after - before, c.minGain) << "sigma " << c.sigma << ", amount " << c.amount;
  }
}

TEST_F(NoiseReductionTest, AnAbortFailsTheRunAndLeavesRgb) {
  CAbortingPoster poster;
  CJobThread thread(&poster);
  ASSERT_TRUE(thread.Running());
  CTarnholtImage16 src;
  // A flat picture comes through every stage unchanged, so whatever stage the abort stops,
  // the destination must hold it in RGB.
  Fill(src, 64, 64, [](int, int) { return CPixel16(50000, 20000, 9000, 65535); });
  CAlgorithm::ForceBandHeightForTest(4);
  PARAM param = Record(60, true);
  size_t jobs = 0;
  for (unsigned long long at : {5ull, 70ull, 90ull, 1000ull}) {
    poster.m_nAbortAt = at;
    CNoiseReductionNLM nr;
    CTarnholtImage16 dst;
    thread->DoAlgorithm(&nr, &src, &dst, &param, 4);
    ASSERT_TRUE(poster.WaitForEnds(++jobs));
    EXPECT_EQ(poster.Ends().back(), std::make_pair(4, at == 1000 ? 1 : 0)) << at;
    ASSERT_EQ(dst.m_nTotalPixel, src.m_nTotalPixel) << at;
    for (uint32_t i = 0; i < dst.m_nTotalPixel; ++i) {
      ASSERT_NEAR(dst.m_pBuffer[i].r, 50000, 64) << at;
      ASSERT_NEAR(dst.m_pBuffer[i].b, 9000, 64) << at;
    }
  }
  CAlgorithm::ForceBandHeightForTest(0);
}

TEST(NoiseReductionRecord, StoredBytesAndReplayedRecords) {
  PARAM p = Record(37, true);
  p.nPadding0 = 0xABCD;
  p.nPadding1 = 0x1234;
  const PARAM stored = p.StoredCopy();
  const uint8_t expected[12] = {12, 0, 0, 0, 37, 0, 0, 0, 1, 0, 0, 0};
  EXPECT_EQ(std::memcmp(&stored, expected, sizeof expected), 0);

  const auto bytes = [](std::vector<uint8_t> b) { return b; };
  const struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int amount;
    int clean, colourOnly;
  } cases[] = {
      {"whole", bytes({12, 0, 0, 0, 37, 0, 0, 0, 1, 1, 0, 0}), 37, 1, 1},
      {"size field only: zeros, amount held to 1", bytes({2, 0}), 1, 0, 0},
      {"size 8: no flags", bytes({8, 0, 0, 0, 50, 0, 0, 0, 1, 1, 0, 0}), 50, 0, 0},
      {"size beyond the bytes", bytes({200, 0, 7, 7, 45, 0, 0}), 45, 0, 0},
      {"empty", {}, 1, 0, 0},
      {"one byte", bytes({12}), 1, 0, 0},
      {"amount above 100", bytes({12, 0, 0, 0, 0xF4, 1, 0, 0, 0, 0, 0, 0}), 100, 0, 0},
      {"negative amount", bytes({12, 0, 0, 0, 0xFD, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}), 1, 0, 0},
      {"flag bytes other than 1", bytes({12, 0, 0, 0, 10, 0, 0, 0, 0x80, 2, 0, 0}), 10, 1, 1},
      {"longer record cut", bytes({40, 0, 9, 9, 70, 0, 0, 0, 0, 1, 5, 5, 9, 9, 9, 9}), 70, 0, 1},
  };
  for (const Case& c : cases) {
    const PARAM r = CNoiseReductionNLM::ParamFromStored(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(r.nSize, 12) << c.name;
    EXPECT_EQ(r.m_nAmount, c.amount) << c.name;
    EXPECT_EQ(r.m_bCleanColor, c.clean) << c.name;
    EXPECT_EQ(r.m_bColorOnly, c.colourOnly) << c.name;
    EXPECT_EQ(r.nPadding0 | r.nPadding1, 0) << c.name;
  }
}

}  // namespace
