/*
 * Checks the conversions between 8-bit coded pixels and 16-bit working pixels, then the dithers,
 * the HSL steps, the gray plane and the picture dumps. The first cases pin down the lookup tables,
 * and later cases use those same tables to work out what they expect, so a table that is wrong
 * tends to show up in several places. The dither cases compare the library's ways of dithering
 * with SerialDither, a plain one-thread reference. To8BitWithDither writes the spread error into
 * its own source image, so cases that need the original pixels copy them first.
 */
#include "ColorSpace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Channel.h"
#include "ParallelFor.h"
#include "TarnholtNew.h"
#include "WideString.h"

namespace {
class ColorSpaceTest : public testing::Test {
 protected:
  // GoogleTest runs this once before the first case of the suite, so the cases share one
  // initialisation and none of them may alter the tables.
  static void SetUpTestSuite() { InitImageCore(); }
};

// The list is copied in buffer order, row by row, with no check against the size: it must hold no
// more than w * h pixels, and with fewer the rest are not set here.
void Fill(CTarnholtImage8& image, uint32_t w, uint32_t h, std::initializer_list<CPixel8> pixels) {
  image.Create(w, h);
  std::copy(pixels.begin(), pixels.end(), image.m_pBuffer);
}

// A small image whose pixels differ in every channel, for comparing conversion paths.
void FillVaried(CTarnholtImage16& image, uint32_t w, uint32_t h) {
  image.Create(w, h);
  // Pixel 1, for example, becomes 7919, 39193, 54525 with alpha 31, the products being taken
  // modulo 65536. The largest image made with it here has 64 pixels, so i * 1299709 stays far
  // below the 32-bit limit.
  for (uint32_t i = 0; i < image.m_nTotalPixel; ++i)
    image.m_pBuffer[i] = CPixel16(uint16_t(i * 7919 % 65536), uint16_t(i * 104729 % 65536),
                                  uint16_t(i * 1299709 % 65536), uint16_t(i * 31 % 65536));
}
}  // namespace

TEST_F(ColorSpaceTest, EverySRGBCodeSurvivesTheTables) {
  // The round trip has to be exact for all 256 codes, because an sRGB picture that is opened and
  // stored unchanged passes through both tables.
  for (int v = 0; v < 256; ++v) EXPECT_EQ(g_sRGBTab[g_sRGB[v]], v) << v;
  // White sits at 64955 in the working range, not at 65535. The inverse table still gives 255 for
  // everything from 64955 up, which follows from the round trip, the next check and the sorted
  // order.
  EXPECT_EQ(g_sRGB[255], 64955);
  EXPECT_EQ(g_sRGBTab[65535], 255);
  EXPECT_TRUE(std::is_sorted(std::begin(g_sRGBTab), std::end(g_sRGBTab)));
  EXPECT_TRUE(std::is_sorted(std::begin(g_AdobeRGBTab), std::end(g_AdobeRGBTab)));
}

TEST_F(ColorSpaceTest, AdobeRGBCodesComeBackAtMostOneLower) {
  // The inverse table truncates, so the pair loses a code for about half the values.
  int lost = 0;
  for (int v = 0; v < 256; ++v) {
    const int back = g_AdobeRGBTab[g_AdobeRGB[v]];
    EXPECT_TRUE(back == v || back == v - 1) << v << " -> " << back;
    // The comparison adds 1 for each code that came back lower. The count is checked afterwards,
    // so a change that makes the inverse table round instead of truncate is noticed here.
    lost += back != v;
  }
  EXPECT_EQ(g_AdobeRGBTab[g_AdobeRGB[1]], 0);
  EXPECT_GT(lost, 64);
}

TEST_F(ColorSpaceTest, GammaCurveMatchesTheSRGBStandard) {
  EXPECT_NEAR(CColorSpace::LineToGamma(0.5), 0.735357, 1e-6);
  EXPECT_NEAR(CColorSpace::GammaToLine(0.5), 0.214041, 1e-6);
  // 0.001 lies on the straight part of the curve near black, where the result is 12.92 times the
  // input; the two values above test the power part.
  EXPECT_NEAR(CColorSpace::LineToGamma(0.001), 0.01292, 1e-9);
  // A step of 0.0625 is a power of two, so x is exact at each turn and the loop does reach 1.0.
  for (double x = 0; x <= 1.0; x += 0.0625) EXPECT_NEAR(CColorSpace::GammaToLine(CColorSpace::LineToGamma(x)), x, 1e-6);
}

