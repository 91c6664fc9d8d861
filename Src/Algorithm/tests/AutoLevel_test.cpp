/*
 * Checks the automatic level and contrast stretches against a reference worked out here by
 * sorting. ExpectStretch takes a list of pixels, finds the black and white point of each channel
 * or of the grey, turns them into lookup tables and requires the output of each variant to match
 * pixel by pixel. The other tests compare runs with one another: in place against separate images,
 * forced bands against an unforced run, a picture against the same pixels in one row. Random data
 * comes from fixed seeds, so a failure can be repeated.
 */
#include "AutoLevel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "ColorSpace.h"
#include "CurveFactory.h"
#include "TarnholtNew.h"
#include "support/PoolScope.h"
#include "support/TestPlanes.h"

namespace {

using Run = std::function<bool(CTarnholtImage16*, CTarnholtImage16*, double)>;
// perChannel tells whether red, green and blue each get their own points or share those of the
// grey; linear picks the curve that Levels builds. Both have to agree with what run does, or the
// reference is computed for another stretch.
struct Variant {
  const char* name;
  Run run;
  bool perChannel, linear;
};
// The contrast entries pass the cut as an int, so a fraction is dropped before the call; the level
// entries pass it whole.
const Variant kVariants[] = {
    {"AutoLevel", [](CTarnholtImage16* s, CTarnholtImage16* d, double c) { return CAutoLevel::AutoLevel(s, d, c); },
     true, false},
    {"AutoLevel16", [](CTarnholtImage16* s, CTarnholtImage16* d, double c) { return CAutoLevel::AutoLevel16(s, d, c); },
     true, true},
    {"AutoContrast",
     [](CTarnholtImage16* s, CTarnholtImage16* d, double c) { return CAutoLevel::AutoContrast(s, d, int(c)); }, false,
     false},
    {"AutoContrast16",
     [](CTarnholtImage16* s, CTarnholtImage16* d, double c) { return CAutoLevel::AutoContrast16(s, d, int(c)); }, false,
     true},
};

struct Points {
  int black, white;
  bool operator==(const Points&) const = default;
};

// The points as order statistics: the value of the (K + 1)-th darkest sample, and of the
// (K + 1)-th brightest, held within the search limits.
Points Expected(std::vector<int> values, uint64_t k) {
  std::sort(values.begin(), values.end());
  // With n = 1000 and k = 2 the points are values[2] and values[997]. When k reaches n no sample
  // is left, and the limits themselves are the points. Black is at most 30000 and white at least
  // 40000, so the two never meet.
  const size_t n = values.size();
  return {k < n ? std::min(values[k], 30000) : 30000, k < n ? std::max(values[n - 1 - k], 40000) : 40000};
}

std::vector<unsigned short> Levels(Points p, bool linear) {
  std::vector<unsigned short> table(CURVE_ENTRIES);
  // The table comes from the curve factory itself, so a comparison through it tests the points and
  // their use, not the curve's shape. The hand-computed pixels in the tests below check the linear
  // shape.
  CCurveFactory::MakeCurve(table.data(), linear ? CCurveFactory::CURVE_LEVEL : CCurveFactory::CURVE_LEVEL8, p.black,
                           p.white);
  return table;
}

CTarnholtImage16* Image(CTarnholtImage16& image, const std::vector<CPixel16>& pixels, uint32_t width) {
  // The width must divide the number of pixels: the height is rounded down, while the copy below
  // writes all of them.
  EXPECT_TRUE(image.Create(width, uint32_t(pixels.size()) / width));
  std::copy(pixels.begin(), pixels.end(), image.m_pBuffer);
  return &image;
}

// Runs every variant on the pixels and compares with the stretch the order statistics give.
void ExpectStretch(const char* name, const std::vector<CPixel16>& pixels, double cut,
                   std::function<void(const Variant&, Points, Points, Points)> checkPoints = nullptr) {
  // The level cut keeps its fraction until the product is truncated, the contrast cut loses it
  // first: 2.9 per mille of 2000 pixels is 5 samples here and 4 on the next line. The cut must not
  // be negative, as both results are unsigned.
  const uint64_t levelCut = uint64_t(cut * double(pixels.size()) / 1000);
  const uint64_t contrastCut = uint64_t(int(cut)) * pixels.size() / 1000;
  std::vector<int> blue, green, red, grey;
  for (const CPixel16& p : pixels) {
    blue.push_back(p.b);
    green.push_back(p.g);
    red.push_back(p.r);
    grey.push_back(p.GetGray2());
  }
  for (const Variant& v : kVariants) {
    const Points b = v.perChannel ? Expected(blue, levelCut) : Expected(grey, contrastCut);
    const Points g = v.perChannel ? Expected(green, levelCut) : b;
    const Points r = v.perChannel ? Expected(red, levelCut) : b;
    if (checkPoints) checkPoints(v, b, g, r);
    const std::vector<unsigned short> tb = Levels(b, v.linear), tg = Levels(g, v.linear), tr = Levels(r, v.linear);
    CTarnholtImage16 src, dst;
    ASSERT_TRUE(v.run(Image(src, pixels, 1), &dst, cut)) << name << " " << v.name;
    ASSERT_EQ(dst.m_nTotalPixel, pixels.size());
    for (size_t i = 0; i < pixels.size(); ++i) {
      const CPixel16 p = pixels[i];
      // Points and tables go in the order blue, green, red, but the pixel's constructor takes red
      // first. Alpha has to come through unchanged.
      ASSERT_EQ(dst.m_pBuffer[i], CPixel16(tr[p.r], tg[p.g], tb[p.b], p.a)) << name << " " << v.name << " pixel " << i;
    }
  }
}

uint16_t Random(uint32_t& seed, int from, int to) {
  // The low bits of such a generator repeat after short periods, so the draw starts at bit 8. Both
  // ends of the range can occur. The order in which the arguments of one call are drawn is up to
  // the compiler, so expectations may rest on the ranges but not on single values.
  seed = seed * 1664525u + 1013904223u;
  return uint16_t(from + int((seed >> 8) % uint32_t(to - from + 1)));
}

class AutoLevelTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitImageCore(); }
};

