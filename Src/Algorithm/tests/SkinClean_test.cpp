/*
 * Runs the skin cleaning step on a synthetic portrait and checks its parts alone: the stored
 * record, the skin tables and the smoothing kernel. Portrait draws a noisy disc in the same colour
 * that SkinCleanRecord passes as the skin colour, so the disc is masked as skin and the background
 * is not. Smooth runs the step, after which tests read the mask and tone image left in the object
 * beside the output. The texture depends on a seed held by the object, which has to be set before
 * the run.
 */
#include "SkinClean.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "AutomationScheme.h"
#include "ColorSpace.h"
#include "support/TestPlanes.h"

namespace {

using PARAM = CSkinClean::_PARAM_;

const CPixel16 SKIN(30000, 18000, 12000, 65535);

PARAM SkinCleanRecord(int amount, bool nrMethod = false, bool texture = false) {
  PARAM p;
  p.m_nRadius = 3;
  p.m_nAmount = amount;
  p.m_bNRMethod = nrMethod;
  p.m_bFakeTexture = texture;
  p.m_SkinColor = SKIN;
  return p;
}

// A noisy skin-coloured disc on a blue-grey background, the same on every run.
void Portrait(CTarnholtImage16& image, uint32_t w, uint32_t h) {
  std::mt19937 engine(5);
  std::normal_distribution<double> noise(0, 4 * 257);
  Fill(image, w, h, [&](int x, int y) {
    const int dx = x - int(w) / 2, dy = y - int(h) / 2;
    // The disc's radius is a third of the width: 300 wide gives 90000 / 9 = 100 squared, around
    // (150, 135).
    const bool skin = dx * dx + dy * dy < int(w * w) / 9;
    const double n = noise(engine);
    // Clamping happens on the long, before the cast, as a noisy value outside 0..65535 would
    // otherwise wrap.
    const auto v = [&](int base) { return uint16_t(std::clamp(std::lround(base + (skin ? n : 0)), 0L, 65535L)); };
    return skin ? CPixel16(v(SKIN.r), v(SKIN.g), v(SKIN.b), uint16_t(60000 + x))
                : CPixel16(9000, 14000, uint16_t(30000 + y * 10), uint16_t(60000 + y));
  });
}

// The record comes by value, so the step gets the address of a copy and the caller can go on using
// its own.
bool Smooth(CSkinClean& skin, const CTarnholtImage16& src, CTarnholtImage16& dst, PARAM param) {
  return skin.RunSynchronously(const_cast<CTarnholtImage16*>(&src), &dst, &param);
}

// Standard deviation of green in a square, from the mean of the squares less the square of the
// mean. The square must lie inside the image.
double Spread(const CTarnholtImage16& image, int x0, int y0, int side) {
  double sum = 0, squares = 0;
  for (int y = y0; y < y0 + side; ++y)
    for (int x = x0; x < x0 + side; ++x) {
      const double v = image.GetBuffer(uint32_t(x), uint32_t(y))->g;
      sum += v;
      squares += v * v;
    }
  const double n = double(side) * side;
  return std::sqrt(squares / n - (sum / n) * (sum / n));
}

TEST(SkinClean, RecordLayout) {
  const PARAM p;
  EXPECT_EQ(p.nSize, 40);
  EXPECT_EQ(CSkinClean::STEP_KIND, 37);
  // Looked at byte by byte because stored records are compared whole with memcmp, where stray
  // padding would count as a difference.
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&p);
  // Padding and the skin colour start at zero.
  for (const size_t i : {2u, 3u, 28u, 29u, 30u, 31u, 32u, 35u, 39u}) EXPECT_EQ(bytes[i], 0) << i;
}

TEST(SkinClean, StoredRecordIsHeldToTheDialogRanges) {
  PARAM wild = SkinCleanRecord(250, true, true);
  wild.m_nRadius = 0;
  wild.m_nLight = -40;
  wild.m_nPink = 300;
  wild.m_bNRMethod = 7;
  wild.nPadding0 = 0xABCD;
  const PARAM read = CSkinClean::ParamFromStored(&wild, sizeof wild);
  EXPECT_EQ(read.m_nRadius, 1);
  EXPECT_EQ(read.m_nAmount, 100);
  EXPECT_EQ(read.m_nLight, -3);
  EXPECT_EQ(read.m_nPink, 100);
  EXPECT_EQ(read.m_bNRMethod, 1);
  EXPECT_EQ(read.nPadding0, 0);
  EXPECT_EQ(read.m_SkinColor.r, SKIN.r);
  // Schemes replay step kind 37 through the same reader.
  const CAutomationScheme::STEP_KIND& row = CAutomationScheme::KindRow(CSkinClean::STEP_KIND);
  ASSERT_TRUE(row.pMake && row.pDecode);
  EXPECT_TRUE(dynamic_cast<CSkinClean*>(row.pMake().get()));
  const std::shared_ptr<void> decoded = row.pDecode(reinterpret_cast<const uint8_t*>(&wild), sizeof wild);
  ASSERT_TRUE(decoded);
  // Covers all 40 bytes, so the decoder must clear the padding 0xABCD as well as clamp the fields.
  EXPECT_EQ(std::memcmp(decoded.get(), &read, sizeof read), 0);
  wild.m_nPink = -20;
  EXPECT_EQ(CSkinClean::ParamFromStored(&wild, sizeof wild).m_nPink, 0);
  // A short record keeps the defaults for its tail.
  const PARAM cut = CSkinClean::ParamFromStored(&wild, 12);
  EXPECT_EQ(cut.nSize, 40);
  EXPECT_EQ(cut.m_nAmount, 100);
  // The stored light of -40 would have come out as -3, so 0 shows that it was not read from beyond
  // the 12 bytes.
  EXPECT_EQ(cut.m_nLight, 0);
  EXPECT_EQ(cut.m_SkinColor.g, 0);
}

