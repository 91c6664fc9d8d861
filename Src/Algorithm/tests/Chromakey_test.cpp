/*
 * Runs CChromakey on small painted images and checks the alpha it writes, the key it settles on
 * and the settings it keeps. The usual path is to paint a source with Fill, start from
 * GreenRecord, call RunSynchronously, then read the destination or the public members of the
 * CChromakey object. The colour helpers and the mask curve are also called directly, without a
 * run. The band test changes two process-wide settings, g_AThread and the forced band height, and
 * has to put both back. The abort test instead hands its jobs to a running thread and waits for
 * each to end.
 */
#include "Chromakey.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "AlgorithmThread.h"
#include "ColorHelpers.h"
#include "ColorSpace.h"
#include "support/FakeHost.h"
#include "support/TestPlanes.h"

namespace {

class ChromakeyTest : public ::testing::Test {
 protected:
  // GoogleTest calls this once per suite. ChromakeyJobTest inherits it and counts as a suite of
  // its own, so InitImageCore has to stand being called twice in one process.
  static void SetUpTestSuite() { InitImageCore(); }
};

const CPixel16 kGreen(4000, 38000, 5000), kRed(40000, 6000, 4000);

// The left hue width of 5000 differs from the default of 2000, so a test can tell a value taken
// from the record from one left at its default.
CChromakey::_PARAM_ GreenRecord() {
  CChromakey::_PARAM_ record;
  record.m_Keys[0] = kGreen;
  record.m_nKeys = 1;
  record.m_nHueLeft = 5000;
  record.m_nHueRight = 3333;
  return record;
}

// A red square on green, with hard edges.
void HardScene(CTarnholtImage16& image) {
  Fill(image, 24, 16, [](int x, int y) { return x >= 8 && x < 16 && y >= 4 && y < 12 ? kRed : kGreen; });
}

TEST_F(ChromakeyTest, TheRecordIsAFileFormat) {
  // Bytes as a scheme file stores them: every field at its offset, little-endian.
  uint8_t stored[360] = {};
  auto put16 = [&](size_t at, uint16_t v) { stored[at] = uint8_t(v); stored[at + 1] = uint8_t(v >> 8); };
  put16(0, 360);
  for (int k = 0; k < 10; ++k) {  // b, g, r, a of each key
    put16(8 + 8 * k, uint16_t(1000 + k));
    put16(10 + 8 * k, uint16_t(40000 + k));
    put16(12 + 8 * k, uint16_t(3000 + k));
    put16(14 + 8 * k, 65535);
  }
  // Ten keys of 8 bytes fill offsets 8 to 87, so the count sits at 88. The curve starts at 104,
  // and its 256 entries end the record at 360, the size written at offset 0.
  stored[88] = 3;
  put16(90, 5000);
  put16(92, 3333);
  stored[94] = 20;
  stored[95] = 3;
  stored[96] = 40;
  stored[97] = 1;
  stored[100] = 1;
  for (int i = 0; i < 256; ++i) stored[104 + i] = uint8_t(i);

  CChromakey::_PARAM_ record;
  std::memcpy(&record, stored, sizeof stored);
  // Key 2 starts at 8 + 8 * 2 = 24. It is stored blue first while the constructor takes red first,
  // hence 3002, 40002, 1002.
  EXPECT_EQ(record.m_Keys[2], (CPixel16(3002, 40002, 1002, 65535)));
  EXPECT_EQ(record.m_nKeys, 3);
  EXPECT_EQ(record.m_nHueRight, 3333);
  EXPECT_EQ(record.m_nEdgeRadius, 3);
  EXPECT_EQ(record.m_bBatch, 1u);
  EXPECT_EQ(record.m_Curve[200], 200);

  CTarnholtImage16 source, destination;
  HardScene(source);
  CChromakey chroma;
  ASSERT_TRUE(chroma.RunSynchronously(&source, &destination, stored));
  // The stored values already lie within the limits, so clamping must leave them alone and the
  // kept record has to match the input byte for byte.
  EXPECT_EQ(std::memcmp(&chroma.m_Param, stored, sizeof stored), 0);
}

TEST_F(ChromakeyTest, ShortAndOutOfRangeRecords) {
  CTarnholtImage16 source, destination;
  HardScene(source);
  CChromakey::_PARAM_ record = GreenRecord();
  record.m_nEdgeRadius = 0;
  record.m_nFeather = 5;
  // An older record of 90 bytes: the keys and their count, the rest stays at the defaults.
  record.m_nSize = 90;
  CChromakey chroma;
  ASSERT_TRUE(chroma.RunSynchronously(&source, &destination, &record));
  EXPECT_EQ(chroma.m_Param.m_nSize, 360);
  EXPECT_EQ(chroma.m_Param.m_Keys[0], kGreen);
  EXPECT_EQ(chroma.m_Param.m_nKeys, 1);
  // The 90 bytes stop just before the left hue width at offset 90. The 5000, 0 and 5 set in the
  // record are therefore ignored, and the defaults 2000, 2 and 0 show instead.
  EXPECT_EQ(chroma.m_Param.m_nHueLeft, 2000);
  EXPECT_EQ(chroma.m_Param.m_nEdgeRadius, 2);
  EXPECT_EQ(chroma.m_Param.m_nFeather, 0);

  // A damaged record is brought into the page's ranges: a zero hue width divides by nothing.
  CChromakey::_PARAM_ wild = GreenRecord();
  wild.m_nKeys = 37;
  wild.m_nHueLeft = 0;
  wild.m_nHueRight = 60000;
  wild.m_nRelChroma = 250;
  wild.m_nEdgeRadius = 40;
  wild.m_nReflection = 255;
  wild.m_nFeather = 99;
  wild.m_bBatch = 7;
  // With the count cut from 37 to 10, all ten entries take part. An entry left black would win as
  // the darkest key and send the run down the grey path.
  for (CPixel16& key : wild.m_Keys) key = kGreen;
  ASSERT_TRUE(chroma.RunSynchronously(&source, &destination, &wild));
  EXPECT_EQ(chroma.m_Param.m_nKeys, 10);
  EXPECT_EQ(chroma.m_Param.m_nHueLeft, 500);
  EXPECT_EQ(chroma.m_Param.m_nHueRight, 10000);
  EXPECT_EQ(chroma.m_Param.m_nRelChroma, 100);
  EXPECT_EQ(chroma.m_Param.m_nEdgeRadius, 8);
  EXPECT_EQ(chroma.m_Param.m_nReflection, 100);
  EXPECT_EQ(chroma.m_Param.m_nFeather, 8);
  EXPECT_EQ(chroma.m_Param.m_bBatch, 1u);
}

TEST_F(ChromakeyTest, ColourFunctions) {
  struct Grey {
    CPixel16 c;
    bool bad, wide;
  } greys[] = {
      {CPixel16(30000, 30500, 30200), true, true},   // deviation sum 620
      {CPixel16(30000, 30000, 30909), true, true},   // 999
      {CPixel16(30001, 30000, 30910), false, true},  // 1000
      {CPixel16(30000, 30000, 37272), false, true},  // 7999
      {CPixel16(30000, 30000, 37273), false, false}, // 8000
      {kGreen, false, false},
      {CPixel16(0, 0, 0, 0), true, true},
  };
  // The sums noted in the table come out with a grey of (3r + 6g + b) / 10, rounded down. For the
  // first row that is 30320, and 320 + 180 + 120 = 620. The rows sit on both sides of the two
  // limits: below 1000 is bad, below 8000 is bad only in the wide test.
  for (const Grey& g : greys) {
    EXPECT_EQ(IsBadChromakeyColor(g.c), g.bad) << g.c.r << " " << g.c.g << " " << g.c.b;
    EXPECT_EQ(IsBadChromakeyColor_Wide(g.c), g.wide) << g.c.r << " " << g.c.g << " " << g.c.b;
  }

  struct Hue {
    int a, b, d;
  } hues[] = {
      {100, 200, -100},     {200, 100, 100},       {100, 65000, 635},   {65000, 100, -635},
      {0, 32767, -32767},   {0, 32768, 32767},     {32768, 0, -32767},  {5, 5, 0},
  };
  // A full turn counts as 65535 here, not 65536: 100 - 65000 = -64900, and adding 65535 gives 635.
  // Results stay within plus or minus 32767, so 0 against 32768 flips to the positive side.
  for (const Hue& h : hues) EXPECT_EQ(HueDistanceWithSign(h.a, h.b), h.d) << h.a << " " << h.b;

  EXPECT_EQ(RGBDistance(CPixel16(0, 0, 0), CPixel16(3, 4, 12)), 13);
  // The root of 200 is 14.14, so the distance is cut to a whole number.
  EXPECT_EQ(RGBDistance(CPixel16(10, 0, 0), CPixel16(0, 10, 0)), 14);

  // Tint keeps the luma and alpha and takes the colour: a grey colour gives the luma's grey.
  const CPixel16 p(40000, 20000, 10000, 1234);
  // The weights add up to 1024, which the shift divides out: 25430000 >> 10 = 24833. The expected
  // value must be computed with this same rounding, because the grey result is compared exactly.
  const int luma = (306 * 40000 + 601 * 20000 + 117 * 10000) >> 10;
  EXPECT_EQ(Tint(p, CPixel16(7, 7, 7)), (CPixel16(uint16_t(luma), uint16_t(luma), uint16_t(luma), 1234)));
  const CPixel16 same = Tint(p, p);
  EXPECT_NEAR(same.r, p.r, 60);
  EXPECT_NEAR(same.g, p.g, 60);
  EXPECT_NEAR(same.b, p.b, 60);
  EXPECT_EQ(Tint(CPixel16(65535, 65535, 65535), kRed).r, 65535);  // clamped
}

TEST_F(ChromakeyTest, MaskLevelCurve) {
  CTarnholtImage16 image;
  const uint16_t alphas[] = {0, 257, 1000, 32896, 65534, 65535};
  Fill(image, 6, 1, [&](int x, int) { return CPixel16(0, 0, 0, alphas[x]); });
  struct Case {
    const char* name;
    std::function<uint8_t(int)> curve;
    std::vector<uint16_t> expected;
  } cases[] = {
      {"identity", [](int i) { return uint8_t(i); }, {0, 257, 1000, 32896, 65534, 65535}},
      {"all zero", [](int) { return uint8_t(0); }, {0, 0, 0, 0, 0, 0}},
      {"inverse", [](int i) { return uint8_t(255 - i); }, {65535, 65278, 64535, 32639, 1, 0}},
  };
  for (const Case& c : cases) {
    CChromakey chroma;
    // The curve has 256 entries but alpha has 16 bits, so values between entries must be
    // interpolated. Alpha 1000 lies between entry 3 (771) and entry 4 (1028); a plain lookup under
    // the identity curve would return 771 instead of 1000.
    for (int i = 0; i < 256; ++i) chroma.m_Param.m_Curve[i] = c.curve(i);
    CTarnholtImage16 copy;
    ASSERT_TRUE(copy.DuplicateFrom(&image));
    // ApplyCurve is called without a run, so its target has to be set by hand. It changes that
    // image in place, which is why each case works on a fresh duplicate.
    chroma.m_pDstImage = &copy;
    chroma.ApplyCurve();
    for (int x = 0; x < 6; ++x) EXPECT_EQ(copy.GetPixel(x, 0).a, c.expected[x]) << c.name << " " << x;
  }
}

TEST_F(ChromakeyTest, KeyChoice) {
  // With the same grey formula, darkGreen is 18900, inImage 25450 and lightGreen 32100. This order
  // decides which key counts as darkest in the cases.
  const CPixel16 darkGreen(2000, 30000, 3000), lightGreen(5000, 50000, 6000), inImage(3100, 40000, 5200);
  // Same grey value as darkGreen, another colour.
  const CPixel16 twin(2000, 29000, 9000);
  ASSERT_EQ(twin.GetGray2(), darkGreen.GetGray2());
  struct Case {
    const char* name;
    std::vector<CPixel16> keys;
    int nKeys;
    bool batch;
    CPixel16 key;
    bool nonColor;
  } cases[] = {
      {"the darkest key", {lightGreen, darkGreen}, 2, false, darkGreen, false},
      {"the earlier of equals", {twin, darkGreen}, 2, false, twin, false},
      {"only counted keys", {lightGreen, darkGreen}, 1, false, lightGreen, false},
      {"no key is black, a grey key", {}, 0, false, CPixel16(0, 0, 0, 0), true},
      {"no key counted still reads the first entry", {lightGreen}, 0, false, lightGreen, false},
      {"batch re-picks the nearest pixel", {CPixel16(3000, 41000, 5000)}, 1, true, inImage, false},
      {"a darker stored key beats the re-pick", {CPixel16(3000, 41000, 5000), darkGreen}, 2, true, darkGreen, false},
  };
  CTarnholtImage16 source;
  // One pixel, at (9, 3), holds inImage. It lies about 1025 from the stored key (3000, 41000,
  // 5000), while kGreen lies about 3162 away, so the batch search has a single best answer.
  Fill(source, 16, 8, [&](int x, int y) { return x < 6 ? kRed : x == 9 && y == 3 ? inImage : kGreen; });
  for (const Case& c : cases) {
    CChromakey::_PARAM_ record;
    for (size_t i = 0; i < c.keys.size(); ++i) record.m_Keys[i] = c.keys[i];
    record.m_nKeys = uint8_t(c.nKeys);
    record.m_bBatch = c.batch;
    CTarnholtImage16 destination;
    CChromakey chroma;
    // The result is not asserted, since only the choice of key matters here. A run with a black
    // key may well fail later for want of pixels near it, as the last part of the grey key test
    // shows.
    chroma.RunSynchronously(&source, &destination, &record);
    EXPECT_EQ(chroma.m_clrKey, c.key) << c.name;
    EXPECT_EQ(chroma.m_bNonColor, c.nonColor) << c.name;
  }
}

// A textured object on a green backdrop: a disc with a soft edge, colours far from green and
// green spill added inside its edge, composited from a known alpha.
struct GreenScreen {
  static constexpr int W = 120, H = 90;
  static constexpr double RADIUS = 28, RAMP = 4, SPILL = 6;
  CTarnholtImage16 image;
  // True alpha of each pixel from 0 to 1, row by row, at index y * W + x.
  std::vector<double> truth;

