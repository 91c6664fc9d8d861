/*
 * Common base of the image algorithms: it cuts a picture into horizontal bands, lends them out
 * with their pixel blocks and tracks their outcome and progress. SplitToTasks builds the list,
 * ProcessAllTasks runs it, PeekTask claims a band and prepares its blocks, PutBackBlock returns
 * finished rows, and FinishTask records the status. m_lock guards the list and the statuses, and
 * m_condBands signals changes to them. Pixel copying happens outside the lock. Progress climbs
 * through parent algorithms to the outermost one, which posts it.
 */
#include "Algorithm.h"

#include <cstdlib>

#include "AlgorithmThread.h"
#include "TarnholtAssert.h"
#include "TarnholtNew.h"

namespace {
// Automatic bands: a split is worth its block copies from this many pixels on, and a band
// holds about this many pixels besides its overlap, so that a helper's blocks stay small.
constexpr uint32_t SPLIT_MIN_PIXELS = 900000;
constexpr int64_t MAX_OVERLAP_PIXELS = 150000;
constexpr int64_t BAND_PIXELS = 300000;

// Shared by all algorithms of the process; 0 leaves the band height to the rule in SplitToTasks.
std::atomic<int> s_nForcedBandRows{0};

bool PoolHasHelpers() {
  CAlgorithmThread* pThread = g_AThread;
  return pThread && pThread->HaveMultiCore();
}

// Mirrors a row outside 0..H-1 without repeating the edge row (row -1 reads row 1). Tiny
// images, where the reflection would leave the image again, take the nearest row.
int MirrorRow(int r, int nHeight) {
  const int64_t period = 2 * int64_t(nHeight);
  // With five rows, row 5 gives m = 5 and 10 - 2 - 5 = 3, the row before the last one; row -2
  // gives 2.
  int64_t m = std::llabs(int64_t(r)) % period;
  if (m > nHeight - 1) m = period - 2 - m;
  return int(std::clamp<int64_t>(m, 0, nHeight - 1));
}
}  // namespace

// Turns the image into a view of pixels held elsewhere. It takes no ownership, so the pixels must
// outlive the view.
void PointAt(CTarnholtImage16& image, CPixel16* pPixels, uint32_t w, uint32_t h) {
  image.Free();
  image.m_pBuffer = pPixels;
  image.m_nWidth = w;
  image.m_nHeight = h;
  image.m_nTotalPixel = w * h;
  image.m_nBufferSize = uint32_t(uint64_t(w) * h * sizeof(CPixel16));
}

CAlgorithm::CAlgorithm() = default;
CAlgorithm::~CAlgorithm() = default;

bool CAlgorithm::DoAlgorithm() {
  TARNHOLT_ASSERT(m_pSrcImage);
  return true;
}

bool CAlgorithm::DoProcess(ALGORITHM_TASK*) { return true; }

// False sends PeekTask on to FillBlocks. An override that returns true must have filled the source
// block, or the band is marked as failed.
bool CAlgorithm::PrepareTaskBlock(ALGORITHM_TASK*, CTarnholtImage16*, CTarnholtImage16*) { return false; }

bool CAlgorithm::RunSynchronously(CTarnholtImage16* pSrc, CTarnholtImage16* pDst, void* pParam) {
  m_pSrcImage = pSrc;
  m_pDstImage = pDst;
  m_pParam = pParam;
  return DoAlgorithm();
}

