/*
 * Renders two treated versions of the photo and blends them along a turned ramp. RenderEnds puts
 * the first version in m_imgFrom and the second in the destination itself, so DoProcess reads the
 * destination as an input before overwriting it. Both ends and m_dRadius must therefore be ready
 * before SplitToTasks and ProcessAllTasks start the blend. The bands share these and m_Param, and
 * write nothing but their own output rows.
 */
#include "GradientFilter.h"

#include <algorithm>
#include <cmath>

#include "FilmAdjust.h"
#include "Rect.h"
#include "StoredRecord.h"
#include "ToneMaker.h"

CGradientFilter::_PARAM_ CGradientFilter::_PARAM_::StoredCopy() const {
  _PARAM_ stored = *this;
  stored.nPadding0 = 0;
  return stored;
}

bool CGradientFilter::ParamFromStored(const void* pBytes, size_t nBytes, _PARAM_& param) {
  param = _PARAM_();
  LoadStoredRecord(param, pBytes, nBytes);
  // The test comes before the clamps because std::clamp hands a NaN back unchanged.
  if (!std::isfinite(param.m_dExposure)) return false;
  param.nPadding0 = 0;
  param.m_bExposure = param.m_bExposure != 0;
  param.m_dExposure = std::clamp(param.m_dExposure, -1.0, 1.0);
  param.m_nStrength = std::clamp(param.m_nStrength, 1, 100);
  param.m_nAngle = std::clamp(param.m_nAngle, 0, 360);
  param.m_nStart = std::clamp(param.m_nStart, 0, 100);
  param.m_nEnd = std::clamp(param.m_nEnd, 0, 100);
  return true;
}

bool CGradientFilter::RenderEnds() {
  CTarnholtImage16* ends[2] = {&m_imgFrom, m_pDstImage};
  if (m_Param.m_bExposure) {
    CAFilmAdjust film;
    for (int e = 0; e < 2; ++e) {
      CAFilmAdjust::_PARAM_ exposure;
      // The ends lie one step either side of the centre, in tenths: a centre of 0.5 gives -5 and
      // 15.
      exposure.m_nExposure = int32_t((m_Param.m_dExposure + (e ? 1 : -1)) * 10);
      film.SetProgressInfo(this, 10 * e, 10 * e + 10);
      if (!film.RunSynchronously(m_pSrcImage, ends[e], &exposure)) return false;
      film.Free();
    }
    return true;
  }
  CToneMaker toning;
  for (int e = 0; e < 2; ++e) {
    CToneMaker::_PARAM_ tint;
    tint.m_nR = 33;
    tint.m_nG = 33;
    tint.m_nB = 34;
    tint.m_nTone = 50;
    tint.m_clrShadow = tint.m_clrMid = tint.m_clrHigh = e ? m_Param.m_pixTo : m_Param.m_pixFrom;
    toning.SetProgressInfo(this, 10 * e, 10 * e + 10);
    if (!toning.RunSynchronously(m_pSrcImage, ends[e], &tint)) return false;
  }
  return true;
}

bool CGradientFilter::DoAlgorithm() {
  CopyParamRecord(m_Param, m_pParam);
  if (!m_pSrcImage || !m_pSrcImage->m_pBuffer || !m_pDstImage || !std::isfinite(m_Param.m_dExposure)) return false;
  // The second end is rendered into the destination: a run over its own photo blends from a
  // copy of it.
  CTarnholtImage16 original;
  CTarnholtImage16* pSrc = m_pSrcImage;
  if (pSrc == m_pDstImage) {
    if (!original.DuplicateFrom(pSrc)) return false;
    m_pSrcImage = &original;
  }
  m_imgFrom.Free();
  bool ok = RenderEnds();
  if (ok) {
    const double w = m_pSrcImage->m_nWidth, h = m_pSrcImage->m_nHeight;
    m_dRadius = std::sqrt(w / 2 * (w / 2) + h / 2 * (h / 2));
    TempModifyProgressRange(20, 100);
    ok = SplitToTasks(0, 0) && ProcessAllTasks();
    RecoverPreviousProg();
  }
  // Restored on failure as well, since m_pSrcImage may point at the local copy, which dies on
  // return.
  m_pSrcImage = pSrc;
  m_imgFrom.Free();
  return ok;
}

bool CGradientFilter::DoProcess(ALGORITHM_TASK* pTask) {
  const double angle = m_Param.m_nAngle * 3.14159265359 / 180;
  const double sine = std::sin(angle), cosine = std::cos(angle);
  const int64_t s = int64_t(m_Param.m_nStart) * 10, t = int64_t(m_Param.m_nEnd) * 10;
  const int64_t strength = m_Param.m_nStrength;
  const uint32_t W = m_pSrcImage->m_nWidth;
  const double halfW = W / 2.0, halfH = m_pSrcImage->m_nHeight / 2.0;
  for (int i = pTask->nDstFrom; i < pTask->nDstTo; ++i) {
    const CPixel16* pFrom = m_imgFrom.GetBuffer(0, uint32_t(i));
    // The second end is the destination's own row, whether the band writes it directly or not.
    const CPixel16* pTo = m_pDstImage->GetBuffer(0, uint32_t(i));
    const CPixel16* pIn = pTask->pSrcImage->GetBuffer(0, uint32_t(i - pTask->nSrcFrom));
    CPixel16* pOut = pTask->pDstImage->GetBuffer(0, uint32_t(i - pTask->nSrcFrom));
    const double y0 = std::clamp((i - halfH) / m_dRadius, -1.0, 1.0);
    for (uint32_t j = 0; j < W; ++j) {
      double x = std::clamp((j - halfW) / m_dRadius, -1.0, 1.0), y = y0;
      Rotate(x, y, Point(0, 0), sine, cosine);
      // The ramp runs from 0 to 1000 over the whole diagonal, so an unrotated 4000 x 3000 photo,
      // whose top edge has y = -0.6, starts near 200.
      const int64_t p = std::clamp<int64_t>(int64_t((y + 1) * 500), 0, 1000);
      // Testing p > t first keeps the division defined: it is reached only when s < p <= t. With s
      // 200, t 700 and p 450, l is 250 * 255 / 500 = 127. A start at or beyond the end gives a
      // hard step at t.
      const int64_t l = p > t ? 255 : p > s ? (p - s) * 255 / (t - s) : 0;
      // Copied before out is written, since pOut and pTo can be the same row.
      const CPixel16 F = pFrom[j], T = pTo[j], S = pIn[j];
      const auto blend = [&](int64_t f, int64_t to, int64_t src) {
        const int64_t e = (f * (255 - l) + to * l) / 255;
        return uint16_t((src * (100 - strength) + e * strength) / 100);
      };
      CPixel16& out = pOut[j];
      out.r = blend(F.r, T.r, S.r);
      out.g = blend(F.g, T.g, S.g);
      out.b = blend(F.b, T.b, S.b);
    }
  }
  return true;
}
