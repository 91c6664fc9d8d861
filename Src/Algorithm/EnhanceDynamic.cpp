/*
 * Rebalances shadows and highlights through lookup tables over the 16-bit range. DoAlgorithm first
 * makes the destination a copy of the source, then picks one method. ProcessCurve changes that
 * copy in place, while BledingMethod and SingleHDR read the source again and overwrite the
 * destination row by row, weighting several renderings of a pixel by a feathered or smoothed map.
 * Both poll for an abort at each row, so an aborted run leaves the destination partly processed.
 */
#include "EnhanceDynamic.h"

#include <algorithm>
#include <cmath>

#include "ChannelOP.h"
#include "ColorHelpers.h"
#include "CurveFactory.h"
#include "StoredRecord.h"

namespace {

constexpr int CURVE_POINTS = 5;

// A table of the Hermite cubic over the whole 16-bit range, held to it: ratios far from 1
// overshoot.
bool HermiteTable(CScratch<unsigned short>& table, double m0, double m1) {
  if (!table.Allocate(CURVE_ENTRIES)) return false;
  for (int i = 0; i < CURVE_ENTRIES; ++i) {
    const double v = hermite(0, 65536, 0, 65536, m0, m1, i);
    table[size_t(i)] = uint16_t(std::clamp(v, 0.0, 65535.0));
  }
  return true;
}

bool LineTable(CScratch<unsigned short>& table, double dGain, int nKnee) {
  if (!table.Allocate(CURVE_ENTRIES)) return false;
  CCurveFactory::MakeCurve(table.get(), CCurveFactory::CURVE_RESET | CCurveFactory::CURVE_LINE, dGain, nKnee);
  return true;
}

}  // namespace

CEnhanceDynamic::_PARAM_ CEnhanceDynamic::_PARAM_::StoredCopy() const {
  _PARAM_ stored = *this;
  stored.nPadding0 = 0;
  stored.nPadding1 = 0;
  stored.m_nReserved = 0;
  return stored;
}

bool CEnhanceDynamic::ParamFromStored(const void* pBytes, size_t nBytes, _PARAM_& param) {
  // param is the caller's object; without the reset, a short record would leave its old values in
  // the tail.
  param = _PARAM_();
  LoadStoredRecord(param, pBytes, nBytes);
  // This has to come before the clamp, which would let a NaN through.
  if (!std::isfinite(param.m_dRatio)) return false;
  param = param.StoredCopy();
  param.m_dRatio = std::clamp(param.m_dRatio, 0.0, 4.0);
  for (int32_t* v : {&param.m_nShadow, &param.m_nHighlight, &param.m_nRadius, &param.m_nEnhance})
    *v = std::clamp(*v, 0, 100);
  return true;
}

bool CEnhanceDynamic::DoAlgorithm() {
  CopyParamRecord(m_Param, m_pParam);
  if (!std::isfinite(m_Param.m_dRatio)) return false;
  if (!m_pSrcImage || !m_pDstImage || !m_pDstImage->DuplicateFrom(m_pSrcImage)) return false;
  if (m_Param.m_nShadow == 0 && m_Param.m_nHighlight == 0) return true;
  switch (m_Param.m_nMethod) {
    case METHOD_HDR:
      return SingleHDR();
    case METHOD_BLENDING:
      return BledingMethod();
    case METHOD_CURVE:
      return ProcessCurve();
    default:
      return true;
  }
}

bool CEnhanceDynamic::ProcessCurve() {
  if (!m_wCurve.Allocate(CURVE_ENTRIES)) return false;
  const double S = m_Param.m_nShadow, H = m_Param.m_nHighlight;
  // The fourth point sits at 57355, not at 65535 - 8000.
  const double x[CURVE_POINTS] = {0, 8000, 32768, 57355, 65535};
  const double y[CURVE_POINTS] = {0, 8000 * (S + 80) / 80, 32768, 65536 - 8000 * (H + 80) / 80, 65535};
  // With both amounts at 40, the second point rises from 8000 to 12000 and the fourth drops to
  // 53536. The curve then leaves 0 with slope 2 * 12000 / 8000 = 3 and crosses the middle with
  // 41536 / 49355, about 0.84. Neighbouring segments share a point and its slope, so they join
  // without a kink.
  const double m[CURVE_POINTS] = {S != 0 ? 2 * y[1] / 8000 : 1, 1, (y[3] - y[1]) / (57355 - 8000), 1,
                                  H != 0 ? 2 * (65535 - y[3]) / (65535 - 57355) : 1};
  for (int k = 0; k + 1 < CURVE_POINTS; ++k) {
    // The inclusive end fills entry 65535; inner points are computed by both segments, which meet
    // there.
    for (int i = int(x[k]); i <= int(x[k + 1]); ++i) {
      const double v = hermite(x[k], x[k + 1], y[k], y[k + 1], m[k], m[k + 1], i);
      m_wCurve[size_t(i)] = uint16_t(std::clamp(v, 0.0, 65535.0));
    }
  }
  for (int c = 0; c < 3; ++c) CCurveFactory::ApplyCurve(m_wCurve.get(), m_pDstImage, c);
  return true;
}

