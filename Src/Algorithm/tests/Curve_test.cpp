/*
 * Runs the brightness/contrast, channel curve and HSL curve steps on small generated pictures and
 * compares the pixels with values worked out in the test. A second group turns parameters into
 * their stored bytes and back, checking sizes, refusals and limits. Curve tables are plain arrays
 * laid end to end, CURVE_ENTRIES to a table, and a 16-bit level is its own index. A step gets a
 * source, a destination and either a record or a bare table pointer, and its bool result tells
 * whether it accepted them.
 */
#include "Curve.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ColorSpace.h"
#include "support/TestPlanes.h"

namespace {

// Red rises and green falls along x, while blue wraps at 65536 (15 * 7 * 997 = 104685 becomes
// 39149), so the channels rarely agree and a swapped one shows up.
void Colours(CTarnholtImage16& image) {
  Fill(image, 16, 8, [](int x, int y) {
    return CPixel16(uint16_t(x * 4000 + y * 300), uint16_t(65535 - x * 3500), uint16_t((x * y * 997) % 65536),
                    uint16_t(y * 8000));
  });
}

// The size check comes first and short-circuits, so memcmp never reads past the smaller buffer.
// Alpha is part of the comparison.
bool Same(const CTarnholtImage16& a, const CTarnholtImage16& b) {
  return a.m_nBufferSize == b.m_nBufferSize && std::memcmp(a.m_pBuffer, b.m_pBuffer, a.m_nBufferSize) == 0;
}

// Builds one flat table per value, in the given order. A flat table shows which table a channel
// used, whatever the pixel's level.
std::vector<unsigned short> Constant(std::initializer_list<unsigned short> values) {
  std::vector<unsigned short> tables;
  for (unsigned short v : values) tables.insert(tables.end(), CURVE_ENTRIES, v);
  return tables;
}

TEST(BrightnessContrast, ZeroCopiesAndFullNegativeContrastFlattensOutsideTheKnees) {
  CTarnholtImage16 source, copy, flat;
  Fill(source, 256, 1, [](int x, int) { return CPixel16(uint16_t(x * 256), uint16_t(x * 256), uint16_t(x * 256), 7); });
  CBrightnessContrast::_PARAM_ record;
  // The record still has its defaults here, so this also pins that a fresh record changes nothing.
  ASSERT_TRUE(CBrightnessContrast().RunSynchronously(&source, &copy, &record));
  EXPECT_TRUE(Same(source, copy));

  record.m_nContrast = -100;
  ASSERT_TRUE(CBrightnessContrast().RunSynchronously(&source, &flat, &record));
  for (uint32_t x = 0; x < 256; ++x) {
    const int v = source.GetPixel(x, 0).r, out = flat.GetPixel(x, 0).r;
    // The flat zone is 20000 to 45536. In steps of 256 that takes in x = 79 (20224) to x = 177
    // (45312), while x = 78 (19968) already belongs to the blend.
    if (std::abs(v - 32768) <= 12768) {
      EXPECT_EQ(out, 32768) << v;
    } else {
      // Inside the knees the level is blended back toward itself.
      EXPECT_TRUE(v < 32768 ? out >= v && out <= 32768 : out <= v && out >= 32768) << v << " -> " << out;
    }
    EXPECT_EQ(flat.GetPixel(x, 0).a, 7);
  }
  // At the black end the blend has come almost all the way back to the input, so even full
  // negative contrast must not lift black by more than one level.
  EXPECT_LE(flat.GetPixel(0, 0).r, 1);
}

TEST(Curve, ChannelsPickTheirTables) {
  CTarnholtImage16 source;
  Colours(source);
  const std::vector<unsigned short> three = Constant({1000, 2000, 3000});
  // Channel 0 sends the three colours through one table, channel 2 needs three. The refused cases
  // are a null table, a size one entry short of a table, and a single table for channel 3, which
  // needs three.
  struct Case {
    int channel;
    const unsigned short* table;
    int size;
    bool ok;
    CPixel16 expected;  // every pixel's colour; alpha is the source's
  } cases[] = {
      {0, three.data(), CURVE_ENTRIES, true, CPixel16(1000, 1000, 1000)},
      {2, three.data(), 3 * CURVE_ENTRIES, true, CPixel16(1000, 2000, 3000)},
      {0, nullptr, CURVE_ENTRIES, false, {}},
      {4, three.data(), CURVE_ENTRIES - 1, false, {}},
      {3, three.data(), CURVE_ENTRIES, false, {}},
  };
  for (const Case& c : cases) {
    CCurve::_PARAM_ record;
    record.m_nChannel = c.channel;
    record.m_pwCurve = c.table;
    record.m_nCurveSize = c.size;
    CTarnholtImage16 out;
    ASSERT_EQ(CCurve().RunSynchronously(&source, &out, &record), c.ok) << c.channel;
    // A refused run promises no output, so there are no pixels to compare.
    if (!c.ok) continue;
    for (uint32_t i = 0; i < out.m_nTotalPixel; ++i) {
      CPixel16 expected = c.expected;
      expected.a = source.m_pBuffer[i].a;
      ASSERT_EQ(out.m_pBuffer[i], expected) << c.channel << " at " << i;
    }
  }
}

// Tables that bend every level, against the lookup written out per sample on an odd size.
TEST(Curve, EachColourGoesThroughItsTableByItsOwnValue) {
  CTarnholtImage16 source;
  Fill(source, 17, 9, [](int x, int y) {
    const uint32_t n = PositionHash(x, y);
    return CPixel16(uint16_t(n % 65536), uint16_t(n >> 16), uint16_t(x * 3001 + y * 7), uint16_t(y * 7000 + x));
  });
  std::vector<unsigned short> tables(3 * CURVE_ENTRIES);
  // The slopes 2, 3 and 4 and the offsets 0, 977 and 1954 keep the tables apart. In table 1, entry
  // 30000 is 90977 % 65536 = 25441.
  for (int t = 0; t < 3; ++t)
    for (int i = 0; i < CURVE_ENTRIES; ++i) tables[size_t(t * CURVE_ENTRIES + i)] = uint16_t((i * (t + 2) + 977 * t) % 65536);
  for (const int channel : {CCurve::CHANNEL_ALL, CCurve::CHANNEL_RED, CCurve::CHANNEL_BLUE}) {
    CCurve::_PARAM_ record;
    record.m_nChannel = channel;
    record.m_pwCurve = tables.data();
    record.m_nCurveSize = 3 * CURVE_ENTRIES;
    CTarnholtImage16 out;
    ASSERT_TRUE(CCurve().RunSynchronously(&source, &out, &record));
    const unsigned short* red = tables.data();
    // CHANNEL_ALL uses the first table for the three colours even though three are supplied. The
    // red and blue channels still put green and blue through the second and third tables, so
    // choosing one colour does not limit the step to it.
    const unsigned short* green = channel == CCurve::CHANNEL_ALL ? red : red + CURVE_ENTRIES;
    const unsigned short* blue = channel == CCurve::CHANNEL_ALL ? red : red + 2 * CURVE_ENTRIES;
    for (uint32_t i = 0; i < source.m_nTotalPixel; ++i) {
      const CPixel16 p = source.m_pBuffer[i];
      ASSERT_EQ(out.m_pBuffer[i], CPixel16(red[p.r], green[p.g], blue[p.b], p.a)) << channel << " at " << i;
    }
  }
}

TEST(Curve, ChannelFiveCopiesWhateverItsTable) {
  CTarnholtImage16 source, out;
  Colours(source);
  CCurve::_PARAM_ record;
  // The table fields keep their defaults. Channel 0 with a null table is refused, but channel 5
  // must succeed without being given one.
  record.m_nChannel = 5;
  ASSERT_TRUE(CCurve().RunSynchronously(&source, &out, &record));
  EXPECT_TRUE(Same(source, out));
}

TEST(Curve, LuminanceCurveKeepsGreysGrey) {
  CTarnholtImage16 source, out;
  Fill(source, 8, 1, [](int x, int) { return CPixel16(uint16_t(x * 8000), uint16_t(x * 8000), uint16_t(x * 8000)); });
  std::vector<unsigned short> half(CURVE_ENTRIES);
  // Halving makes the target easy to state: a grey of 24000 (x = 3) should land within 40 levels
  // of 12000, and its green and blue within 40 of its red.
  for (int i = 0; i < CURVE_ENTRIES; ++i) half[size_t(i)] = uint16_t(i / 2);
  CCurve::_PARAM_ record;
  record.m_nChannel = CCurve::CHANNEL_LUMINANCE;
  record.m_pwCurve = half.data();
  record.m_nCurveSize = CURVE_ENTRIES;
  ASSERT_TRUE(CCurve().RunSynchronously(&source, &out, &record));
  for (uint32_t x = 0; x < 8; ++x) {
    const CPixel16 p = out.GetPixel(x, 0);
    EXPECT_NEAR(p.r, x * 4000, 40) << x;
    EXPECT_NEAR(p.g, p.r, 40) << x;
    EXPECT_NEAR(p.b, p.r, 40) << x;
  }
}

TEST(HSBCurve, NeutralTablesGiveOnlyTheRoundTrip) {
  CTarnholtImage16 source, out;
  Colours(source);
  // 32768 is the no-change entry in these tables. The result still passes through HSL and back, so
  // it is compared with that bare conversion and not with the source.
  const std::vector<unsigned short> neutral = Constant({32768, 32768, 32768});
  ASSERT_TRUE(CHSBCurve().RunSynchronously(&source, &out, const_cast<unsigned short*>(neutral.data())));
  CTarnholtImage16 roundTrip;
  ASSERT_TRUE(roundTrip.DuplicateFrom(&source));
  CColorSpace::RGBToHSL(roundTrip.m_pBuffer, roundTrip.m_nTotalPixel);
  CColorSpace::HSLToRGB(roundTrip.m_pBuffer, roundTrip.m_nTotalPixel);
  EXPECT_TRUE(Same(roundTrip, out));
  // This step takes the bare table pointer as its parameter, and a null one is refused.
  EXPECT_FALSE(CHSBCurve().RunSynchronously(&source, &out, nullptr));
}

TEST(HSBCurve, LightnessActsOnColoursNotOnGreys) {
  CTarnholtImage16 source, out;
  Fill(source, 2, 1, [](int x, int) { return x == 0 ? CPixel16(20000, 20000, 20000) : CPixel16(20000, 2000, 2000); });
  // Only the third table leaves the neutral value, so a change in the result comes from lightness
  // alone.
  const std::vector<unsigned short> brighter = Constant({32768, 32768, 65535});
  ASSERT_TRUE(CHSBCurve().RunSynchronously(&source, &out, const_cast<unsigned short*>(brighter.data())));
  CPixel16 grey = source.GetPixel(0, 0);
  CColorSpace::RGBToHSL(&grey, 1);
  CColorSpace::HSLToRGB(&grey, 1);
  // The grey must match its own conversion to HSL and back exactly, although the lightness table
  // is at its maximum.
  EXPECT_EQ(out.GetPixel(0, 0), grey);
  EXPECT_GT(out.GetPixel(1, 0).r, 30000);
}

// A table that is exactly what its compressed form decompresses to.
std::vector<unsigned short> Decompressed(int nTables) {
  std::vector<unsigned short> tables(size_t(nTables) * CURVE_ENTRIES);
  unsigned short samples[COMPRESSED_CURVE_SAMPLES];
  for (int t = 0; t < nTables; ++t) {
    for (int k = 0; k < COMPRESSED_CURVE_SAMPLES; ++k) samples[k] = uint16_t((k * 509 + t * 7000) % 65536);
    DecompressCurve(tables.data() + size_t(t) * CURVE_ENTRIES, samples);
  }
  return tables;
}

TEST(CurveStep, StoredFormsRoundTrip) {
  for (int channel : {0, 1, 3, 4}) {
    // Channels 0 and 4 store one table, 1 and 3 store three. The form is one channel byte plus 264
    // bytes per table, so 265 or 793 bytes. That is far smaller than a table, so only tables built
    // from samples can be expected back unchanged.
    const int nTables = channel == 0 || channel == 4 ? 1 : 3;
    const std::vector<unsigned short> tables = Decompressed(nTables);
    CCurve::_PARAM_ record;
    record.m_nChannel = channel;
    record.m_nCurveSize = int32_t(tables.size());
    record.m_pwCurve = tables.data();
    const std::vector<uint8_t> bytes = CCurve::StoredBytes(record);
    ASSERT_EQ(bytes.size(), size_t(1 + 264 * nTables)) << channel;
    CCurve::STORED_STEP step;
    ASSERT_TRUE(CCurve::ParamFromStored(bytes.data(), bytes.size(), step)) << channel;
    EXPECT_EQ(step.param.m_nChannel, channel);
    EXPECT_EQ(step.param.m_nCurveSize, int32_t(tables.size()));
    // The decoded record borrows its table from the step that owns it, so the step must outlive
    // any use of the record.
    ASSERT_EQ(step.param.m_pwCurve, step.tables.get());
    EXPECT_EQ(std::memcmp(step.param.m_pwCurve, tables.data(), tables.size() * 2), 0) << channel;
    EXPECT_EQ(CCurve::StoredBytes(step.param), bytes) << channel;
    // One byte short of the channel's form is refused.
    EXPECT_FALSE(CCurve::ParamFromStored(bytes.data(), bytes.size() - 1, step)) << channel;
    // The step still held a table from the successful decode; a refusal must not leave the record
    // pointing at it.
    EXPECT_EQ(step.param.m_pwCurve, nullptr);
  }
  const std::vector<unsigned short> hsl = Decompressed(3);
  // The HSL form has no channel byte: three tables of 264 bytes make 792.
  const std::vector<uint8_t> bytes = CHSBCurve::StoredBytes(hsl.data());
  ASSERT_EQ(bytes.size(), 792u);
  CScratch<unsigned short> tables;
  ASSERT_TRUE(CHSBCurve::ParamFromStored(bytes.data(), bytes.size(), tables));
  EXPECT_EQ(std::memcmp(tables.get(), hsl.data(), hsl.size() * 2), 0);
  EXPECT_EQ(CHSBCurve::StoredBytes(tables.get()), bytes);
  EXPECT_FALSE(CHSBCurve::ParamFromStored(bytes.data(), 791, tables));
}

TEST(CurveStep, UnknownChannelDecodesNoTableAndCopies) {
  // The channel byte alone is a complete form when the channel has no table. Zero bytes lack even
  // that and are refused below.
  const uint8_t bytes[] = {9};
  CCurve::STORED_STEP step;
  ASSERT_TRUE(CCurve::ParamFromStored(bytes, 1, step));
  EXPECT_EQ(step.param.m_nChannel, 9);
  EXPECT_EQ(step.param.m_pwCurve, nullptr);
  CTarnholtImage16 source, out;
  Colours(source);
  ASSERT_TRUE(CCurve().RunSynchronously(&source, &out, &step.param));
  EXPECT_TRUE(Same(source, out));
  EXPECT_FALSE(CCurve::ParamFromStored(bytes, 0, step));
}

TEST(BrightnessContrastStep, ReplayKeepsDefaultsAndClamps) {
  struct Case {
    std::vector<int32_t> words;  // the first holds the size field in its low half
    size_t bytes;
    int brightness, contrast;
  } cases[] = {
      {{12, 40, -60}, 12, 40, -60},
      {{12, 400, -600}, 12, 100, -100},
      {{8, 40, -60}, 12, 40, 0},      // an older, shorter record
      {{60, 40, -60}, 8, 40, 0},      // a size field beyond the bytes present
      {{}, 0, 0, 0},                  // empty
  };
  for (const Case& c : cases) {
    const CBrightnessContrast::_PARAM_ p = CBrightnessContrast::ParamFromStored(c.words.data(), c.bytes);
    // The result reports the full size whatever the stored size field said, because missing fields
    // have been filled with defaults.
    EXPECT_EQ(p.nSize, 12);
    EXPECT_EQ(p.m_nBrightness, c.brightness) << c.bytes;
    EXPECT_EQ(p.m_nContrast, c.contrast) << c.bytes;
  }
  CBrightnessContrast::_PARAM_ record;
  // Stray padding must not reach the stored bytes, or equal settings would be stored differently.
  record.nPadding = 0xBEEF;
  record.m_nBrightness = 5;
  const CBrightnessContrast::_PARAM_ stored = record.StoredCopy();
  EXPECT_EQ(stored.nPadding, 0);
  EXPECT_EQ(CBrightnessContrast::ParamFromStored(&stored, sizeof stored).m_nBrightness, 5);
}

}  // namespace
