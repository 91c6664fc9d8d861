/*
 * Tests the film look: stored records, lookup tables, the positive-dynamic path, sharpening and
 * grain. Tables are examined by setting the parameters and calling PrepareCurve, without a
 * picture. Image results come from Film, which uses a new object per call, or from a job thread
 * whose fake poster collects progress and end messages. Grain draws on a shared random generator,
 * so tests that compare the grain of two runs seed it before each. The forced band height is also
 * shared and is reset after each test.
 */
#include "FilmAdjust.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ColorSpace.h"
#include "EnhanceDynamic.h"
#include "TarnholtRandom.h"
#include "support/JobThread.h"
#include "support/PoolScope.h"
#include "support/TestPlanes.h"

namespace {

using FilmAdjustParam = CAFilmAdjust::_PARAM_;

FilmAdjustParam FilmAdjustRecord(int exposure, int dynamic, int temperature, int boost, int grain, int sharpness) {
  FilmAdjustParam p;
  p.m_nExposure = exposure;
  p.m_nDynamic = dynamic;
  p.m_nTemperature = temperature;
  p.m_nColorBoost = boost;
  p.m_nGrain = grain;
  p.m_nSharpness = sharpness;
  return p;
}

CPixel16 FilmAdjustGrey(int g) { return CPixel16(uint16_t(g), uint16_t(g), uint16_t(g), 65535); }

bool Film(const CTarnholtImage16& src, CTarnholtImage16& dst, FilmAdjustParam param) {
  CAFilmAdjust film;
  return film.RunSynchronously(const_cast<CTarnholtImage16*>(&src), &dst, &param);
}

void FilmAdjustPhoto(CTarnholtImage16& image, uint32_t w = 64, uint32_t h = 50) {
  Fill(image, w, h, [](int x, int y) {
    return CPixel16(uint16_t(x * 1000 + y * 50), uint16_t((x * y * 37) % 65536), uint16_t(65535 - y * 1200),
                    uint16_t(x * 100));
  });
}

class FilmAdjustTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitImageCore(); }
  // The height is static state, so without this reset it would carry over into later tests.
  // TearDown also runs when an ASSERT ends a test early.
  void TearDown() override { CAlgorithm::ForceBandHeightForTest(0); }
};

TEST_F(FilmAdjustTest, StoredRecords) {
  const FilmAdjustParam valid = FilmAdjustRecord(-7, 25, 1200, -40, 30, 50);
  FilmAdjustParam read = CAFilmAdjust::ParamFromStored(&valid, sizeof valid);
  EXPECT_EQ(std::memcmp(&read, &valid, sizeof valid), 0);

  FilmAdjustParam wild = FilmAdjustRecord(11, -71, 1501, 51, -1, -51);
  wild.nPadding0 = 0xBEEF;
  EXPECT_EQ(wild.StoredCopy().nPadding0, 0);
  // Each stored value is one step outside a limit, and the two records take opposite sides. The
  // limits differ by field: dynamic runs from -70 to 30 and grain from 0 to 100, while the rest
  // are symmetrical.
  const struct Case {
    FilmAdjustParam stored, expected;
  } clamps[] = {
      {wild, FilmAdjustRecord(10, -70, 1500, 50, 0, -50)},
      {FilmAdjustRecord(-11, 31, -1501, -51, 101, 51), FilmAdjustRecord(-10, 30, -1500, -50, 100, 50)},
  };
  for (const Case& c : clamps) {
    read = CAFilmAdjust::ParamFromStored(&c.stored, sizeof c.stored);
    EXPECT_EQ(std::memcmp(&read, &c.expected, sizeof read), 0) << c.stored.m_nExposure;
  }

  // Cut before the temperature: the tail keeps zeros; longer than 28 bytes: cut.
  std::vector<unsigned char> bytes(40, 0x01);
  std::memcpy(bytes.data(), &valid, sizeof valid);
  // 12 bytes hold size, padding, exposure and dynamic. Since the source temperature is 1200, a 0
  // shows that the cut was respected.
  read = CAFilmAdjust::ParamFromStored(bytes.data(), 12);
  EXPECT_EQ(read.m_nDynamic, 25);
  EXPECT_EQ(read.m_nTemperature, 0);
  EXPECT_EQ(read.m_nSharpness, 0);
  const uint16_t big = 40;
  std::memcpy(bytes.data(), &big, sizeof big);
  read = CAFilmAdjust::ParamFromStored(bytes.data(), bytes.size());
  EXPECT_EQ(read.nSize, 28);
  EXPECT_EQ(read.m_nSharpness, 50);
}

