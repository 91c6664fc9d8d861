/*
 * Smooths the parts of a picture that resemble a sampled skin colour. Three lookup tables turn
 * each source pixel into a likeness value, and the shrunk, feathered result is the mask m_chSkin
 * that the later steps read. A tone-adjusted copy, m_imgTone, is built next, then smoothed into
 * the destination, and the two are mixed by mask and amount, with optional grain last. The steps
 * pass data through members, so they depend on running in the order DoAlgorithm gives them.
 */
#include "SkinClean.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <vector>

#include "ChannelOP.h"
#include "ColorSpace.h"
#include "CurveFactory.h"
#include "FilmAdjust.h"
#include "NoiseReduction.h"
#include "StoredRecord.h"
#include "TarnholtNew.h"

namespace {
constexpr int HUE_FULL = 2000;  // hue distance still fully skin
constexpr int HUE_NONE = 5000;  // and from where on none
constexpr int MASK_CUT = 8;     // likeness below this is no skin at all
constexpr int BLUR_ROWS_PER_CHECK = 200;
constexpr int TEXTURE_DEPTH = 30;
constexpr double TEXTURE_FEATHER = 0.6;

// 255 x clamp(slope x i / sample - offset, 0, 1) below the sample, a plateau of 255 up to
// halfway to white, then a fall to 0 at white (a sample at white stays 255 to the end).
void RampTable(uint8_t* table, int sample, double slope, double offset) {
  // The plateau ends here: a sample of 30000 stays at 255 up to 47766 and then falls. A sample of
  // 65535 puts the middle at 65535 too, where the falling branch would divide by zero; the test in
  // the loop keeps it out.
  const int middle = (sample + 65535) / 2;
  for (int i = 0; i < CURVE_ENTRIES; ++i) {
    // A sample of 0 never enters this branch, so the division by the sample cannot meet zero.
    if (i < sample)
      table[i] = uint8_t(255 * std::clamp(slope * i / sample - offset, 0.0, 1.0));
    else if (i < middle || middle == 65535)
      table[i] = 255;
    else
      table[i] = uint8_t(255 - (i - middle) * 255 / (65535 - middle));
  }
}

uint16_t Clamp16(int v) { return uint16_t(std::clamp(v, 0, 65535)); }

// `mixed` keeps weight / 255 of its colour over `base`, and takes base's alpha; weight 0 makes it
// base itself.
void MixOver(const CPixel16& base, CPixel16& mixed, int weight) {
  // The weight must lie in 0..255. For example, base 10000 and mixed 20000 with weight 51 give
  // 12000; weight 255 leaves the mixed colour as it was.
  if (weight == 0) {
    mixed = base;
    return;
  }
  mixed.r = uint16_t((base.r * (255 - weight) + mixed.r * weight) / 255);
  mixed.g = uint16_t((base.g * (255 - weight) + mixed.g * weight) / 255);
  mixed.b = uint16_t((base.b * (255 - weight) + mixed.b * weight) / 255);
  mixed.a = base.a;
}
}  // namespace

// The sample arrives by value, so its conversion in place leaves the caller's colour alone.
// Afterwards r, g and b hold hue, saturation and lightness.
void CSkinClean::SkinTables(CPixel16 skin, uint8_t* hue, uint8_t* saturation, uint8_t* lightness) {
  CColorSpace::RGBToHSL(&skin, 1);
  const int h0 = skin.r;
  for (int i = 0; i < CURVE_ENTRIES; ++i) {
    // Hue is a circle, so the shorter way round counts: with the sample at 1000, entry 65000 is
    // 1536 away, not 64000, and is full skin. A distance of 3500 gives 128.
    const int d = std::abs(i - h0);
    const int c = std::min(d, CURVE_ENTRIES - d);
    hue[i] = c < HUE_FULL ? 255 : c >= HUE_NONE ? 0 : uint8_t(255 - (c - HUE_FULL) * 255 / (HUE_NONE - HUE_FULL));
  }
  // With these numbers saturation counts from 0.15 of the sample's and fully from 0.65; lightness
  // from 0.08 and fully from 0.48.
  RampTable(saturation, skin.g, 2.0, 0.3);
  RampTable(lightness, skin.b, 2.5, 0.2);
}

