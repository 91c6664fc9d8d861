/*
 * Turns a matte's alpha into a small grey picture for the curve widget, then bends the alpha
 * itself through the curve's table. The order matters: the picture is taken first, so the
 * histogram shows the matte before the curve.
 */
#include "MaskLevels.h"

#include "ImageSize.h"

bool ShapeMaskLevels(CTarnholtImage16* pMatte, const uint16_t* pCurve, CTarnholtImage16* pHistogram, int side) {
  if (!pMatte || !pMatte->m_pBuffer) return false;
  int w = side, h = side;
  if (pMatte->m_nWidth > pMatte->m_nHeight) {
    // A 4000 by 3000 matte with side 200 gives 200 by 150. A 5000 by 10 one gives height 0, so no
    // copy is made.
    h = int(int64_t(pMatte->m_nHeight) * side / pMatte->m_nWidth);
  } else {
    w = int(int64_t(pMatte->m_nWidth) * side / pMatte->m_nHeight);
  }
  CImageSize resize;
  const bool shown = w > 0 && h > 0 && resize.FastBilinearResize(pMatte, pHistogram, w, h);
  if (shown) {
    for (uint32_t i = 0; i < pHistogram->m_nTotalPixel; ++i) {
      CPixel16& p = pHistogram->m_pBuffer[i];
      p.r = p.g = p.b = p.a;
    }
  }
  for (uint32_t i = 0; i < pMatte->m_nTotalPixel; ++i) {
    CPixel16& p = pMatte->m_pBuffer[i];
    p.a = pCurve[p.a];
  }
  return shown;
}

void ShowMaskLevels(CCurveBox* pCurve, CTarnholtImage16* pHistogram) {
  pCurve->m_pImage = pHistogram;
  pCurve->UpdateHistogram();
  pCurve->SetRedrawFlag();
}

void ApplyMaskLevelCurve(CTarnholtImage16* pMatte, CCurveBox* pCurve, CTarnholtImage16* pHistogram, int side) {
  if (ShapeMaskLevels(pMatte, pCurve->m_rgCurve, pHistogram, side)) ShowMaskLevels(pCurve, pHistogram);
}

void ResetMaskLevelCurve(CCurveBox* pCurve) {
  pCurve->m_rgPoints = {{0, 0, 3, CPixel16(), 1.0, Rect()},
                        {65535, 65535, 3, CPixel16(65535, 65535, 65535, 65535), 1.0, Rect()}};
  pCurve->UpdateHistogram();
  pCurve->UpdateCurve(true);
}
