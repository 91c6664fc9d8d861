/*
 * Exercises the dynamic-range enhancement from three sides: the parser for stored records, full
 * runs on small synthetic pictures, and the static ratio and weight helpers. A run test builds a
 * record, fills a source picture and passes both to Enhance, which fills the destination for
 * comparison. Expected values come from arithmetic, from the source picture or from a second run.
 * The fixture sets up the image core once, before the first test.
 */
#include "EnhanceDynamic.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "ColorSpace.h"
#include "support/TestPlanes.h"

namespace {

using PARAM = CEnhanceDynamic::_PARAM_;

// Starts from a default record, so the size field, padding and reserved bytes keep their
// constructed values; an omitted ratio of 0 means automatic.
PARAM EnhanceDynamicRecord(int method, int shadow, int highlight, int radius = 0, int enhance = 0, double ratio = 0) {
  PARAM p;
  p.m_nMethod = method;
  p.m_nShadow = shadow;
  p.m_nHighlight = highlight;
  p.m_nRadius = radius;
  p.m_nEnhance = enhance;
  p.m_dRatio = ratio;
  return p;
}

CPixel16 Grey(int g) { return CPixel16(uint16_t(g), uint16_t(g), uint16_t(g), 65535); }

// The record comes by value because the run takes a non-const pointer to it: a change made there
// stays out of the caller's copy.
bool Enhance(CEnhanceDynamic& algorithm, const CTarnholtImage16& src, CTarnholtImage16& dst, PARAM param) {
  return algorithm.RunSynchronously(const_cast<CTarnholtImage16*>(&src), &dst, &param);
}

// A colourful picture with darks, mid-tones and highlights.
void EnhanceDynamicPhoto(CTarnholtImage16& image, uint32_t w = 48, uint32_t h = 32) {
  // At the default 48 x 32 red and green stay within 16 bits: 47 x 1365 = 64155 and 31 x 2000 =
  // 62000.
  Fill(image, w, h, [](int x, int y) {
    return CPixel16(uint16_t(x * 1365), uint16_t(y * 2000), uint16_t((x * y * 97) % 65536), uint16_t(1000 + x));
  });
}

class EnhanceDynamicTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitImageCore(); }
};

TEST_F(EnhanceDynamicTest, StoredRecords) {
  const PARAM valid = EnhanceDynamicRecord(CEnhanceDynamic::METHOD_HDR, 50, 40, 10, 60, 2.5);
  PARAM read;
  ASSERT_TRUE(CEnhanceDynamic::ParamFromStored(&valid, sizeof valid, read));
  // A byte compare covers the padding too, so the parser has to deliver it exactly as the
  // constructed record has it.
  EXPECT_EQ(std::memcmp(&read, &valid, sizeof valid), 0);

  const struct Case {
    double ratio;
    bool accepted;
    double expected;
  } ratios[] = {
      {7, true, 4},    // the top of the automatic ratio
      {-1, true, 0},   // automatic
      {0.5, true, 0.5},
      {std::numeric_limits<double>::quiet_NaN(), false, 0},
      {std::numeric_limits<double>::infinity(), false, 0},
      {-std::numeric_limits<double>::infinity(), false, 0},
  };
  for (const Case& c : ratios) {
    SCOPED_TRACE(c.ratio);
    PARAM p = valid;
    p.m_dRatio = c.ratio;
    // A ratio that is not finite refuses the whole record, while a finite one outside 0 to 4 is
    // only held to that range.
    ASSERT_EQ(CEnhanceDynamic::ParamFromStored(&p, sizeof p, read), c.accepted);
    if (c.accepted) {
      EXPECT_EQ(read.m_dRatio, c.expected);
    }
  }

  // Amounts above 100 would make the middle weight negative.
  PARAM wild = EnhanceDynamicRecord(9, 150, -3, 1000, 101, 1);
  wild.nPadding0 = 0xBEEF;
  wild.nPadding1 = 7;
  wild.m_nReserved = 5;
  ASSERT_TRUE(CEnhanceDynamic::ParamFromStored(&wild, sizeof wild, read));
  // The method number passes through unchanged, while the four amounts are each held to 0 to 100.
  EXPECT_EQ(read.m_nMethod, 9);
  EXPECT_EQ(read.m_nShadow, 100);
  EXPECT_EQ(read.m_nHighlight, 0);
  EXPECT_EQ(read.m_nRadius, 100);
  EXPECT_EQ(read.m_nEnhance, 100);
  const PARAM stored = wild.StoredCopy();
  EXPECT_EQ(stored.nPadding0 | stored.nPadding1 | uint32_t(stored.m_nReserved), 0u);

  // Cut after the method: the amounts keep their zeros. A size field beyond the bytes present
  // copies only those; a longer record is cut to its 40 bytes.
  std::vector<unsigned char> bytes(64, 0x11);
  std::memcpy(bytes.data(), &valid, sizeof valid);
  ASSERT_TRUE(CEnhanceDynamic::ParamFromStored(bytes.data(), 20, read));
  EXPECT_EQ(read.m_nMethod, CEnhanceDynamic::METHOD_HDR);
  EXPECT_EQ(read.m_nShadow, 0);
  const uint16_t big = 64;
  std::memcpy(bytes.data(), &big, sizeof big);
  ASSERT_TRUE(CEnhanceDynamic::ParamFromStored(bytes.data(), bytes.size(), read));
  EXPECT_EQ(read.nSize, 40);
  EXPECT_EQ(read.m_nEnhance, 60);
  // No bytes at all is a valid input and yields the default record, byte for byte.
  ASSERT_TRUE(CEnhanceDynamic::ParamFromStored(nullptr, 0, read));
  const PARAM defaults;
  EXPECT_EQ(std::memcmp(&read, &defaults, sizeof read), 0);
}