CSkinClean::_PARAM_ CSkinClean::ParamFromStored(const void* pBytes, size_t nBytes) {
  _PARAM_ param;
  LoadStoredRecord(param, pBytes, nBytes);
  // Padding is cleared whatever the stored bytes held there, so that leftovers in it do not travel
  // on with the record.
  param.nPadding0 = 0;
  std::fill(std::begin(param.nPadding1), std::end(param.nPadding1), uint8_t(0));
  param.m_nRadius = std::clamp(param.m_nRadius, 1, 16);
  param.m_nAmount = std::clamp(param.m_nAmount, 0, 100);
  param.m_nLight = std::clamp(param.m_nLight, -3, 7);
  param.m_nPink = std::clamp(param.m_nPink, 0, 100);
  param.m_bNRMethod = param.m_bNRMethod != 0;
  param.m_bFakeTexture = param.m_bFakeTexture != 0;
  return param;
}

bool CSkinClean::DoAlgorithm() {
  CopyParamRecord(m_Param, m_pParam);
  // A stored record may hold any radius and amount: the kernel needs a radius of at least 1
  // and the blend an amount within 0..100.
  m_Param.m_nRadius = std::max(1, m_Param.m_nRadius);
  m_Param.m_nAmount = std::clamp(m_Param.m_nAmount, 0, 100);
  CTarnholtImage16* dst = m_pDstImage;
  if (!m_pSrcImage || !m_pSrcImage->m_pBuffer || !dst) return false;
  if (!BuildSkinMask() || AssertAbort()) return false;
  // The copy gives the destination the source's size, which BlurNow and FinalBlending rely on when
  // they write into it by position.
  if (!dst->DuplicateFrom(m_pSrcImage) || !Curve()) return false;
  SetProgress(30);
  if (m_Param.m_nAmount != 0) {
    if (m_Param.m_bNRMethod) {
      CNoiseReduction nr;
      nr.SetProgressInfo(this, 30, 90);
      CNoiseReduction::_PARAM_ record;
      // A fixed strength over the whole picture; the user's amount and the mask take effect later,
      // in FinalBlending.
      record.m_nAmount = 90;
      record.m_bCleanColor = 0;
      record.m_bSkipBlocks = 0;
      // Coarse blocks: each block search serves nine pixels.
      record.m_nMode = CNoiseReduction::MODE_COARSE;
      if (!nr.RunSynchronously(&m_imgTone, dst, &record)) return false;
    } else {
      // BlurLine reads the kernel and its reach from members. With the initial reach of 0 its
      // window would be empty and its weight sum zero.
      BuildKernel();
      if (!BlurNow()) return false;
    }
  } else if (!dst->DuplicateFrom(&m_imgTone)) {
    return false;
  }
  if (!FinalBlending()) return false;
  // Grain comes after the blend, so the amount does not thin it; the mask alone scales it.
  if (m_Param.m_bFakeTexture && !AddFaketexture()) return false;
  SetProgress(100);
  return true;
}

bool CSkinClean::BuildSkinMask() {
  const CTarnholtImage16* src = m_pSrcImage;
  const uint32_t w = src->m_nWidth, h = src->m_nHeight;
  CScratch<uint8_t> tables;
  std::vector<CPixel16> row(w);
  if (!tables.Allocate(3 * CURVE_ENTRIES) || !m_chSkin.Create(w, h)) return false;
  uint8_t* hue = &tables[0];
  uint8_t* saturation = hue + CURVE_ENTRIES;
  uint8_t* lightness = saturation + CURVE_ENTRIES;
  SkinTables(m_Param.m_SkinColor, hue, saturation, lightness);
  for (uint32_t y = 0; y < h; ++y) {
    std::copy_n(src->GetBuffer(0, y), w, row.data());
    CColorSpace::RGBToHSL(row.data(), w);
    uint8_t* out = m_chSkin.GetBuffer(0, y);
    for (uint32_t x = 0; x < w; ++x) {
      // The three likenesses multiply, so a zero in one rules the pixel out. Dividing by 255 x 255
      // brings the product back to 0..255: 255, 128 and 128 give 64.
      const int v = hue[row[x].r] * saturation[row[x].g] * lightness[row[x].b] / 65025;
      out[x] = uint8_t(v < MASK_CUT ? 0 : v);
    }
  }
  SetProgress(1);
  if (AssertAbort()) return false;
  // Shrunk and feathered back, so that the mask fades in from inside the skin.
  const int radius = std::max(2, int(std::min(w, h)) / 500);
  // A shorter side of 2000 pixels shrinks by 4 and feathers by 2.0; below 1000 the floor of 2
  // applies. The shrunk mask needs its own channel because the feathering writes back into
  // m_chSkin.
  CChannel8 shrunk;
  if (!CChannelOP::Shrink(&m_chSkin, &shrunk, radius, false) || AssertAbort()) return false;
  SetProgress(5);
  return CChannelOP::Feather(&shrunk, &m_chSkin, radius / 2.0);
}