TEST_F(ColorSpaceTest, SRGBPixelsToWorkingModelAndBack) {
  struct Case {
    CPixel8 in;
    CPixel16 working;
    CPixel8 back;
  };
  // Red 255 becomes 64955, and 0.715146 * 64955 = 46452.3 is cut to 46452. Alpha takes another
  // way: 254 becomes 254 * 256 = 65024, while 255 becomes the full 65535, and the high byte brings
  // both back.
  const Case cases[] = {
      {{255, 255, 255, 255}, {64955, 64955, 64955, 65535}, {255, 255, 255, 255}},  // white
      {{255, 0, 0, 255}, {46452, 0, 0, 65535}, {255, 0, 0, 255}},                  // red
      {{0, 0, 0, 254}, {0, 0, 0, 65024}, {0, 0, 0, 254}},                          // alpha 254
      {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    CTarnholtImage8 in, back;
    Fill(in, 1, 1, {c.in});
    CTarnholtImage16 working;
    ASSERT_TRUE(working.From8Bit(&in, 1));
    EXPECT_EQ(working.GetPixel(0, 0), c.working) << int(c.in.r) << "," << int(c.in.a);
    ASSERT_TRUE(working.To8Bit(&back, 1));
    EXPECT_EQ(back.GetPixel(0, 0), c.back) << int(c.in.r) << "," << int(c.in.a);
  }
}

// The primaries of every pair of red and green codes and of blue and green codes, as the
// steps write them in doubles.
TEST_F(ColorSpaceTest, EveryCodePairTakesThePrimariesOfTheSteps) {
  CTarnholtImage8 in;
  ASSERT_TRUE(in.Create(256, 256));
  // Red and blue carry the same code c, so one 256 x 256 image covers the red-green pairs and the
  // blue-green pairs together; the red step does not use blue, nor the blue step red.
  for (uint32_t c = 0; c < 256; ++c)
    for (uint32_t g = 0; g < 256; ++g) in.PutPixel(c, g, CPixel8(uint8_t(c), uint8_t(g), uint8_t(c), 255));
  CTarnholtImage16 working;
  ASSERT_TRUE(working.From8Bit(&in, 1));
  int wrong = 0;
  for (uint32_t c = 0; c < 256; ++c)
    for (uint32_t g = 0; g < 256; ++g) {
      const double lc = g_sRGB[c], lg = g_sRGB[g];
      // The casts cut the fraction off, so the library has to truncate as well. Green passes
      // through the step unchanged.
      const CPixel16 expected(uint16_t(0.715146 * lc + 0.284856 * lg), uint16_t(lg),
                              uint16_t(0.041166 * lg + 0.958839 * lc), 65535);
      // Mismatches are counted and checked once, which keeps a general error from printing 65536
      // failures.
      wrong += !(working.GetPixel(c, g) == expected);
    }
  EXPECT_EQ(wrong, 0);
}

TEST_F(ColorSpaceTest, WorkingPixelsToSRGB) {
  struct Case {
    CPixel16 in;
    CPixel8 out;
  };
  const Case cases[] = {
      {{0, 0, 0, 65535}, {0, 0, 0, 255}},
      {{0, 0, 0, 255}, {0, 0, 0, 0}},  // 16-bit alpha goes by its high byte
      {{65535, 65535, 65535, 256}, {255, 255, 255, 1}},
      // Pure working green lies outside sRGB: red and blue go negative and clamp to 0.
      {{0, 40000, 0, 65535}, {0, g_sRGBTab[40000], 0, 255}},
  };
  for (const Case& c : cases) {
    CPixel8 out;
    CColorSpace::PixelToSRGB8(&c.in, &out, 1);
    EXPECT_EQ(out, c.out) << c.in.r << "," << c.in.g << "," << c.in.b << "," << c.in.a;
  }
  // The way back lands one lower than the 64955 that red started from, since the fraction dropped
  // on the way in is gone; the table still codes 64954 as 255 in the round trip above. The alpha
  // of 7 must pass untouched.
  EXPECT_EQ(CColorSpace::TosRGB16(CPixel16(46452, 0, 0, 7)), CPixel16(64954, 0, 0, 7));
  EXPECT_EQ(CColorSpace::TosRGB16(CPixel16(0, 40000, 0, 9)), CPixel16(0, 40000, 0, 9));
}

TEST_F(ColorSpaceTest, PixelRunsConvertExactlyNPixels) {
  const CPixel8 src[3] = {{255, 0, 0, 255}, {0, 255, 0, 128}, {1, 2, 3, 4}};
  CPixel16 working[4];
  // The fourth pixel is a marker just past the run of three. If a conversion writes one pixel too
  // many, the marker changes and the later comparison fails.
  working[3] = CPixel16(1, 2, 3, 4);
  CColorSpace::PixelFromSRGB8(working, src, 3);
  EXPECT_EQ(working[0], CPixel16(46452, 0, 0, 65535));
  EXPECT_EQ(working[3], CPixel16(1, 2, 3, 4));
  CPixel8 back[4];
  back[3] = CPixel8(9, 9, 9, 9);
  CColorSpace::PixelToSRGB8(working, back, 3);
  EXPECT_EQ(back[0], src[0]);
  EXPECT_EQ(back[1].g, 255);
  EXPECT_EQ(back[1].a, 128);
  EXPECT_EQ(back[3], CPixel8(9, 9, 9, 9));
}

TEST_F(ColorSpaceTest, AdobeTypeKeepsThePrimaries) {
  CTarnholtImage8 in, out;
  Fill(in, 1, 1, {{255, 0, 0, 255}});
  CTarnholtImage16 working;
  ASSERT_TRUE(working.From8Bit(&in, 2));
  // Type 1 would turn this red into 46452. With type 2 the value stays at the table's 64955,
  // because no primaries step is applied.
  EXPECT_EQ(working.GetPixel(0, 0), CPixel16(64955, 0, 0, 65535));
  working.PutPixel(0, 0, CPixel16(65535, 0, 32768, 65535));
  ASSERT_TRUE(working.To8Bit(&out, 2));
  // The plain conversion of type 2 codes through the Adobe table. The dither of type 2 uses the
  // sRGB table instead, so the two do not give the same codes.
  EXPECT_EQ(out.GetPixel(0, 0), CPixel8(255, 0, g_AdobeRGBTab[32768], 255));
}

TEST_F(ColorSpaceTest, UnknownTypesConvertAsSRGB) {
  CTarnholtImage16 working;
  FillVaried(working, 5, 3);
  CTarnholtImage8 source, expected8, out8;
  ASSERT_TRUE(working.To8Bit(&source, 1));
  CTarnholtImage16 expected16, out16;
  ASSERT_TRUE(expected16.From8Bit(&source, 1));
  ASSERT_TRUE(working.To8Bit(&expected8, 1));
  // The values lie below, between and above the two known types. The outputs are reused from turn
  // to turn, so each conversion also has to replace the result of the one before.
  for (int type : {0, 3, -1}) {
    ASSERT_TRUE(out16.From8Bit(&source, type));
    EXPECT_EQ(0, std::memcmp(out16.m_pBuffer, expected16.m_pBuffer, expected16.m_nBufferSize)) << type;
    ASSERT_TRUE(working.To8Bit(&out8, type));
    EXPECT_EQ(0, std::memcmp(out8.m_pBuffer, expected8.m_pBuffer, expected8.m_nBufferSize)) << type;
  }
}

TEST_F(ColorSpaceTest, ImageConversionsRefuseMissingPixels) {
  CTarnholtImage8 empty8, some8;
  Fill(some8, 2, 1, {{1, 2, 3, 4}, {5, 6, 7, 8}});
  CTarnholtImage16 empty16, target16;
  EXPECT_FALSE(target16.From8Bit(nullptr, 1));
  EXPECT_FALSE(target16.From8Bit(&empty8, 1));
  EXPECT_FALSE(empty16.To8Bit(&empty8, 1));
  EXPECT_FALSE(empty16.To8BitWithDither(&empty8, 1));
  // From here the source does have pixels, so the refusal must come from the failed allocation.
  // The setting is put back to 0 after each use, so that the conversions and cases that follow can
  // allocate.
  TarnholtFailAllocationForTest(1);
  EXPECT_FALSE(target16.From8Bit(&some8, 1));
  TarnholtFailAllocationForTest(0);
  ASSERT_TRUE(target16.From8Bit(&some8, 1));
  EXPECT_EQ(target16.m_nWidth, 2u);
  TarnholtFailAllocationForTest(1);
  EXPECT_FALSE(target16.To8Bit(&empty8, 1));
  TarnholtFailAllocationForTest(0);
}

TEST_F(ColorSpaceTest, DitherOnASingleRowOrColumnEqualsThePlainConversion) {
  // A pixel passes its error on when it has both a right and a lower neighbour. In a picture one
  // pixel wide or high no pixel has both, so nothing is spread and the source has to stay as it
  // was.
  for (auto [w, h] : {std::pair{1u, 6u}, std::pair{6u, 1u}}) {
    CTarnholtImage16 image, before;
    FillVaried(image, w, h);
    before.DuplicateFrom(&image);
    CTarnholtImage8 plain, dithered;
    ASSERT_TRUE(image.To8Bit(&plain, 1));
    ASSERT_TRUE(image.To8BitWithDither(&dithered, 1));
    EXPECT_EQ(0, std::memcmp(plain.m_pBuffer, dithered.m_pBuffer, plain.m_nBufferSize)) << w << "x" << h;
    EXPECT_EQ(0, std::memcmp(image.m_pBuffer, before.m_pBuffer, image.m_nBufferSize)) << w << "x" << h;
  }
}

TEST_F(ColorSpaceTest, DitherKeepingTheSourceGivesTheSamePicture) {
  CTarnholtImage16 image, before;
  FillVaried(image, 7, 5);
  before.DuplicateFrom(&image);
  CTarnholtImage8 kept, spread;
  // The keeping variant has to run first, because the other one changes the image that both start
  // from.
  ASSERT_TRUE(image.DitherTo8Bit(&kept, 1));
  EXPECT_EQ(0, std::memcmp(image.m_pBuffer, before.m_pBuffer, image.m_nBufferSize));
  ASSERT_TRUE(image.To8BitWithDither(&spread, 1));
  EXPECT_EQ(0, std::memcmp(kept.m_pBuffer, spread.m_pBuffer, kept.m_nBufferSize));
  // Without this check the case would also pass if no error were spread at all.
  EXPECT_NE(0, std::memcmp(image.m_pBuffer, before.m_pBuffer, image.m_nBufferSize));
}

TEST_F(ColorSpaceTest, DitherSpreadsTheErrorIntoTheSource) {
  // Gray stays gray through the primaries step, so the error is the table's alone.
  const uint16_t v = 1000;
  const int e = v - g_sRGB[g_sRGBTab[v]];
  // The corner pixel gets e / 5 in whole numbers, which is 0 for an error smaller than 5; the
  // corner checks would then prove nothing.
  ASSERT_GE(std::abs(e), 5);
  CTarnholtImage16 image;
  image.Create(2, 2);
  std::fill_n(image.m_pBuffer, 4, CPixel16(v, v, v, 4321));
  CTarnholtImage8 out;
  ASSERT_TRUE(image.To8BitWithDither(&out, 1));
  // Only pixel (0, 0) of the 2 x 2 image has both neighbours, so it is the one source of error.
  // Division cuts toward zero: an e of 7 would give 14 / 5 = 2 to each side and 7 / 5 = 1 to the
  // corner. Alpha takes no part, and 4321 >> 8 gives the 16 expected below.
  const uint16_t side = uint16_t(v + 2 * e / 5), corner = uint16_t(v + e / 5);
  EXPECT_EQ(image.GetPixel(0, 0), CPixel16(v, v, v, 4321));
  EXPECT_EQ(image.GetPixel(1, 0), CPixel16(side, side, side, 4321));
  EXPECT_EQ(image.GetPixel(0, 1), CPixel16(side, side, side, 4321));
  EXPECT_EQ(image.GetPixel(1, 1), CPixel16(corner, corner, corner, 4321));
  EXPECT_EQ(out.GetPixel(1, 1), CPixel8(g_sRGBTab[corner], g_sRGBTab[corner], g_sRGBTab[corner], 16));
}

TEST_F(ColorSpaceTest, DitherClampsAtBlackAndWhite) {
  // Find a value that the table rounds up (a negative error) and one it rounds down.
  int low = 1, high = 65000;
  while (g_sRGB[g_sRGBTab[low]] - low < 3) ++low;
  while (high - g_sRGB[g_sRGBTab[high]] < 3) ++high;
  // An error of 3 is the smallest that moves a side neighbour, as 2 * 3 / 5 = 1. The upper search
  // stops at 65000 at once: it codes to 255, which stands for 64955, so the error is 45 and the
  // sides would get 18. Without the clamp 65535 + 18 would wrap round to 17.
  for (auto [seed, neighbour] : {std::pair{low, 0}, std::pair{high, 65535}}) {
    CTarnholtImage16 image;
    image.Create(2, 2);
    std::fill_n(image.m_pBuffer, 4, CPixel16(uint16_t(neighbour), uint16_t(neighbour), uint16_t(neighbour)));
    image.PutPixel(0, 0, CPixel16(uint16_t(seed), uint16_t(seed), uint16_t(seed)));
    CTarnholtImage8 out;
    ASSERT_TRUE(image.To8BitWithDither(&out, 1));
    EXPECT_EQ(image.GetPixel(1, 1).g, neighbour) << seed;
    EXPECT_EQ(image.GetPixel(1, 0).r, neighbour) << seed;
  }
}

TEST_F(ColorSpaceTest, DitherTypesFollowTheConversionTypes) {
  CTarnholtImage16 base;
  FillVaried(base, 4, 4);
  // Each run starts from a fresh copy of base, since the dither writes into its image and a second
  // run on the same pixels would start from changed values.
  const auto run = [&](int type, CTarnholtImage16& image, CTarnholtImage8& out) {
    image.DuplicateFrom(&base);
    ASSERT_TRUE(image.To8BitWithDither(&out, type));
  };
  CTarnholtImage16 s1, s3, s2;
  CTarnholtImage8 o1, o3, o2;
  run(1, s1, o1);
  run(3, s3, o3);
  run(2, s2, o2);
  EXPECT_EQ(0, std::memcmp(o1.m_pBuffer, o3.m_pBuffer, o1.m_nBufferSize));
  EXPECT_EQ(0, std::memcmp(s1.m_pBuffer, s3.m_pBuffer, s1.m_nBufferSize));
  EXPECT_NE(0, std::memcmp(o1.m_pBuffer, o2.m_pBuffer, o1.m_nBufferSize));
  // Type 2 codes the values as they are, with the sRGB curve.
  EXPECT_EQ(o2.GetPixel(0, 0).r, g_sRGBTab[base.GetPixel(0, 0).r]);
}

namespace {
// Noise over the whole range beside noise near black and near white, where the spread error is
// clamped, in columns a little wider than the strips the dither works in.
void FillNoisy(CTarnholtImage16& image, uint32_t w, uint32_t h) {
  image.Create(w, h);
  uint32_t state = 12345;
  const auto next = [&] {
    // The unsigned product wraps at 32 bits, which is well defined, and the fixed start value
    // makes the noise the same in each run. The upper 16 bits are the ones handed out.
    state = state * 1664525u + 1013904223u;
    return state >> 16;
  };
  for (uint32_t i = 0; i < image.m_nTotalPixel; ++i) {
    // Columns 0 to 69 are region 0, 70 to 139 region 1, 140 to 209 region 2, and then it starts
    // again. Region 1 holds values from 0 to 399, region 2 values from 64636 to 65535.
    const uint32_t region = i % w / 70 % 3;
    const auto value = [&] {
      const uint32_t v = next();
      return uint16_t(region == 0 ? v : region == 1 ? v % 400 : 65535 - v % 900);
    };
    // The three draws are separate initialisers, which run from left to right. Written as
    // arguments of the constructor their order would be up to the compiler, and the picture could
    // differ between builds.
    const uint16_t r = value(), g = value(), b = value();
    image.m_pBuffer[i] = CPixel16(r, g, b, uint16_t(next()));
  }
}

// The dither as it was first written: a working copy of the picture, each pixel's rounding error
// added to its right, lower and lower-right neighbours as soon as the pixel is made.
struct SerialDither {
  std::vector<CPixel8> out;
  std::vector<CPixel16> spread;

  // Walks the pixels row by row, so by the time a pixel is coded its left, upper and upper-left
  // neighbours have already added their share. A parallel version has to keep exactly this
  // dependence.
  SerialDither(const CTarnholtImage16& image, int type)
      : out(image.m_nTotalPixel), spread(image.m_pBuffer, image.m_pBuffer + image.m_nTotalPixel) {
    const uint32_t w = image.m_nWidth, h = image.m_nHeight;
    // The sums are made as int, because they can leave the 16-bit range before SafeSet stores
    // them. Clamping at each step makes the order of additions matter: 65530 + 10 - 8 ends at
    // 65527, but 65530 - 8 + 10 at 65532.
    const auto add = [](CPixel16& p, int dr, int dg, int db) { p.SafeSet(p.r + dr, p.g + dg, p.b + db); };
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        const size_t i = size_t(y) * w + x;
        const CPixel16 q = type == 2 ? spread[i] : CColorSpace::TosRGB16(spread[i]);
        out[i] = CPixel8(g_sRGBTab[q.r], g_sRGBTab[q.g], g_sRGBTab[q.b], uint8_t(spread[i].a >> 8));
        // Pixels of the last column and the last row take errors but pass none on, which also
        // keeps the indices i + 1, i + w and i + w + 1 inside the picture.
        if (x + 1 == w || y + 1 == h) continue;
        // The error is measured after the primaries step, between the value that was coded and the
        // value its code stands for, yet it is added to neighbours that have not been through that
        // step.
        const int er = q.r - g_sRGB[out[i].r], eg = q.g - g_sRGB[out[i].g], eb = q.b - g_sRGB[out[i].b];
        add(spread[i + 1], 2 * er / 5, 2 * eg / 5, 2 * eb / 5);
        add(spread[i + w], 2 * er / 5, 2 * eg / 5, 2 * eb / 5);
        add(spread[i + w + 1], er / 5, eg / 5, eb / 5);
      }
  }
};
}  // namespace