// Builds the band list. nRows of 0 chooses the height automatically; otherwise it is the block
// height including the overlap on both sides. For 6000 x 4000 pixels with overlap 10 and helpers
// present, a band gets (120000 + 300000) / 6000 - 20 = 50 rows, which makes 80 bands. False means
// bad arguments, no source, no rows left beside the overlap or a failed copy.
bool CAlgorithm::SplitToTasks(int nOverlap, int nRows, int nRowMultiple) {
  ClearTasks();
  CTarnholtImage16* pSrc = m_pSrcImage;
  if (!pSrc || !pSrc->GetBuffer(0, 0) || nOverlap < 0 || nRows < 0 || nRowMultiple < 1) return false;
  const int64_t width = pSrc->m_nWidth;
  const int64_t height = pSrc->m_nHeight;
  const int64_t overlapPixels = 2 * int64_t(nOverlap) * width;

  int64_t step = 0;  // destination rows per band; 0 is one band on the real images
  if (nRows == 0) {
    if (const int forced = s_nForcedBandRows; forced > 0) {
      step = forced;
    } else if (pSrc->m_nTotalPixel >= SPLIT_MIN_PIXELS && overlapPixels <= MAX_OVERLAP_PIXELS && PoolHasHelpers()) {
      // Very wide images get no whole row into a band: they stay one band.
      step = std::max<int64_t>((overlapPixels + BAND_PIXELS) / width - 2 * int64_t(nOverlap), 0);
    }
    // Rounds up to the required multiple: 50 rows with a multiple of 8 become 56. A step of 0
    // stays 0.
    step = (step + nRowMultiple - 1) / nRowMultiple * nRowMultiple;
  } else if (nRows < height) {
    step = nRows - 2 * int64_t(nOverlap);
    if (step < 1) return false;
  }
  if (step >= height) step = 0;

  // An empty destination is made a copy of the source before any band exists, so that
  // DirectDestination and PutBackBlock find rows to write to.
  if (m_pDstImage && !m_pDstImage->GetBuffer(0, 0) && !m_pDstImage->DuplicateFrom(pSrc)) return false;

  wxMutexLocker lock(m_lock);
  if (step == 0) {
    // A single band works on the whole image and carries no overlap rows.
    m_rgTasks.emplace_back(this, 0, int(height), 0, int(height), pSrc, m_pDstImage);
    return true;
  }
  m_rgTasks.reserve(size_t((height + step - 1) / step));
  // Lets FillBlocks reserve memory for the tallest band at once, so that a thread's later bands
  // fit without a new allocation.
  m_nLargestBand = int(std::min(step, height) + 2 * int64_t(nOverlap));
  for (int64_t from = 0; from < height; from += step) {
    const int64_t to = std::min(from + step, height);
    // The source range may run past the image, for instance from -10 to 60 for the first 50 rows
    // with overlap 10; FillBlocks supplies the missing rows. The image pointers stay null until a
    // thread claims the band.
    m_rgTasks.emplace_back(this, int(from - nOverlap), int(to + nOverlap), int(from), int(to), nullptr, nullptr);
  }
  return true;
}

// Claims the next free band and prepares its blocks, or returns null when none is left or the run
// is aborted. An edge mode of -1 means the algorithm's own setting.
ALGORITHM_TASK* CAlgorithm::PeekTask(CBandBlocks* pBlocks, int nEdgeMode) {
  if (nEdgeMode == -1) nEdgeMode = m_nEdgeMode;
  const bool bAbort = AssertAbort();
  for (;;) {
    ALGORITHM_TASK* pTask = nullptr;
    {
      wxMutexLocker lock(m_lock);
      if (bAbort) {
        // Bands not yet started never start; the band run then reports the abort as a failure.
        for (ALGORITHM_TASK& task : m_rgTasks) {
          if (task.nStatus == ALGORITHM_TASK::FREE) task.nStatus = ALGORITHM_TASK::DONE;
        }
        // These bands end without FinishTask, so whoever waits for the statuses has to be woken
        // here.
        m_condBands.Broadcast();
        return nullptr;
      }
      for (ALGORITHM_TASK& task : m_rgTasks) {
        if (task.nStatus == ALGORITHM_TASK::FREE) {
          task.nStatus = ALGORITHM_TASK::RUNNING;
          pTask = &task;
          break;
        }
      }
    }
    if (!pTask) return nullptr;
    // Runs without the lock, so that other threads can claim bands during the copying. The RUNNING
    // status already keeps them off this one.
    if (PrepareTaskBlock(pTask, &pBlocks->m_src, &pBlocks->m_dst)) {
      if (pBlocks->m_src.GetBuffer(0, 0)) return pTask;
    } else if (FillBlocks(pTask, pBlocks, nEdgeMode)) {
      return pTask;
    }
    // No blocks for this band: it fails, so that the run still ends; try the next one.
    FinishTask(pTask, ALGORITHM_TASK::FAILED);
  }
}