TEST_F(AutoLevelTest, ValuesBetweenTheLimitsStretchFromTheLimits) {
  uint32_t seed = 7;
  std::vector<CPixel16> pixels;
  for (int i = 0; i < 500; ++i) {
    // The colour ranges lie between 30000 and 40000, so whichever sample the cut selects, the
    // limits take its place.
    pixels.emplace_back(Random(seed, 30500, 39500), Random(seed, 31000, 39000), Random(seed, 30001, 39999),
                        Random(seed, 0, 65535));
  }
  ExpectStretch("flat", pixels, 2, [](const Variant& v, Points b, Points g, Points r) {
    EXPECT_EQ(b, (Points{30000, 40000})) << v.name;
    EXPECT_EQ(g, b) << v.name;
    EXPECT_EQ(r, b) << v.name;
  });
  // On linear values the stretch is (v - 30000) x 65535 / 10000.
  CTarnholtImage16 src, dst;
  ASSERT_TRUE(CAutoLevel::AutoLevel16(Image(src, {CPixel16(35000, 30000, 39999, 123)}, 1), &dst, 2));
  // Fractions are dropped: 5000 x 6.5535 = 32767.5 gives 32767, and 9999 x 6.5535 = 65528.4 gives
  // 65528.
  EXPECT_EQ(dst.GetPixel(0, 0), CPixel16(32767, 0, 65528, 123));
}