  // Distance to the outline along the ray from the centre, positive inside. The sine term gives
  // the disc five lobes, so its radius swings between 25 and 31 and the edge meets the pixel grid
  // at many angles.
  static double Inside(int x, int y) {
    const double dx = x - W * 0.5, dy = y - H * 0.5;
    return RADIUS + 3 * std::sin(std::atan2(dy, dx) * 5) - std::sqrt(dx * dx + dy * dy);
  }

  GreenScreen() {
    truth.resize(size_t(W) * H);
    Fill(image, W, H, [&](int x, int y) {
      const double d = Inside(x, y);
      // Alpha is 0.5 on the outline and reaches 0 and 1 two pixels to either side; at d = 1 it is
      // 1 / 4 + 0.5 = 0.75.
      const double a = std::clamp(d / RAMP + 0.5, 0.0, 1.0);
      truth[size_t(y) * W + x] = a;
      const double br = 4000 + 600 * std::sin(x * 0.7), bg = 38000 + 2500 * std::sin(y * 0.21 + x * 0.05),
                   bb = 5000 + 500 * std::cos(y * 0.9);
      double fr = 34000 + 9000 * std::sin(x * 0.31), fg = 9000 + 3000 * std::cos(y * 0.23),
             fb = 14000 + 11000 * std::sin((x + y) * 0.17);
      fg += 9000 * std::clamp(1 - d / SPILL, 0.0, 1.0);  // light bounced off the screen
      return CPixel16(uint16_t(a * fr + (1 - a) * br), uint16_t(a * fg + (1 - a) * bg), uint16_t(a * fb + (1 - a) * bb));
    });
  }

