/*
 * Checks the 16-bit curve tables: how MakeCurve fills or transforms them, how ApplyCurve sends one
 * channel of a picture through them, and how they survive being reduced to a few samples and
 * rebuilt. Curves are made by two small helpers and then compared entry by entry, mostly with
 * exact values, so a change in rounding shows up as a failure. The type argument is a kind number,
 * to which the reset bit may be added to start from the identity.
 */
#include "CurveFactory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using Curve = std::vector<unsigned short>;

Curve CurveFactoryIdentity() {
  Curve c(CURVE_ENTRIES);
  CCurveFactory::MakeCurve(c.data(), CCurveFactory::CURVE_RESET, 0, 0);
  return c;
}

// The table starts out filled with 12345, so a kind that depends on the old content shows it.
// Kinds 2, 5 and 6 are called without the reset bit below and still have to give their full curve.
Curve Made(int type, double d1, double d2) {
  Curve c(CURVE_ENTRIES, 12345);
  CCurveFactory::MakeCurve(c.data(), type, d1, d2);
  return c;
}

TEST(CurveFactory, FormulaValues) {
  const int reset = CCurveFactory::CURVE_RESET;
  struct Case {
    const char* name;
    int type;
    double d1, d2;
    // Outputs are cut down to whole numbers, not rounded: levels from 1000 to 3000 take 2000 to
    // 1000 * 65535 / 2000 = 32767.5, stored as 32767. Contrast 2 doubles the distance from 32768,
    // so 24576, which is 8192 below, becomes 16384.
    std::vector<std::pair<int, int>> entries;  // input, output
  } cases[] = {
      // The knee starts above 65535 - 20000 and fades the gain out towards white.
      {"gain 1.2 with knee", reset | 1, 1.2, 20000,
       {{40000, 48000}, {45535, 54642}, {50000, 57773}, {60000, 63328}, {65000, 65355}, {65535, 65535}}},
      {"gain without knee clips", reset | 1, 2, 0, {{0, 0}, {1000, 2000}, {40000, 65535}}},
      {"gamma 2", 2, 2, 0, {{0, 0}, {32768, 16384}, {65535, 65535}}},
      {"gamma 0.5", 2, 0.5, 0, {{16384, 32768}, {65535, 65535}}},
      // A distance from the middle is at most 32767, so 0 moves to 1.
      {"contrast 1", reset | 3, 1, 0, {{0, 1}, {1, 1}, {20000, 20000}, {32768, 32768}, {65535, 65535}}},
      {"contrast 2", reset | 3, 2, 0, {{16384, 1}, {24576, 16384}, {32768, 32768}, {49152, 65535}}},
      {"sine off is the identity", reset | 4, 0, 0, {{0, 0}, {16384, 16384}, {65535, 65535}}},
      {"sine 0.1", reset | 4, 0.1, 0, {{16384, 22937}, {32768, 32768}, {49152, 42598}}},
      {"levels", 5, 1000, 3000, {{999, 0}, {1000, 0}, {2000, 32767}, {2999, 65502}, {3000, 65535}}},
      {"levels with equal points", 5, 1000, 1000, {{0, 0}, {999, 0}, {1000, 65535}, {65535, 65535}}},
      {"levels 8 to black point", 6, 1000, 65535, {{1000, 0}, {65535, 65535}}},
  };
  for (const Case& c : cases) {
    const Curve curve = Made(c.type, c.d1, c.d2);
    for (const auto& [in, out] : c.entries) EXPECT_EQ(curve[size_t(in)], out) << c.name << " at " << in;
  }
}

TEST(CurveFactory, ContrastKneeIsHeldBelowTheMiddle) {
  // 0x100 is the reset bit. A knee of 40000 has to act like 32766, just below the largest distance
  // from the middle. The next line shows that the knee has an effect at all, without which this
  // comparison would prove nothing.
  EXPECT_EQ(Made(0x100 | 3, 1.5, 40000), Made(0x100 | 3, 1.5, 32766));
  EXPECT_NE(Made(0x100 | 3, 1.5, 32766), Made(0x100 | 3, 1.5, 0));
}

TEST(CurveFactory, SrgbLevelsOverTheWholeRangeIsTheIdentity) {
  const Curve curve = Made(6, 0, 65535);
  // One level of tolerance leaves room for rounding on the way through the sRGB conversion and
  // back.
  for (int i = 0; i < CURVE_ENTRIES; ++i) ASSERT_NEAR(curve[size_t(i)], i, 1) << i;
}

// Kinds 1, 3 and 4 transform what the table holds; without the reset bit they stack.
TEST(CurveFactory, ResetAndStacking) {
  // The second gain works on the output of the first: 1000 becomes 1500 and then 3000, the same as
  // a single gain of 3. 30000 becomes 45000 and would then reach 90000, so it is clipped.
  Curve twice = CurveFactoryIdentity();
  CCurveFactory::MakeCurve(twice.data(), 1, 1.5, 0);
  CCurveFactory::MakeCurve(twice.data(), 1, 2, 0);
  const Curve once = Made(0x100 | 1, 3, 0);
  EXPECT_EQ(twice[1000], once[1000]);
  EXPECT_EQ(twice[30000], 65535);

  // An unknown kind leaves the table alone, but the reset bit still takes effect and gives the
  // identity.
  Curve untouched(CURVE_ENTRIES, 777);
  CCurveFactory::MakeCurve(untouched.data(), 9, 1, 1);
  EXPECT_EQ(untouched, Curve(CURVE_ENTRIES, 777));
  EXPECT_EQ(Made(0x100 | 9, 1, 1), CurveFactoryIdentity());
}

