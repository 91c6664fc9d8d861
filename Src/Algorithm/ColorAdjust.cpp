#include "ColorAdjust.h"

#include <algorithm>
#include <cstring>

#include "ColorSpace.h"
#include "CurveFactory.h"
#include "GaussBlur.h"
#include "RowBands.h"
#include "StoredRecord.h"
#include "WhiteBalance.h"

void RangeToMap(const int* points, int offset, unsigned char* map) {
  const int p0 = points[0], p1 = points[1], p2 = points[2], p3 = points[3];
  for (int i = 0; i < 65536; ++i) {
    // The remainder keeps the sign of offset + i: a negative hue falls below p0.
    const int h = int((int64_t(offset) + i) % 65536);
    int w = 0;
    // Each ramp is reached only past its lower point, so equal points never divide by zero.
    if (h < p0) {
      w = 0;
    } else if (h < p1) {
      w = int(int64_t(h - p0) * 255 / (p1 - p0));
    } else if (h < p2) {
      w = 255;
    } else if (h < p3) {
      w = int(255 - int64_t(h - p2) * 255 / (p3 - p2));
    }
    map[i] = static_cast<unsigned char>(w);
  }
}

CColorAdjust::_PARAM_ CColorAdjust::_PARAM_::StoredCopy() const {
  _PARAM_ stored = *this;
  stored.nPadding = 0;
  return stored;
}

CColorAdjust::_PARAM_ CColorAdjust::ParamFromStored(const void* pBytes, size_t nBytes) {
  _PARAM_ param;
  LoadStoredRecord(param, pBytes, nBytes);
  param.nPadding = 0;
  param.m_bBalance = param.m_bBalance != 0;
  param.m_bHueRange = param.m_bHueRange != 0;
  for (int32_t* v : {&param.m_nRed, &param.m_nGreen, &param.m_nBlue, &param.m_nHue, &param.m_nSaturation,
                     &param.m_nLightness}) {
    *v = std::clamp(*v, -100, 100);
  }
  for (int32_t& p : param.m_rgnRange) p = std::clamp(p, 0, 65535);
  param.m_nRangeOffset = std::clamp(param.m_nRangeOffset, 0, 65535);
  return param;
}

bool CColorAdjust::DoAlgorithm() {
  CopyParamRecord(m_Param, m_pParam);
  if (!m_pDstImage || !m_pDstImage->DuplicateFrom(m_pSrcImage)) return false;
  m_pwCurve = CScratch<unsigned short>();
  const _PARAM_& p = m_Param;
  if (p.m_bBalance) {
    if (p.m_nRed == 0 && p.m_nGreen == 0 && p.m_nBlue == 0) return true;
    // The shifted colour is the one made neutral: a positive shift weakens that channel.
    m_Pixel = CPixel16(uint16_t(p.m_nRed * 256 + 32768), uint16_t(p.m_nGreen * 256 + 32768),
                       uint16_t(p.m_nBlue * 256 + 32768), 65535);
  } else {
    if (p.m_nHue == 0 && p.m_nSaturation == 0 && p.m_nLightness == 0) return true;
    if (!m_pwCurve.Allocate(3 * uint64_t(CURVE_ENTRIES))) return false;
    unsigned short* pHue = m_pwCurve.get();
    unsigned short* pSat = pHue + CURVE_ENTRIES;
    unsigned short* pLight = pSat + CURVE_ENTRIES;
    const int shift = p.m_nHue * 32768 / 100;
    for (int v = 0; v < CURVE_ENTRIES; ++v) pHue[v] = uint16_t((v + shift + 65536) % 65536);
    const int reset = CCurveFactory::CURVE_RESET | CCurveFactory::CURVE_LINE;
    if (p.m_nSaturation > 0) {
      CCurveFactory::MakeCurve(pSat, reset, 1 + p.m_nSaturation / 50.0, 5000);
    } else {
      CCurveFactory::MakeCurve(pSat, reset, 1 + p.m_nSaturation / 100.0, 0);
    }
    if (p.m_nLightness > 0) {
      CCurveFactory::MakeCurve(pLight, reset, 1 + p.m_nLightness / 100.0, 20000);
    } else {
      CCurveFactory::MakeCurve(pLight, reset, 1 + p.m_nLightness / 150.0, 0);
    }
  }
  if (p.m_bHueRange) RangeToMap(p.m_rgnRange, p.m_nRangeOffset, m_byMap);
  const bool bDone = SplitToTasks(0, 0) && ProcessAllTasks();
  m_pwCurve = CScratch<unsigned short>();
  return bDone;
}