// All six values 0: an exact copy, and the job reports 100 at once.
TEST_F(FilmAdjustTest, AllZeroCopiesAndReports100) {
  CFakePoster poster;
  CJobThread thread(&poster);
  ASSERT_TRUE(thread.Running());
  CTarnholtImage16 src, dst;
  FilmAdjustPhoto(src);
  CAFilmAdjust film;
  FilmAdjustParam param;
  thread->DoAlgorithm(&film, &src, &dst, &param, 4);
  // The job runs on its own thread, so dst and the poster's records may be read only after its end
  // has arrived.
  ASSERT_TRUE(poster.WaitForEnds(1));
  EXPECT_EQ(poster.Ends().back(), std::make_pair(4, 1));
  EXPECT_TRUE(SameImage(src, dst));
  EXPECT_EQ(poster.Progress(), std::vector<unsigned long long>{100});
}

TEST_F(FilmAdjustTest, TablesByHand) {
  // Inside a knee the expected value blends the changed level back into the plain one, with the
  // weight cut to 256ths. Warm red at 60000: (60000 - 25535) x 256 / 40000 gives 220, and 50000 x
  // 36 / 256 + 60000 x 220 / 256 gives 58593. Fade at level 100: it lies 32668 from the middle,
  // 900 beyond 31768, so the weight is 230; with factor 0 only 32668 x 230 / 256 = 29350 remains,
  // and 32768 - 29350 = 3418.
  const struct Case {
    const char* name;
    FilmAdjustParam param;
    int table, level, expected;
  } cases[] = {
      // Temperature 800: m = 1200, red x 1000/m and blue x m/1000, knee 40000 from 25535 on.
      {"warm red below the knee", FilmAdjustRecord(0, 0, 800, 0, 0, 0), CAFilmAdjust::TABLE_RED, 12000, 10000},
      {"warm blue below the knee", FilmAdjustRecord(0, 0, 800, 0, 0, 0), CAFilmAdjust::TABLE_BLUE, 12000, 14400},
      {"warm red in the knee", FilmAdjustRecord(0, 0, 800, 0, 0, 0), CAFilmAdjust::TABLE_RED, 60000, 58593},
      {"warm blue in the knee", FilmAdjustRecord(0, 0, 800, 0, 0, 0), CAFilmAdjust::TABLE_BLUE, 60000, 61687},
      {"cool red", FilmAdjustRecord(0, 0, -800, 0, 0, 0), CAFilmAdjust::TABLE_RED, 12000, 14400},
      {"cool blue", FilmAdjustRecord(0, 0, -800, 0, 0, 0), CAFilmAdjust::TABLE_BLUE, 12000, 10000},
      {"cool green untouched", FilmAdjustRecord(0, 0, -800, 0, 0, 0), CAFilmAdjust::TABLE_GREEN, 12000, 12000},
      // Exposure 5: 2.69 ^ 0.5 = 1.64012, knee 50000 from 15535 on.
      {"exposure below the knee", FilmAdjustRecord(5, 0, 0, 0, 0, 0), CAFilmAdjust::TABLE_GREEN, 10000, 16401},
      {"exposure in the knee", FilmAdjustRecord(5, 0, 0, 0, 0, 0), CAFilmAdjust::TABLE_GREEN, 40000, 53102},
      // Dynamic -30: contrast 2.69 ^ 0.1 about the middle, knee 5000 beyond 27768 from it.
      {"contrast above the middle", FilmAdjustRecord(0, -30, 0, 0, 0, 0), CAFilmAdjust::TABLE_RED, 40000, 40752},
      {"contrast below the middle", FilmAdjustRecord(0, -30, 0, 0, 0, 0), CAFilmAdjust::TABLE_BLUE, 22768, 21728},
      {"contrast in the knee", FilmAdjustRecord(0, -30, 0, 0, 0, 0), CAFilmAdjust::TABLE_GREEN, 65000, 65366},
      {"no contrast for a positive dynamic", FilmAdjustRecord(0, 20, 0, 0, 0, 0), CAFilmAdjust::TABLE_GREEN, 40000, 40000},
      // Boost -50: factor 0, so all but the outer 1000 levels collapse to the middle.
      {"fade inside", FilmAdjustRecord(0, 0, 0, -50, 0, 0), CAFilmAdjust::TABLE_U, 32768 - 31768, 32768},
      {"fade inside, V", FilmAdjustRecord(0, 0, 0, -50, 0, 0), CAFilmAdjust::TABLE_V, 32768 + 31768, 32768},
      {"fade in the outer levels", FilmAdjustRecord(0, 0, 0, -50, 0, 0), CAFilmAdjust::TABLE_U, 100, 3418},
      {"fade at the top", FilmAdjustRecord(0, 0, 0, -50, 0, 0), CAFilmAdjust::TABLE_V, 65535, 65407},
  };
  for (const Case& c : cases) {
    CAFilmAdjust film;
    film.m_Param = c.param;
    // No image is attached: PrepareCurve fills the tables from m_Param, which therefore has to be
    // set first.
    ASSERT_TRUE(film.PrepareCurve());
    EXPECT_EQ(film.Table(c.table)[c.level], c.expected) << c.name;
  }
  // A positive boost pushes chroma away from the middle.
  CAFilmAdjust film;
  film.m_Param = FilmAdjustRecord(0, 0, 0, 40, 0, 0);
  ASSERT_TRUE(film.PrepareCurve());
  EXPECT_LT(film.Table(CAFilmAdjust::TABLE_U)[20000], 20000);
  EXPECT_GT(film.Table(CAFilmAdjust::TABLE_V)[45000], 45000);
}

