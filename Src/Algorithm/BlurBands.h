#pragma once
// Band rows for an algorithm that blurs inside each of its bands. The blur reduces the image by
// a whole factor for large radii and cuts its kernel at the image's edges, so a band reads
// enough rows that its own rows come out as the whole image's would: it starts on a multiple of
// the factor (decided once for the whole image, as the factor is capped by the shorter side),
// reaches past its rows by the blur's whole reach and stays inside the image (rows repeated past the
// edges would change the edge rows). A split run is then bit-identical to one band.
#include <algorithm>

#include "Algorithm.h"

class CBlurBands {
 public:
  // Splits pAlgorithm's run for a blur of this radius and processes its bands. Bands read their
  // neighbours' rows, so a run over its own source reads a copy of it.
  bool Run(CAlgorithm& algorithm, double dRadius) {
    CTarnholtImage16* pSrc = algorithm.m_pSrcImage;
    if (!pSrc || !pSrc->GetBuffer(0, 0)) return false;
    CTarnholtImage16 original;
    if (algorithm.m_pDstImage == pSrc) {
      if (!original.DuplicateFrom(pSrc)) return false;
      algorithm.m_pSrcImage = &original;
    }
    const int overlap = Decide(dRadius, pSrc);
    const bool bDone = algorithm.SplitToTasks(overlap, 0) && algorithm.ProcessAllTasks();
    algorithm.m_pSrcImage = pSrc;
    return bDone;
  }
  // Widens the band's source rows as above; the framework then fills the blocks from them.
  void Widen(ALGORITHM_TASK* pTask) const {
    int from = std::max(pTask->nDstFrom - m_nReach, 0);
    from -= from % m_nScale;
    pTask->nSrcFrom = from;
    pTask->nSrcTo = std::min(pTask->nDstTo + m_nReach, m_nHeight);
  }

 private:
  // The factor and reach of a blur of this radius over the whole of pSrc; returns the band
  // overlap of CGaussBlur::DecideRadius. A reduced blur's output row leans on two reduced rows,
  // each on the kernel's taps either side, and the reduced copy drops a band's last partial
  // block: (taps + 2) blocks reach further than that overlap.
  int Decide(double dRadius, const CTarnholtImage16* pSrc);

  int m_nReach = 0;
  int m_nScale = 1;
  int m_nHeight = 0;
};
