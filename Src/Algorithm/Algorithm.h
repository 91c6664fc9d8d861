#pragma once
// The base of every image algorithm: borrowed source, destination and parameter record, the
// split into horizontal bands that the helper pool runs in parallel, nested progress ranges and
// the abort test. An algorithm object is owned by whoever runs it and can be run many times.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include <wx/thread.h>

#include "TarnholtImage.h"

class CAlgorithm;
class CAlgorithmThread;

// One horizontal band of a run.
struct ALGORITHM_TASK {
  enum : uint8_t { FREE = 0, RUNNING = 1, DONE = 2, FAILED = 255 };

  ALGORITHM_TASK(CAlgorithm* pOwner, int srcFrom, int srcTo, int dstFrom, int dstTo, CTarnholtImage16* pSrc,
                 CTarnholtImage16* pDst)
      : nSrcFrom(srcFrom), nSrcTo(srcTo), nDstFrom(dstFrom), nDstTo(dstTo), pSrcImage(pSrc), pDstImage(pDst),
        pAlgorithm(pOwner) {}

  int nSrcFrom;  // first source row read; negative above the image
  int nSrcTo;    // source row after the band; may pass the image height
  int nDstFrom;  // first destination row produced
  int nDstTo;    // destination row after the band
  // Source rows nSrcFrom..nSrcTo-1 and a destination block of the same size (a worker's
  // CBandBlocks), or the real images themselves when the run is a single band.
  CTarnholtImage16* pSrcImage;
  CTarnholtImage16* pDstImage;
  uint8_t nStatus = FREE;
  CAlgorithm* pAlgorithm;
  int nReserved = 0;
};

// Makes image a view of w x h pixels it does not own: Free only forgets them. Band blocks look
// into a run's rows so; a stage may so treat some rows of an image as an image of their own.
void PointAt(CTarnholtImage16& image, CPixel16* pPixels, uint32_t w, uint32_t h);

// A worker's band blocks, the images a band reads (m_src) and writes (m_dst). Where a band may,
// they look straight into the run's source and destination rows; otherwise into memory the
// worker keeps from band run to band run, sized for the largest band it has met, so that runs in
// quick succession (previews, passes) neither copy more than they must nor fault in fresh pages.
// A band may Create or Free its blocks; the next band sets them up again.
class CBandBlocks {
 public:
  CBandBlocks() = default;
  CBandBlocks(const CBandBlocks&) = delete;
  CBandBlocks& operator=(const CBandBlocks&) = delete;

  // After a band run: the blocks no longer look into its images; the kept memory stays.
  void Detach();
  // Gives the kept memory back too (an idle worker).
  void Free();

  CTarnholtImage16 m_src;
  CTarnholtImage16 m_dst;

 private:
  friend class CAlgorithm;
  struct MEMORY {
    std::unique_ptr<unsigned char[]> pMem;
    CPixel16* pPixels = nullptr;
    uint64_t nPixels = 0;
  };
  // Points image at w x h pixels of memory kept for at least nReserve pixels; false when it
  // cannot be had.
  static bool Place(CTarnholtImage16& image, MEMORY& memory, uint32_t w, uint32_t h, uint64_t nReserve);
  MEMORY m_srcMemory;
  MEMORY m_dstMemory;
};

// Loads an algorithm's own size-prefixed record from the caller's: `own` starts from
// `defaults`, takes the caller's first min(caller's size, sizeof own) bytes and then its own
// size, so an older, shorter record keeps the defaults for its tail and a newer, longer one is
// cut. A null caller record means the defaults. The first field of every record is its byte
// size as an unsigned 16-bit number; records holding shared pointers copy themselves instead.
template <class PARAM>
void CopyParamRecord(PARAM& own, const void* pCaller, const PARAM& defaults = PARAM()) {
  static_assert(std::is_trivially_copyable_v<PARAM> && std::is_standard_layout_v<PARAM>);
  static_assert(sizeof(PARAM) >= sizeof(uint16_t) && sizeof(PARAM) <= 0xFFFF);
  if (pCaller != &own) own = defaults;  // an algorithm handed its own record keeps it
  if (pCaller && pCaller != &own) {
    uint16_t callerSize;
    std::memcpy(&callerSize, pCaller, sizeof callerSize);
    std::memcpy(static_cast<void*>(&own), pCaller, std::min<size_t>(callerSize, sizeof own));
  }
  const uint16_t ownSize = sizeof own;
  std::memcpy(static_cast<void*>(&own), &ownSize, sizeof ownSize);
}

class CAlgorithm {
 public:
  CAlgorithm();
  virtual ~CAlgorithm();
  CAlgorithm(const CAlgorithm&) = delete;
  CAlgorithm& operator=(const CAlgorithm&) = delete;

  // The whole job; true on success. An aborted job returns false.
  virtual bool DoAlgorithm();
  // One band: reads pTask->pSrcImage (never writes it: it may be the source's own rows), writes
  // every colour sample it puts back into pTask->pDstImage (both the same size; the first and
  // last overlap rows are context).
  virtual bool DoProcess(ALGORITHM_TASK* pTask);
  // After a band succeeded and was put back: reports the share of bands done.
  virtual void OnFinishTask(ALGORITHM_TASK* pTask);
  // Copies block rows nOffsetY.. into destination rows nFrom..nTo-1; nothing when the block
  // rows are those destination rows.
  virtual void PutBackBlock(CTarnholtImage16* pBlock, int nFrom, int nTo, int nOffsetY);
  // An algorithm may fill a band's blocks itself (and set the band's pSrcImage and
  // pDstImage); true means they are ready. The base leaves it to the framework.
  virtual bool PrepareTaskBlock(ALGORITHM_TASK* pTask, CTarnholtImage16* pSrcBlock, CTarnholtImage16* pDstBlock);