void CBandBlocks::Detach() {
  m_src.Free();
  m_dst.Free();
}

// The views are dropped before the memory they point into.
void CBandBlocks::Free() {
  Detach();
  m_srcMemory = MEMORY();
  m_dstMemory = MEMORY();
}

bool CBandBlocks::Place(CTarnholtImage16& image, MEMORY& memory, uint32_t w, uint32_t h, uint64_t nReserve) {
  const uint64_t pixels = uint64_t(w) * h;
  if (memory.nPixels < pixels) {
    nReserve = std::max(nReserve, pixels);
    void* start = nullptr;
    // The old block goes before the new one is requested, so the two are not held together; its
    // pixels are not carried over. If the allocation fails, the memory is left empty and the next
    // call tries again.
    memory = MEMORY();
    memory.pMem.reset(TarnholtNewAligned(nReserve * sizeof(CPixel16), &start));
    if (!memory.pMem) return false;
    memory.pPixels = static_cast<CPixel16*>(start);
    memory.nPixels = nReserve;
  }
  PointAt(image, memory.pPixels, w, h);
  return true;
}

// Gives the band's own rows in the destination, or null if it needs a separate block. A band with
// overlap must not write directly, because its extra rows belong to its neighbours.
CPixel16* CAlgorithm::DirectDestination(const ALGORITHM_TASK* pTask) const {
  const CTarnholtImage16* pSrc = m_pSrcImage;
  CTarnholtImage16* pDst = m_pDstImage;
  if (!pDst || pDst == pSrc || !pDst->GetBuffer(0, 0) || pDst->m_nWidth != pSrc->m_nWidth ||
      pDst->m_nHeight != pSrc->m_nHeight || pTask->nSrcFrom != pTask->nDstFrom || pTask->nSrcTo != pTask->nDstTo) {
    return nullptr;
  }
  return pDst->GetBuffer(0, uint32_t(pTask->nDstFrom));
}

bool CAlgorithm::FillBlocks(ALGORITHM_TASK* pTask, CBandBlocks* pBlocks, int nEdgeMode) {
  const CTarnholtImage16* pSrc = m_pSrcImage;
  if (!pSrc || !pSrc->GetBuffer(0, 0)) return false;
  const uint32_t width = pSrc->m_nWidth;
  const int height = int(pSrc->m_nHeight);
  const uint32_t rows = uint32_t(pTask->nSrcTo - pTask->nSrcFrom);
  uint64_t reserve;
  {
    wxMutexLocker lock(m_lock);
    reserve = uint64_t(width) * uint32_t(std::max(m_nLargestBand, 0));
  }
  CTarnholtImage16& srcBlock = pBlocks->m_src;
  CTarnholtImage16& dstBlock = pBlocks->m_dst;
  // Whatever the last band left in the blocks (its own memory included) goes.
  srcBlock.Free();
  dstBlock.Free();

  // Rows inside the source are read where they are, unless the run writes over its source.
  if (pTask->nSrcFrom >= 0 && pTask->nSrcTo <= height && m_pDstImage != pSrc) {
    PointAt(srcBlock, pSrc->GetBuffer(0, uint32_t(pTask->nSrcFrom)), width, rows);
  } else {
    if (!CBandBlocks::Place(srcBlock, pBlocks->m_srcMemory, width, rows, reserve)) return false;
    const size_t rowBytes = size_t(width) * sizeof(CPixel16);
    for (int r = pTask->nSrcFrom; r < pTask->nSrcTo; ++r) {
      CPixel16* pOut = srcBlock.GetBuffer(0, uint32_t(r - pTask->nSrcFrom));
      int from = r;
      if (r < 0 || r >= height) {
        // Mode 0 fills missing rows with zeros, alpha included; mode 1 repeats the nearest edge
        // row; other values mirror. Row -2 thus reads row 0 in mode 1 and row 2 when mirrored.
        if (nEdgeMode == 0) {
          std::memset(static_cast<void*>(pOut), 0, rowBytes);
          continue;
        }
        from = nEdgeMode == 1 ? (r < 0 ? 0 : height - 1) : MirrorRow(r, height);
      }
      std::memcpy(static_cast<void*>(pOut), pSrc->GetBuffer(0, uint32_t(from)), rowBytes);
    }
  }
  // Without overlap a band's block rows are its destination rows, which it may then write itself.
  if (CPixel16* pDirect = DirectDestination(pTask)) {
    PointAt(dstBlock, pDirect, width, rows);
  } else if (!CBandBlocks::Place(dstBlock, pBlocks->m_dstMemory, width, rows, reserve)) {
    return false;
  }
  // The task borrows the caller's blocks, which are refilled for the next band; OnFinishTask
  // clears these pointers when there are several bands.
  pTask->pSrcImage = &srcBlock;
  pTask->pDstImage = &dstBlock;

  // Band algorithms keep the source's alpha unless they write it themselves.
  if (m_bBandsWriteAlpha) return true;
  const CPixel16* pIn = srcBlock.m_pBuffer;
  CPixel16* pOut = dstBlock.m_pBuffer;
  for (uint32_t i = 0; i < srcBlock.m_nTotalPixel; ++i) pOut[i].a = pIn[i].a;
  return true;
}

