#include "Enlarge2X.h"

#include <algorithm>
#include <cstring>

#include "ImageSize.h"

C2XEnlarge::C2XEnlarge() { m_X3Param.nTexture = 40; }

C2XEnlarge::~C2XEnlarge() = default;

bool C2XEnlarge::DoAlgorithm() {
  CTarnholtImage16* pSrc = m_pSrcImage;
  if (!pSrc || !pSrc->m_pBuffer || !m_pDstImage || m_pDstImage == pSrc) return false;
  if (!m_pDstImage->Create(2 * pSrc->m_nWidth, 2 * pSrc->m_nHeight)) return false;
  return SplitToTasks(BAND_OVERLAP, m_nBandRows) && ProcessAllTasks();
}

bool C2XEnlarge::DoProcess(ALGORITHM_TASK* pTask) {
  const CTarnholtImage16* pBand = pTask->pSrcImage;
  int srcFrom = pTask->nSrcFrom;
  CTarnholtImage16 framed, enlarged, reduced;
  if (pBand == m_pSrcImage) {
    // The only band, on the source itself: it gets the edge rows a band of many has above and
    // below, so that one band and many give the same bytes.
    const uint32_t h = pBand->m_nHeight;
    if (!framed.Create(pBand->m_nWidth, h + 2 * BAND_OVERLAP)) return false;
    for (uint32_t r = 0; r < framed.m_nHeight; ++r) {
      const uint32_t from = uint32_t(std::clamp(int(r) - BAND_OVERLAP, 0, int(h) - 1));
      std::memcpy(static_cast<void*>(framed.GetBuffer(0, r)), pBand->GetBuffer(0, from),
                  size_t(pBand->m_nWidth) * sizeof(CPixel16));
    }
    pBand = &framed;
    srcFrom = -BAND_OVERLAP;
  }
  {
    CX3Enlarge enlarger;
    enlarger.m_Param = m_X3Param;
    enlarger.m_nTextureSeed = m_nTextureSeed;
    enlarger.m_nTextureRow = 3 * srcFrom;
    if (!enlarger.FracalX3Enlarge(pBand, &enlarged)) return false;
  }
  CImageSize reduce;
  reduce.m_param.nDetail = 100;
  reduce.m_param.nSharpen = REDUCE_SHARPEN;
  if (!reduce.AverageScaleDown(&enlarged, &reduced, int(2 * pBand->m_nWidth), int(2 * pBand->m_nHeight))) {
    return false;
  }
  enlarged.Free();
  framed.Free();

  // Bands write disjoint destination rows, so the shared destination needs no lock.
  CTarnholtImage16* pDst = m_pDstImage;
  const size_t rowBytes = size_t(reduced.m_nWidth) * sizeof(CPixel16);
  for (int y = 2 * pTask->nDstFrom; y < 2 * pTask->nDstTo; ++y) {
    const int f = y - 2 * srcFrom;
    if (f < 0 || f >= int(reduced.m_nHeight)) continue;
    std::memcpy(static_cast<void*>(pDst->GetBuffer(0, uint32_t(y))), reduced.GetBuffer(0, uint32_t(f)), rowBytes);
  }
  // Nothing is left for the framework to put back.
  if (pTask->pDstImage != pDst) pTask->pDstImage->Free();
  return true;
}