  // Runs DoAlgorithm on the calling thread with these images and record, and returns its
  // result. Bands still use the helper pool when there is one. Outside the algorithm thread's
  // job such a run posts no progress and no abort reaches it.
  bool RunSynchronously(CTarnholtImage16* pSrc, CTarnholtImage16* pDst, void* pParam);

  // Builds the bands for the current source. nRows 0 lets the framework choose (one band below
  // 900,000 pixels or without helpers); otherwise bands of nRows source rows, each producing
  // nRows - 2 * nOverlap destination rows, unless nRows reaches the image height. A chosen
  // split (a forced one too) gives bands of a multiple of nRowMultiple destination rows, for a
  // filter whose bands must start on a multiple of its reduction factor. A destination
  // without pixels first becomes a copy of the source. False (and no bands) without a source,
  // when that copy fails, or for a split whose bands would produce no rows.
  bool SplitToTasks(int nOverlap, int nRows, int nRowMultiple = 1);
  // Runs the bands of SplitToTasks: on the algorithm thread's pool when there is one, else on
  // this thread alone. Returns m_bSuccess: false when a band failed, the run was aborted or
  // there were no bands. Empties the band list.
  bool ProcessAllTasks();
  // Claims the next free band and sets up the caller's blocks for it (nEdgeMode -1 takes
  // m_nEdgeMode); null when nothing is left or the job was aborted. A band whose rows lie in
  // the source reads them there, and without overlap writes the destination's rows directly,
  // unless source and destination are one image; the destination rows then start with the
  // source's alpha like a block does (unless m_bBandsWriteAlpha).
  ALGORITHM_TASK* PeekTask(CBandBlocks* pBlocks, int nEdgeMode = -1);
  bool AllTaskDone();
  void ClearTasks();
  bool HaveMultipleTasks();
  // Enters or leaves m_lock (not recursive). An algorithm may guard its own shared band
  // state with it; hold it only briefly and call no framework function while holding it.
  void Lock(bool bEnter);

  // Reports this algorithm's percentages into nStart..nEnd of its parent's range (or of the
  // job's, without a parent). An empty range silences it.
  void SetProgressInfo(CAlgorithm* pParent, int nStart, int nEnd);
  // nPercent of this algorithm's own work, mapped through its range and its parents' ranges;
  // the outermost algorithm of the running job posts it. A value is never posted twice in a row.
  void SetProgress(int nPercent);
  // Narrows the range to its nFrom..nTo percent until RecoverPreviousProg (one level only).
  void TempModifyProgressRange(int nFrom, int nTo);
  void RecoverPreviousProg();

  // True when this runs for the algorithm thread's job and the user asked it to stop.
  bool AssertAbort() const;

  // Test hook: automatic splits (nRows 0) cut bands of this many destination rows (rounded up
  // to the split's row multiple) whatever the image size and the pool; 0 switches it off.
  static void ForceBandHeightForTest(int nRows);
  static int ForcedBandHeightForTest();

  std::vector<ALGORITHM_TASK> m_rgTasks;  // guarded by m_lock
  CAlgorithm* m_pParent = nullptr;
  int m_nProgStart = 0;
  std::atomic<int> m_nProgress{0};  // last value reported; bands report from several threads
  int m_nProgEnd = 100;
  int m_nSavedProgStart = 0;
  int m_nSavedProgEnd = 100;
  int m_nEdgeMode = 1;  // rows outside the image: 0 zeros, 1 the nearest edge row, other mirror
  // The bands write every channel of their rows, alpha included, so their destination blocks
  // need not start with the source's alpha (a pass over every pixel of the run saved).
  bool m_bBandsWriteAlpha = false;
  int m_nLevel = 0;
  std::atomic<bool> m_bSuccess{true};  // every band of the last band run succeeded
  CTarnholtImage16* m_pSrcImage = nullptr;
  CTarnholtImage16* m_pDstImage = nullptr;
  void* m_pParam = nullptr;

 private:
  friend class CAlgorithmThread;
  friend class CAlgorithmHelpThread;

  bool AllTaskDoneLocked() const;
  // Ends a band with DONE or FAILED and wakes the thread waiting for the run.
  void FinishTask(ALGORITHM_TASK* pTask, uint8_t nStatus);
  bool FillBlocks(ALGORITHM_TASK* pTask, CBandBlocks* pBlocks, int nEdgeMode);
  // Destination rows a band may write in place of a block, or null.
  CPixel16* DirectDestination(const ALGORITHM_TASK* pTask) const;

  wxMutex m_lock;  // guards m_rgTasks, the band states and m_nBandWorkers
  // Signalled under m_lock when a band ends and when a helper leaves this algorithm's bands.
  wxCondition m_condBands{m_lock};
  int m_nBandWorkers = 0;  // helpers working on the current band run
  int m_nLargestBand = 0;  // source rows of the split's largest band, guarded by m_lock
  // The current band run belongs to the algorithm thread's job: its bands stop on an abort.
  std::atomic<bool> m_bJobBands{false};
};
