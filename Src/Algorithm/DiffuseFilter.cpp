/*
 * Lays a blurred, tone-selected copy of the image over the original. DoAlgorithm builds the levels
 * curve once and hands the work to m_bands, which runs DoProcess for the bands; they only read
 * m_curve and m_Param. Each band's destination first holds the curved copy, which is the blur's
 * input, and is then overwritten by the blend of source and blur.
 */
#include "DiffuseFilter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "CurveFactory.h"
#include "GaussBlur.h"
#include "StoredRecord.h"

CDiffuseFilter::_PARAM_ CDiffuseFilter::_PARAM_::StoredCopy() const {
  _PARAM_ stored = *this;
  std::memset(stored.nPadding0, 0, sizeof stored.nPadding0);
  stored.nPadding1 = 0;
  return stored;
}

CDiffuseFilter::_PARAM_ CDiffuseFilter::ParamFromStored(const void* pBytes, size_t nBytes) {
  _PARAM_ param;
  LoadStoredRecord(param, pBytes, nBytes);
  HoldToRanges(param);
  return param.StoredCopy();
}

void CDiffuseFilter::HoldToRanges(_PARAM_& param) {
  // A stored byte may be neither 0 nor 1, which is no valid bool, so the flag is normalised before
  // MakeLevelsCurve or BlendResult branches on it.
  NormaliseStoredFlag(param.m_bHighlight);
  // std::clamp would pass a NaN through, hence the test first; an infinite radius also becomes 0,
  // not MAX_RADIUS.
  param.m_dRadius = std::isfinite(param.m_dRadius) ? std::clamp(param.m_dRadius, 0.0, MAX_RADIUS) : 0.0;
  param.m_nAmount = std::clamp(param.m_nAmount, 0, 100);
  param.m_nHighlight = std::clamp(param.m_nHighlight, 0, 100);
  param.m_nShadow = std::clamp(param.m_nShadow, 0, 100);
}

void CDiffuseFilter::MakeLevelsCurve(const _PARAM_& param, unsigned short* pCurve) {
  int lo, hi;
  if (param.m_bHighlight) {
    lo = 55000 - 100 * param.m_nHighlight;
    hi = 60000 - 30 * param.m_nHighlight;
  } else {
    lo = 30 * param.m_nShadow;
    hi = 65535 - 200 * param.m_nHighlight;
  }
  // With highlight mode at 50 the ramp runs from 50000 to 58500, and 54250 maps to 32767. If hi is
  // not above lo, the first two branches catch every v, so the division never sees a zero width.
  for (int v = 0; v < CURVE_ENTRIES; ++v) {
    if (v < lo)
      pCurve[v] = 0;
    else if (v >= hi)
      pCurve[v] = 65535;
    else
      pCurve[v] = uint16_t((v - lo) * 65535.0 / (hi - lo));
  }
}

bool CDiffuseFilter::DoAlgorithm() {
  CopyParamRecord(m_Param, m_pParam);
  HoldToRanges(m_Param);
  m_curve.resize(CURVE_ENTRIES);
  MakeLevelsCurve(m_Param, m_curve.data());
  const bool bDone = m_bands.Run(*this, m_Param.m_dRadius);
  SetProgress(100);
  return bDone;
}

bool CDiffuseFilter::PrepareTaskBlock(ALGORITHM_TASK* pTask, CTarnholtImage16*, CTarnholtImage16*) {
  m_bands.Widen(pTask);
  return false;
}

bool CDiffuseFilter::DoProcess(ALGORITHM_TASK* pTask) {
  const bool bSingle = !HaveMultipleTasks();
  if (!Preprocess(pTask->pSrcImage, pTask->pDstImage)) return false;
  if (bSingle) SetProgress(10);
  CGaussBlur blur;
  blur.SetProgressInfo(this, 0, 0);
  CTarnholtImage16 blurred;
  if (!blur.GaussBlur(pTask->pDstImage, &blurred, m_Param.m_dRadius)) return false;
  if (bSingle) SetProgress(70);
  // The blend needs the source's unfiltered pixels, so Preprocess must write the curve's result to
  // the destination only.
  BlendResult(pTask->pSrcImage, &blurred, pTask->pDstImage);
  return true;
}

bool CDiffuseFilter::Preprocess(const CTarnholtImage16* pSrc, CTarnholtImage16* pDst) {
  if (!pDst->DuplicateFrom(pSrc)) return false;
  for (int channel = 0; channel < 3; ++channel) CCurveFactory::ApplyCurve(m_curve.data(), pDst, channel);
  return true;
}

void CDiffuseFilter::BlendResult(const CTarnholtImage16* pSrc, const CTarnholtImage16* pBlurred,
                                 CTarnholtImage16* pDst) const {
  const int A = m_Param.m_nAmount;
  // The unary plus turns both lambdas into plain function pointers, giving the conditional one
  // type. For s = 40000, b = 60000 and a = 50, adding gives 70000, cut to 65535, while mixing
  // gives 50000.
  const auto blend = m_Param.m_bHighlight
                         ? +[](int s, int b, int a) { return uint16_t(std::min(65535, s + b * a / 100)); }
                         : +[](int s, int b, int a) { return uint16_t((s * (100 - a) + b * a) / 100); };
  const CPixel16* src = pSrc->m_pBuffer;
  const CPixel16* blurred = pBlurred->m_pBuffer;
  CPixel16* dst = pDst->m_pBuffer;
  for (uint32_t i = 0; i < pDst->m_nTotalPixel; ++i) {
    dst[i].r = blend(src[i].r, blurred[i].r, A);
    dst[i].g = blend(src[i].g, blurred[i].g, A);
    dst[i].b = blend(src[i].b, blurred[i].b, A);
  }
}