TEST_F(AutoLevelTest, CutsClipTheDarkestAndBrightestSamples) {
  uint32_t seed = 11;
  std::vector<CPixel16> spread;
  for (int i = 0; i < 1000; ++i) {
    spread.emplace_back(Random(seed, 0, 65535), Random(seed, 2000, 60000), Random(seed, 12000, 52000),
                        Random(seed, 0, 65535));
  }
  // Two samples of each channel at each end are outliers that 2 per mille of 1000 pixels clip.
  std::vector<CPixel16> outliers = spread;
  for (int i = 0; i < 6; ++i) outliers[size_t(i)] = CPixel16(10000, 10000, 10000, 5);
  // K is 2, so the two samples of 100 are passed over and the third darkest, 500, is the black
  // point; likewise the two of 65000 give way to 64000.
  outliers[0] = outliers[1] = CPixel16(100, 100, 100, 0);
  outliers[2] = CPixel16(500, 500, 500, 1);
  outliers[3] = outliers[4] = CPixel16(65000, 65000, 65000, 2);
  outliers[5] = CPixel16(64000, 64000, 64000, 3);
  // The remaining pixels are held within 1000 to 63000, so that none of them can take the place of
  // an outlier in the order.
  for (size_t i = 6; i < outliers.size(); ++i) {
    CPixel16& p = outliers[i];
    p.r = std::clamp<uint16_t>(p.r, 1000, 63000);
    p.g = std::clamp<uint16_t>(p.g, 1000, 63000);
    p.b = std::clamp<uint16_t>(p.b, 1000, 63000);
  }
  ExpectStretch("outliers", outliers, 2, [](const Variant& v, Points b, Points g, Points r) {
    EXPECT_EQ(b, (Points{500, 64000})) << v.name;
    EXPECT_EQ(g, b) << v.name;
    EXPECT_EQ(r, b) << v.name;
  });
  struct Case {
    const char* name;
    double cut;
  };
  const Case cases[] = {{"no cut", 0},
                        {"the program's cut", 2},
                        {"a fractional cut truncates", 2.9},
                        {"the exposure merge's cut", 1},
                        {"a cut of every pixel", 1000}};
  for (const Case& c : cases) ExpectStretch(c.name, spread, c.cut);
  // A negative cut clips nothing, as a cut of 0 does: compare the runs directly.
  for (const Variant& v : kVariants) {
    CTarnholtImage16 src, zero, negative;
    Image(src, spread, 1);
    ASSERT_TRUE(v.run(&src, &zero, 0));
    ASSERT_TRUE(v.run(&src, &negative, -3));
    EXPECT_TRUE(std::equal(zero.m_pBuffer, zero.m_pBuffer + zero.m_nTotalPixel, negative.m_pBuffer)) << v.name;
  }
}

TEST_F(AutoLevelTest, AFullRangeImageIsLeftAsItIsByTheLinearStretch) {
  uint32_t seed = 3;
  std::vector<CPixel16> pixels;
  for (int i = 0; i < 400; ++i)
    pixels.emplace_back(Random(seed, 0, 65535), Random(seed, 0, 65535), Random(seed, 0, 65535), Random(seed, 0, 65535));
  // More than K = 0 samples at each extreme of every channel and of the grey.
  pixels[0] = pixels[1] = CPixel16(0, 0, 0, 7);
  pixels[2] = pixels[3] = CPixel16(65535, 65535, 65535, 8);
  // The plus turns the lambda into a plain function pointer, since the elements of the braced list
  // must share one type.
  for (const auto& run : {CAutoLevel::AutoLevel16, +[](CTarnholtImage16*s, CTarnholtImage16*d, double c) {
                            return CAutoLevel::AutoContrast16(s, d, int(c));
                          }}) {
    CTarnholtImage16 src, dst;
    // 2 per mille of 400 pixels is 0.8, truncated to 0, so the points are the extremes 0 and 65535
    // and the linear stretch maps each value to itself.
    ASSERT_TRUE(run(Image(src, pixels, 20), &dst, 2));
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), dst.m_pBuffer));
  }
}

TEST_F(AutoLevelTest, OnePixelMeetsTheLimits) {
  // K is 0: each point is the pixel's own value held within the limits.
  const std::vector<CPixel16> pixels = {CPixel16(20000, 50000, 35000, 4321)};
  ExpectStretch("one pixel", pixels, 2, [](const Variant& v, Points b, Points g, Points r) {
    // The contrast variants take their points from the grey, for which no numbers are given here;
    // their pixels are still compared by ExpectStretch.
    if (!v.perChannel) return;
    EXPECT_EQ(r, (Points{20000, 40000})) << v.name;
    EXPECT_EQ(g, (Points{30000, 50000})) << v.name;
    EXPECT_EQ(b, (Points{30000, 40000})) << v.name;
  });
  CTarnholtImage16 src, dst;
  ASSERT_TRUE(CAutoLevel::AutoLevel16(Image(src, pixels, 1), &dst, 2));
  // Red 20000 is its own black point and gives 0, green 50000 is its own white point and gives
  // 65535, and blue lies halfway between the limits.
  EXPECT_EQ(dst.GetPixel(0, 0), CPixel16(0, 65535, 32767, 4321));
}