void CAlgorithm::FinishTask(ALGORITHM_TASK* pTask, uint8_t nStatus) {
  wxMutexLocker lock(m_lock);
  pTask->nStatus = nStatus;
  // One failed band is enough to make ProcessAllTasks return false.
  if (nStatus == ALGORITHM_TASK::FAILED) m_bSuccess = false;
  m_condBands.Broadcast();
}

void CAlgorithm::OnFinishTask(ALGORITHM_TASK* pTask) {
  size_t done = 0;
  size_t count = 0;
  {
    wxMutexLocker lock(m_lock);
    count = m_rgTasks.size();
    // A single band keeps its image pointers, and no progress is reported for it here.
    if (count <= 1) return;
    pTask->pSrcImage = nullptr;
    pTask->pDstImage = nullptr;
    for (const ALGORITHM_TASK& task : m_rgTasks) done += task.nStatus == ALGORITHM_TASK::DONE;
  }
  // Called after the lock is released, since it can go on into the parent and the worker thread.
  // Failed bands do not count: 20 of 80 done reports 25.
  SetProgress(int(done * 100 / count));
}

// Copies rows nFrom to nTo - 1 from the block, where nOffsetY is the block row that holds nFrom. A
// band for rows 50 to 99 with overlap 10 passes an offset of 10, so its margins are left behind.
void CAlgorithm::PutBackBlock(CTarnholtImage16* pBlock, int nFrom, int nTo, int nOffsetY) {
  CTarnholtImage16* pDst = m_pDstImage;
  if (!pDst || !pDst->GetBuffer(0, 0) || !pBlock || !pBlock->GetBuffer(0, 0)) return;
  if (nTo > int(pDst->m_nHeight) || pBlock->m_nWidth != pDst->m_nWidth) return;
  const bool bFits = nFrom >= 0 && nOffsetY >= 0 && nTo - nFrom <= int(pBlock->m_nHeight) - nOffsetY;
  TARNHOLT_ASSERT(bFits);
  if (!bFits || nTo <= nFrom) return;
  if (pBlock->GetBuffer(0, uint32_t(nOffsetY)) == pDst->GetBuffer(0, uint32_t(nFrom))) return;  // written in place
  std::memcpy(static_cast<void*>(pDst->GetBuffer(0, uint32_t(nFrom))), pBlock->GetBuffer(0, uint32_t(nOffsetY)),
              size_t(nTo - nFrom) * pDst->m_nWidth * sizeof(CPixel16));
}

