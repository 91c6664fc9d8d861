/*
 * Checks that the gradient filter lays a ramp between two ends over a picture, either two
 * exposures or two tints, and that stored records are brought into range when they are read.
 * Exposure and Tints build the records, and Graduate runs a fresh filter with one of them. The
 * expected pictures are the source itself or the film adjustment run alone, so they are compared
 * exactly; the angle test compares mean greys of patches instead. The fixture calls InitImageCore
 * once, before the first test of the suite.
 */
#include "GradientFilter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "ColorSpace.h"
#include "FilmAdjust.h"
#include "support/TestPlanes.h"

namespace {

using PARAM = CGradientFilter::_PARAM_;

PARAM Exposure(double ev, int strength, int angle, int start, int end) {
  PARAM p;
  p.m_bExposure = 1;
  p.m_dExposure = ev;
  p.m_nStrength = strength;
  p.m_nAngle = angle;
  p.m_nStart = start;
  p.m_nEnd = end;
  return p;
}

// Built on an exposure record at 0 EV with the flag cleared again, so that the two tints take the
// place of the exposure.
PARAM Tints(CPixel16 from, CPixel16 to, int strength, int angle, int start, int end) {
  PARAM p = Exposure(0, strength, angle, start, end);
  p.m_bExposure = 0;
  p.m_pixFrom = from;
  p.m_pixTo = to;
  return p;
}

// The record comes by value, so a test can pass a temporary and the filter still gets an address.
// RunSynchronously takes a plain pointer to the source, hence the const_cast; the tests compare
// against src afterwards, so the run has to leave it as it was.
bool Graduate(const CTarnholtImage16& src, CTarnholtImage16& dst, PARAM param) {
  CGradientFilter filter;
  return filter.RunSynchronously(const_cast<CTarnholtImage16*>(&src), &dst, &param);
}

// At the default 60 x 40 red and green stay within 16 bits: red ends at 59 * 900 + 2000 = 55100,
// green at 39 * 1400 + 1000 = 55600. A picture 72 pixels wide would already wrap in red.
void Photo(CTarnholtImage16& image, uint32_t w = 60, uint32_t h = 40) {
  Fill(image, w, h, [](int x, int y) {
    return CPixel16(uint16_t(x * 900 + 2000), uint16_t(y * 1400 + 1000), uint16_t((x * y * 31) % 60000),
                    uint16_t(x * 50));
  });
}

// Returns nothing because ASSERT_TRUE needs a void function; a failure here ends this helper, not
// the calling test.
void FilmLook(const CTarnholtImage16& src, CTarnholtImage16& dst, int exposure) {
  CAFilmAdjust::_PARAM_ p;
  p.m_nExposure = exposure;
  CAFilmAdjust film;
  ASSERT_TRUE(film.RunSynchronously(const_cast<CTarnholtImage16*>(&src), &dst, &p));
}

// The rectangle is half open, without column x1 and row y1, and must not be empty because its area
// divides the sum.
double MeanGrey(const CTarnholtImage16& image, int x0, int y0, int x1, int y1) {
  double sum = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) sum += image.GetPixel(uint32_t(x), uint32_t(y)).GetGray2();
  return sum / ((x1 - x0) * (y1 - y0));
}

class GradientFilterTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitImageCore(); }
};

TEST_F(GradientFilterTest, StoredRecords) {
  PARAM read;
  const PARAM valid = Tints(CPixel16(1, 2, 3, 4), CPixel16(5, 6, 7, 8), 40, 270, 20, 80);
  ASSERT_TRUE(CGradientFilter::ParamFromStored(&valid, sizeof valid, read));
  EXPECT_EQ(std::memcmp(&read, &valid, sizeof valid), 0);

  // Each field lies outside its range and must come back at the nearest limit: 3 EV as 1, strength
  // 0 as 1, angle -5 as 0, start -1 as 0, end 101 as 100. The flag 9 becomes 1 and the padding is
  // cleared, or the byte comparison would fail.
  PARAM wild = Exposure(3, 0, -5, -1, 101);
  wild.m_bExposure = 9;
  wild.nPadding0 = 0xBEEF;
  ASSERT_TRUE(CGradientFilter::ParamFromStored(&wild, sizeof wild, read));
  const PARAM held = Exposure(1, 1, 0, 0, 100);
  EXPECT_EQ(std::memcmp(&read, &held, sizeof read), 0);
  wild = Exposure(-2, 500, 400, 50, 50);
  ASSERT_TRUE(CGradientFilter::ParamFromStored(&wild, sizeof wild, read));
  EXPECT_EQ(read.m_dExposure, -1);
  EXPECT_EQ(read.m_nStrength, 100);
  EXPECT_EQ(read.m_nAngle, 360);
  EXPECT_EQ(wild.StoredCopy().nPadding0, 0);

  // Clamping has no sensible answer for these, so the whole record is refused, unlike finite
  // values out of range.
  for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    wild.m_dExposure = bad;
    EXPECT_FALSE(CGradientFilter::ParamFromStored(&wild, sizeof wild, read));
  }

  // An empty record: black tints, which tint nothing, so the run copies.
  ASSERT_TRUE(CGradientFilter::ParamFromStored(nullptr, 0, read));
  CTarnholtImage16 src, dst;
  Photo(src);
  ASSERT_TRUE(Graduate(src, dst, read));
  EXPECT_TRUE(SameImage(src, dst));
  // Cut before the second tint: it stays black, the fields after it keep their zeros.
  ASSERT_TRUE(CGradientFilter::ParamFromStored(&valid, 24, read));
  EXPECT_EQ(read.m_pixFrom, CPixel16(1, 2, 3, 4));
  EXPECT_EQ(read.m_pixTo, CPixel16(0, 0, 0, 0));
  // The missing strength reads as zero and is then raised to its minimum of 1, whereas zero is a
  // valid end.
  EXPECT_EQ(read.m_nStrength, 1);
  EXPECT_EQ(read.m_nEnd, 0);
}