TEST(SkinClean, SkinTablesShapes) {
  std::vector<uint8_t> hue(65536), saturation(65536), lightness(65536);
  CSkinClean::SkinTables(SKIN, hue.data(), saturation.data(), lightness.data());
  CPixel16 hsl = SKIN;
  CColorSpace::RGBToHSL(&hsl, 1);
  const int h0 = hsl.r, s0 = hsl.g, l0 = hsl.b;
  struct CASE {
    // May be negative, as in h0 - 20000 for a small hue; the lookup adds 65536 and takes the
    // remainder.
    int at;
    // The expected values truncate the drop, not the result: 3500 away gives 255 - 255 * 1500 /
    // 3000 = 255 - 127 = 128, and 4999 away still gives 1.
    int value;
  };
  // The hue ramp: full up to 2000 away, none from 5000, wrapping round the circle.
  for (const CASE c : {CASE{h0, 255}, CASE{h0 + 1999, 255}, CASE{h0 - 2000, 255}, CASE{h0 + 2012, 254},
                       CASE{h0 + 3500, 128}, CASE{h0 - 4999, 1}, CASE{h0 + 5000, 0}, CASE{h0 - 20000, 0}})
    EXPECT_EQ(hue[size_t((c.at + 65536) % 65536)], c.value) << c.at - h0;
  // Saturation: 255 x clamp(2 i / S0 - 0.3) below the sample, a plateau up to halfway to
  // white, then a fall to 0.
  const int sMid = (s0 + 65535) / 2;
  // At s0 / 2 the ramp is 2 * 0.5 - 0.3 = 0.7, and 255 * 0.7 = 178.5 is cut to 178. At 15 % it
  // just reaches 0, at 66 % it passes 1 and is clamped.
  for (const CASE c : {CASE{0, 0}, CASE{s0 * 15 / 100, 0}, CASE{s0 / 2, 178}, CASE{s0 * 66 / 100, 255},
                       CASE{s0, 255}, CASE{sMid - 1, 255}, CASE{65535, 0}})
    EXPECT_EQ(saturation[size_t(c.at)], c.value) << c.at;
  EXPECT_EQ(saturation[size_t(sMid + (65535 - sMid) / 2)], 255 - (65535 - sMid) / 2 * 255 / (65535 - sMid));
  // Lightness: 255 x clamp(2.5 i / L0 - 0.2), the same plateau and fall.
  const int lMid = (l0 + 65535) / 2;
  for (const CASE c : {CASE{l0 * 8 / 100, 0}, CASE{l0 / 2, 255}, CASE{lMid - 1, 255},
                       CASE{65535, 0}})
    EXPECT_EQ(lightness[size_t(c.at)], c.value) << c.at;

  // A sample at full saturation (pure red) or at white keeps 255 from there to the end.
  CSkinClean::SkinTables(CPixel16(65535, 0, 0, 65535), hue.data(), saturation.data(), lightness.data());
  // Here the midpoint (65535 + 65535) / 2 is already the last entry, so the fall has no length to
  // be divided by.
  EXPECT_EQ(saturation[65535], 255);
  CSkinClean::SkinTables(CPixel16(65535, 65535, 65535, 65535), hue.data(), saturation.data(), lightness.data());
  EXPECT_EQ(lightness[65535], 255);
}

// The weights match 255 * exp(-i * i / (2 * r * r)) cut to an integer: for radius 1, 154.7 gives
// 154, 34.5 gives 34 and 2.8 gives 2. They are stored symmetrically around index 128, and
// m_nKernelRadius counts the nonzero ones from the centre outwards, the centre included.
TEST(SkinClean, KernelWeightsAndRadius) {
  struct CASE {
    int radius;
    std::vector<int> weights;  // from the centre out
  };
  // A stored radius of 0 runs as 1.
  for (const CASE& c : {CASE{1, {255, 154, 34, 2}}, CASE{0, {255, 154, 34, 2}}}) {
    CSkinClean skin;
    skin.m_Param.m_nRadius = c.radius;
    skin.BuildKernel();
    ASSERT_EQ(skin.m_nKernelRadius, int(c.weights.size())) << c.radius;
    for (size_t i = 0; i < c.weights.size(); ++i) {
      EXPECT_EQ(skin.m_rgKernel[128 + i], c.weights[i]) << i;
      EXPECT_EQ(skin.m_rgKernel[128 - i], c.weights[i]) << i;
    }
    EXPECT_EQ(skin.m_rgKernel[128 + c.weights.size()], 0);
  }
  CSkinClean wide;
  wide.m_Param.m_nRadius = 4;
  wide.BuildKernel();
  // At radius 4 the weight 13 away is 1.3, kept as 1, and 14 away 0.56, cut to 0, which leaves
  // offsets 0 to 13.
  EXPECT_EQ(wide.m_nKernelRadius, 14);
}