// Every way to the dithered picture, the error spread into the source included, gives the
// serial dither's pixels bit for bit, clamped errors and both conversion types alike.
TEST_F(ColorSpaceTest, DitherIsTheSerialDitherBitForBit) {
  CTarnholtImage16 base;
  FillNoisy(base, 600, 37);
  for (int type : {1, 2}) {
    SCOPED_TRACE(type);
    const SerialDither serial(base, type);
    CTarnholtImage8 kept, spread;
    ASSERT_TRUE(base.DitherTo8Bit(&kept, type));
    EXPECT_TRUE(std::equal(serial.out.begin(), serial.out.end(), kept.m_pBuffer));
    CTarnholtImage16 image;
    // Dithered on a copy, because base has to serve the second type too. Afterwards the copy must
    // hold the reference's spread values, alpha included.
    image.DuplicateFrom(&base);
    ASSERT_TRUE(image.To8BitWithDither(&spread, type));
    EXPECT_TRUE(std::equal(serial.out.begin(), serial.out.end(), spread.m_pBuffer));
    EXPECT_TRUE(std::equal(serial.spread.begin(), serial.spread.end(), image.m_pBuffer));
  }
}

// Bands of rows dithered at once, each on a thread of its own, give the serial dither's pixels:
// single rows (more bands than the ditherer keeps in flight), bands of a few rows with a short
// last one, and one band.
TEST_F(ColorSpaceTest, BandsDitheredOnThreadsAreTheSerialDither) {
  CTarnholtImage16 image;
  FillNoisy(image, 600, 37);
  const SerialDither serial(image, 1);
  // With 37 rows these give 37 bands, 8 bands with a last one of 2 rows, 5 bands with a last one
  // of 5 rows, and a single band.
  for (uint32_t bandRows : {1u, 5u, 8u, 37u}) {
    SCOPED_TRACE(bandRows);
    CDitheredBands bands(image, 1, bandRows);
    CTarnholtImage8 out;
    ASSERT_TRUE(out.Create(image.m_nWidth, image.m_nHeight));
    const int count = int(bands.Bands());
    ASSERT_EQ(count, int((image.m_nHeight + bandRows - 1) / bandRows));
    ParallelFor(0, count, count, 1, [&](int first, int last) {
      // Band b starts at row b * bandRows of the shared output, so the threads write to separate
      // rows. The values still depend on one another, because the last row of a band spreads
      // errors into the first row of the next.
      for (int b = first; b < last; ++b) bands.Band(uint32_t(b), out.GetBuffer(0, uint32_t(b) * bandRows));
    });
    EXPECT_TRUE(std::equal(serial.out.begin(), serial.out.end(), out.m_pBuffer));
  }
}

