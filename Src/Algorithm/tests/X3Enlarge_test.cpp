/*
 * Checks a threefold image enlarger from its smallest helpers up to whole runs. Tables of worked
 * cases pin the arithmetic functions; the stage tests then build a direction map with
 * CreateDirMap, spread a channel with SimpleEnlarge3X and hand both to the stage under test,
 * comparing against a copy taken beforehand. Whole-image tests go through Enlarge, which uses a
 * new enlarger for each run, so no map or setting passes from one run to the next. Two pieces of
 * state are shared by all tests: the colour tables, made before the first test, and the allocation
 * failure hook, which a test that arms it has to disarm again.
 */
#include "X3Enlarge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <vector>

#include "ColorSpace.h"
#include "support/TestPlanes.h"

namespace {

// Line thinning judges the source by its sRGB gray, which needs the colour tables.
class CColourTables : public ::testing::Environment {
 public:
  void SetUp() override { InitImageCore(); }
};
// GoogleTest takes ownership of the environment, so nothing here deletes it. The variable exists
// for its initialiser, which registers the environment before the tests are run.
const auto* s_pColourTables = ::testing::AddGlobalTestEnvironment(new CColourTables);

// The casts keep the low 16 bits, so a value outside 0..65535 wraps instead of being clamped;
// callers keep their values in range.
CPixel16 Gray(int v, int a = 65535) { return CPixel16(uint16_t(v), uint16_t(v), uint16_t(v), uint16_t(a)); }

// Noise in 1000..5000 with a varying alpha: no enlargement sample can reach 65535 from it.
void FillNoise(CTarnholtImage16& image, uint32_t w, uint32_t h, uint32_t seed = 7) {
  // The lambda holds seed by reference, so each pixel continues the sequence of the one before.
  // The picture is therefore the same on each call with the same size and seed, which the
  // comparisons between runs rely on.
  Fill(image, w, h, [&](int, int) {
    seed = seed * 1664525u + 1013904223u;
    // Each colour is 1000 plus a remainder of 0..3999, so 4999 is the largest. Alpha is the raw
    // low 16 bits of the shifted seed and may be any value, 65535 included.
    return CPixel16(uint16_t(1000 + (seed >> 8) % 4000), uint16_t(1000 + (seed >> 12) % 4000),
                    uint16_t(1000 + (seed >> 16) % 4000), uint16_t(seed >> 5));
  });
}

CX3Enlarge::_PARAM_ Switches(int nTexture, int nDeblur, int bPeak, int bShrinkLine, int bSmooth) {
  // The record starts from its defaults and only the five switches are replaced, so nSize keeps
  // the value the enlarger expects.
  CX3Enlarge::_PARAM_ p;
  p.nTexture = nTexture;
  p.nDeblur = nDeblur;
  p.bPeak = bPeak;
  p.bShrinkLine = bShrinkLine;
  p.bSmooth = bSmooth;
  return p;
}
const CX3Enlarge::_PARAM_ kAllOff = Switches(0, 0, 0, 0, 0);
const CX3Enlarge::_PARAM_ kPeakOnly = Switches(0, 0, 1, 0, 0);
const CX3Enlarge::_PARAM_ kAllButTexture = Switches(0, 100, 1, 1, 1);

// The record comes by value because RunSynchronously takes a pointer to a mutable one; the shared
// constants such as kAllOff cannot be altered by a run.
bool Enlarge(const CTarnholtImage16& src, CTarnholtImage16& dst, CX3Enlarge::_PARAM_ param) {
  CX3Enlarge enlarger;
  return enlarger.RunSynchronously(const_cast<CTarnholtImage16*>(&src), &dst, &param);
}

// ---- the small functions ----

TEST(X3EnlargeFunctionsTest, PixelDistanceAndBlend) {
  // The distance is the sum of the absolute channel differences: 3 + 5 + 0 = 8.
  EXPECT_EQ(PxDis(CPixel16(10, 20, 30, 0), CPixel16(13, 15, 30, 65535)), 8);  // alpha does not count
  // The largest distance is 196605, which no longer fits 16 bits, so the result needs a wider
  // type.
  EXPECT_EQ(PxDis(CPixel16(0, 0, 0), CPixel16(65535, 65535, 65535)), 3 * 65535);

  struct Case {
    // The weight w is the second pixel's share in percent. The expected values fit a + (b - a) * w
    // / 100 with the quotient cut toward zero: 3 and 0 at 50 give 3 - 1 = 2, while 0 and 3 give 0
    // + 1 = 1.
    int a, b, w, expected;
  } cases[] = {
      {100, 0, 33, 67}, {0, 100, 33, 33},  // the truncation rounds toward the first pixel
      {3, 0, 50, 2},    {0, 3, 50, 1},   {40000, 20000, 100, 20000}, {500, 900, 0, 500},
  };
  for (const Case& c : cases) {
    const CPixel16 p = BPx(CPixel16(uint16_t(c.a), uint16_t(c.a), uint16_t(c.a), 111),
                           CPixel16(uint16_t(c.b), 0, uint16_t(c.b), 222), c.w);
    EXPECT_EQ(p.r, c.expected) << c.a << " " << c.b << " " << c.w;
    EXPECT_EQ(p.b, c.expected);
    EXPECT_EQ(p.a, 111);  // the first pixel's alpha
  }
}

TEST(X3EnlargeFunctionsTest, PeakValue) {
  struct Case {
    // The centre c stands between its two neighbours, in the order GetPeakValue takes them. The
    // result is the root of the product of the centre's two differences, cut to an integer: 100,
    // 200, 150 gives sqrt(5000) = 70.7, so 70. When the centre lies between its neighbours the
    // differences disagree in sign and the result is 0.
    uint16_t a, c, b;
    int expected;
  } cases[] = {
      {0, 10, 0, 10},   {10, 0, 10, 10},        // peak and valley
      {0, 5, 10, 0},    {10, 5, 0, 0},          // the centre between its neighbours
      {100, 200, 150, 70},                      // sqrt(100 x 50)
      {0, 65535, 0, 65535},                     // the product exceeds 32 bits
  };
  for (const Case& c : cases) EXPECT_EQ(GetPeakValue(c.a, c.c, c.b), c.expected) << c.a << " " << c.c << " " << c.b;
}

TEST(X3EnlargeFunctionsTest, MedianOfThree) {
  struct Case {
    uint16_t a, b, c, expected;
  } cases[] = {{5, 1, 3, 3}, {2, 2, 9, 2}, {7, 9, 7, 7}, {1, 2, 3, 2}, {3, 2, 1, 2}, {9, 9, 9, 9}, {0, 65535, 100, 100}};
  for (const Case& c : cases) EXPECT_EQ(Median(c.a, c.b, c.c), c.expected) << c.a << " " << c.b << " " << c.c;
}

TEST(X3EnlargeFunctionsTest, EstimateVar) {
  struct Case {
    const char* name;
    // The two rows named for the weaker neighbour show both sides of one minimum. 1.4 / 1.5 is
    // about 0.933, which is below the factor 1.0 and is returned; in the row before, the factor
    // 0.9 is the smaller and comes back unchanged.
    float a, b;
    uint16_t c, d, e, f;
    float expected;
  } cases[] = {
      {"equal samples: unclamped share", 0.5f, 0.5f, 1000, 1000, 3000, 500, 0.3335f},
      {"equal samples, small factors", 0.01f, 0.01f, 7, 7, 7, 7, 0.3335f},
      {"balanced neighbour", 0.5f, 0.5f, 1000, 2000, 1500, 1500, 0.5f},
      {"sum below 0.01 gives the share", 0.2f, 0.6f, 1000, 2000, 4000, 1000, 0.16675f},
      {"weaker neighbour: 1.4 / s, then the pixel's factor", 0.9f, 0.3f, 1000, 2000, 1500, 1500, 0.9f},
      {"weaker neighbour: 1.4 / s below the factor", 1.0f, 0.5f, 1000, 2000, 1500, 1500, 1.4f / 1.5f},
      {"held to 0.01", 0.5f, 0.5f, 1000, 1001, 0, 1000, 0.01f},
  };
  for (const Case& c : cases) EXPECT_NEAR(EstimateVar(c.a, c.b, c.c, c.d, c.e, c.f), c.expected, 1e-5f) << c.name;
}

TEST(X3EnlargeFunctionsTest, InitialFactor) {
  struct Case {
    const char* name;
    uint16_t src[3][3];
    // The mean is taken over src, while the extremes come from centres. In the predicted peak, src
    // gives 11000 / 9 = 1222; centres would have given 1277. Without a prediction the highest
    // centre is the pixel itself, so (3000 - 3000) / (3000 - 1222) is 0 and is held to 0.01.
    uint16_t centres[3][3];
    float expected;
  } cases[] = {
      {"flat", {{9, 9, 9}, {9, 9, 9}, {9, 9, 9}}, {{9, 9, 9}, {9, 9, 9}, {9, 9, 9}}, 0.01f},
      {"ramp through the mean",
       {{1000, 2000, 3000}, {1000, 2000, 3000}, {1000, 2000, 3000}},
       {{1000, 2000, 3000}, {1000, 2000, 3000}, {1000, 2000, 3000}},
       1.0f},
      // mean 1222, hi a predicted peak of 3500: (3500 - 3000) / (3500 - 1222)
      {"predicted peak",
       {{1000, 1000, 1000}, {1000, 3000, 1000}, {1000, 1000, 1000}},
       {{1000, 1000, 1000}, {1000, 3500, 1000}, {1000, 1000, 1000}},
       500.0f / 2278.0f},
      {"peak without prediction", {{1000, 1000, 1000}, {1000, 3000, 1000}, {1000, 1000, 1000}},
       {{1000, 1000, 1000}, {1000, 3000, 1000}, {1000, 1000, 1000}}, 0.01f},
      // below the mean 18500 / 9 = 2055: (1500 - 1000) / (2055 - 1000)
      {"below the mean", {{1000, 2500, 3000}, {1000, 1500, 3000}, {1000, 2500, 3000}},
       {{1000, 2500, 3000}, {1000, 1500, 3000}, {1000, 2500, 3000}}, 500.0f / 1055.0f},
  };
  for (const Case& c : cases) EXPECT_NEAR(CX3Enlarge::GetFracalInitVar(c.src, c.centres), c.expected, 1e-6f) << c.name;
}

TEST(X3EnlargeFunctionsTest, MinAndMaxAroundTakeTheCross) {
  // The diagonals hold the extremes and must not count.
  const uint16_t plane[3][3] = {{0, 50, 65535}, {40, 45, 60}, {1, 30, 9999}};
  // The pointer is to the middle sample and 3 is the row pitch, so the rows above and below lie 3
  // samples away. The cross holds 50, 40, 60 and 30; the centre's 45 lies between them and decides
  // neither result.
  EXPECT_EQ(GetMinAround(&plane[1][1], 3), 30);
  EXPECT_EQ(GetMaxAround(&plane[1][1], 3), 60);
}

// ---- the direction map ----

struct DirMapCase {
  const char* name;
  uint32_t w, h;
  // Gives the source pixel at (x, y), so a case is a rule and can be drawn at its own size.
  std::function<CPixel16(int, int)> pixel;
  // Expected words by (x, y); every other word must be 0.
  std::map<std::pair<int, int>, uint16_t> words;
};

std::map<std::pair<int, int>, uint16_t> UniformWords(int w, int h) {
  // 256 is cell code 1 in bits 8 to 11, with peak strength 0 above it and direction 0 in the low
  // byte.
  std::map<std::pair<int, int>, uint16_t> words;
  // The first row and column and the last two of each stay 0. A 7 by 6 image thus has words at x
  // 1..4 and y 1..3, and a side below 4 yields none.
  for (int y = 1; y <= h - 3; ++y) {
    for (int x = 1; x <= w - 3; ++x) words[{x, y}] = 256;
  }
  return words;
}

// Columns 0-4 at 10000, 5-9 at 40000: the pixels beside the edge run vertical (8), those two
// columns away take the lowest direction that stays on their side (6); the cells touching the
// edge are vertical with equal diagonals (code 13).
std::map<std::pair<int, int>, uint16_t> EdgeWords() {
  std::map<std::pair<int, int>, uint16_t> words;
  // Indexed by column. Code 13 stands at 3, 4 and 5, on both sides of the step between columns 4
  // and 5, while the directions are centred on the step and reach from column 3 to 6.
  const uint16_t code[10] = {0, 1, 1, 13, 13, 13, 1, 1, 0, 0};
  const uint16_t dir[10] = {0, 0, 0, 6, 8, 8, 6, 0, 0, 0};
  for (int y = 1; y <= 4; ++y) {
    // Directions begin one row lower than cell codes, so row 1 has the code alone. Column 4 holds
    // 13 * 256 = 3328 in row 1 and 3328 + 8 = 3336 in rows 2 to 4.
    for (int x = 1; x <= 7; ++x) words[{x, y}] = uint16_t(code[x] << 8 | (y >= 2 ? dir[x] : 0));
  }
  return words;
}

TEST(X3EnlargeDirMapTest, Cases) {
  const DirMapCase cases[] = {
      {"uniform", 7, 6, [](int, int) { return Gray(30000); }, UniformWords(7, 6)},
      {"uniform colour, alpha ignored", 6, 6,
       [](int x, int y) { return CPixel16(100, 2000, 30000, uint16_t(x * 9000 + y * 300)); }, UniformWords(6, 6)},
      {"vertical edge", 10, 7, [](int x, int) { return Gray(x < 5 ? 10000 : 40000); }, EdgeWords()},
      {"narrower than 3", 2, 9, [](int x, int y) { return Gray(x * 30000 + y * 1000); }, {}},
      {"lower than 3", 9, 2, [](int x, int y) { return Gray(x * 3000 + y * 30000); }, {}},
  };
  for (const DirMapCase& c : cases) {
    CTarnholtImage16 src;
    Fill(src, c.w, c.h, c.pixel);
    CX3Enlarge enlarger;
    // An image too small for any cell still counts as a success: the map takes the image's size
    // and its words are all 0, which the two cases with an empty word list check.
    ASSERT_TRUE(enlarger.CreateDirMap(&src)) << c.name;
    ASSERT_EQ(enlarger.m_DirMap.m_nWidth, c.w);
    ASSERT_EQ(enlarger.m_DirMap.m_nHeight, c.h);
    for (int y = 0; y < int(c.h); ++y) {
      for (int x = 0; x < int(c.w); ++x) {
        const auto it = c.words.find({x, y});
        // The whole word is compared, so a stray peak strength in the top four bits fails the case
        // as surely as a wrong code or direction.
        EXPECT_EQ(enlarger.m_DirMap.Get(uint32_t(x), uint32_t(y)), it == c.words.end() ? 0 : it->second)
            << c.name << " at " << x << ", " << y;
      }
    }
  }
}

TEST(X3EnlargeDirMapTest, PeakStrength) {
  struct Case {
    const char* name;
    int background, spot;
    // The last two cases pin the threshold: a range of exactly 500 gives no peak and 501 gives the
    // full strength. 15 is also the most that four bits can hold.
    int strength;  // of the spot; its neighbours always get 0
  } cases[] = {
      {"bright spot", 10000, 20000, 15},
      {"dark spot", 20000, 10000, 15},
      {"gray range 500", 10000, 10500, 0},
      {"gray range 501", 10000, 10501, 15},
  };
  for (const Case& c : cases) {
    CTarnholtImage16 src;
    Fill(src, 7, 7, [&](int x, int y) { return Gray(x == 3 && y == 3 ? c.spot : c.background); });
    CX3Enlarge enlarger;
    ASSERT_TRUE(enlarger.CreateDirMap(&src));
    for (int y = 0; y < 7; ++y) {
      for (int x = 0; x < 7; ++x) {
        const int expected = x == 3 && y == 3 ? c.strength : 0;
        // The shift drops the cell code and direction, which this test leaves open.
        EXPECT_EQ(enlarger.m_DirMap.Get(uint32_t(x), uint32_t(y)) >> 12, expected) << c.name << " " << x << "," << y;
      }
    }
  }
}

TEST(X3EnlargeDirMapTest, TiesGoToTheLowestIndex) {
  struct Case {
    const char* name;
    std::function<CPixel16(int, int)> pixel;
    // On the checkerboard x + y keeps its parity along both diagonals, so neither sees any change,
    // and 4 wins as the lower index. On the pyramid horizontal (0) ties with vertical (8), and 0
    // wins. A comparison that let a later equal candidate replace the earlier one would change
    // both answers.
    int direction;  // of pixel (3, 3)
  } cases[] = {
      // Both diagonals are flat; the rising one comes first.
      {"checkerboard", [](int x, int y) { return Gray((x + y) % 2 ? 9000 : 1000); }, 4},
      // A pyramid: horizontal and vertical rise alike and least.
      {"pyramid", [](int x, int y) { return Gray(1000 + 1000 * (std::abs(x - 3) + std::abs(y - 3))); }, 0},
  };
  for (const Case& c : cases) {
    CTarnholtImage16 src;
    Fill(src, 7, 7, c.pixel);
    CX3Enlarge enlarger;
    ASSERT_TRUE(enlarger.CreateDirMap(&src));
    // The low byte is the direction; the cell code and peak strength above it are masked off.
    EXPECT_EQ(enlarger.m_DirMap.Get(3, 3) & 0xFF, c.direction) << c.name;
  }
}

TEST(X3EnlargeDirMapTest, CornerFlagsFollowTheCells) {
  CTarnholtImage16 src;
  Fill(src, 6, 6, [](int, int) { return Gray(500); });
  CX3Enlarge enlarger;
  ASSERT_TRUE(enlarger.CreateDirMap(&src));
  // Pixel (2, 2) sits in cells (1, 1), (2, 1), (1, 2) and (2, 2).
  struct Case {
    // The flags of the top-left and bottom-right cells are the opposite of their first bit, those
    // of the other two are the bit itself. So true, false, false, true gives four zeros, and the
    // reverse pattern gives four ones.
    bool first[4];  // of the cells top-left, top-right, bottom-left, bottom-right
    uint8_t flags[4];
  } cases[] = {
      {{false, false, false, false}, {1, 0, 0, 1}},
      {{true, true, true, true}, {0, 1, 1, 0}},
      {{true, false, false, true}, {0, 0, 0, 0}},
      {{false, true, true, false}, {1, 1, 1, 1}},
  };
  // Listed in the order of first and flags, so that index k means the same cell in all three.
  const int cells[4][2] = {{1, 1}, {2, 1}, {1, 2}, {2, 2}};
  for (const Case& c : cases) {
    for (int k = 0; k < 4; ++k) {
      // The bit is written straight into the map, leaving the rest of the word as CreateDirMap
      // made it. Each case sets all four cells, so nothing is left over from the case before.
      uint16_t* word = enlarger.m_DirMap.GetBuffer(uint32_t(cells[k][0]), uint32_t(cells[k][1]));
      *word = uint16_t((*word & ~CX3Enlarge::CELL_FIRST) | (c.first[k] ? CX3Enlarge::CELL_FIRST : 0));
    }
    uint8_t flags[4];
    enlarger.ValidPattern(2, 2, flags);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(flags[k], c.flags[k]) << k;
  }
}

// ---- the channel stages ----

TEST(X3EnlargeChannelTest, SimpleEnlargeIsBlockBilinear) {
  // Multiples of 900 make each weighted sum divisible by 3 or 9, so the expected values do not
  // depend on rounding. The top-left sample, for one, is 29700 / 9 = 3300.
  const uint16_t values[3][3] = {{900, 1800, 2700}, {3600, 4500, 5400}, {6300, 7200, 8100}};
  CChannel16 src, dst;
  ASSERT_TRUE(src.Create(3, 3));
  ASSERT_TRUE(dst.Create(9, 9));
  for (uint32_t y = 0; y < 3; ++y) {
    for (uint32_t x = 0; x < 3; ++x) src.Set(x, y, values[y][x]);
  }
  CX3Enlarge::SimpleEnlarge3X(&src, &dst);
  // The inner pixel c = 4500 with L 3600, R 5400, U 1800, D 7200, UL 900, UR 2700, DL 6300, DR 8100.
  const int inner[3][3] = {
      {(4 * 4500 + 2 * 3600 + 2 * 1800 + 900) / 9, (2 * 4500 + 1800) / 3, (4 * 4500 + 2 * 5400 + 2 * 1800 + 2700) / 9},
      {(2 * 4500 + 3600) / 3, 4500, (2 * 4500 + 5400) / 3},
      {(4 * 4500 + 2 * 3600 + 2 * 7200 + 6300) / 9, (2 * 4500 + 7200) / 3, (4 * 4500 + 2 * 5400 + 2 * 7200 + 8100) / 9},
  };
  for (uint32_t Y = 0; Y < 9; ++Y) {
    for (uint32_t X = 0; X < 9; ++X) {
      // Only the middle source pixel has all eight neighbours, so its block alone is interpolated;
      // X / 3 and Y / 3 name the source pixel and the remainders the place in its block.
      const int expected = X / 3 == 1 && Y / 3 == 1 ? inner[Y % 3][X % 3] : values[Y / 3][X / 3];  // border: flat
      EXPECT_EQ(dst.Get(X, Y), expected) << X << ", " << Y;
    }
  }
}

TEST(X3EnlargeChannelTest, PeakPredictionPushesTheCentreAwayFromTheMean) {
  // Strength 15, c = 20000, m = 10000: (40000 x 15 + 20000 x 85) / 100.
  struct Case {
    // The pushed value fits 3c - 2m. A dark spot, 10000 on 20000, gives (-10000 x 15 + 10000 x 85)
    // / 100 = 7000. The limits apply to the final result: 60000 on 1000 comes to 77700 and is held
    // to 65535, and 1000 on 60000 falls below zero and is held to 0.
    int background, spot, expected;
  } cases[] = {{10000, 20000, 23000}, {20000, 10000, 7000}, {1000, 60000, 65535}, {60000, 1000, 0}};
  for (const Case& c : cases) {
    CTarnholtImage16 image;
    Fill(image, 7, 7, [&](int x, int y) { return Gray(x == 3 && y == 3 ? c.spot : c.background); });
    CX3Enlarge enlarger;
    // The map has to exist before PredictLocalPeak runs, as the strength of each peak is kept
    // there and not in the channel.
    ASSERT_TRUE(enlarger.CreateDirMap(&image));
    CChannel16 src, dst, before;
    ASSERT_TRUE(src.DuplicateFrom(&image, 2));
    ASSERT_TRUE(dst.Create(21, 21));
    CX3Enlarge::SimpleEnlarge3X(&src, &dst);
    ASSERT_TRUE(before.DuplicateFrom(&dst));
    enlarger.PredictLocalPeak(&src, &dst);
    for (uint32_t i = 0; i < dst.m_nTotalPixel; ++i) {
      // Source pixel (3, 3) has its middle sample at 3 * 3 + 1 = 10 in both directions. No other
      // sample may change, not even the other eight of the same block.
      const bool centre = i == 10 * 21 + 10;
      EXPECT_EQ(dst.m_pBuffer[i], centre ? c.expected : before.m_pBuffer[i]) << c.spot << " at " << i;
    }
  }
}

TEST(X3EnlargeChannelTest, WithoutPeaksTheSourcePlaneStays) {
  CTarnholtImage16 image;
  FillNoise(image, 9, 8);
  CX3Enlarge enlarger;
  ASSERT_TRUE(enlarger.CreateDirMap(&image));
  CChannel16 src, dst, before;
  ASSERT_TRUE(src.DuplicateFrom(&image, 1));
  // CoarseInterpolate gets the source through a mutable pointer, so a copy is kept to show that
  // the plane comes back bit for bit as it went in.
  ASSERT_TRUE(before.DuplicateFrom(&src));
  ASSERT_TRUE(dst.Create(27, 24));
  CX3Enlarge::SimpleEnlarge3X(&src, &dst);
  ASSERT_TRUE(enlarger.CoarseInterpolate(&src, &dst));
  EXPECT_EQ(std::memcmp(src.m_pBuffer, before.m_pBuffer, src.m_nBufferSize), 0);
}

TEST(X3EnlargeChannelTest, CoarseInterpolationChangesNothingWhenItCannotAllocate) {
  CTarnholtImage16 image;
  FillNoise(image, 9, 8);
  CX3Enlarge enlarger;
  ASSERT_TRUE(enlarger.CreateDirMap(&image));
  CChannel16 src, dst, before;
  ASSERT_TRUE(src.DuplicateFrom(&image, 0));
  ASSERT_TRUE(dst.Create(27, 24));
  CX3Enlarge::SimpleEnlarge3X(&src, &dst);
  ASSERT_TRUE(before.DuplicateFrom(&dst));
  // The hook is armed only after the planes and the map are made, so the first allocation it meets
  // is one inside CoarseInterpolate.
  TarnholtFailAllocationForTest(1);
  EXPECT_FALSE(enlarger.CoarseInterpolate(&src, &dst));
  // The setting outlasts the call, so it is cleared at once; otherwise it could strike an
  // allocation in a later test.
  TarnholtFailAllocationForTest(0);
  EXPECT_EQ(std::memcmp(dst.m_pBuffer, before.m_pBuffer, dst.m_nBufferSize), 0);
}

TEST(X3EnlargeChannelTest, AntiAliasingLeavesSmallPlanesAlone) {
  // Each size is below 3 in one direction only, so a check on just the width or just the height
  // would let one of them through.
  for (const auto& [w, h] : {std::pair{2, 6}, std::pair{6, 2}}) {
    CTarnholtImage16 image;
    FillNoise(image, uint32_t(w), uint32_t(h));
    CX3Enlarge enlarger;
    ASSERT_TRUE(enlarger.CreateDirMap(&image));
    CChannel16 plane, copy;
    ASSERT_TRUE(plane.DuplicateFrom(&image, 0));
    ASSERT_TRUE(copy.Create(uint32_t(3 * w), uint32_t(3 * h)));
    CX3Enlarge::SimpleEnlarge3X(&plane, &copy);
    CChannel16 dst;
    // The destination begins equal to the input, so a stage that returns early leaves the two
    // identical and any altered sample shows up.
    ASSERT_TRUE(dst.DuplicateFrom(&copy));
    enlarger.AntiAliasByDir(&copy, &dst);
    EXPECT_EQ(std::memcmp(dst.m_pBuffer, copy.m_pBuffer, dst.m_nBufferSize), 0) << w << " x " << h;
  }
}

// ---- the image enlargement ----

TEST(X3EnlargeTest, OnePixelBecomesNineCopies) {
  CTarnholtImage16 src, dst;
  Fill(src, 1, 1, [](int, int) { return CPixel16(1234, 40000, 7, 999); });
  ASSERT_TRUE(Enlarge(src, dst, kAllOff));
  ASSERT_EQ(dst.m_nWidth, 3u);
  ASSERT_EQ(dst.m_nHeight, 3u);
  for (uint32_t i = 0; i < 9; ++i) EXPECT_EQ(dst.m_pBuffer[i], CPixel16(1234, 40000, 7, 999));
}

TEST(X3EnlargeTest, EverySampleOfThreeTimesTheSizeIsWritten) {
  // The sizes include single pixels, single rows and single columns, where a pixel lacks
  // neighbours on one or more sides and border handling has to write the samples.
  const std::pair<uint32_t, uint32_t> sizes[] = {{1, 1}, {1, 6}, {6, 1}, {2, 2}, {4, 3}, {5, 5}, {9, 7}, {17, 4}};
  for (const CX3Enlarge::_PARAM_& param : {kAllOff, kPeakOnly, kAllButTexture}) {
    for (const auto& [w, h] : sizes) {
      CTarnholtImage16 src, dst;
      FillNoise(src, w, h);
      // A destination of the right size keeps its block: what stays 65535 was never written.
      ASSERT_TRUE(dst.Create(3 * w, 3 * h));
      std::fill(dst.m_pBuffer, dst.m_pBuffer + dst.m_nTotalPixel, CPixel16(65535, 65535, 65535, 65535));
      ASSERT_TRUE(Enlarge(src, dst, param)) << w << " x " << h;
      ASSERT_EQ(dst.m_nWidth, 3 * w);
      ASSERT_EQ(dst.m_nHeight, 3 * h);
      for (uint32_t i = 0; i < dst.m_nTotalPixel; ++i) {
        const CPixel16 p = dst.m_pBuffer[i];
        // Alpha is left out because FillNoise may produce 65535 there by itself, which would look
        // like a sample never written.
        ASSERT_TRUE(p.r != 65535 && p.g != 65535 && p.b != 65535) << w << " x " << h << " at " << i;
      }
    }
  }
}

TEST(X3EnlargeTest, UniformStaysUniform) {
  // Most of these records turn on one stage alone, so a failure points to that stage; the last one
  // combines them.
  const CX3Enlarge::_PARAM_ params[] = {kAllOff, kPeakOnly, Switches(0, 0, 0, 0, 1), Switches(0, 0, 0, 1, 0),
                                        Switches(0, 100, 0, 0, 0), Switches(0, 20, 0, 0, 0), kAllButTexture};
  for (const CX3Enlarge::_PARAM_& param : params) {
    for (const auto& [w, h] : {std::pair{1u, 1u}, std::pair{3u, 8u}, std::pair{12u, 10u}}) {
      for (const CPixel16 colour : {Gray(30000, 32000), Gray(1000, 7), CPixel16(20000, 3000, 51234, 32000)}) {
        CTarnholtImage16 src, dst;
        Fill(src, w, h, [&](int, int) { return colour; });
        ASSERT_TRUE(Enlarge(src, dst, param));
        // The deblurring works in luminance and colour differences, and a colour's trip there
        // and back may move it a step, the same step everywhere.
        const bool exact = !param.nDeblur || (colour.r == colour.g && colour.g == colour.b);
        // Taking the first output pixel as the reference separates two demands: the colour may be
        // off by up to 32 per channel after the round trip, but it may not vary with position.
        const CPixel16 first = dst.m_pBuffer[0];
        if (exact) {
          ASSERT_EQ(first, colour);
        } else {
          ASSERT_NEAR(first.r, colour.r, 32);
          ASSERT_NEAR(first.g, colour.g, 32);
          ASSERT_NEAR(first.b, colour.b, 32);
        }
        for (uint32_t i = 0; i < dst.m_nTotalPixel; ++i) {
          ASSERT_EQ(dst.m_pBuffer[i], first) << w << " x " << h << " at " << i << " deblur " << param.nDeblur;
        }
      }
    }
  }
}

TEST(X3EnlargeTest, AlphaIsTheBlockInterpolationOfAlpha) {
  CTarnholtImage16 src, dst;
  FillNoise(src, 11, 9);
  ASSERT_TRUE(Enlarge(src, dst, CX3Enlarge::_PARAM_()));  // every stage
  CChannel16 alpha, expected;
  // Channel 3 is alpha. The run uses the default record, so texture and deblurring change the
  // colours, yet alpha has to equal the plain block interpolation exactly: the colour stages must
  // leave it alone.
  ASSERT_TRUE(alpha.DuplicateFrom(&src, 3));
  ASSERT_TRUE(expected.Create(33, 27));
  CX3Enlarge::SimpleEnlarge3X(&alpha, &expected);
  for (uint32_t i = 0; i < dst.m_nTotalPixel; ++i) ASSERT_EQ(dst.m_pBuffer[i].a, expected.m_pBuffer[i]) << i;
}

TEST(X3EnlargeTest, ColumnsStayColumns) {
  // An image that changes only across its columns enlarges the same on every interior row:
  // a fault in a row stride or a swapped offset shows up as rows that differ.
  CTarnholtImage16 src, dst;
  // Red takes the profile forward and green takes it reversed, so the channels have their edges in
  // different columns and a mix-up between channels cannot cancel out.
  const int profile[12] = {3000, 3000, 9000, 30000, 31000, 5000, 5000, 5200, 60000, 60000, 100, 2000};
  Fill(src, 12, 14, [&](int x, int) { return CPixel16(uint16_t(profile[x]), uint16_t(profile[11 - x]), 7000, 65535); });
  ASSERT_TRUE(Enlarge(src, dst, kPeakOnly));
  // Rows three apart hold the same place within successive blocks; neighbouring rows may rightly
  // differ. Y runs over 15..23, so the rows compared come from source rows 5 to 8 of 14, well away
  // from the top and bottom borders.
  for (uint32_t Y = 15; Y + 3 < 27; ++Y) {
    for (uint32_t X = 0; X < dst.m_nWidth; ++X) ASSERT_EQ(dst.GetPixel(X, Y), dst.GetPixel(X, Y + 3)) << X << ", " << Y;
  }
}

TEST(X3EnlargeTest, EnlargedBlocksFollowTheirSource) {
  // A smooth picture enlarged three times, reduced back by averaging each block, comes close
  // to where it started.
  CTarnholtImage16 src, dst;
  Fill(src, 24, 20, [](int x, int y) {
    // The wave stays within 10000..50000, so no sample comes near a limit and clamping cannot
    // shift a block's average.
    const double v = 30000 + 20000 * std::sin(x * 0.35) * std::cos(y * 0.3);
    return Gray(int(v));
  });
  ASSERT_TRUE(Enlarge(src, dst, kPeakOnly));
  for (uint32_t y = 0; y < 20; ++y) {
    for (uint32_t x = 0; x < 24; ++x) {
      int sum = 0;
      for (uint32_t j = 0; j < 3; ++j) {
        for (uint32_t i = 0; i < 3; ++i) sum += dst.GetPixel(3 * x + i, 3 * y + j).g;
      }
      EXPECT_NEAR(sum / 9, src.GetPixel(x, y).g, 1000) << x << ", " << y;
    }
  }
}

TEST(X3EnlargeTest, PeakSmoothingBlursTheRingOfAStrongPeak) {
  CTarnholtImage16 src, dst;
  Fill(src, 7, 7, [](int x, int y) { return Gray(x == 3 && y == 3 ? 20000 : 10000); });
  CX3Enlarge enlarger;
  ASSERT_TRUE(enlarger.CreateDirMap(&src));  // strength 15 at (3, 3) only
  // The destination is drawn by hand and is no enlargement of src. That separates the two inputs:
  // the strength comes from the map, the colours from dst. Alpha 77 has to come through unchanged.
  Fill(dst, 21, 21, [](int X, int Y) { return X == 10 && Y == 10 ? Gray(10000, 77) : Gray(1000, 77); });
  ASSERT_TRUE(enlarger.ProcessPeakPixel(&dst));
  for (uint32_t Y = 0; Y < 21; ++Y) {
    for (uint32_t X = 0; X < 21; ++X) {
      const int dx = int(X) - 10, dy = int(Y) - 10;
      // Beside the centre the blur gives 34000 / 16 = 2125, diagonally 25000 / 16 = 1562. Both
      // sums count the other ring samples at their old 1000, so the blur must not read samples it
      // has already rewritten.
      int expected = 1000;
      if (!dx && !dy) {
        expected = 10000;  // the centre keeps its value
      } else if (std::abs(dx) <= 1 && std::abs(dy) <= 1) {
        // fully blurred: the centre weighs 2 beside it and 1 diagonally
        expected = dx && dy ? (15 * 1000 + 10000) / 16 : (14 * 1000 + 2 * 10000) / 16;
      }
      EXPECT_EQ(dst.GetPixel(X, Y), Gray(expected, 77)) << X << ", " << Y;
    }
  }
}

TEST(X3EnlargeStagesTest, LineShrinkWeights) {
  struct Case {
    // The own weight is 256 - 2 * |centre - 128|: 160 gives 192 and 255 gives 2, with 0 as the
    // exception, where it is 1 instead of 0. The weights do not add up to 256 in general (192
    // gives 70 + 128 = 198), so a user of them cannot take that sum for granted.
    int centre, min, own, max;
  } cases[] = {
      {128, 0, 256, 0},  {129, 0, 254, 0}, {125, 0, 250, 0},   // within 3 of balance: no pull
      {192, 70, 128, 0}, {64, 0, 128, 70},                     // bright line: toward the minimum
      {255, 197, 2, 0},  {0, 0, 1, 198},                       // 0 stays inside the table
      {160, 25, 192, 0},
  };
  for (const Case& c : cases) {
    const LINE_WEIGHTS w = LineShrinkWeights(c.centre);
    EXPECT_EQ(w.nMin, c.min) << c.centre;
    EXPECT_EQ(w.nOwn, c.own) << c.centre;
    EXPECT_EQ(w.nMax, c.max) << c.centre;
  }
}

TEST(X3EnlargeStagesTest, CentreMapMarksThinLines) {
  struct Case {
    const char* name;
    uint32_t w;
    int background, line;
    bool bright;  // the map on the line lies above 128 (else below)
  } cases[] = {
      {"bright line", 20, 50, 200, true},
      {"dark line", 20, 200, 50, false},
      {"flat", 20, 90, 90, false},
      {"narrower than 9", 8, 50, 200, false},
  };
  for (const Case& c : cases) {
    CChannel8 gray, map;
    ASSERT_TRUE(gray.Create(c.w, 20));
    for (uint32_t y = 0; y < 20; ++y) {
      // The line is two columns wide and starts at the middle, columns 10 and 11 of 20.
      for (uint32_t x = 0; x < c.w; ++x) gray.Set(x, y, uint8_t(x == c.w / 2 || x == c.w / 2 + 1 ? c.line : c.background));
    }
    // A plane too narrow to judge is still a success. Its map is 128 throughout, the centre value
    // at which LineShrinkWeights gives no pull, so such images pass through line thinning
    // unthinned.
    ASSERT_TRUE(BuildCenterMap(&gray, &map));
    const int onLine = map.Get(c.w / 2, 10);
    if (c.background == c.line || c.w < 9) {
      for (uint32_t i = 0; i < map.m_nTotalPixel; ++i) ASSERT_EQ(map.m_pBuffer[i], 128) << c.name;
    } else if (c.bright) {
      // 170 here and 86 for the dark line lie equally far, 42, from the neutral 128.
      EXPECT_GT(onLine, 170) << c.name;
    } else {
      EXPECT_LT(onLine, 86) << c.name;
    }
  }
}

TEST(X3EnlargeStagesTest, ShrinkLineThinsABrightLine) {
  CTarnholtImage16 src, dst, before;
  Fill(src, 20, 16, [](int x, int) { return Gray(x == 9 || x == 10 ? 40000 : 5000); });
  ASSERT_TRUE(Enlarge(src, dst, kAllOff));
  ASSERT_TRUE(before.DuplicateFrom(&dst));
  CX3Enlarge enlarger;
  // The stage rewrites dst in place and takes src alongside it, so the comparison needs the copy
  // made above.
  ASSERT_TRUE(enlarger.ShrinkLine(&src, &dst));
  int64_t lineBefore = 0, lineAfter = 0;
  // The outermost block rows, 0..2 and 45..47, are skipped, so border handling does not enter the
  // result.
  for (uint32_t Y = 3; Y < 45; ++Y) {
    for (uint32_t X = 0; X < 60; ++X) {
      const CPixel16 a = before.GetPixel(X, Y), b = dst.GetPixel(X, Y);
      ASSERT_TRUE(b.r == b.g && b.g == b.b);
      ASSERT_LE(b.g, a.g) << X << ", " << Y;  // pulled toward the darker neighbours only
      // Source columns 9 and 10 become columns 27 to 32, the six summed here.
      if (X >= 27 && X < 33) {
        lineBefore += a.g;
        lineAfter += b.g;
      }
      // Five samples on each side of the line, 22..26 and 33..37, are left free to darken; beyond
      // them nothing may move.
      if (X < 22 || X >= 38) {
        ASSERT_EQ(b.g, a.g) << X << ", " << Y;  // flat dark stays
      }
    }
  }
  EXPECT_LT(lineAfter, lineBefore * 95 / 100);

  CTarnholtImage16 wrong;
  // The destination must be exactly three times the source. 59 is one short of 3 * 20, while the
  // height of 48 is right, so the width alone causes the refusal.
  Fill(wrong, 59, 48, [](int, int) { return Gray(5000); });
  EXPECT_FALSE(enlarger.ShrinkLine(&src, &wrong));
}

TEST(X3EnlargeStagesTest, SmoothingIsTheCentreWeightedBox) {
  // A single bright sample spreads 1/12 to each of its eight neighbours and keeps 4/12.
  CTarnholtImage16 image;
  // The centre weighs 4 and each neighbour 1, 12 in all, so 12000 spreads as 4000 and 1000 without
  // a remainder. Smooth works on the image it is given, and the pattern comes out even only when
  // each result is taken from unsmoothed samples.
  Fill(image, 5, 5, [](int x, int y) { return x == 2 && y == 2 ? Gray(12000, 3) : Gray(0, 3); });
  ASSERT_TRUE(CX3Enlarge::Smooth(&image));
  for (uint32_t y = 0; y < 5; ++y) {
    for (uint32_t x = 0; x < 5; ++x) {
      const int d = std::max(std::abs(int(x) - 2), std::abs(int(y) - 2));
      EXPECT_EQ(image.GetPixel(x, y), Gray(d == 0 ? 4000 : d == 1 ? 1000 : 0, 3)) << x << ", " << y;
    }
  }
}

TEST(X3EnlargeTest, TextureStaysWithinItsAmplitude) {
  struct Case {
    // The expected amplitudes fit v * nTexture / 3 cut to an integer, v being the level from 1 to
    // 31: 31 * 32 / 3 gives 330 and 31 * 1 / 3 gives 10.
    int nTexture;
    int step;       // every offset is a multiple of it
    int amplitude;  // of level 31
  } cases[] = {{30, 10, 310}, {32, 1, 330}, {1, 1, 10}};
  for (const Case& c : cases) {
    CTarnholtImage16 src, dst;
    Fill(src, 48, 48, [](int, int) { return Gray(30000, 4321); });
    // The other stages leave a uniform gray as it is, so any departure from 30000 is the texture's
    // own.
    ASSERT_TRUE(Enlarge(src, dst, Switches(c.nTexture, 100, 1, 1, 1)));
    std::map<int, int> offsets;
    for (uint32_t i = 0; i < dst.m_nTotalPixel; ++i) {
      const CPixel16 p = dst.m_pBuffer[i];
      ASSERT_TRUE(p.r == p.g && p.g == p.b) << i;  // luminance only
      ASSERT_EQ(p.a, 4321);
      const int d = p.r - 30000;
      ASSERT_LE(std::abs(d), c.amplitude);
      ASSERT_EQ(d % c.step, 0);
      ++offsets[d];
    }
    const double n = dst.m_nTotalPixel;
    if (c.nTexture == 30) {
      // Level v comes with probability (32 - v) / 496, either sign with one half.
      EXPECT_NEAR((offsets[10] + offsets[-10]) / n, 31.0 / 496, 0.01);
      EXPECT_NEAR((offsets[160] + offsets[-160]) / n, 16.0 / 496, 0.01);
      // Level 31 is the rarest, 1 / 496 or about 0.002 of the samples; the bound is three times
      // that.
      EXPECT_LT((offsets[310] + offsets[-310]) / n, 0.006);
      int up = 0;
      // With nTexture 30 the smallest offset is 10, so no sample lies at 0 and the positive ones
      // should make up half of them all.
      for (const auto& [d, count] : offsets) up += d > 0 ? count : 0;
      EXPECT_NEAR(up / n, 0.5, 0.02);
    }
    if (c.nTexture == 1) {
      // Levels 1 and 2 give amplitude 0.
      EXPECT_NEAR(offsets[0] / n, 61.0 / 496, 0.015);
    }
  }
}

// A band's texture rows are the whole run's rows at the band's place, and the seed alone
// decides them.
TEST(X3EnlargeTest, TextureRowsDependOnTheirPlaceInTheRun) {
  CX3Enlarge whole, band, again, reseeded;
  whole.m_Param.nTexture = band.m_Param.nTexture = again.m_Param.nTexture = reseeded.m_Param.nTexture = 32;
  // The band covers rows 21 to 40 of the whole run. Its rows can match only if each row's noise
  // follows from the seed and the row number, not from the rows made before it.
  band.m_nTextureRow = 21;
  reseeded.m_nTextureSeed = 77;
  CChannel16 all, part, repeat, other;
  ASSERT_TRUE(all.Create(30, 60) && part.Create(30, 20) && repeat.Create(30, 60) && other.Create(30, 60));
  // CreateNoisePlane is called directly, without a run that would load a record, which is why
  // nTexture is set on m_Param by hand.
  whole.CreateNoisePlane(&all);
  band.CreateNoisePlane(&part);
  again.CreateNoisePlane(&repeat);
  reseeded.CreateNoisePlane(&other);
  EXPECT_EQ(std::memcmp(part.m_pBuffer, all.GetBuffer(0, 21), size_t(part.m_nTotalPixel) * 2), 0);
  EXPECT_EQ(std::memcmp(repeat.m_pBuffer, all.m_pBuffer, size_t(all.m_nTotalPixel) * 2), 0);
  EXPECT_NE(std::memcmp(other.m_pBuffer, all.m_pBuffer, size_t(all.m_nTotalPixel) * 2), 0);
}

TEST(X3EnlargeTest, ShortRecordKeepsTheDefaults) {
  CTarnholtImage16 src, dst;
  FillNoise(src, 4, 4);
  // The record begins with its own size in bytes, and here it ends there. Reading any further
  // field would go past this two-byte variable, so the enlarger must stop at the stated size and
  // keep its defaults.
  const uint16_t sizeOnly = 2;
  CX3Enlarge enlarger;
  EXPECT_TRUE(enlarger.RunSynchronously(&src, &dst, const_cast<uint16_t*>(&sizeOnly)));
  // The stored size stays that of the full record and does not become the 2 that was passed in.
  EXPECT_EQ(enlarger.m_Param.nSize, 24);
  EXPECT_EQ(enlarger.m_Param.nTexture, 32);
  EXPECT_EQ(enlarger.m_Param.nDeblur, 100);
  EXPECT_EQ(enlarger.m_Param.bPeak, 1);
  EXPECT_EQ(enlarger.m_Param.bShrinkLine, 1);
  EXPECT_EQ(enlarger.m_Param.bSmooth, 0);
  EXPECT_EQ(enlarger.m_nDstWidth, 12);
  EXPECT_EQ(enlarger.m_nDstHeight, 12);
}

TEST(X3EnlargeTest, RefusesWhatItCannotEnlarge) {
  CTarnholtImage16 src, empty;
  FillNoise(src, 5, 5);
  CX3Enlarge enlarger;
  // The same image as source and destination is refused, as the result needs nine times the pixels
  // the source holds.
  EXPECT_FALSE(enlarger.FracalX3Enlarge(&src, &src));
  EXPECT_FALSE(enlarger.FracalX3Enlarge(&empty, &src));
  EXPECT_FALSE(enlarger.FracalX3Enlarge(&src, nullptr));
}

TEST(X3EnlargeTest, AnyFailedAllocationFails) {
  // Failing the first, second, ... allocation of a run: each run fails until the hook lies
  // beyond the run's allocations; the first run that succeeds must give the normal result.
  CTarnholtImage16 src, reference;
  FillNoise(src, 8, 7);
  ASSERT_TRUE(Enlarge(src, reference, kAllButTexture));
  bool succeeded = false;
  // A run that makes N allocations first succeeds at N + 1. The limit of 399 tries keeps a hook
  // that never stops failing from looping forever; in that case succeeded stays false and the last
  // check reports it.
  for (int nth = 1; nth < 400 && !succeeded; ++nth) {
    // A new, empty destination each time puts its own allocation among those that are made to
    // fail, and leaves nothing behind from a run that stopped halfway.
    CTarnholtImage16 dst;
    TarnholtFailAllocationForTest(nth);
    succeeded = Enlarge(src, dst, kAllButTexture);
    TarnholtFailAllocationForTest(0);
    if (succeeded) {
      ASSERT_EQ(dst.m_nTotalPixel, reference.m_nTotalPixel);
      EXPECT_EQ(std::memcmp(dst.m_pBuffer, reference.m_pBuffer, dst.m_nBufferSize), 0) << nth;
    }
  }
  EXPECT_TRUE(succeeded);
}

}  // namespace
