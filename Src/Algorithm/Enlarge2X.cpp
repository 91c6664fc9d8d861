#include "Enlarge2X.h"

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
  CTarnholtImage16 enlarged, reduced;
  {
    CX3Enlarge enlarger;
    enlarger.m_Param = m_X3Param;
    if (!enlarger.FracalX3Enlarge(pBand, &enlarged)) return false;
  }
  CImageSize reduce;
  reduce.m_param.nDetail = 100;
  reduce.m_param.nSharpen = REDUCE_SHARPEN;
  if (!reduce.AverageScaleDown(&enlarged, &reduced, int(2 * pBand->m_nWidth), int(2 * pBand->m_nHeight))) {
    return false;
  }
  enlarged.Free();

  // Bands write disjoint destination rows, so the shared destination needs no lock.
  CTarnholtImage16* pDst = m_pDstImage;
  const size_t rowBytes = size_t(reduced.m_nWidth) * sizeof(CPixel16);
  for (int y = 2 * pTask->nDstFrom; y < 2 * pTask->nDstTo; ++y) {
    const int f = y - 2 * pTask->nSrcFrom;
    if (f < 0 || f >= int(reduced.m_nHeight)) continue;
    std::memcpy(static_cast<void*>(pDst->GetBuffer(0, uint32_t(y))), reduced.GetBuffer(0, uint32_t(f)), rowBytes);
  }
  // Nothing is left for the framework to put back.
  if (pTask->pDstImage != pDst) pTask->pDstImage->Free();
  return true;
}