  CChromakey::_PARAM_ Record() const {
    CChromakey::_PARAM_ record = GreenRecord();
    // All three spots lie more than 60 pixels from the centre, well beyond the largest radius of
    // 31 plus the soft edge, so the keys hold backdrop colour only.
    const Point samples[] = {{8, 8}, {W - 9, 12}, {10, H - 9}};
    for (int i = 0; i < 3; ++i) record.m_Keys[i] = GetSample(&image, samples[i], 5);
    record.m_nKeys = 3;
    return record;
  }
};

// Mean of max(0, G - max(R, B)) over the pixels the spill reached that are mostly object.
double Spill(const CTarnholtImage16& image) {
  double sum = 0;
  int n = 0;
  for (int y = 0; y < GreenScreen::H; ++y) {
    for (int x = 0; x < GreenScreen::W; ++x) {
      const double d = GreenScreen::Inside(x, y);
      if (d < 0 || d > GreenScreen::SPILL) continue;
      const CPixel16 p = image.GetPixel(x, y);
      // A pixel of (15000, 20000, 8000) adds 5000, while one whose red or blue reaches its green
      // adds nothing. Without the lower limit of 0, strongly red pixels would cancel out real
      // spill.
      sum += std::max(0, int(p.g) - std::max(int(p.r), int(p.b)));
      ++n;
    }
  }
  return sum / n;
}

TEST_F(ChromakeyTest, GreenScreenMatteAndSpill) {
  GreenScreen scene;
  CChromakey::_PARAM_ record = scene.Record();
  CTarnholtImage16 destination;
  CChromakey chroma;
  ASSERT_TRUE(chroma.RunSynchronously(&scene.image, &destination, &record));
  EXPECT_FALSE(chroma.m_bNonColor);
  double edgeError = 0, otherError = 0, otherWorst = 0;
  int edgeCount = 0, otherCount = 0;
  for (int y = 0; y < GreenScreen::H; ++y) {
    for (int x = 0; x < GreenScreen::W; ++x) {
      const double e = std::abs(destination.GetPixel(x, y).a / 65535.0 - scene.truth[size_t(y) * GreenScreen::W + x]);
      // The band reaches 4 pixels to each side, twice as far as alpha really varies. Errors right
      // beside the soft edge thus fall under the looser bound, and the strict one covers the plain
      // areas.
      if (std::abs(GreenScreen::Inside(x, y)) <= GreenScreen::RAMP) {
        edgeError += e;
        ++edgeCount;
      } else {
        otherError += e;
        otherWorst = std::max(otherWorst, e);
        ++otherCount;
      }
    }
  }
  // Bounds from a correct run (mean error 0.040 in the edge band, 0.0032 elsewhere with the
  // worst 0.018; spill 669 down to 0), with some room.
  EXPECT_LT(edgeError / edgeCount, 0.06);
  EXPECT_LT(otherError / otherCount, 0.006);
  EXPECT_LT(otherWorst, 0.03);
  EXPECT_LT(Spill(destination), Spill(scene.image) * 0.1);
}

TEST_F(ChromakeyTest, AGreyKeyTakesTheKeepDropPath) {
  const CPixel16 grey(30000, 30000, 30000);
  CTarnholtImage16 source;
  // The backdrop's red varies by 0 to 160 in steps of 40. A little variation is needed because the
  // path works from the spread of the pixels near the key.
  Fill(source, 64, 48, [&](int x, int y) {
    const double d = 14 - std::hypot(x - 32.0, y - 24.0);
    const double a = std::clamp(d / 3 + 0.5, 0.0, 1.0);
    return CPixel16(uint16_t(a * kRed.r + (1 - a) * (grey.r + 40 * (x % 5))), uint16_t(a * kRed.g + (1 - a) * grey.g),
                    uint16_t(a * kRed.b + (1 - a) * grey.b));
  });
  CChromakey::_PARAM_ record = GreenRecord();
  record.m_Keys[0] = grey;
  record.m_nFeather = 4;  // neither feather nor the batch curve belong to this path
  record.m_bBatch = 0;
  CTarnholtImage16 destination;
  CChromakey chroma;
  ASSERT_TRUE(chroma.RunSynchronously(&source, &destination, &record));
  EXPECT_TRUE(chroma.m_bNonColor);
  EXPECT_EQ(chroma.m_AlphaWork.m_pBuffer, nullptr);  // the colour path never ran
  EXPECT_GT(destination.GetPixel(32, 24).a, 65000);
  EXPECT_LT(destination.GetPixel(3, 3).a, 500);
  EXPECT_LT(destination.GetPixel(60, 40).a, 500);

  // No pixel near the key: the spread is 0, nothing is left unknown and the matting refuses.
  CTarnholtImage16 far;
  Fill(far, 16, 8, [](int x, int) { return x < 8 ? kRed : kGreen; });
  // The refusal comes after the key has been classified, so m_bNonColor is still set although the
  // run fails.
  EXPECT_FALSE(chroma.RunSynchronously(&far, &destination, &record));
  EXPECT_TRUE(chroma.m_bNonColor);
}

TEST_F(ChromakeyTest, HardEdgesNeedNoRelaxation) {
  CTarnholtImage16 source;
  HardScene(source);
  for (int radius : {0, 2}) {
    CChromakey::_PARAM_ record = GreenRecord();
    record.m_nEdgeRadius = uint8_t(radius);
    CTarnholtImage16 destination;
    CChromakey chroma;
    ASSERT_TRUE(chroma.RunSynchronously(&source, &destination, &record)) << radius;
    // Each source pixel is exactly the key or exactly kRed, so alpha has to be exactly 0 or 65535.
    // No tolerance is given: any softening at the square's border fails the test, with or without
    // an edge radius.
    for (uint32_t y = 0; y < source.m_nHeight; ++y)
      for (uint32_t x = 0; x < source.m_nWidth; ++x)
        EXPECT_EQ(destination.GetPixel(x, y).a, source.GetPixel(x, y) == kRed ? 65535 : 0) << x << "," << y;
  }
}

// Every band split gives the one-band result, on the soft scene, on thin strands whose
// one-pixel shrink leaves nothing, and on a strip short enough that bands other than the only
// one read every row.
TEST_F(ChromakeyTest, BandsGiveTheOneBandResult) {
  GreenScreen scene;
  CTarnholtImage16 strands, crossing;
  Fill(strands, 40, 30, [](int x, int) { return x % 7 == 3 ? kRed : kGreen; });
  // Where the strands cross, as at (3, 15), a red pixel has red on all four sides, so something
  // can outlast the shrink there, unlike in the plain strands.
  Fill(crossing, 40, 30, [](int x, int y) { return x % 7 == 3 || y == 15 ? kRed : kGreen; });
  // A strip through the soft edge, so short that many bands' context reaches both ends.
  CTarnholtImage16 strip;
  Fill(strip, GreenScreen::W, 24, [&](int x, int y) { return scene.image.GetPixel(uint32_t(x), uint32_t(y + 33)); });
  struct Case {
    const char* name;
    const CTarnholtImage16* image;
    int radius, reflection, relChroma, feather;
  } cases[] = {
      {"soft edge", &scene.image, 2, 0, 0, 0},
      {"wide refinement, reflection, relative chroma, feather", &scene.image, 5, 30, 60, 2},
      {"thin strands", &strands, 3, 0, 0, 0},
      {"crossing strands: only bands away from the crossings shrink to nothing", &crossing, 3, 0, 0, 0},
      {"a short strip of soft edge", &strip, 2, 0, 0, 0},
  };
  auto pool = std::make_unique<CAlgorithmThread>(nullptr, nullptr, 3);
  for (const Case& c : cases) {
    CChromakey::_PARAM_ record = scene.Record();
    record.m_nEdgeRadius = uint8_t(c.radius);
    record.m_nReflection = uint8_t(c.reflection);
    record.m_nRelChroma = uint8_t(c.relChroma);
    record.m_nFeather = uint8_t(c.feather);
    CTarnholtImage16 one;
    CChromakey single;
    // The reference run comes before the pool is installed in g_AThread, so it is done in one
    // piece. An ASSERT is fine at this point because no global has been changed yet.
    ASSERT_TRUE(single.RunSynchronously(const_cast<CTarnholtImage16*>(c.image), &one, &record)) << c.name;
    g_AThread = pool.get();
    for (int rows : {1, 4, 13}) {
      CAlgorithm::ForceBandHeightForTest(rows);
      CTarnholtImage16 many;
      CChromakey banded;
      // This has to be an EXPECT: an ASSERT would leave the test at once and skip the two resets
      // after the loop.
      EXPECT_TRUE(banded.RunSynchronously(const_cast<CTarnholtImage16*>(c.image), &many, &record)) << c.name;
      // The whole buffer is compared, so colours as well as alpha must agree to the bit.
      EXPECT_EQ(std::memcmp(many.m_pBuffer, one.m_pBuffer, one.m_nBufferSize), 0) << c.name << ", rows " << rows;
    }
    CAlgorithm::ForceBandHeightForTest(0);
    // The pool is destroyed when this test ends, so a pointer left here would dangle for the tests
    // that follow.
    g_AThread = nullptr;
  }
}

class ChromakeyJobTest : public ChromakeyTest {
 protected:
  // Declared before m_thread, so it is built first and destroyed last. The thread is given its
  // address and must not outlive it.
  CAbortingPoster m_poster;
  CRunningAlgorithmThread m_thread{&m_poster};
};

// An abort in either pass of the estimate fails the run and leaves the destination a copy of
// the source, never half converted.
TEST_F(ChromakeyJobTest, AnAbortFailsTheRun) {
  CTarnholtImage16 source;
  Fill(source, 400, 200, [](int x, int y) { return (x - 200) * (x - 200) + (y - 100) * (y - 100) < 3600 ? kRed : kGreen; });
  CChromakey::_PARAM_ record = GreenRecord();
  size_t jobs = 0;
  for (unsigned long long at : {5ull, 15ull}) {
    m_poster.m_nAbortAt = at;
    CTarnholtImage16 destination;
    CChromakey chroma;
    m_thread->DoAlgorithm(&chroma, &source, &destination, &record, 3);
    // The job runs on another thread, so this wait must come before the results are read and
    // before chroma and destination go out of scope. The poster counts ends over the whole test,
    // which is why jobs keeps rising across the loop.
    ASSERT_TRUE(m_poster.WaitForEnds(++jobs));
    EXPECT_EQ(m_poster.Ends().back().second, 0) << at;
    EXPECT_EQ(m_poster.Progress().back(), at);
    EXPECT_EQ(std::memcmp(destination.m_pBuffer, source.m_pBuffer, source.m_nBufferSize), 0) << at;
  }
  // The limit is now past what the run reports, so the job completes. It uses the same thread as
  // the two aborted ones, which shows that an abort does not block later work.
  m_poster.m_nAbortAt = 1000;
  CTarnholtImage16 destination;
  CChromakey chroma;
  m_thread->DoAlgorithm(&chroma, &source, &destination, &record, 3);
  ASSERT_TRUE(m_poster.WaitForEnds(++jobs));
  EXPECT_EQ(m_poster.Ends().back().second, 1);
}

}  // namespace