TEST(SkinClean, SkinIsSmoothedAndEverythingElseKept) {
  CTarnholtImage16 src;
  Portrait(src, 300, 270);
  for (const bool nrMethod : {false, true})
    for (const bool texture : {false, true}) {
      CSkinClean skin;
      skin.m_oTextureSeed = 9;
      CTarnholtImage16 dst;
      ASSERT_TRUE(Smooth(skin, src, dst, SkinCleanRecord(100, nrMethod, texture)));
      // The centre must be full skin and the corner none, or the comparisons below would prove
      // nothing.
      ASSERT_EQ(skin.m_chSkin.Get(150, 135), 255);
      ASSERT_EQ(skin.m_chSkin.Get(2, 2), 0);
      int outside = 0;
      for (uint32_t i = 0; i < src.m_nTotalPixel; ++i) {
        // Only pixels with a mask of exactly 0 must stay identical; partly masked ones at the rim
        // may change.
        if (skin.m_chSkin.m_pBuffer[i] != 0) continue;
        ++outside;
        ASSERT_EQ(std::memcmp(&src.m_pBuffer[i], &dst.m_pBuffer[i], sizeof(CPixel16)), 0) << i;
      }
      EXPECT_GT(outside, 20000);
      // The square from (130, 115) lies well inside the disc, so its spread is noise alone. Runs
      // with texture are left out, as the grain adds spread of its own.
      if (!texture) {
        EXPECT_LT(Spread(dst, 130, 115, 40), 0.6 * Spread(src, 130, 115, 40)) << nrMethod;
      }
    }
}

TEST(SkinClean, ARecordWithRadiusZeroRunsAsRadiusOne) {
  CTarnholtImage16 src, zero, one;
  Portrait(src, 120, 100);
  PARAM p = SkinCleanRecord(80);
  p.m_nRadius = 0;
  CSkinClean a, b;
  ASSERT_TRUE(Smooth(a, src, zero, p));
  p.m_nRadius = 1;
  ASSERT_TRUE(Smooth(b, src, one, p));
  EXPECT_TRUE(SameImage(zero, one));
  // Rules out that both runs match merely because neither did anything.
  EXPECT_FALSE(SameImage(zero, src));
}

TEST(SkinClean, AmountZeroLeavesTheToneStepAlone) {
  CTarnholtImage16 src, dst;
  Portrait(src, 120, 100);
  PARAM p = SkinCleanRecord(0);
  p.m_nLight = 5;
  p.m_nPink = 40;
  CSkinClean skin;
  ASSERT_TRUE(Smooth(skin, src, dst, p));
  EXPECT_TRUE(SameImage(dst, skin.m_imgTone));
  // The skin got lighter and pinker, the rest stayed.
  const CPixel16 *before = src.GetBuffer(60, 50), *after = dst.GetBuffer(60, 50);
  EXPECT_GT(after->r + after->g + after->b, before->r + before->g + before->b);
  // The ratio of blue to green is scaled by 1000 to survive integer division: 12000 / 18000
  // becomes 666. It must rise by itself, since lightening alone could raise both channels.
  EXPECT_GT(after->b * 1000 / after->g, before->b * 1000 / before->g);
  EXPECT_EQ(std::memcmp(src.GetBuffer(1, 1), dst.GetBuffer(1, 1), sizeof(CPixel16)), 0);

  // Without light and pink nothing changes at all.
  CSkinClean plain;
  ASSERT_TRUE(Smooth(plain, src, dst, SkinCleanRecord(0)));
  EXPECT_TRUE(SameImage(dst, src));
}

TEST(SkinClean, TextureFollowsItsSeed) {
  CTarnholtImage16 src;
  Portrait(src, 120, 100);
  CTarnholtImage16 a, b, c;
  const auto run = [&](uint32_t seed, CTarnholtImage16& dst) {
    CSkinClean skin;
    skin.m_oTextureSeed = seed;
    EXPECT_TRUE(Smooth(skin, src, dst, SkinCleanRecord(50, false, true)));
  };
  run(1, a);
  run(1, b);
  run(2, c);
  EXPECT_TRUE(SameImage(a, b));
  EXPECT_FALSE(SameImage(a, c));
}

}  // namespace
