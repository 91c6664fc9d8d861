/*
 * Checks CColorAdjust and CColorContrast by running them on small painted images and comparing the
 * result with the source, either byte by byte through Same or as hue, saturation and lightness
 * through Hsl. Colours supplies most of the sources and Adjust does the run. RangeToMap and the
 * reading of stored records are tested on their own, without an image. In converted pixels, r
 * holds the hue, g the saturation and b the lightness.
 */
#include "ColorAdjust.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "ColorSpace.h"
#include "support/TestPlanes.h"

namespace {

// The sizes are compared first, so memcmp never reads past the end of the shorter buffer.
bool Same(const CTarnholtImage16& a, const CTarnholtImage16& b) {
  return a.m_nBufferSize == b.m_nBufferSize && std::memcmp(a.m_pBuffer, b.m_pBuffer, a.m_nBufferSize) == 0;
}

// Saturated colours round the hue circle, with greys in the last row.
void Colours(CTarnholtImage16& image) {
  Fill(image, 12, 4, [](int x, int y) {
    if (y == 3) {
      const uint16_t v = uint16_t(x * 5000);
      return CPixel16(v, v, v, 11);
    }
    // Twelve steps of 5461 cover 65532, almost exactly one turn. The alpha of 11 is an unusual
    // value, so a test can see whether it was carried through.
    CPixel16 hsl(uint16_t(x * 5461), uint16_t(40000 + y * 8000), uint16_t(20000 + y * 6000), 11);
    CColorSpace::HSLToRGB(&hsl, 1);
    return hsl;
  });
}

CPixel16 Hsl(CPixel16 p) {
  CColorSpace::RGBToHSL(&p, 1);
  return p;
}

// The shorter way round the circle. The remainder is needed because a caller may add half a turn
// without wrapping: for 1000 and 65768 the difference is 64768, and 65536 - 64768 = 768.
int HueDistance(int a, int b) {
  const int d = std::abs(a - b) % 65536;
  return std::min(d, 65536 - d);
}

void Adjust(CTarnholtImage16& source, CColorAdjust::_PARAM_ record, CTarnholtImage16& out) {
  EXPECT_TRUE(CColorAdjust().RunSynchronously(&source, &out, &record));
}

TEST(ColorAdjust, HueOfEitherFullShiftIsHalfATurn) {
  CTarnholtImage16 source;
  Colours(source);
  for (int hue : {100, -100}) {
    CColorAdjust::_PARAM_ record;
    record.m_nHue = hue;
    CTarnholtImage16 out;
    Adjust(source, record, out);
    // Only the first 36 pixels, three rows of 12, are checked, because the greys in the last row
    // have no hue to compare. The tolerance of 200 is about one degree.
    for (uint32_t i = 0; i < 36; ++i)
      EXPECT_LE(HueDistance(Hsl(out.m_pBuffer[i]).r, Hsl(source.m_pBuffer[i]).r + 32768), 200) << hue << " at " << i;
  }
}

TEST(ColorAdjust, NoSaturationGivesGrey) {
  CTarnholtImage16 source;
  Colours(source);
  CColorAdjust::_PARAM_ record;
  record.m_nSaturation = -100;
  CTarnholtImage16 out;
    Adjust(source, record, out);
  for (uint32_t i = 0; i < out.m_nTotalPixel; ++i) {
    const CPixel16 p = out.m_pBuffer[i];
    EXPECT_TRUE(p.r == p.g && p.g == p.b && p.a == 11) << i;
  }
}

TEST(ColorAdjust, ZeroValuesCopyWithOrWithoutARange) {
  CTarnholtImage16 source;
  Colours(source);
  for (int balance : {0, 1}) {
    for (int range : {0, 1}) {
      CColorAdjust::_PARAM_ record;
      record.m_bBalance = balance;
      record.m_bHueRange = range;
      // The upper points sit at the end of the hue scale, so the range has no falling slope below
      // it.
      record.m_rgnRange[2] = record.m_rgnRange[3] = 65535;
      CTarnholtImage16 out;
      Adjust(source, record, out);
      EXPECT_TRUE(Same(out, source)) << balance << range;
    }
  }
}

TEST(ColorAdjust, GreysNeverChangeInsideARange) {
  CTarnholtImage16 source;
  Colours(source);
  for (int balance : {0, 1}) {
    CColorAdjust::_PARAM_ record;
    // Values for both modes are set, so each setting of m_bBalance has something to apply.
    record.m_bBalance = balance;
    record.m_nRed = 60;
    record.m_nHue = 40;
    record.m_nLightness = 50;
    record.m_bHueRange = 1;
    record.m_rgnRange[2] = record.m_rgnRange[3] = 65535;
    CTarnholtImage16 out;
    Adjust(source, record, out);
    for (uint32_t x = 0; x < 12; ++x) EXPECT_EQ(out.GetPixel(x, 3), source.GetPixel(x, 3)) << balance << " " << x;
    // A coloured pixel has to change; otherwise a run that did nothing would pass as well.
    EXPECT_NE(out.GetPixel(4, 1), source.GetPixel(4, 1));
  }
}

TEST(ColorAdjust, PositiveBalanceShiftWeakensItsChannel) {
  CTarnholtImage16 source;
  Fill(source, 1, 1, [](int, int) { return CPixel16(20000, 20000, 20000); });
  CColorAdjust::_PARAM_ record;
  record.m_bBalance = 1;
  record.m_nRed = 50;
  CTarnholtImage16 out;
  Adjust(source, record, out);
  const CPixel16 p = out.GetPixel(0, 0);
  EXPECT_LT(p.r, p.g);
  // Green and blue started equal and must stay equal, so the shift is seen to act on red alone.
  EXPECT_EQ(p.g, p.b);
}

TEST(RangeToMap, RampsEdgesAndOffsets) {
  struct Case {
    int points[4];
    int offset;
    std::vector<std::pair<int, int>> expected;  // hue index, weight
  } cases[] = {
      {{1000, 2000, 3000, 4000},
       0,
       {{999, 0}, {1000, 0}, {1500, 127}, {2000, 255}, {2999, 255}, {3500, 128}, {4000, 0}}},
      {{1000, 1000, 3000, 3000}, 0, {{999, 0}, {1000, 255}, {2999, 255}, {3000, 0}}},  // hard edges
      {{0, 0, 1000, 1000}, -500, {{0, 0}, {499, 0}, {500, 255}, {1499, 255}, {1500, 0}}},  // below p0
      {{0, 0, 1000, 1000}, 65000, {{535, 0}, {536, 255}, {1000, 255}, {1536, 0}}},  // round the circle
  };
  std::vector<unsigned char> map(65536);
  for (const Case& c : cases) {
    // Weight rises from the first point to the second, holds at 255, then falls from the third to
    // the fourth: at 1500 it is 500 * 255 / 1000 = 127. The offset is added to the hue before the
    // lookup, modulo 65536, so with 65000 hue 536 reads position 0 and gets 255.
    RangeToMap(c.points, c.offset, map.data());
    for (const auto& [hue, weight] : c.expected) EXPECT_EQ(map[size_t(hue)], weight) << c.offset << " at " << hue;
  }
}

TEST(ColorAdjustStep, ReplayClampsToTheDialog) {
  CColorAdjust::_PARAM_ record;
  record.m_bHueRange = 5;
  record.m_nRed = 300;
  record.m_nLightness = -300;
  record.m_rgnRange[0] = -4;
  record.m_rgnRange[3] = 70000;
  record.m_nRangeOffset = -10;
  const CColorAdjust::_PARAM_ stored = record.StoredCopy();
  const CColorAdjust::_PARAM_ p = CColorAdjust::ParamFromStored(&stored, sizeof stored);
  EXPECT_EQ(p.m_bHueRange, 1);
  EXPECT_EQ(p.m_nRed, 100);
  EXPECT_EQ(p.m_nLightness, -100);
  EXPECT_EQ(p.m_rgnRange[0], 0);
  EXPECT_EQ(p.m_rgnRange[3], 65535);
  EXPECT_EQ(p.m_nRangeOffset, 0);
  // Twelve bytes reach as far as m_nRed but not m_nLightness, so red is still clamped from 300 to
  // 100 while lightness falls back to 0. The size is set to the full 56 again.
  const CColorAdjust::_PARAM_ cut = CColorAdjust::ParamFromStored(&stored, 12);
  EXPECT_EQ(cut.m_nRed, 100);
  EXPECT_EQ(cut.m_nLightness, 0);
  EXPECT_EQ(cut.nSize, 56);
}

TEST(ColorContrast, ZeroCopiesOtherwiseOnlySaturationChanges) {
  CTarnholtImage16 source;
  Fill(source, 60, 60, [](int x, int y) {
    // Saturation jumps from 10000 to 50000 at column 30, which gives the contrast step a border to
    // work on. Columns 28 and 31 are then read, one on each side of it.
    CPixel16 hsl(uint16_t(x * 1000), uint16_t(x < 30 ? 10000 : 50000), uint16_t(25000 + y * 100));
    CColorSpace::HSLToRGB(&hsl, 1);
    return hsl;
  });
  CColorContrast::_PARAM_ record;
  CTarnholtImage16 out;
  ASSERT_TRUE(CColorContrast().RunSynchronously(&source, &out, &record));
  EXPECT_TRUE(Same(source, out));

  record.m_nAmount = 80;
  ASSERT_TRUE(CColorContrast().RunSynchronously(&source, &out, &record));
  // The dull side of the border gets duller, the colourful side more colourful.
  EXPECT_LT(Hsl(out.GetPixel(28, 30)).g, Hsl(source.GetPixel(28, 30)).g);
  EXPECT_GT(Hsl(out.GetPixel(31, 30)).g, Hsl(source.GetPixel(31, 30)).g);
  // Hue and lightness must survive in every pixel. The small tolerances cover the rounding of the
  // trip from RGB to HSL and back.
  for (uint32_t i = 0; i < out.m_nTotalPixel; ++i) {
    const CPixel16 a = Hsl(out.m_pBuffer[i]), b = Hsl(source.m_pBuffer[i]);
    EXPECT_LE(HueDistance(a.r, b.r), 300) << i;
    EXPECT_NEAR(a.b, b.b, 60) << i;
  }
}

}  // namespace