TEST_F(EnhanceDynamicTest, BothAmountsZeroCopy) {
  CTarnholtImage16 src, dst;
  EnhanceDynamicPhoto(src);
  for (int method : {0, 1, 2, 7}) {
    // A new object for each method, so a curve left by an earlier pass cannot decide the null
    // check below.
    CEnhanceDynamic algorithm;
    ASSERT_TRUE(Enhance(algorithm, src, dst, EnhanceDynamicRecord(method, 0, 0, 10, 50)));
    EXPECT_TRUE(SameImage(src, dst)) << method;
    // The run stops before the method: the identity would miss the fourth point.
    EXPECT_EQ(algorithm.m_wCurve.get(), nullptr);
  }
}

TEST_F(EnhanceDynamicTest, CurveMeetsItsFivePoints) {
  CTarnholtImage16 src, dst;
  EnhanceDynamicPhoto(src);
  for (int S : {0, 50, 100})
    for (int H : {0, 50, 100}) {
      if (S == 0 && H == 0) continue;
      SCOPED_TRACE(testing::Message() << S << " / " << H);
      CEnhanceDynamic algorithm;
      ASSERT_TRUE(Enhance(algorithm, src, dst, EnhanceDynamicRecord(CEnhanceDynamic::METHOD_CURVE, S, H)));
      const unsigned short* curve = algorithm.m_wCurve.get();
      ASSERT_NE(curve, nullptr);
      EXPECT_EQ(curve[0], 0);
      // Worked for S = H = 50: 8000 goes to 8000 x 130 / 80 = 13000, and 57355 goes to 65536 -
      // 13000 = 52536. The ends and the middle stay fixed for every pair of amounts.
      EXPECT_EQ(curve[8000], 8000 * (S + 80) / 80);
      EXPECT_EQ(curve[32768], 32768);
      EXPECT_EQ(curve[57355], 65536 - 8000 * (H + 80) / 80);
      EXPECT_EQ(curve[65535], 65535);
      if (S == 0) {
        // Through (8000, 8000) with slope 1.
        EXPECT_NEAR(curve[8100] - curve[7900], 200, 1);
      }
      for (uint32_t i = 0; i < src.m_nTotalPixel; ++i) {
        const CPixel16 s = src.m_pBuffer[i], d = dst.m_pBuffer[i];
        ASSERT_EQ(d, CPixel16(curve[s.r], curve[s.g], curve[s.b], s.a));
      }
    }
}

TEST_F(EnhanceDynamicTest, BlendingWithShadow20AndHighlight0IsTheIdentity) {
  CTarnholtImage16 src, dst;
  EnhanceDynamicPhoto(src);
  CEnhanceDynamic algorithm;
  ASSERT_TRUE(Enhance(algorithm, src, dst, EnhanceDynamicRecord(CEnhanceDynamic::METHOD_BLENDING, 20, 0)));
  EXPECT_TRUE(SameImage(src, dst));

  // More shadow lifts the darks and leaves the brights; more highlight holds the brights back.
  Fill(src, 40, 20, [](int x, int) { return Grey(x < 20 ? 3000 : 60000); });
  ASSERT_TRUE(Enhance(algorithm, src, dst, EnhanceDynamicRecord(CEnhanceDynamic::METHOD_BLENDING, 60, 100)));
  EXPECT_GT(dst.GetPixel(2, 10).r, 3000);
  EXPECT_LT(dst.GetPixel(37, 10).r, 60000);
}