// The caller must hold m_lock. Failed bands count as ended, and an empty list is done.
bool CAlgorithm::AllTaskDoneLocked() const {
  return std::none_of(m_rgTasks.begin(), m_rgTasks.end(), [](const ALGORITHM_TASK& task) {
    return task.nStatus == ALGORITHM_TASK::FREE || task.nStatus == ALGORITHM_TASK::RUNNING;
  });
}

bool CAlgorithm::AllTaskDone() {
  wxMutexLocker lock(m_lock);
  return AllTaskDoneLocked();
}

void CAlgorithm::ClearTasks() {
  wxMutexLocker lock(m_lock);
  m_rgTasks.clear();
}

bool CAlgorithm::HaveMultipleTasks() {
  wxMutexLocker lock(m_lock);
  return m_rgTasks.size() > 1;
}

// Each call with true needs a matching call with false; methods that take m_lock themselves must
// not be called in between.
void CAlgorithm::Lock(bool bEnter) {
  if (bEnter) {
    m_lock.Lock();
  } else {
    m_lock.Unlock();
  }
}

// Makes this algorithm report into the part nStart..nEnd of its parent's progress.
void CAlgorithm::SetProgressInfo(CAlgorithm* pParent, int nStart, int nEnd) {
  m_pParent = pParent;
  m_nProgStart = nStart;
  m_nProgEnd = nEnd;
  if (pParent) m_nLevel = pParent->m_nLevel + 1;
}

void CAlgorithm::SetProgress(int nPercent) {
  // Maps the percentage into the assigned range: 50 within 20..60 becomes 40. The parent then maps
  // that 40 into its own range.
  if (m_nProgStart > 0 || m_nProgEnd < 100) nPercent = m_nProgStart + (m_nProgEnd - m_nProgStart) * nPercent / 100;
  // Drops a value equal to the last one, so tight loops do not flood the receiver.
  if (m_nProgress.exchange(nPercent) == nPercent) return;
  if (m_pParent) {
    if (m_nProgEnd > m_nProgStart) m_pParent->SetProgress(nPercent);
    return;
  }
  if (!CAlgorithmThread::InJobContext()) return;
  if (CAlgorithmThread* pThread = g_AThread) pThread->PostProgress(nPercent);
}

// Narrows the range for a sub-step, relative to the current one: 50..100 within 20..60 becomes
// 40..60. Only one range is saved, so RecoverPreviousProg must be called before the next
// narrowing.
void CAlgorithm::TempModifyProgressRange(int nFrom, int nTo) {
  m_nSavedProgStart = m_nProgStart;
  m_nSavedProgEnd = m_nProgEnd;
  const int span = m_nSavedProgEnd - m_nSavedProgStart;
  m_nProgStart = m_nSavedProgStart + nFrom * span / 100;
  m_nProgEnd = m_nSavedProgStart + nTo * span / 100;
}

void CAlgorithm::RecoverPreviousProg() {
  m_nProgStart = m_nSavedProgStart;
  m_nProgEnd = m_nSavedProgEnd;
}

bool CAlgorithm::AssertAbort() const {
  // Outside a job there is nothing to abort, so a direct run goes to its end.
  if (!CAlgorithmThread::InJobContext()) return false;
  CAlgorithmThread* pThread = g_AThread;
  return pThread && pThread->CheckAbort(false);
}

bool CAlgorithm::ProcessAllTasks() {
  CAlgorithmThread::RunBands(this, g_AThread);
  return m_bSuccess;
}

// Negative values become 0, which restores the automatic choice. Callers that pass their own nRows
// to SplitToTasks are not affected.
void CAlgorithm::ForceBandHeightForTest(int nRows) { s_nForcedBandRows = std::max(nRows, 0); }

int CAlgorithm::ForcedBandHeightForTest() { return s_nForcedBandRows; }
