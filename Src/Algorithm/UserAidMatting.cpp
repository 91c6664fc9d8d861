/*
 * Hands the record's reference image, alpha and fixed-pixel map to the conjugate-gradient matting
 * solver, and prepares the reference that steers it. PrepareGradientReference is static and has to
 * run ahead of the solve, because DoAlgorithm takes pRefImage as given and builds none itself.
 */
#include "UserAidMatting.h"

#include <algorithm>

#include "GaussBlur.h"
#include "LaplacianOptimizeV2.h"

bool CUserAidMatting::DoAlgorithm() {
  CopyParamRecord(m_param, m_pParam);
  CLaplacianOptimizeV2::_PARAM_ record;
  record.pRefImage = m_param.pRefImage;
  record.pRefCh = nullptr;
  record.bSmallWindow = true;
  record.pAlpha = m_param.pAlpha;
  record.pchUnknown = m_param.pchUnknown;
  record.nIterations = SOLVE_STEPS;
  CLaplacianOptimizeV2 solver;
  solver.SetProgressInfo(this, 0, 100);
  return solver.RunSynchronously(m_pSrcImage, m_pDstImage, &record);
}

bool CUserAidMatting::PrepareGradientReference(const CTarnholtImage16* pImage, const CChannel8* pMap,
                                               CTarnholtImage16* pOut) {
  if (!pImage || !pImage->m_pBuffer || !pMap || !pMap->m_pBuffer || !pOut || pOut == pImage ||
      pMap->m_nWidth != pImage->m_nWidth || pMap->m_nHeight != pImage->m_nHeight) {
    return false;
  }
  // The marks spread over a fiftieth of the shorter side, so that the pull fades gradually
  // from the keep/drop boundary.
  const double radius = std::min(pMap->m_nWidth, pMap->m_nHeight) / 50.0;
  CChannel8 blurred;
  CGaussBlur blur;
  blur.SetProgressInfo(nullptr, 0, 0);
  if (!blur.GaussBlurMask(pMap, &blurred, radius)) return false;
  if (!pOut->DuplicateFrom(pImage)) return false;
  for (uint32_t i = 0; i < pOut->m_nTotalPixel; ++i) {
    // The pull f is 0 at 127 and 2 at 128, and grows to 254 at 0 and 256 at 255, so full keep
    // becomes pure white. With d = 192, f is 130 and a sample of 20000 becomes (65535 * 130 +
    // 20000 * 126) >> 8 = 43123.
    const int d = blurred.m_pBuffer[i];
    const bool bWhite = d >= 128;
    const int32_t f = bWhite ? 2 * d - 254 : 2 * (127 - d);
    const int32_t target = bWhite ? 65535 : 0;
    CPixel16& p = pOut->m_pBuffer[i];
    p.r = uint16_t((target * f + int32_t(p.r) * (256 - f)) >> 8);
    p.g = uint16_t((target * f + int32_t(p.g) * (256 - f)) >> 8);
    p.b = uint16_t((target * f + int32_t(p.b) * (256 - f)) >> 8);
  }
  return true;
}