bool CSkinClean::Curve() {
  CTarnholtImage16* src = m_pSrcImage;
  CAFilmAdjust film;
  film.SetProgressInfo(this, 5, 30);
  CAFilmAdjust::_PARAM_ exposure;
  exposure.m_nExposure = m_Param.m_nLight;
  if (!film.RunSynchronously(src, &m_imgTone, &exposure)) return false;

  // A pink of 100 passes 1.25 and 10000 for channel 0, then 0.875 and 0 for channels 1 and 2. One
  // table serves both curves, so channel 0 must be done before it is refilled.
  const int pink = m_Param.m_nPink;
  if (pink != 0) {
    std::vector<unsigned short> curve(CURVE_ENTRIES);
    CCurveFactory::MakeCurve(curve.data(), CCurveFactory::CURVE_LINE | CCurveFactory::CURVE_RESET, 1 + pink / 400.0,
                             pink * 100.0);
    CCurveFactory::ApplyCurve(curve.data(), &m_imgTone, 0);
    CCurveFactory::MakeCurve(curve.data(), CCurveFactory::CURVE_LINE | CCurveFactory::CURVE_RESET, 1 - pink / 800.0, 0);
    CCurveFactory::ApplyCurve(curve.data(), &m_imgTone, 1);
    CCurveFactory::ApplyCurve(curve.data(), &m_imgTone, 2);
  }

  // A wider feather than the mask's own, 11 against 2.0 at a shorter side of 2000, lets the tone
  // change fade out more gently than the smoothing. It goes to a separate channel, since the blur
  // and the final blend still need m_chSkin.
  CChannel8 feathered;
  const int radius = int(std::min(m_chSkin.m_nWidth, m_chSkin.m_nHeight)) / 200 + 1;
  if (!CChannelOP::Feather(&m_chSkin, &feathered, radius)) return false;
  // Exposure and curves ran over the whole picture; this restores the source pixel wherever the
  // feathered mask is 0.
  for (uint32_t i = 0; i < m_imgTone.m_nTotalPixel; ++i)
    MixOver(src->m_pBuffer[i], m_imgTone.m_pBuffer[i], feathered.m_pBuffer[i]);
  return true;
}

void CSkinClean::BuildKernel() {
  std::fill(std::begin(m_rgKernel), std::end(m_rgKernel), 0);
  const int radius = std::max(1, m_Param.m_nRadius);
  // The reach is the first distance whose weight truncates to 0, or 128 if none does. Radius 4
  // gives weight 1 at distance 13 and 0 at 14, so the reach is 14.
  m_nKernelRadius = KERNEL_CENTRE;
  for (int i = 0; i < KERNEL_CENTRE; ++i) {
    const int w = int(255 * std::pow(KERNEL_BASE, double(-i * i) / (2.0 * radius * radius)));
    if (w == 0) {
      m_nKernelRadius = i;
      break;
    }
    m_rgKernel[KERNEL_CENTRE + i] = m_rgKernel[KERNEL_CENTRE - i] = w;
  }
}

bool CSkinClean::BlurNow() {
  CTarnholtImage16* dst = m_pDstImage;
  const int w = int(m_imgTone.m_nWidth), h = int(m_imgTone.m_nHeight);
  // Rows are blurred into this image and columns from it into the destination, so neither pass
  // reads pixels it has already changed.
  CTarnholtImage16 across;
  if (!across.Create(uint32_t(w), uint32_t(h))) return false;
  for (int y = 0; y < h; ++y) {
    if (y % BLUR_ROWS_PER_CHECK == 0) {
      if (AssertAbort()) return false;
      SetProgress(30 + y * 30 / h);
    }
    BlurLine(m_imgTone.GetBuffer(0, uint32_t(y)), across.GetBuffer(0, uint32_t(y)), m_chSkin.GetBuffer(0, uint32_t(y)),
             w, 1);
  }
  SetProgress(60);
  for (int x = 0; x < w; ++x) {
    if (x % BLUR_ROWS_PER_CHECK == 0) {
      if (AssertAbort()) return false;
      SetProgress(60 + x * 40 / w);
    }
    // Walking a column by adding w to the index requires image and mask rows to be stored without
    // gaps.
    BlurLine(across.GetBuffer(uint32_t(x), 0), dst->GetBuffer(uint32_t(x), 0), m_chSkin.GetBuffer(uint32_t(x), 0), h,
             w);
  }
  return true;
}