TEST_F(AutoLevelTest, InPlaceAndFailures) {
  uint32_t seed = 5;
  std::vector<CPixel16> pixels;
  for (int i = 0; i < 60; ++i)
    pixels.emplace_back(Random(seed, 9000, 41000), Random(seed, 0, 30000), Random(seed, 35000, 65535),
                        Random(seed, 0, 65535));
  for (const Variant& v : kVariants) {
    CTarnholtImage16 src, expected, same;
    ASSERT_TRUE(v.run(Image(src, pixels, 6), &expected, 2)) << v.name;
    // Source and destination are one image, so the points must be found before any pixel is
    // overwritten.
    ASSERT_TRUE(v.run(Image(same, pixels, 6), &same, 2)) << v.name;
    EXPECT_TRUE(std::equal(expected.m_pBuffer, expected.m_pBuffer + expected.m_nTotalPixel, same.m_pBuffer)) << v.name;

    CTarnholtImage16 empty, out;
    EXPECT_FALSE(v.run(&empty, &out, 2)) << v.name << " without a source";
    // Any of the run's blocks, the tables, the bands' counts and the copy, may be refused.
    for (int nth : {1, 2, 3}) {
      CTarnholtImage16 dst;
      // The source was filled before this, so the refusal falls on the run and not on the test's
      // own image. Setting it back to 0 keeps it from reaching the images of the next variant.
      TarnholtFailAllocationForTest(nth);
      EXPECT_FALSE(v.run(&src, &dst, 2)) << v.name << " with allocation " << nth << " failing";
      TarnholtFailAllocationForTest(0);
    }
  }
}

// The histograms and the stretch run in bands of rows: any band height gives the bytes of one
// band, the odd last band included.
TEST_F(AutoLevelTest, BandsGiveTheBytesOfOneBand) {
  uint32_t seed = 11;
  std::vector<CPixel16> pixels;
  for (int i = 0; i < 67 * 41; ++i)
    pixels.emplace_back(Random(seed, 2000, 50000), Random(seed, 9000, 62000), Random(seed, 0, 45000),
                        Random(seed, 0, 65535));
  for (const Variant& v : kVariants) {
    CTarnholtImage16 src, one;
    ASSERT_TRUE(v.run(Image(src, pixels, 67), &one, 3)) << v.name;
    PoolScope pool(3);
    // The 41 rows split into 41 bands of one row, 8 of five and one row over, or 3 of thirteen and
    // two rows over.
    for (int rows : {1, 5, 13}) {
      CAlgorithm::ForceBandHeightForTest(rows);
      CTarnholtImage16 many;
      ASSERT_TRUE(v.run(&src, &many, 3)) << v.name;
      EXPECT_TRUE(SameImage(many, one)) << v.name << ", rows " << rows;
    }
  }
}

// A picture of a few million pixels is counted in bands of its own size, not of the band
// height: its bytes are those of the same pixels laid out as one row, which is counted whole.
TEST_F(AutoLevelTest, BigPicturesCountInBandsAsInOneRow) {
  constexpr uint32_t kWidth = 1024, kHeight = 2100;
  uint32_t seed = 5;
  std::vector<CPixel16> pixels;
  for (uint32_t i = 0; i < kWidth * kHeight; ++i)
    pixels.emplace_back(Random(seed, 2000, 50000), Random(seed, 9000, 62000), Random(seed, 0, 45000), 65535);
  PoolScope pool(3);
  for (const Variant& v : kVariants) {
    CTarnholtImage16 wide, row, banded, whole;
    ASSERT_TRUE(v.run(Image(wide, pixels, kWidth), &banded, 3)) << v.name;
    // A single row cannot be divided into bands of rows, which makes this run the reference. The
    // two images differ in shape, so only their buffers are compared.
    ASSERT_TRUE(v.run(Image(row, pixels, kWidth * kHeight), &whole, 3)) << v.name;
    EXPECT_TRUE(std::equal(banded.m_pBuffer, banded.m_pBuffer + banded.m_nTotalPixel, whole.m_pBuffer)) << v.name;
  }
}

}  // namespace
