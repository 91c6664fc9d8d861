/*
 * Tests a glow filter that blurs the picture, shapes tones with a levels curve and combines the
 * result with the source. Normal mode mixes source and glow by the amount in percent, while
 * highlight mode adds a share of the glow from bright tones only. The curve is tested alone first,
 * then both modes are checked against arithmetic done in the test. The remaining tests require the
 * same bytes for different band heights and for in-place runs, and check the layout and limits of
 * stored records.
 */
#include "DiffuseFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "CurveFactory.h"
#include "GaussBlur.h"
#include "support/PoolScope.h"
#include "support/TestPlanes.h"

namespace {

// Blocks of 7 by 5 pixels give hard edges for the blur to spread, with fine noise on top. The
// noise depends only on the position, so repeated calls build the same picture.
void Photo(CTarnholtImage16& image, uint32_t w, uint32_t h) {
  Fill(image, w, h, [](int x, int y) {
    const uint32_t n = PositionHash(x, y);
    const int block = (x / 7 + y / 5) % 4;
    return CPixel16(uint16_t(block * 16000 + n % 3000), uint16_t((x * 997 + y * 131) % 65536),
                    uint16_t(65535 - block * 12000 - n % 2000), uint16_t(n % 65536));
  });
}

CDiffuseFilter::_PARAM_ DiffuseFilterRecord(bool highlight, double radius, int amount, int high = 0, int shadow = 0) {
  CDiffuseFilter::_PARAM_ p;
  p.m_bHighlight = highlight;
  p.m_dRadius = radius;
  p.m_nAmount = amount;
  p.m_nHighlight = high;
  p.m_nShadow = shadow;
  return p;
}

bool Glow(CTarnholtImage16& src, CTarnholtImage16& dst, CDiffuseFilter::_PARAM_ p) {
  return CDiffuseFilter().RunSynchronously(&src, &dst, &p);
}

TEST(DiffuseFilter, AmountZeroReturnsTheSource) {
  CTarnholtImage16 src;
  Photo(src, 30, 22);
  for (bool highlight : {false, true}) {
    for (double radius : {1.5, 8.0}) {
      CTarnholtImage16 dst;
      // Highlight and shadow are set on purpose: at amount 0 they must not show, since they shape
      // only the glow.
      ASSERT_TRUE(Glow(src, dst, DiffuseFilterRecord(highlight, radius, 0, 40, 30)));
      EXPECT_TRUE(SameImage(dst, src)) << highlight << " " << radius;
    }
  }
}

TEST(DiffuseFilter, LevelsCurves) {
  std::vector<unsigned short> curve(CURVE_ENTRIES);
  // Normal mode without shadow or highlight: the identity.
  CDiffuseFilter::MakeLevelsCurve(DiffuseFilterRecord(false, 0, 0), curve.data());
  for (int v = 0; v < CURVE_ENTRIES; ++v) ASSERT_EQ(curve[size_t(v)], v);
  // With highlight 0 the glow ramps from 55000 to 60000, so 57500 gives 65535 / 2 = 32767.
  // Highlight 100 moves the start to 45000 and widens the ramp to 12000 levels, so one level in
  // gives 5. In normal mode highlight 100 lowers the white point to 45535, and 45534 comes out as
  // 65533.
  const struct {
    const char* name;
    CDiffuseFilter::_PARAM_ param;
    int v, expected;
  } cases[] = {
      {"highlight 0, below the glow", DiffuseFilterRecord(true, 0, 0), 55000, 0},
      {"highlight 0, half way in", DiffuseFilterRecord(true, 0, 0), 57500, 32767},
      {"highlight 0, fully from 60000", DiffuseFilterRecord(true, 0, 0), 60000, 65535},
      {"highlight 100 starts at 45000", DiffuseFilterRecord(true, 0, 0, 100), 45001, 65535 / 12000},
      {"normal, shadow 100", DiffuseFilterRecord(false, 0, 0, 0, 100), 3000, 0},
      {"normal, highlight 100 whitens from 45535", DiffuseFilterRecord(false, 0, 0, 100), 45535, 65535},
      {"normal, highlight 100 below its white point", DiffuseFilterRecord(false, 0, 0, 100), 45534,
       int(45534 * 65535.0 / 45535)},
  };
  for (const auto& c : cases) {
    CDiffuseFilter::MakeLevelsCurve(c.param, curve.data());
    EXPECT_EQ(curve[size_t(c.v)], c.expected) << c.name;
  }
}

TEST(DiffuseFilter, NormalModeMixesTheSourceWithItsBlur) {
  CTarnholtImage16 src, dst, blurred;
  Photo(src, 24, 18);
  ASSERT_TRUE(Glow(src, dst, DiffuseFilterRecord(false, 2.0, 35)));
  CGaussBlur blur;
  // Highlight and shadow are 0 here, which makes the levels curve the identity, so the plain blur
  // can stand in for the glow.
  ASSERT_TRUE(blur.GaussBlur(&src, &blurred, 2.0));
  for (uint32_t i = 0; i < src.m_nTotalPixel; ++i) {
    const CPixel16 s = src.m_pBuffer[i], b = blurred.m_pBuffer[i], d = dst.m_pBuffer[i];
    // The division truncates: a source of 1000 and a blur of 2001 give 135035 / 100 = 1350.
    const auto mix = [](int sv, int bv) { return uint16_t((sv * 65 + bv * 35) / 100); };
    ASSERT_EQ(d, CPixel16(mix(s.r, b.r), mix(s.g, b.g), mix(s.b, b.b), s.a)) << i;
  }
}

// Only the brightest tones glow: dark ones are added nothing, those from 60000 their whole blur.
TEST(DiffuseFilter, HighlightModeAddsOnlyBrightTones) {
  const struct {
    uint16_t level, expected;
  } cases[] = {{30000, 30000}, {55000, 55000}, {57500, 57500 + 32767 / 10}, {59000, 59000 + 52428 / 10},
               {60000, 65535}};
  // The picture is one flat colour, so blurring leaves its level alone and only the curve and the
  // amount of 10 percent count. 59000 is 0.8 of the way up the ramp, giving 52428, of which 5242
  // is added to make 64242. 60000 would reach 66553 and is held at 65535.
  for (const auto& c : cases) {
    CTarnholtImage16 src, dst;
    Fill(src, 12, 12, [&](int, int) { return CPixel16(c.level, c.level, c.level, 123); });
    ASSERT_TRUE(Glow(src, dst, DiffuseFilterRecord(true, 3.0, 10)));
    EXPECT_EQ(dst.GetPixel(6, 6), CPixel16(c.expected, c.expected, c.expected, 123)) << c.level;
  }
}

TEST(DiffuseFilter, SmallBandsGiveTheBytesOfOneBand) {
  CTarnholtImage16 src;
  Photo(src, 37, 96);
  for (const CDiffuseFilter::_PARAM_& p : {DiffuseFilterRecord(false, 2.0, 60, 20, 10), DiffuseFilterRecord(true, 7.5, 80, 50),
                                           DiffuseFilterRecord(false, 13.0, 100, 0, 40)}) {
    CTarnholtImage16 one;
    ASSERT_TRUE(Glow(src, one, p));
    // The reference for this record is already made. The pool lasts to the end of the loop body,
    // so the next record's reference is again rendered outside it.
    PoolScope pool(3);
    for (int rows : {1, 5, 13}) {
      CAlgorithm::ForceBandHeightForTest(rows);
      CTarnholtImage16 many;
      ASSERT_TRUE(Glow(src, many, p));
      EXPECT_TRUE(SameImage(many, one)) << p.m_dRadius << ", rows " << rows;
    }
    // The scheme runner may run a step over its own picture.
    CTarnholtImage16 inPlace;
    // The run overwrites its input, so it gets a duplicate and src stays intact for the next
    // record.
    ASSERT_TRUE(inPlace.DuplicateFrom(&src));
    CDiffuseFilter::_PARAM_ copy = p;
    // A blur reads neighbouring pixels, so writing results over ones still to be read would change
    // the outcome. Matching the two-image run rules that out.
    ASSERT_TRUE(CDiffuseFilter().RunSynchronously(&inPlace, &inPlace, &copy));
    EXPECT_TRUE(SameImage(inPlace, one)) << p.m_dRadius;
  }
}

TEST(DiffuseFilter, StoredRecordIsHeldToTheDialogsRanges) {
  CDiffuseFilter::_PARAM_ p = DiffuseFilterRecord(true, 2.5, 35, 7, 9);
  // Both paddings are dirtied so that the comparison below fails unless StoredCopy clears them.
  p.nPadding0[2] = 0x77;
  p.nPadding1 = 0x12345678;
  const CDiffuseFilter::_PARAM_ stored = p.StoredCopy();
  // The record is 32 bytes: the size first, the mode byte at offset 2, the radius at 8, then
  // amount, highlight and shadow at 16, 20 and 24. The rest must be zero.
  uint8_t expected[32] = {32, 0, 1, 0, 0, 0, 0, 0};
  const double radius = 2.5;
  std::memcpy(expected + 8, &radius, sizeof radius);
  expected[16] = 35;
  expected[20] = 7;
  expected[24] = 9;
  EXPECT_EQ(std::memcmp(&stored, expected, sizeof expected), 0);

  const struct {
    const char* name;
    CDiffuseFilter::_PARAM_ record;
    double radius;
    int amount, highlight, shadow;
  } cases[] = {
      {"in range", DiffuseFilterRecord(false, 30, 35, 0, 0), 30, 35, 0, 0},
      {"negative", DiffuseFilterRecord(false, -4, -1, -2, -3), 0, 0, 0, 0},
      {"too large", DiffuseFilterRecord(false, 1e12, 900, 101, 1 << 30), CDiffuseFilter::MAX_RADIUS, 100, 100, 100},
      {"radius not a number", DiffuseFilterRecord(false, std::numeric_limits<double>::quiet_NaN(), 50), 0, 50, 0, 0},
  };
  for (const auto& c : cases) {
    const CDiffuseFilter::_PARAM_ back = CDiffuseFilter::ParamFromStored(&c.record, sizeof c.record);
    // The NaN case needs its own handling, because NaN compares false with both bounds and would
    // pass through an ordinary clamp. This check would catch that, as NaN equals nothing.
    EXPECT_EQ(back.m_dRadius, c.radius) << c.name;
    EXPECT_EQ(back.m_nAmount, c.amount) << c.name;
    EXPECT_EQ(back.m_nHighlight, c.highlight) << c.name;
    EXPECT_EQ(back.m_nShadow, c.shadow) << c.name;
  }
  // The mode byte of a stored record is any byte; anything but 0 is highlight.
  CDiffuseFilter::_PARAM_ odd = DiffuseFilterRecord(false, 1, 1);
  // The byte is written directly because a bool cannot properly hold 5. The result is read back as
  // a byte too, to show that it was normalised to 1.
  reinterpret_cast<uint8_t*>(&odd)[2] = 5;
  uint8_t bytes[32];
  std::memcpy(bytes, &odd, sizeof bytes);
  const CDiffuseFilter::_PARAM_ mode = CDiffuseFilter::ParamFromStored(bytes, sizeof bytes);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(&mode)[2], 1);
}

}  // namespace