TEST_F(ColorSpaceTest, AdobePreviewMatchesTheDirectPrimariesConversion) {
  // Through XYZ with rounded matrices; the working-to-sRGB step reaches the same codes within 1.
  CTarnholtImage8 image;
  image.Create(16, 16);
  for (uint32_t i = 0; i < 256; ++i)
    image.m_pBuffer[i] = CPixel8(uint8_t(i * 17), uint8_t(i * 29 + 3), uint8_t(255 - i * 7), uint8_t(i));
  CTarnholtImage8 before;
  before.DuplicateFrom(&image);
  image.ConvertFromAdobeRGB();
  for (uint32_t i = 0; i < 256; ++i) {
    const CPixel8 a = before.m_pBuffer[i];
    // The Adobe table alone brings the codes into the working model, as type 2 does, and TosRGB16
    // then makes the primaries step.
    const CPixel16 direct = CColorSpace::TosRGB16(CPixel16(g_AdobeRGB[a.r], g_AdobeRGB[a.g], g_AdobeRGB[a.b]));
    const CPixel8 p = image.m_pBuffer[i];
    EXPECT_NEAR(p.r, g_sRGBTab[direct.r], 1) << i;
    EXPECT_NEAR(p.g, g_sRGBTab[direct.g], 1) << i;
    EXPECT_NEAR(p.b, g_sRGBTab[direct.b], 1) << i;
    EXPECT_EQ(p.a, a.a) << i;
  }
  CTarnholtImage8 white;
  Fill(white, 1, 1, {{255, 255, 255, 60}});
  white.ConvertFromAdobeRGB();
  // White has no tolerance: a matrix whose rows do not add up closely enough would tint it.
  EXPECT_EQ(white.GetPixel(0, 0), CPixel8(255, 255, 255, 60));
}