TEST(CurveFactory, ApplyCurveChangesOneChannel) {
  Curve invert(CURVE_ENTRIES);
  // 65535 is odd, so no value is its own inverse and any channel that goes through this table is
  // certain to change.
  for (int i = 0; i < CURVE_ENTRIES; ++i) invert[size_t(i)] = static_cast<unsigned short>(65535 - i);
  CTarnholtImage16 image, source;
  ASSERT_TRUE(image.Create(3, 2));
  ASSERT_TRUE(source.Create(3, 2));
  for (uint32_t i = 0; i < 6; ++i) {
    image.m_pBuffer[i] = CPixel16(uint16_t(100 + i), uint16_t(200 + i), uint16_t(300 + i), uint16_t(400 + i));
    source.m_pBuffer[i] = CPixel16(uint16_t(1000 * i), uint16_t(2000 * i), uint16_t(3000 * i), uint16_t(4000 * i));
  }
  CTarnholtImage16 alphaOnly;
  ASSERT_TRUE(alphaOnly.DuplicateFrom(&image));
  CCurveFactory::ApplyCurve(invert.data(), &alphaOnly, 3);
  for (uint32_t i = 0; i < 6; ++i) {
    const CPixel16 p = image.m_pBuffer[i];
    EXPECT_EQ(alphaOnly.m_pBuffer[i], CPixel16(p.r, p.g, p.b, uint16_t(65535 - p.a))) << i;
  }

  CTarnholtImage16 fromSource;
  ASSERT_TRUE(fromSource.DuplicateFrom(&image));
  // With a source given, the input is read from the source and the result is written to the
  // target. Pixel 2 gets green 65535 - 4000 = 61535, and its own green of 202 plays no part.
  CCurveFactory::ApplyCurve(invert.data(), &fromSource, 1, &source);
  for (uint32_t i = 0; i < 6; ++i) {
    const CPixel16 p = image.m_pBuffer[i];
    EXPECT_EQ(fromSource.m_pBuffer[i], CPixel16(p.r, uint16_t(65535 - source.m_pBuffer[i].g), p.b, p.a)) << i;
  }

  // A source with fewer pixels, or a channel that does not exist, changes nothing.
  CTarnholtImage16 small, guarded;
  // Four pixels against the six of the target.
  ASSERT_TRUE(small.Create(2, 2));
  ASSERT_TRUE(guarded.DuplicateFrom(&image));
  CCurveFactory::ApplyCurve(invert.data(), &guarded, 0, &small);
  CCurveFactory::ApplyCurve(invert.data(), &guarded, 4);
  for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(guarded.m_pBuffer[i], image.m_pBuffer[i]);
}

TEST(CurveCompression, IdentityRoundTrip) {
  const Curve identity = CurveFactoryIdentity();
  std::vector<unsigned short> samples(COMPRESSED_CURVE_SAMPLES);
  CompressCurve(identity.data(), samples.data());
  // Samples lie closer together in the dark end, then every 512 levels. The last one is added by
  // hand because the next step, 65536, would not fit into 16 bits.
  std::vector<unsigned short> expected = {0, 128, 300, 512, 700, 1024};
  for (int x = 1536; x <= 65024; x += 512) expected.push_back(static_cast<unsigned short>(x));
  expected.push_back(65535);
  EXPECT_EQ(samples, expected);

  Curve rebuilt(CURVE_ENTRIES, 1);
  DecompressCurve(rebuilt.data(), samples.data());
  EXPECT_EQ(rebuilt, identity);
}

TEST(CurveCompression, CurvesSurviveTheirSamples) {
  // Flat at 40000 from the last regular sample on.
  Curve flatTop = CurveFactoryIdentity();
  // The flat part covers exactly the last interval, so both of its end samples are 40000. The jump
  // just before it falls between two samples and cannot be kept, which is why the entries below
  // 65024 are not compared.
  for (int i = 65024; i < CURVE_ENTRIES; ++i) flatTop[size_t(i)] = 40000;
  std::vector<unsigned short> samples(COMPRESSED_CURVE_SAMPLES);
  CompressCurve(flatTop.data(), samples.data());
  Curve rebuilt(CURVE_ENTRIES);
  DecompressCurve(rebuilt.data(), samples.data());
  for (int i = 65024; i < CURVE_ENTRIES; ++i) ASSERT_EQ(rebuilt[size_t(i)], 40000) << i;

  // A falling, bent curve: every sample comes back exactly, and a second round changes nothing.
  Curve bent = Made(0x100 | 2, 0.45, 0);
  for (unsigned short& v : bent) v = static_cast<unsigned short>(65535 - v);
  CompressCurve(bent.data(), samples.data());
  DecompressCurve(rebuilt.data(), samples.data());
  // These inputs are all sample positions, where the rebuilt curve must be exact. In between only
  // the direction is checked: the next loop demands that it never rises.
  for (int x : {0, 128, 300, 512, 700, 1024, 1536, 33280, 65024, 65535}) EXPECT_EQ(rebuilt[size_t(x)], bent[size_t(x)]);
  for (int i = 0; i + 1 < CURVE_ENTRIES; ++i) ASSERT_GE(rebuilt[size_t(i)], rebuilt[size_t(i) + 1]) << i;
  std::vector<unsigned short> again(COMPRESSED_CURVE_SAMPLES);
  // Compressing the rebuilt curve must give the same samples, so storing and loading a curve
  // repeatedly does not make it drift.
  CompressCurve(rebuilt.data(), again.data());
  EXPECT_EQ(again, samples);
}

}  // namespace