bool CEnhanceDynamic::BledingMethod() {
  const CTarnholtImage16* pSrc = m_pSrcImage;
  const uint32_t w = pSrc->m_nWidth, h = pSrc->m_nHeight;
  // 20 keeps the shadows as they are, and 0 makes them black.
  CScratch<unsigned short> lift, hold;
  CScratch<uint8_t> weights;
  // Highlight 0 gives the held-back line a gain of 1, 25 gives 0.5 and 100 gives 0.2.
  if (!LineTable(lift, m_Param.m_nShadow / 20.0, 50000) ||
      !LineTable(hold, 25.0 / (m_Param.m_nHighlight + 25), 32768) || !weights.Allocate(2 * CURVE_ENTRIES)) {
    return false;
  }
  uint8_t* shadowWeight = weights.get();
  uint8_t* highlightWeight = shadowWeight + CURVE_ENTRIES;
  for (int i = 0; i < CURVE_ENTRIES; ++i) {
    // The weights fade linearly: 10000 gets a shadow weight of 128 and 35000 a highlight weight of
    // 127. Between 15000 and 25000 both are 0, so midtones change only where feathering spreads a
    // mask over them.
    shadowWeight[i] = uint8_t(i < 5000 ? 255 : i < 15000 ? 255 - (i - 5000) * 255 / 10000 : 0);
    highlightWeight[i] = uint8_t(i < 25000 ? 0 : i < 45000 ? (i - 25000) * 255 / 20000 : 255);
  }
  CChannel8 shadow, highlight, feathered;
  if (!shadow.Create(w, h) || !highlight.Create(w, h)) return false;
  for (uint32_t i = 0; i < pSrc->m_nTotalPixel; ++i) {
    const int g = pSrc->m_pBuffer[i].GetGray2();
    shadow.m_pBuffer[i] = shadowWeight[g];
    highlight.m_pBuffer[i] = highlightWeight[g];
  }
  // Tying the radius to the shorter side keeps the masks' softness in proportion to the picture:
  // 3000 pixels give 200.
  const double radius = std::min(w, h) / 15.0;
  for (CChannel8* plane : {&shadow, &highlight}) {
    if (!CChannelOP::Feather(plane, &feathered, radius) || !plane->DuplicateFrom(&feathered)) return false;
  }
  for (uint32_t y = 0; y < h; ++y) {
    if (AssertAbort()) return false;
    const CPixel16* pIn = pSrc->GetBuffer(0, y);
    CPixel16* pOut = m_pDstImage->GetBuffer(0, y);
    const uint8_t* pShadow = shadow.GetBuffer(0, y);
    const uint8_t* pHighlight = highlight.GetBuffer(0, y);
    for (uint32_t x = 0; x < w; ++x) {
      const CPixel16 s = pIn[x];
      const int a = pShadow[x], b = pHighlight[x];
      // Both tables are looked up with the source value, but the second mix starts from the first
      // one's result. Where the masks overlap the highlights therefore have the last word: with b
      // = 255 the lifted value is gone.
      int q[3] = {s.b, s.g, s.r};
      const int in[3] = {s.b, s.g, s.r};
      for (int c = 0; c < 3; ++c) {
        if (a) q[c] += (lift[size_t(in[c])] - q[c]) * a / 255;
        if (b) q[c] += (hold[size_t(in[c])] - q[c]) * b / 255;
      }
      pOut[x] = CPixel16(uint16_t(q[2]), uint16_t(q[1]), uint16_t(q[0]), s.a);
    }
  }
  return true;
}

void CEnhanceDynamic::HdrWeights(int nShadow, int nHighlight, int nEnhance, int pT1[256], int pT2[256]) {
  const double s = nEnhance / 33.0;
  const int a = int(nShadow * 1.28), b = int(nHighlight * 1.28);
  for (int v = 0; v < 256; ++v) {
    // Held in double first: a steepness beyond the dialog's must not overflow an int.
    const double d = std::trunc((v - 128) * s);
    // At shadow and highlight 50 and enhance 33, a and b are 64 and s is 1. Grey 28 gives T1 = 0
    // and T2 = 92, so the brightened rendering weighs 164; grey 228 gives 164 and 255, favouring
    // the darkened one. Amounts up to 100 keep b at or below 256 - a, hence T1 <= T2, which
    // SingleHDR's unsigned subtraction needs.
    pT1[v] = int(std::clamp(b + d, 0.0, 255.0));
    pT2[v] = int(std::clamp(256 - a + d, 0.0, 255.0));
  }
}