TEST_F(ColorSpaceTest, HueSaturationLightness) {
  struct Case {
    CPixel16 rgb;
    CPixel16 hsl;  // hue in red, saturation in green, lightness in blue
  };
  // Hue runs round the whole 16-bit range, so green lies at 65535 / 3 = 21845 and blue at 43690.
  // Lightness is the middle of the largest and smallest channel, 65535 / 2 cut to 32767. A gray
  // gets hue 0 and saturation 0.
  const Case cases[] = {
      {{30000, 30000, 30000, 11}, {0, 0, 30000, 11}},
      {{65535, 0, 0, 12}, {0, 65535, 32767, 12}},
      {{0, 65535, 0, 13}, {21845, 65535, 32767, 13}},
      {{0, 0, 65535, 14}, {43690, 65535, 32767, 14}},
  };
  for (const Case& c : cases) {
    CPixel16 p = c.rgb;
    CColorSpace::RGBToHSL(&p, 1);
    EXPECT_EQ(p, c.hsl) << c.rgb.r << "," << c.rgb.g << "," << c.rgb.b;
  }
  // Round trips within the truncations: one step of the stored hue moves a channel by up to 6.
  CTarnholtImage16 image;
  FillVaried(image, 8, 8);
  std::vector<CPixel16> pixels(image.m_pBuffer, image.m_pBuffer + image.m_nTotalPixel);
  CColorSpace::RGBToHSL(pixels.data(), uint32_t(pixels.size()));
  CColorSpace::HSLToRGB(pixels.data(), uint32_t(pixels.size()));
  for (size_t i = 0; i < pixels.size(); ++i) {
    const CPixel16 o = image.m_pBuffer[i];
    EXPECT_NEAR(pixels[i].r, o.r, 8) << i;
    EXPECT_NEAR(pixels[i].g, o.g, 8) << i;
    EXPECT_NEAR(pixels[i].b, o.b, 8) << i;
    EXPECT_EQ(pixels[i].a, o.a) << i;
  }
  // With saturation 0 the hue of 12345 must have no effect, and the lightness goes into all three
  // channels.
  CPixel16 gray(12345, 0, 777, 5);
  CColorSpace::HSLToRGB(&gray, 1);
  EXPECT_EQ(gray, CPixel16(777, 777, 777, 5));
}

