#include "RowBands.h"

#include <algorithm>

#include "ColorSpace.h"

namespace {

class CRowBands : public CAlgorithm {
 public:
  explicit CRowBands(const std::function<bool(int, int)>& body) : m_body(body) {}

  // Bands work on the caller's own planes: the framework only needs a block to exist. The
  // blocks are always this band run's to prepare: the framework's own would read the layout,
  // which may be a single pixel, as rows. Without the block (memory refused) the band fails.
  bool PrepareTaskBlock(ALGORITHM_TASK* pTask, CTarnholtImage16* pSrcBlock, CTarnholtImage16*) override {
    pTask->pSrcImage = m_pSrcImage;
    if (!pSrcBlock->GetBuffer(0, 0)) pSrcBlock->Create(1, 1);
    return true;
  }
  void PutBackBlock(CTarnholtImage16*, int, int, int) override {}
  // The caller reports its own stages: a share of bands done here would reach the job as its
  // whole progress.
  void OnFinishTask(ALGORITHM_TASK*) override {}
  bool DoProcess(ALGORITHM_TASK* pTask) override {
    const int h = int(m_pSrcImage->m_nHeight);
    return m_body(std::max(pTask->nDstFrom, 0), std::min(pTask->nDstTo, h));
  }

 private:
  const std::function<bool(int, int)>& m_body;
};

}  // namespace

bool RunRowBands(const CTarnholtImage16* pLayout, const std::function<bool(int, int)>& body, int nRows,
                 int nRowMultiple) {
  CRowBands bands(body);
  bands.m_pSrcImage = const_cast<CTarnholtImage16*>(pLayout);  // measured only
  return bands.SplitToTasks(0, nRows, nRowMultiple) && bands.ProcessAllTasks();
}

bool RunRowBands(uint32_t nWidth, uint32_t nHeight, const std::function<bool(int, int)>& body, int nRows,
                 int nRowMultiple) {
  // A layout of that size over one pixel: the split only measures it and asks for a buffer.
  CPixel16 pixel{0, 0, 0, 0};
  CTarnholtImage16 layout;
  PointAt(layout, &pixel, nWidth, nHeight);
  return RunRowBands(&layout, body, nRows, nRowMultiple);
}

bool To8BitInRowBands(const CTarnholtImage16& src, CTarnholtImage8* pDst, int nType) {
  if (!src.m_pBuffer || !pDst || !pDst->Create(src.m_nWidth, src.m_nHeight)) return false;
  return RunRowBands(&src, [&](int first, int last) {
    const size_t at = size_t(first) * src.m_nWidth;
    CColorSpace::PixelsTo8(pDst->m_pBuffer + at, src.m_pBuffer + at, uint32_t(size_t(last - first) * src.m_nWidth), nType);
    return true;
  });
}

int GatherBandRows(uint32_t nHeight) {
  constexpr uint32_t BANDS = 32;
  return int(std::max(16u, (nHeight + BANDS - 1) / BANDS));
}
