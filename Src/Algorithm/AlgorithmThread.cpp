#include "AlgorithmThread.h"

#include <algorithm>
#include <deque>

#include "Algorithm.h"
#include "CPU.h"
#include "CrashTrace.h"
#include "JobWatch.h"
#include "TarnholtAssert.h"

CAlgorithmThreadPointer g_AThread;
std::function<void(CAlgorithm*)> CAlgorithmThread::s_fnBeforeJobForTest;

namespace {
// Whether this thread works for the algorithm thread's job just now: the algorithm thread
// during a job, a helper while it runs that job's bands. Abort and progress reach only such
// work, so a band run from another thread neither stops on nor clears the job's abort.
thread_local bool t_bJobContext = false;
thread_local const CAlgorithmThread* t_pAlgorithmThread = nullptr;
thread_local CAlgorithmHelpThread* t_pHelper = nullptr;

class CJobContext {
 public:
  explicit CJobContext(bool bJob) : m_bOuter(t_bJobContext) { t_bJobContext = bJob; }
  ~CJobContext() { t_bJobContext = m_bOuter; }
  CJobContext(const CJobContext&) = delete;
  CJobContext& operator=(const CJobContext&) = delete;

 private:
  bool m_bOuter;
};

// Idle helpers give back their block memory after this long; they and the loop also look for
// a stop request this often, besides being woken for it.
constexpr unsigned long HELPER_WAIT_MS = 500;
constexpr long THREAD_WAIT_MS = 1000;
constexpr int MESSAGE_RUN_JOB = 0;
constexpr int MESSAGE_WAKE = 1;
}  // namespace

// A worker of the pool: takes the algorithms handed to it, oldest first, and runs their bands
// until none is left to claim.
class CAlgorithmHelpThread : public wxThread {
 public:
  explicit CAlgorithmHelpThread(const CAlgorithmThread* pOwner) : wxThread(wxTHREAD_JOINABLE), m_pOwner(pOwner) {}

  const CAlgorithmThread* Owner() const { return m_pOwner; }

  void SetTask(CAlgorithm* pAlgorithm) {
    TARNHOLT_ASSERT(pAlgorithm);
    wxCriticalSectionLocker lock(m_csQueue);
    m_queue.push_back(pAlgorithm);
    m_semaphore.Post();
  }

  // Drops pAlgorithm from the queue if this helper has not taken it yet.
  void Withdraw(CAlgorithm* pAlgorithm) {
    wxCriticalSectionLocker lock(m_csQueue);
    m_queue.erase(std::remove(m_queue.begin(), m_queue.end(), pAlgorithm), m_queue.end());
  }

  // The helper ends once its queue is empty.
  void RequestStop() {
    m_bStop = true;
    m_semaphore.Post();
  }

 protected:
  ExitCode Entry() override {
    const CThreadSignalStack signalStack;
    t_pHelper = this;
    for (;;) {
      if (m_semaphore.WaitTimeout(HELPER_WAIT_MS) == wxSEMA_TIMEOUT) {
        // Idle for a while: give the block memory back.
        m_blocks.Free();
      }
      CAlgorithm* pAlgorithm = nullptr;
      {
        wxCriticalSectionLocker lock(m_csQueue);
        if (!m_queue.empty()) {
          pAlgorithm = m_queue.front();
          m_queue.pop_front();
          // Counted before the queue lock is left, so that a run that withdraws its
          // algorithm either finds it queued or sees this helper working on it.
          wxMutexLocker bands(pAlgorithm->m_lock);
          ++pAlgorithm->m_nBandWorkers;
        }
      }
      if (!pAlgorithm) {
        if (m_bStop) break;
        continue;
      }
      CAlgorithmThread::ProcessBands(pAlgorithm, m_blocks);
      wxMutexLocker bands(pAlgorithm->m_lock);
      --pAlgorithm->m_nBandWorkers;
      pAlgorithm->m_condBands.Broadcast();
      // pAlgorithm may be gone once the lock is left.
    }
    return 0;
  }

 private:
  const CAlgorithmThread* m_pOwner;
  wxSemaphore m_semaphore;  // one post per queued algorithm, and one to stop
  wxCriticalSection m_csQueue;  // guards m_queue; taken before an algorithm's lock
  std::deque<CAlgorithm*> m_queue;
  std::atomic<bool> m_bStop{false};
  CBandBlocks m_blocks;  // kept from band run to band run
};

int CAlgorithmThread::HelperCountFor(int nProcessors) { return std::clamp(nProcessors, 1, MAX_HELPERS); }

CAlgorithmThread::CAlgorithmThread(IAlgorithmPoster* pPoster, IThreadRegistry* pRegistry, int nHelpers)
    : wxThread(wxTHREAD_JOINABLE), m_pPoster(pPoster), m_pRegistry(pRegistry) {
  const int count = nHelpers < 0 ? HelperCountFor(ProcessorCount()) : std::min(nHelpers, MAX_HELPERS);
  for (int i = 0; i < count; ++i) {
    auto* pHelper = new CAlgorithmHelpThread(this);
    if (pHelper->Create() == wxTHREAD_NO_ERROR && pHelper->Run() == wxTHREAD_NO_ERROR) {
      m_rgHelpers.push_back(pHelper);
    } else {
      delete pHelper;  // the pool is smaller then
    }
  }
}