TEST_F(ColorSpaceTest, GrayPlaneIsTheSRGBCodedGray) {
  CTarnholtImage16 image;
  image.Create(3, 1);
  image.PutPixel(0, 0, CPixel16(64955, 64955, 64955));
  image.PutPixel(1, 0, CPixel16(0, 0, 0));
  image.PutPixel(2, 0, CPixel16(65535, 10000, 20000));  // gray (3 R + 6 G + B) / 10 = 27660
  CChannel8 gray;
  ASSERT_TRUE(image.BuildGrayChannel(&gray));
  ASSERT_EQ(gray.m_nWidth, 3u);
  // The expected code comes from a one-pixel gray image sent through the normal conversion, so the
  // gray plane has to agree with what a picture of that level shows.
  CTarnholtImage16 level;
  level.Create(1, 1);
  level.PutPixel(0, 0, CPixel16(27660, 27660, 27660));
  CTarnholtImage8 coded;
  level.To8Bit(&coded, 1);
  EXPECT_EQ(gray.Get(0, 0), 255);
  EXPECT_EQ(gray.Get(1, 0), 0);
  EXPECT_EQ(gray.Get(2, 0), coded.GetPixel(0, 0).g);
  CTarnholtImage16 empty;
  EXPECT_FALSE(empty.BuildGrayChannel(&gray));
}

