/*
 * Checks white balance from a reference colour, and an exposure correction from a metered spot.
 * The alpha of the reference selects the mode: 0 works automatically, 1 does so softly, 2 only
 * picks a colour and writes no picture, and 7 is used here for a colour given by the caller. The
 * automatic modes first level the picture, so their expected results are built from the same
 * levelling step. Most tests go through one helper, which runs the balance and returns the colour
 * the object holds afterwards.
 */
#include "WhiteBalance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "AutoLevel.h"
#include "CurveFactory.h"
#include "support/TestPlanes.h"

namespace {

// Compares the size in bytes first, so the memory comparison stays within both buffers. Alpha is
// part of the comparison.
bool Same(const CTarnholtImage16& a, const CTarnholtImage16& b) {
  return a.m_nBufferSize == b.m_nBufferSize && std::memcmp(a.m_pBuffer, b.m_pBuffer, a.m_nBufferSize) == 0;
}

// A warm picture with a ramp of levels.
void Warm(CTarnholtImage16& image) {
  Fill(image, 16, 8, [](int x, int y) {
    // The green level runs from 2000 to 2000 + 15 * 3500 + 7 * 200 = 55900. Five quarters of that
    // would be 69875, so red has to be limited to 65535 before the cast.
    const int v = 2000 + x * 3500 + y * 200;
    return CPixel16(uint16_t(std::min(v * 5 / 4, 65535)), uint16_t(v), uint16_t(v * 3 / 4), 9);
  });
}

// The reference is a local copy whose address is passed on; the colour is read back from the
// object, not from that copy.
CPixel16 Balance(CWhiteBalance& balance, CTarnholtImage16& source, CTarnholtImage16& out, CPixel16 pixel) {
  EXPECT_TRUE(balance.RunSynchronously(&source, &out, &pixel));
  return balance.m_Pixel;
}

TEST(WhiteBalance, ModeTwoWritesNothing) {
  CTarnholtImage16 source, out;
  Warm(source);
  // The target has a size and content of its own, which both have to survive the run.
  Fill(out, 3, 3, [](int, int) { return CPixel16(1, 2, 3, 4); });
  CWhiteBalance balance;
  Balance(balance, source, out, CPixel16(0, 0, 0, 2));
  EXPECT_EQ(out.m_nWidth, 3u);
  EXPECT_EQ(out.GetPixel(1, 1), CPixel16(1, 2, 3, 4));
}

TEST(WhiteBalance, GreyReferenceChangesNothing) {
  CTarnholtImage16 source, out;
  Warm(source);
  CWhiteBalance balance;
  // Equal channels give the factor 1 for each colour, so the output matches the source to the last
  // byte.
  Balance(balance, source, out, CPixel16(30000, 30000, 30000, 7));
  EXPECT_TRUE(Same(source, out));
  // The automatic mode on a grey picture: only the levels step.
  CTarnholtImage16 grey, levelled;
  Fill(grey, 16, 8, [](int x, int y) {
    const uint16_t v = uint16_t(3000 + x * 3000 + y * 500);
    return CPixel16(v, v, v);
  });
  ASSERT_TRUE(CAutoLevel::AutoLevel(&grey, &levelled, 0));
  // The colour found in a grey picture is grey as well, so balancing adds nothing to the
  // levelling.
  Balance(balance, grey, out, CPixel16(0, 0, 0, 0));
  EXPECT_TRUE(Same(levelled, out));
}

TEST(WhiteBalance, ReferenceTurnsGrey) {
  struct Case {
    CPixel16 reference, pixel;  // pixel: what the reference stands for in the picture
  } cases[] = {
      {CPixel16(20000, 20000, 0, 7), CPixel16(20000, 20000, 256)},        // a 0 channel is raised to 256
      {CPixel16(30000, 20000, 10000, 7), CPixel16(30000, 20000, 10000)},
      {CPixel16(60000, 40000, 30000, 7), CPixel16(30000, 20000, 15000)},  // halved first: the same factors
  };
  for (const Case& c : cases) {
    CTarnholtImage16 source, out;
    // The picture consists only of the colour that the reference stands for, which has to come out
    // with equal channels.
    Fill(source, 2, 1, [&](int, int) { return c.pixel; });
    CWhiteBalance balance;
    Balance(balance, source, out, c.reference);
    const CPixel16 p = out.GetPixel(0, 0);
    // The allowance of 2 covers the rounding of the separate channel tables.
    EXPECT_NEAR(p.g, p.r, 2) << c.reference.r;
    EXPECT_NEAR(p.b, p.r, 2) << c.reference.r;
  }
  CTarnholtImage16 source, bright, halved;
  Warm(source);
  CWhiteBalance balance;
  // Only the ratios between the channels count: 60000, 40000, 30000 and its half give the same
  // factors and so identical pictures.
  Balance(balance, source, bright, CPixel16(60000, 40000, 30000, 7));
  Balance(balance, source, halved, CPixel16(30000, 20000, 15000, 7));
  EXPECT_TRUE(Same(bright, halved));
}

// Few mid-bright pixels: the reference is the mean of the levelled picture; the soft mode moves
// its red and blue halfway to its grey and raises the factors to 1.4.
TEST(WhiteBalance, FewMidBrightPixelsUseTheLevelledMean) {
  CTarnholtImage16 source, levelled;
  // The first 12 of 64 pixels, row 0 and half of row 1, have middle levels. The other 52 are
  // almost black or almost white, which leaves too few mid-bright pixels to take the reference
  // from.
  Fill(source, 8, 8, [](int x, int y) {
    if (x + y * 8 < 12) return CPixel16(uint16_t(20000 + x * 900), 16000, uint16_t(9000 + y * 500));
    return x % 2 ? CPixel16(2000, 1500, 1000) : CPixel16(64000, 62000, 60000);
  });
  ASSERT_TRUE(CAutoLevel::AutoLevel(&source, &levelled, 0));
  double sum[3] = {};
  for (uint32_t i = 0; i < levelled.m_nTotalPixel; ++i) {
    sum[0] += levelled.m_pBuffer[i].r;
    sum[1] += levelled.m_pBuffer[i].g;
    sum[2] += levelled.m_pBuffer[i].b;
  }
  // The mean of each channel is cut to a whole number, as the chosen colour is compared for
  // equality.
  const CPixel16 mean(uint16_t(sum[0] / 64), uint16_t(sum[1] / 64), uint16_t(sum[2] / 64), 0);
  CWhiteBalance chooser;
  CTarnholtImage16 out;
  // The pictures are set by hand because the choosing step is called directly here, without the
  // run that otherwise supplies them.
  chooser.m_pSrcImage = &source;
  chooser.m_pDstImage = &out;
  ASSERT_TRUE(chooser.AutoChooseColor());
  EXPECT_EQ(chooser.m_Pixel, mean);

  CWhiteBalance soft;
  Balance(soft, source, out, CPixel16(0, 0, 0, 1));
  const int g = mean.GetGray2();
  // Green stays as it is, while red and blue move halfway to the grey of the mean, which weakens
  // the correction.
  CPixel16 reference(uint16_t((mean.r + g) / 2), mean.g, uint16_t((mean.b + g) / 2), 1);
  // Taken from the moved reference and not from the mean, because the factors relate each channel
  // to this grey.
  const double grey = reference.GetGray2();
  for (uint32_t i = 0; i < out.m_nTotalPixel; ++i) {
    const CPixel16 in = levelled.m_pBuffer[i], p = out.m_pBuffer[i];
    if (in.r > 40000 || in.g > 40000 || in.b > 40000) continue;  // the knee bends the top
    // The power strengthens a factor in both directions: 1.1 becomes about 1.14 and 0.9 about
    // 0.86.
    EXPECT_NEAR(p.r, in.r * std::pow(grey / reference.r, 1.4), 2) << i;
    EXPECT_NEAR(p.g, in.g * std::pow(grey / reference.g, 1.4), 2) << i;
    EXPECT_NEAR(p.b, in.b * std::pow(grey / reference.b, 1.4), 2) << i;
  }
}

TEST(SpotMetering, ExposureFollowsTheSpotWithinLimits) {
  CTarnholtImage16 source;
  Fill(source, 4, 1, [](int x, int) {
    const uint16_t v = uint16_t(5000 + x * 5000);
    return CPixel16(v, v, v, 3);
  });
  struct Case {
    // The gain is 25000 / spot, limited to 0.5..2.5. A spot of 10000 gives just 2.5, while 2000
    // would give 12.5 and is held at 2.5; 50000 gives just 0.5, and 65000 would give about 0.38
    // and is held at 0.5.
    uint16_t spot;
    double gain;
  } cases[] = {{25000, 1.0}, {10000, 2.5}, {2000, 2.5}, {50000, 0.5}, {65000, 0.5}};
  for (const Case& c : cases) {
    CSpotMetering metering;
    CTarnholtImage16 out;
    CPixel16 spot(c.spot, c.spot, c.spot, 1);
    ASSERT_TRUE(metering.RunSynchronously(&source, &out, &spot));
    for (uint32_t x = 0; x < 4; ++x) {
      const int v = source.GetPixel(x, 0).g;
      // A gain of 1 must leave the levels exactly as they are; other gains may be off by 2 through
      // rounding.
      EXPECT_NEAR(out.GetPixel(x, 0).g, std::min(v * c.gain, 65535.0), c.gain == 1.0 ? 0 : 2) << c.spot << " " << v;
      EXPECT_EQ(out.GetPixel(x, 0).a, 3);
    }
  }
}

}  // namespace