double CEnhanceDynamic::GetRatioByHistogram(const CChannel8* pGray) {
  const uint64_t n = uint64_t(pGray->m_nWidth) * pGray->m_nHeight;
  if (!pGray->m_pBuffer || n == 0) return 2;
  uint64_t extreme = 0;
  for (uint64_t i = 0; i < n; ++i) extreme += pGray->m_pBuffer[i] < 32 || pGray->m_pBuffer[i] > 220;
  // Up to an eighth of extreme pixels gives 2, a quarter gives 2.5, and from five eighths on it is
  // 4.
  return std::clamp(1.5 + 4.0 * double(extreme) / double(n), 2.0, 4.0);
}

bool CEnhanceDynamic::SingleHDR() {
  const CTarnholtImage16* pSrc = m_pSrcImage;
  const uint32_t w = pSrc->m_nWidth, h = pSrc->m_nHeight;
  CChannel8 grey, smooth;
  if (!pSrc->BuildGrayChannel(&grey)) return false;
  SetProgress(5);
  const CChannel8* pWeightGrey = &grey;
  if (m_Param.m_nRadius != 0) {
    const double radius = double(int64_t(std::min(w, h)) * m_Param.m_nRadius) / 500;
    if (!CChannelOP::Feather(&grey, &smooth, radius)) return false;
    pWeightGrey = &smooth;
  }
  SetProgress(20);

  int T1[256], T2[256];
  HdrWeights(m_Param.m_nShadow, m_Param.m_nHighlight, m_Param.m_nEnhance, T1, T2);
  const bool bAuto = m_Param.m_dRatio < AUTO_RATIO;
  // The ratio is measured on the unsmoothed grey, since smoothing would pull extreme pixels
  // towards the middle. The automatic branch also keeps a ratio of 0 away from the 1 / r below.
  const double r = bAuto ? GetRatioByHistogram(&grey) : m_Param.m_dRatio;
  CScratch<unsigned short> brighten, darken;
  CScratch<uint32_t> histogram;
  // The two curves mirror each other: at r = 2 the brightening one starts with slope 2, ends with
  // 0.5 and lifts 32768 to 45056, while the darkening one lowers it to 20480.
  if (!HermiteTable(brighten, r, 1 / r) || !HermiteTable(darken, 1 / r, r) || !histogram.Allocate(CURVE_ENTRIES)) {
    return false;
  }
  std::fill(histogram.get(), histogram.get() + CURVE_ENTRIES, 0u);

  for (uint32_t y = 0; y < h; ++y) {
    if (AssertAbort()) return false;
    const CPixel16* pIn = pSrc->GetBuffer(0, y);
    CPixel16* pOut = m_pDstImage->GetBuffer(0, y);
    const uint8_t* pV = pWeightGrey->GetBuffer(0, y);
    for (uint32_t x = 0; x < w; ++x) {
      const int v = pV[x];
      // The three weights always add up to 256, so the division below restores the scale, and the
      // sum of at most 256 * 65535 fits 32 bits.
      const uint32_t wd = uint32_t(T1[v]), wu = uint32_t(T2[v] - T1[v]), wb = uint32_t(256 - T2[v]);
      const CPixel16 s = pIn[x];
      uint16_t out[3];
      const uint16_t in[3] = {s.b, s.g, s.r};
      for (int c = 0; c < 3; ++c) {
        const uint32_t q = in[c];
        out[c] = uint16_t((wd * darken[q] + wu * q + wb * brighten[q]) / 256);
        ++histogram[out[c]];
      }
      pOut[x] = CPixel16(out[2], out[1], out[0], s.a);
    }
  }
  SetProgress(80);

  if (bAuto) {
    // The histogram counts three samples a pixel, so this is 0.4 % of them: 12000 for a million
    // pixels.
    const uint64_t quota = 3 * uint64_t(pSrc->m_nTotalPixel) / 250;
    uint64_t sum = 0;
    int lo = 0;
    while (sum < quota && lo < 10000) sum += histogram[size_t(lo++)];
    sum = 0;
    int hi = 65535;
    while (sum < quota && hi > 55000) sum += histogram[size_t(hi--)];
    unsigned short* stretch = brighten.get();  // no longer needed
    // The search limits keep hi - lo at 45000 or more, so the divisor is never 0. The product
    // reaches at most 65535 * 65535, which still fits 32 bits, and entries above hi are cut to
    // 65535.
    for (uint32_t i = 0; i < uint32_t(CURVE_ENTRIES); ++i)
      stretch[i] = i < uint32_t(lo) ? 0 : uint16_t(std::min<uint32_t>((i - lo) * 65535u / uint32_t(hi - lo), 65535));
    for (int c = 0; c < 3; ++c) CCurveFactory::ApplyCurve(stretch, m_pDstImage, c);
  }
  SetProgress(100);
  return true;
}