TEST_F(ColorSpaceTest, DumpsWriteInspectablePictures) {
  const std::string folder = testing::TempDir();
  // Reads a dump back as the three colours of its two pixels.
  auto readBack = [](const std::string& path) {
    CTarnholtImage8 image;
    std::string rgb;
    // A file that does not load gives an empty string, so the comparison fails with a readable
    // message.
    if (!image.LoadFile(Utf8ToWide(path).c_str())) return rgb;
    for (uint32_t i = 0; i < image.m_nTotalPixel; ++i) rgb += {char(image.m_pBuffer[i].r), char(image.m_pBuffer[i].g), char(image.m_pBuffer[i].b)};
    return rgb;
  };
  {
    CChannel8 plane;
    plane.Create(2, 1);
    plane.Set(0, 0, 7);
    plane.Set(1, 0, 200);
    const std::string path = folder + "velmora_dump8.png";
    plane.Dump(Utf8ToWide(path).c_str());
    EXPECT_EQ(readBack(path), std::string("\x07\x07\x07\xC8\xC8\xC8", 6));
  }
  {
    CChannel16 plane;
    plane.Create(2, 1);
    plane.Set(0, 0, 0);
    plane.Set(1, 0, 64955);
    const std::string path = folder + "velmora_dump16.bmp";
    plane.Dump(Utf8ToWide(path).c_str());
    // The length is passed because the text holds zero bytes, at which a plain C string would end.
    // The 16-bit plane is coded on the way out: 64955 is stored as 255.
    EXPECT_EQ(readBack(path), std::string("\0\0\0\xFF\xFF\xFF", 6));
  }
  {
    CTarnholtImage16 image;
    image.Create(2, 1);
    // Both pixels have alpha 0, and their colours must still be in the dump at full strength.
    image.PutPixel(0, 0, CPixel16(46452, 0, 0, 0));
    image.PutPixel(1, 0, CPixel16(0, 0, 64955, 0));
    const std::string path = folder + "velmora_dumpimage.png";
    image.Dump(Utf8ToWide(path).c_str());
    EXPECT_EQ(readBack(path), std::string("\xFF\0\0\0\0\xFF", 6));
  }
  {
    CTarnholtImage16 empty;
    const std::string path = folder + "velmora_dumpempty.png";
    // A file left by an earlier run would make the last check fail, so it is removed before the
    // empty image is dumped.
    std::remove(path.c_str());
    empty.Dump(Utf8ToWide(path).c_str());
    EXPECT_FALSE(std::ifstream(path).good());
  }
}