CAlgorithmThread::~CAlgorithmThread() {
  StopHelpers();
  g_AThread.Reset(this);
}

void CAlgorithmThread::StopHelpers() {
  {
    wxCriticalSectionLocker lock(m_csPool);
    m_bPoolStopped = true;
  }
  // The list stays until every helper has ended: a band run still waiting may withdraw its
  // algorithm from their queues.
  for (CAlgorithmHelpThread* pHelper : m_rgHelpers) pHelper->RequestStop();
  for (CAlgorithmHelpThread* pHelper : m_rgHelpers) pHelper->Wait();
  wxCriticalSectionLocker lock(m_csPool);
  for (CAlgorithmHelpThread* pHelper : m_rgHelpers) delete pHelper;
  m_rgHelpers.clear();
}

wxThread::ExitCode CAlgorithmThread::Entry() {
  const CThreadSignalStack signalStack;
  t_pAlgorithmThread = this;
  TARNHOLT_ASSERT(m_pRegistry);
  if (m_pRegistry) m_pRegistry->RegisterThread(this);
  while (!m_bStopAsked && !TestDestroy()) {
    int message = MESSAGE_WAKE;
    if (m_queue.ReceiveTimeout(THREAD_WAIT_MS, message) == wxMSGQUEUE_NO_ERROR) OnThreadProc(message);
  }
  bool bQueued;
  {
    wxMutexLocker lock(m_csRun);
    m_bEnded = true;
    bQueued = m_bBusy;
  }
  // A job queued but not started when the window closes ends unrun, but it does end.
  if (bQueued) EndJob(false);
  g_AThread.Reset(this);
  if (m_pRegistry) m_pRegistry->UnRegisterThread(this);
  return 0;
}

void CAlgorithmThread::OnDelete() {
  m_bStopAsked = true;
  m_queue.Post(MESSAGE_WAKE);
}

void CAlgorithmThread::OnThreadProc(int nMessage) {
  if (nMessage != MESSAGE_RUN_JOB) return;
  CAlgorithm* pAlgorithm;
  {
    wxMutexLocker lock(m_csRun);
    pAlgorithm = m_pAlgorithm;
  }
  if (!pAlgorithm) return;
  if (s_fnBeforeJobForTest) s_fnBeforeJobForTest(pAlgorithm);
  bool bResult;
  {
    CJobContext context(true);
    bResult = pAlgorithm->DoAlgorithm();
  }
  EndJob(bResult);
}

void CAlgorithmThread::EndJob(bool bResult) {
  wxMutexLocker lock(m_csRun);
  m_bAbort = false;
  m_pAlgorithm = nullptr;
  // Idle before the end message goes out: a receiver that starts the next job at once must
  // not find the thread still busy and wait for an end that has already come.
  m_bBusy = false;
  g_JobWatch.Ended();
  PostToCallSprite((unsigned long long)(m_nRequestID + ALGORITHM_END_OFFSET), bResult ? 1 : 0);
  m_condIdle.Broadcast();
}

bool CAlgorithmThread::DoAlgorithm(CAlgorithm* pAlgorithm, CTarnholtImage16* pSrc, CTarnholtImage16* pDst,
                                   void* pParam, int nRequestID) {
  if (!pAlgorithm || InJobContext()) return false;
  {
    wxMutexLocker lock(m_csRun);
    m_condIdle.Wait([this] { return !m_bBusy; });
    if (!m_bEnded) {
      pAlgorithm->m_pSrcImage = pSrc;
      pAlgorithm->m_pDstImage = pDst;
      pAlgorithm->m_pParam = pParam;
      m_pAlgorithm = pAlgorithm;
      m_nRequestID = nRequestID;
      // An abort asked for while no job was there belongs to no job.
      m_bAbort = false;
      m_bBusy = true;
      g_JobWatch.Started();
      m_queue.Post(MESSAGE_RUN_JOB);
      return true;
    }
  }
  PostToCallSprite((unsigned long long)(nRequestID + ALGORITHM_END_OFFSET), 0);
  return true;
}

void CAlgorithmThread::WaitWhileBusy() {
  TARNHOLT_ASSERT(!InJobContext());
  if (InJobContext()) return;
  wxMutexLocker lock(m_csRun);
  m_condIdle.Wait([this] { return !m_bBusy; });
}

void CAlgorithmThread::Abort() { m_bAbort = true; }

bool CAlgorithmThread::CheckAbort(bool bClear) {
  if (!m_bBusy) return false;
  return bClear ? m_bAbort.exchange(false) : m_bAbort.load();
}

void CAlgorithmThread::SetCallSprite(CMessageSprite* pSprite, unsigned int nSpriteID) {
  wxCriticalSectionLocker lock(m_csSprite);
  m_pCallSprite = pSprite;
  m_nCallSpriteID = pSprite ? nSpriteID : 0;
}