void CSkinClean::BlurLine(const CPixel16* in, CPixel16* out, const unsigned char* mask, int count, int step) const {
  const int k = m_nKernelRadius;
  // Pointing at the middle entry allows the negative offsets j - i.
  const int32_t* kernel = m_rgKernel + KERNEL_CENTRE;
  for (int i = 0; i < count; ++i) {
    const size_t at = size_t(i) * size_t(step);
    if (mask[at] == 0) {
      out[at] = in[at];
      continue;
    }
    // Neighbours weigh by their own mask too: skin is averaged with skin only.
    uint64_t r = 0, g = 0, b = 0, weights = 0;
    // The window stops one short of the reach on both sides, where the weight is already 0. At the
    // picture's edge it is simply cut, and dividing by the collected weights makes up for the
    // missing part.
    for (int j = std::max(0, i - k + 1), end = std::min(count, i + k); j < end; ++j) {
      const size_t near = size_t(j) * size_t(step);
      const uint64_t weight = uint64_t(mask[near]) * uint64_t(kernel[j - i]) / 255;
      r += weight * in[near].r;
      g += weight * in[near].g;
      b += weight * in[near].b;
      weights += weight;
    }
    // The pixel itself weighs its mask value, at least 1.
    out[at] = CPixel16(uint16_t(r / weights), uint16_t(g / weights), uint16_t(b / weights), in[at].a);
  }
}

// A mask of 200 at amount 50 gives weight 100, so 100/255 of the smoothed colour. Where the weight
// is 0 the pixel becomes that of m_imgTone, undoing any smoothing there.
bool CSkinClean::FinalBlending() {
  CTarnholtImage16* dst = m_pDstImage;
  for (uint32_t i = 0; i < dst->m_nTotalPixel; ++i)
    MixOver(m_imgTone.m_pBuffer[i], dst->m_pBuffer[i], m_chSkin.m_pBuffer[i] * m_Param.m_nAmount / 100);
  return true;
}

bool CSkinClean::AddFaketexture() {
  CTarnholtImage16* dst = m_pDstImage;
  CChannel8 noise, soft;
  if (!noise.Create(dst->m_nWidth, dst->m_nHeight)) return false;
  m_random.Seed(m_oTextureSeed ? *m_oTextureSeed : uint32_t(std::clock()));
  for (uint32_t i = 0; i < noise.m_nTotalPixel; ++i) {
    // A varying number of draws is thrown away before each grain. Changing how many are used
    // changes the texture a given seed produces.
    for (int skip = m_random.Rand() % 4; skip > 0; --skip) m_random.Rand();
    int e = m_random.Rand() % 256 - 128;
    // Dark grains are held weaker than light ones: -96 becomes -64 and ends as -31, while +96 ends
    // as 71.
    if (e < 0) e = e * 2 / 3;
    // Squared: most grains are faint, a few strong.
    const double s = std::abs(e) / 128.0;
    int f = int(s * s * 127);
    if (e < 0) f = -f;
    noise.m_pBuffer[i] = uint8_t(f + 128);
  }
  SetProgress(92);
  if (!CChannelOP::Feather(&noise, &soft, TEXTURE_FEATHER)) return false;
  SetProgress(99);
  for (uint32_t i = 0; i < dst->m_nTotalPixel; ++i) {
    // 128 is neutral. A softened value of 138 shifts red and green by 300 levels at full mask and
    // by 150 at mask 128.
    const int t = (soft.m_pBuffer[i] - 128) * TEXTURE_DEPTH * m_chSkin.m_pBuffer[i] / 255;
    CPixel16& p = dst->m_pBuffer[i];
    p.r = Clamp16(p.r + t);
    p.g = Clamp16(p.g + t);
    // Blue moves half as far, so light grains lean to yellow and dark ones to blue.
    p.b = Clamp16(p.b + t / 2);
  }
  return true;
}