// With radius 0 a pixel's weights come from its own grey: in a picture of two halves every
// pixel comes out as in a picture of its colour alone. A radius mixes the halves near the edge.
TEST_F(EnhanceDynamicTest, HdrWithRadius0WeighsByTheUnsmoothedGrey) {
  const CPixel16 dark(4000, 5000, 3000), bright(50000, 42000, 61000);
  CTarnholtImage16 halves, uniformDark, uniformBright, out, outDark, outBright;
  Fill(halves, 40, 30, [&](int x, int) { return x < 20 ? dark : bright; });
  Fill(uniformDark, 40, 30, [&](int, int) { return dark; });
  Fill(uniformBright, 40, 30, [&](int, int) { return bright; });
  CEnhanceDynamic algorithm;
  for (int radius : {0, 50}) {
    const PARAM p = EnhanceDynamicRecord(CEnhanceDynamic::METHOD_HDR, 50, 50, radius, 50, 2.0);
    ASSERT_TRUE(Enhance(algorithm, halves, out, p));
    ASSERT_TRUE(Enhance(algorithm, uniformDark, outDark, p));
    ASSERT_TRUE(Enhance(algorithm, uniformBright, outBright, p));
    // Columns 19 and 20 touch the edge. The flag is true only if both match their flat pictures,
    // so at radius 50 one changed pixel is enough to make it false.
    const bool local = out.GetPixel(19, 15) == outDark.GetPixel(0, 0) && out.GetPixel(20, 15) == outBright.GetPixel(0, 0);
    EXPECT_EQ(local, radius == 0) << radius;
  }
  EXPECT_NE(outDark.GetPixel(0, 0), dark);  // the enhancement did something
}

// The film look's ratio 2.0 skips the stretch that the automatic ratio (also 2 here: nothing
// below 32 or above 220) adds: a flat picture's level x becomes (x - 10000) x 65535 / 45000.
TEST_F(EnhanceDynamicTest, GivenRatioSkipsTheStretch) {
  CTarnholtImage16 src, given, automatic;
  // 30000 is about 117 in 8 bits, within 32 to 220, so the automatic ratio finds no extreme greys.
  Fill(src, 30, 20, [](int, int) { return Grey(30000); });
  CEnhanceDynamic algorithm;
  ASSERT_TRUE(Enhance(algorithm, src, given, EnhanceDynamicRecord(CEnhanceDynamic::METHOD_HDR, 50, 50, 10, 50, 2.0)));
  ASSERT_TRUE(Enhance(algorithm, src, automatic, EnhanceDynamicRecord(CEnhanceDynamic::METHOD_HDR, 50, 50, 10, 50, 0)));
  const int x = given.GetPixel(5, 5).r;
  EXPECT_NE(x, 30000);
  // The stretch is applied to the level measured in the other run: if x were 32500, the expected
  // grey would be 22500 x 65535 / 45000 = 32767.
  EXPECT_EQ(automatic.GetPixel(5, 5), Grey((x - 10000) * 65535 / 45000));
}

TEST_F(EnhanceDynamicTest, AutomaticRatio) {
  const struct Case {
    const char* name;
    int (*grey)(int x);
    double ratio;
  } cases[] = {
      {"no grey below 32 or above 220", [](int x) { return 32 + x % 189; }, 2},
      {"all dark", [](int) { return 5; }, 4},
      {"all bright", [](int) { return 250; }, 4},
      // 1.5 + 4 x 3/4 is 4.5, held to 4; 1.5 + 4 x 1/4 = 2.5.
      {"three quarters extreme", [](int x) { return x % 4 ? 0 : 100; }, 4},
      {"one quarter extreme", [](int x) { return x % 4 ? 100 : 255; }, 2.5},
  };
  for (const Case& c : cases) {
    // The mask's 400 pixels are numbered row by row, so x % 189 reaches each grey from 32 to 220
    // and x % 4 splits them exactly 300 to 100.
    auto plane = MakeMask(40, 10, [&](int x, int y) { return c.grey(x + 40 * y); });
    EXPECT_DOUBLE_EQ(CEnhanceDynamic::GetRatioByHistogram(plane.get()), c.ratio) << c.name;
  }
}

TEST_F(EnhanceDynamicTest, FullAmountsKeepEveryWeightNonNegative) {
  for (int enhance : {0, 50, 100}) {
    int T1[256], T2[256];
    // T1 and T2 are running limits within 256: the three weights are T1, T2 - T1 and 256 - T2,
    // which sum to 256 by construction, so only their signs need a check. 100 is the highest
    // amount ParamFromStored lets through.
    CEnhanceDynamic::HdrWeights(100, 100, enhance, T1, T2);
    for (int v = 0; v < 256; ++v) {
      ASSERT_GE(T1[v], 0) << v;
      ASSERT_GE(T2[v] - T1[v], 0) << v;
      ASSERT_GE(256 - T2[v], 0) << v;
    }
  }
}

}  // namespace