void CAlgorithmThread::PostToCallSprite(unsigned long long wParam, long long lParam) {
  wxCriticalSectionLocker lock(m_csSprite);
  if (CMessageSprite* pSprite = m_pCallSprite; pSprite && m_pPoster) {
    m_pPoster->PostAlgorithmProgress(pSprite, m_nCallSpriteID, wParam, lParam);
  }
}

void CAlgorithmThread::PostProgress(int nPercent) {
  g_JobWatch.Moved();
  PostToCallSprite((unsigned long long)nPercent, 0);
}

bool CAlgorithmThread::InJobContext() { return t_bJobContext; }

bool CAlgorithmThread::HaveMultiCore() {
  wxCriticalSectionLocker lock(m_csPool);
  return !m_bPoolStopped && !m_rgHelpers.empty();
}

int CAlgorithmThread::HelperCount() {
  wxCriticalSectionLocker lock(m_csPool);
  return m_bPoolStopped ? 0 : int(m_rgHelpers.size());
}

void CAlgorithmThread::ProcessAllTasks(CAlgorithm* pAlgorithm) { RunBands(pAlgorithm, this); }

bool CAlgorithmThread::HandOut(CAlgorithm* pAlgorithm, CAlgorithmHelpThread* pSelf) {
  wxCriticalSectionLocker lock(m_csPool);
  if (m_bPoolStopped) return false;
  bool bHanded = false;
  for (CAlgorithmHelpThread* pHelper : m_rgHelpers) {
    if (pHelper == pSelf) continue;
    pHelper->SetTask(pAlgorithm);
    bHanded = true;
  }
  return bHanded;
}

void CAlgorithmThread::Withdraw(CAlgorithm* pAlgorithm) {
  wxCriticalSectionLocker lock(m_csPool);
  for (CAlgorithmHelpThread* pHelper : m_rgHelpers) pHelper->Withdraw(pAlgorithm);
}

void CAlgorithmThread::ProcessBands(CAlgorithm* pAlgorithm, CBandBlocks& blocks) {
  CJobContext context(pAlgorithm->m_bJobBands);
  while (ALGORITHM_TASK* pTask = pAlgorithm->PeekTask(&blocks, pAlgorithm->m_nEdgeMode)) {
    if (pAlgorithm->DoProcess(pTask)) {
      pAlgorithm->FinishTask(pTask, ALGORITHM_TASK::DONE);
      pAlgorithm->PutBackBlock(&blocks.m_dst, pTask->nDstFrom, pTask->nDstTo, pTask->nDstFrom - pTask->nSrcFrom);
      pAlgorithm->OnFinishTask(pTask);
    } else {
      pAlgorithm->FinishTask(pTask, ALGORITHM_TASK::FAILED);
    }
    wxMutexLocker lock(pAlgorithm->m_lock);
    pTask->pSrcImage = nullptr;
    pTask->pDstImage = nullptr;
  }
  blocks.Detach();
}

void CAlgorithmThread::RunBands(CAlgorithm* pAlgorithm, CAlgorithmThread* pPool) {
  pAlgorithm->m_bSuccess = true;
  size_t count;
  {
    wxMutexLocker lock(pAlgorithm->m_lock);
    count = pAlgorithm->m_rgTasks.size();
  }
  if (count == 0) {
    pAlgorithm->m_bSuccess = false;  // the split was refused
  } else if (count == 1) {
    ALGORITHM_TASK* pTask = &pAlgorithm->m_rgTasks[0];
    if (pTask->nStatus == ALGORITHM_TASK::FREE) {
      const bool bOk = pAlgorithm->DoProcess(pTask);
      pAlgorithm->FinishTask(pTask, bOk ? ALGORITHM_TASK::DONE : ALGORITHM_TASK::FAILED);
    }
  } else {
    pAlgorithm->m_bJobBands = InJobContext();
    // A helper that starts a band run of its own lends a hand, and is not handed it: it
    // cannot wait for itself. Without helpers the caller runs every band.
    CAlgorithmHelpThread* pSelf = t_pHelper && pPool && t_pHelper->Owner() == pPool ? t_pHelper : nullptr;
    const bool bHanded = pPool && pPool->HandOut(pAlgorithm, pSelf);
    if (pSelf || !bHanded) {
      CBandBlocks blocks;
      ProcessBands(pAlgorithm, blocks);
    }
    {
      wxMutexLocker lock(pAlgorithm->m_lock);
      pAlgorithm->m_condBands.Wait([pAlgorithm] { return pAlgorithm->AllTaskDoneLocked(); });
    }
    // Helpers that never got to this run must not find it later.
    if (bHanded) pPool->Withdraw(pAlgorithm);
    wxMutexLocker lock(pAlgorithm->m_lock);
    pAlgorithm->m_condBands.Wait([pAlgorithm] { return pAlgorithm->m_nBandWorkers == 0; });
  }
  pAlgorithm->ClearTasks();
  // An abort ends the band run as a failure. The job's own band runs consume the request, so
  // that later stages of the job see it no more.
  if (InJobContext() && pPool) {
    if (pPool->CheckAbort(t_pAlgorithmThread == pPool)) pAlgorithm->m_bSuccess = false;
  }
}