// A positive dynamic is the dynamic-range enhancement over the whole picture in one band, its
// progress within 20..80 of the run.
TEST_F(FilmAdjustTest, PositiveDynamicRunsTheEnhancementInOneBand) {
  CFakePoster poster;
  CJobThread thread(&poster);
  ASSERT_TRUE(thread.Running());
  // The picture has 50 rows, so a height of 8 would split it if the enhancement followed this
  // setting.
  CAlgorithm::ForceBandHeightForTest(8);
  CTarnholtImage16 src, dst, expected;
  FilmAdjustPhoto(src);
  CAFilmAdjust film;
  FilmAdjustParam param = FilmAdjustRecord(0, 20, 0, 0, 0, 0);
  thread->DoAlgorithm(&film, &src, &dst, &param, 2);
  ASSERT_TRUE(poster.WaitForEnds(1));
  EXPECT_EQ(poster.Ends().back(), std::make_pair(2, 1));
  const std::vector<unsigned long long> progress = poster.Progress();
  ASSERT_FALSE(progress.empty());
  for (unsigned long long p : progress) {
    EXPECT_GE(p, 20u);
    EXPECT_LE(p, 80u);
  }
  // 80 marks the end of the enhancement's share; nothing is reported after it in this run.
  EXPECT_EQ(progress.back(), 80u);

  // A dynamic of 20 is expected to equal a direct run with this record. The fixed ratio 2.0 takes
  // the place of the automatic one, so no stretch is added.
  CEnhanceDynamic::_PARAM_ hdr;
  hdr.m_dRatio = 2.0;
  hdr.m_nMethod = CEnhanceDynamic::METHOD_HDR;
  hdr.m_nShadow = hdr.m_nHighlight = 60;
  hdr.m_nRadius = 20;
  hdr.m_nEnhance = 60;
  CEnhanceDynamic enhance;
  ASSERT_TRUE(enhance.RunSynchronously(&src, &expected, &hdr));
  EXPECT_TRUE(SameImage(dst, expected));
}