bool CColorAdjust::DoProcess(ALGORITHM_TASK* pTask) {
  CTarnholtImage16* pDst = pTask->pDstImage;
  if (m_Param.m_bBalance) {
    CWhiteBalance balance;
    balance.SetProgressInfo(this, 0, 0);
    balance.m_pSrcImage = pTask->pSrcImage;
    balance.m_pDstImage = pDst;
    balance.m_pParam = &m_Pixel;
    if (!balance.DoAlgorithm()) return false;
  } else {
    if (!pDst->DuplicateFrom(pTask->pSrcImage)) return false;
    CColorSpace::RGBToHSL(pDst->m_pBuffer, pDst->m_nTotalPixel);
    const unsigned short* pHue = m_pwCurve.get();
    CCurveFactory::ApplyCurve(pHue, pDst, 2);
    CCurveFactory::ApplyCurve(pHue + CURVE_ENTRIES, pDst, 1);
    CCurveFactory::ApplyCurve(pHue + 2 * CURVE_ENTRIES, pDst, 0);
    CColorSpace::HSLToRGB(pDst->m_pBuffer, pDst->m_nTotalPixel);
  }
  if (m_Param.m_bHueRange) BlendingWithHueRange(pTask);
  return true;
}

void CColorAdjust::BlendingWithHueRange(ALGORITHM_TASK* pTask) {
  const CPixel16* pSrc = pTask->pSrcImage->m_pBuffer;
  CPixel16* pDst = pTask->pDstImage->m_pBuffer;
  for (uint32_t i = 0; i < pTask->pDstImage->m_nTotalPixel; ++i) {
    const CPixel16 p = pSrc[i];
    CPixel16 hsl = p;
    CColorSpace::RGBToHSL(&hsl, 1);
    const int m = m_byMap[hsl.r];
    if (m == 0) {
      pDst[i] = p;
      continue;
    }
    // Low saturation protects a pixel: full change only from saturation 20000.
    const int w = std::min(m * hsl.g / 20000, 255);
    CPixel16& q = pDst[i];
    q.r = uint16_t((q.r * w + (255 - w) * p.r) / 255);
    q.g = uint16_t((q.g * w + (255 - w) * p.g) / 255);
    q.b = uint16_t((q.b * w + (255 - w) * p.b) / 255);
  }
}

// Whole-picture stages, each in bands of rows on the helper pool: HSL per pixel, the blur (in
// bands of its own), then the push and RGB per pixel. A pixel of each stage depends only on the
// same pixel of the stage before, or on the blur, which gives the whole image's rows in any band,
// so one band and many give the same bytes. The destination may be the source: its pixels are
// only read before the same pixel is first written.
bool CColorContrast::DoAlgorithm() {
  CopyParamRecord(m_Param, m_pParam);
  CTarnholtImage16* pSrc = m_pSrcImage;
  CTarnholtImage16* pDst = m_pDstImage;
  if (!pDst || !pSrc || !pSrc->GetBuffer(0, 0)) return false;
  if (m_Param.m_nAmount == 0) return pDst->DuplicateFrom(pSrc);
  const uint32_t w = pSrc->m_nWidth, h = pSrc->m_nHeight;
  m_dRadius = std::min(w, h) / 50.0;
  if (pDst != pSrc && !pDst->Create(w, h)) return false;
  if (!RunRowBands(pSrc, [&](int first, int last) {
        const size_t n = size_t(last - first) * w;
        CPixel16* out = pDst->GetBuffer(0, uint32_t(first));
        if (pDst != pSrc) std::memcpy(static_cast<void*>(out), pSrc->GetBuffer(0, uint32_t(first)), n * sizeof(CPixel16));
        CColorSpace::RGBToHSL(out, uint32_t(n));
        return true;
      }))
    return false;
  SetProgress(5);
  CGaussBlur blur;
  blur.SetProgressInfo(this, 0, 0);
  CTarnholtImage16 blurred;
  if (!blur.GaussBlur(pDst, &blurred, m_dRadius)) return false;
  SetProgress(80);
  const int64_t amount = m_Param.m_nAmount;
  if (!RunRowBands(pDst, [&](int first, int last) {
        const size_t from = size_t(first) * w, to = size_t(last) * w;
        CPixel16* pOut = pDst->m_pBuffer;
        const CPixel16* pBlur = blurred.m_pBuffer;
        for (size_t i = from; i < to; ++i) {
          const int64_t s = pOut[i].g, t = pBlur[i].g;
          // Dull colours are pushed harder: k runs from about the amount down to half of it.
          const int64_t k = ((((65536 - s) * amount) >> 16) + amount) / 2;
          pOut[i].g = uint16_t(std::clamp<int64_t>(s + (s - t) * k / 100, 0, 65535));
        }
        CColorSpace::HSLToRGB(pOut + from, uint32_t(to - from));
        return true;
      }))
    return false;
  SetProgress(100);
  return true;
}