TEST_F(GradientFilterTest, StrengthZeroAndGreyTintsChangeNothing) {
  CTarnholtImage16 src, dst;
  Photo(src);
  // Strength 0 is handed straight to the filter here; read from a stored record it would have
  // become 1.
  ASSERT_TRUE(Graduate(src, dst, Exposure(-1, 0, 30, 20, 70)));
  EXPECT_TRUE(SameImage(src, dst));
  ASSERT_TRUE(Graduate(src, dst, Tints(CPixel16(20000, 20000, 20000), CPixel16(60000, 60000, 60000), 100, 45, 10, 90)));
  EXPECT_TRUE(SameImage(src, dst));
}

// At 0 EV the ends are the film looks of -10 and +10: before the start the first end shows,
// after the end the second.
TEST_F(GradientFilterTest, EndsAreFilmLooksOfMinusAndPlus10) {
  CTarnholtImage16 src, dst, darker, lighter;
  Photo(src);
  FilmLook(src, darker, -10);
  FilmLook(src, lighter, 10);
  // With start and end both at 100 the whole picture lies before the step; with both at 0 it lies
  // after it.
  ASSERT_TRUE(Graduate(src, dst, Exposure(0, 100, 0, 100, 100)));
  EXPECT_TRUE(SameImage(dst, darker));
  ASSERT_TRUE(Graduate(src, dst, Exposure(0, 100, 0, 0, 0)));
  EXPECT_TRUE(SameImage(dst, lighter));
}

// Start at or past the end: a hard step between the two ends, no pixel in between.
TEST_F(GradientFilterTest, StartAtOrPastTheEndIsAHardStep) {
  CTarnholtImage16 src, dst, darker, lighter;
  Fill(src, 30, 41, [](int, int) { return CPixel16(20000, 20000, 20000); });
  FilmLook(src, darker, -10);
  FilmLook(src, lighter, 10);
  for (int start : {50, 70}) {
    ASSERT_TRUE(Graduate(src, dst, Exposure(0, 100, 0, start, 50)));
    int steps = 0;
    for (uint32_t y = 0; y < 41; ++y) {
      const CPixel16 p = dst.GetPixel(5, y);
      const bool first = p == darker.GetPixel(5, y);
      ASSERT_TRUE(first || p == lighter.GetPixel(5, y)) << y;
      // Counts the rows where the look changes from that of the row above. One change in all means
      // that the two looks do not alternate. Both starts, 50 and 70, must switch at the same row,
      // so the step stands at the end value.
      if (y > 0) steps += first != (dst.GetPixel(5, y - 1) == darker.GetPixel(5, y - 1));
      EXPECT_EQ(first, y < 21) << start << " at " << y;  // p above 500 from just below the middle
    }
    EXPECT_EQ(steps, 1);
  }
}

// The first (darker) end lies at the top for angle 0, at the bottom for 180, on the left for 90.
TEST_F(GradientFilterTest, AngleTurnsTheRamp) {
  CTarnholtImage16 src, dst;
  Fill(src, 40, 40, [](int, int) { return CPixel16(20000, 20000, 20000); });
  const struct Case {
    int angle;
    int darkX0, darkY0, lightX0, lightY0;  // 10 x 10 corners of the darker and lighter sides
  } cases[] = {
      {0, 15, 0, 15, 30},
      {180, 15, 30, 15, 0},
      {90, 0, 15, 30, 15},
      {270, 30, 15, 0, 15},
      {360, 15, 0, 15, 30},
  };
  // The ramp between 30 and 70 leaves the outer parts of the picture to the two ends, which is
  // where the patches lie. 360 must give the same sides as 0.
  for (const Case& c : cases) {
    ASSERT_TRUE(Graduate(src, dst, Exposure(0, 100, c.angle, 30, 70)));
    EXPECT_LT(MeanGrey(dst, c.darkX0, c.darkY0, c.darkX0 + 10, c.darkY0 + 10),
              MeanGrey(dst, c.lightX0, c.lightY0, c.lightX0 + 10, c.lightY0 + 10))
        << c.angle;
  }
}

}  // namespace