// A grey step from 10000 to 50000 at column 10: the blur weighs columns 1, 4, 10, 4, 1 of 20.
TEST_F(FilmAdjustTest, SharpnessOnAStepEdge) {
  CTarnholtImage16 src, dst;
  Fill(src, 20, 8, [](int x, int) { return FilmAdjustGrey(x < 10 ? 10000 : 50000); });
  // The blur at column 9 has 4 + 1 of 20 parts on the bright side: 10000 + 40000 x 5 / 20 = 20000.
  // The expected values then follow sample + (sample - blurred) x sharpness / 30: at 15, column 9
  // becomes 10000 - 5000 = 5000; at 50 it would be negative and is held to 0; at -30 the result is
  // the blur itself.
  const struct Case {
    int sharpness;
    int expected[6];  // columns 7 to 12
  } cases[] = {
      // Blurred 10000, 12000, 20000 | 40000, 48000, 50000.
      {15, {10000, 9000, 5000, 55000, 51000, 50000}},
      {50, {10000, 6667, 0, 65535, 53333, 50000}},
      {-30, {10000, 12000, 20000, 40000, 48000, 50000}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(Film(src, dst, FilmAdjustRecord(0, 0, 0, 0, 0, c.sharpness)));
    // The picture varies only by column, so the first, a middle and the last row must agree; the
    // border rows show that missing rows above and below do not change the result.
    for (int x = 7; x <= 12; ++x)
      for (int y : {0, 4, 7}) EXPECT_EQ(dst.GetPixel(x, y), FilmAdjustGrey(c.expected[x - 7])) << c.sharpness << " at " << x;
  }
}

// The grain a run adds to each pixel of a flat picture.
std::vector<int> Grain(const CTarnholtImage16& src, FilmAdjustParam param) {
  CTarnholtImage16 dst;
  EXPECT_TRUE(Film(src, dst, param));
  std::vector<int> grain(src.m_nTotalPixel);
  for (uint32_t i = 0; i < src.m_nTotalPixel; ++i) {
    // Red and blue must shift by the same amount. The difference can be negative because the
    // 16-bit samples widen to int before the subtraction.
    EXPECT_EQ(dst.m_pBuffer[i].r - src.m_pBuffer[i].r, dst.m_pBuffer[i].b - src.m_pBuffer[i].b);
    grain[i] = dst.m_pBuffer[i].r - src.m_pBuffer[i].r;
  }
  return grain;
}

TEST_F(FilmAdjustTest, GrainIsCentredAndStrongerInTheDarks) {
  CTarnholtImage16 dark, bright;
  Fill(dark, 120, 100, [](int, int) { return FilmAdjustGrey(20000); });
  Fill(bright, 120, 100, [](int, int) { return FilmAdjustGrey(60000); });
  TarnholtSeed(120);
  const std::vector<int> d = Grain(dark, FilmAdjustRecord(0, 0, 0, 0, 100, 0));
  // The same seed gives both pictures the same noise, so the ratio of their grain depends on the
  // weights alone.
  TarnholtSeed(120);
  const std::vector<int> b = Grain(bright, FilmAdjustRecord(0, 0, 0, 0, 100, 0));
  double sum = 0, absDark = 0, absBright = 0;
  for (size_t i = 0; i < d.size(); ++i) {
    sum += d[i];
    absDark += std::abs(d[i]);
    absBright += std::abs(b[i]);
  }
  ASSERT_GT(absDark, 0);
  // The smoothing's integer division leaves a bias of under half a noise step.
  EXPECT_LT(std::abs(sum) / absDark, 0.15);
  // Weights 65535 - grey / 2: 55535 against 35535.
  EXPECT_NEAR(absDark / absBright, 55535.0 / 35535.0, 0.01);
}

TEST_F(FilmAdjustTest, GrainSparesTheEdgesAndTinyPictures) {
  // With one or two rows each pixel lies on the border, where no grain is added.
  for (uint32_t h : {1u, 2u}) {
    CTarnholtImage16 src;
    Fill(src, 30, h, [](int, int) { return FilmAdjustGrey(30000); });
    for (int g : Grain(src, FilmAdjustRecord(0, 0, 0, 0, 100, 0))) ASSERT_EQ(g, 0) << h;
  }
  CTarnholtImage16 src;
  Fill(src, 30, 20, [](int, int) { return FilmAdjustGrey(30000); });
  const std::vector<int> g = Grain(src, FilmAdjustRecord(0, 0, 0, 0, 100, 0));
  int inner = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x) {
      if (x == 0 || y == 0 || x == 29 || y == 19)
        EXPECT_EQ(g[size_t(y * 30 + x)], 0) << x << ", " << y;
      else
        inner += g[size_t(y * 30 + x)] != 0;
    }
  // There are 28 x 18 = 504 inner pixels; the margin allows for grain that comes out as 0.
  EXPECT_GT(inner, 400);
}

TEST_F(FilmAdjustTest, GrainRepeatsWithTheSeedAndDiffersBetweenBands) {
  PoolScope pool(2);
  CTarnholtImage16 src;
  Fill(src, 40, 40, [](int, int) { return FilmAdjustGrey(30000); });
  // Extreme and negative strengths are capped: no byte overflow, no root of a negative number.
  for (int grain : {100, -100, 1 << 30}) {
    TarnholtSeed(9);
    const std::vector<int> first = Grain(src, FilmAdjustRecord(0, 0, 0, 0, grain, 0));
    // Reseeding is needed because the first run advanced the generator.
    TarnholtSeed(9);
    EXPECT_EQ(Grain(src, FilmAdjustRecord(0, 0, 0, 0, grain, 0)), first) << grain;
  }
  // Bands of 20 rows over identical content.
  CAlgorithm::ForceBandHeightForTest(20);
  const std::vector<int> g = Grain(src, FilmAdjustRecord(0, 0, 0, 0, 100, 0));
  // Rows 5 to 14 are paired with the rows 20 further down, at the same place in the second band.
  // Of 380 pairs more than 300 must differ, so a band that reused the first one's noise would
  // fail.
  int differ = 0;
  for (int y = 5; y < 15; ++y)
    for (int x = 1; x < 39; ++x) differ += g[size_t(y * 40 + x)] != g[size_t((y + 20) * 40 + x)];
  EXPECT_GT(differ, 300);
}

}  // namespace
