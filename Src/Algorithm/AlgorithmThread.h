#pragma once
// The one worker thread that runs long image jobs away from the user-interface thread, one job
// at a time, reporting progress and the end of each job to its call sprite; and the pool of
// helper threads (one per processor, at most eight) that runs the bands of every band run.
#include <atomic>
#include <functional>
#include <vector>

#include <wx/msgqueue.h>
#include <wx/thread.h>

#include "AlgorithmHost.h"

class CAlgorithm;
class CAlgorithmHelpThread;
class CBandBlocks;
class CTarnholtImage16;

class CAlgorithmThread : public wxThread {
 public:
  static constexpr int MAX_HELPERS = 8;

  // Starts the helper pool at once: nHelpers threads (0..8), or with -1 one per processor.
  // The poster carries every message to the call sprite; Entry registers the thread in the
  // registry (the window's thread list). Create and Run the thread to take jobs.
  CAlgorithmThread(IAlgorithmPoster* pPoster, IThreadRegistry* pRegistry, int nHelpers = -1);
  // Stops and awaits the helpers; they finish band runs already handed to them.
  ~CAlgorithmThread() override;

  // Helpers for a processor count: one per processor, at least 1, at most 8.
  static int HelperCountFor(int nProcessors);

  // From any thread not working for the job: waits until no job is queued or running, then
  // queues this one. Its end message carries nRequestID + ALGORITHM_END_OFFSET and the result.
  // After the thread has ended, the job is not run and its end message says it failed. True
  // when an end message will come; false, with nothing queued or posted, without an algorithm
  // or when called from work for the running job, which would wait for its own end.
  bool DoAlgorithm(CAlgorithm* pAlgorithm, CTarnholtImage16* pSrc, CTarnholtImage16* pDst, void* pParam,
                   int nRequestID);
  // Blocks until no job is queued or running.
  void WaitWhileBusy();
  // Asks the queued or running job to stop; it is dropped when no job is there.
  void Abort();
  // True while a job is queued or running and an abort was asked for; bClear withdraws it.
  bool CheckAbort(bool bClear);
  bool IsBusy() const { return m_bBusy; }
  // Who receives progress and end messages, with its registry id; null stops all messages.
  void SetCallSprite(CMessageSprite* pSprite, unsigned int nSpriteID);
  CMessageSprite* GetCallSprite() const { return m_pCallSprite; }
  bool HaveMultiCore();
  // The helpers that take bands; 0 once the pool has stopped.
  int HelperCount();
  // Runs the bands of pAlgorithm's SplitToTasks on the calling thread's behalf: a single band
  // here; several on the helpers (and here too when the caller is itself a helper or the pool
  // is gone). Returns when every band has ended and been put back; sets m_bSuccess.
  void ProcessAllTasks(CAlgorithm* pAlgorithm);

  // Posts a percentage of the running job to the call sprite.
  void PostProgress(int nPercent);
  // Whether the calling thread is working for the algorithm thread's job just now.
  static bool InJobContext();
  // Tests: called on the thread before each job runs, so that a test can hold a job there
  // while it acts on the page the job works for.
  static std::function<void(CAlgorithm*)> s_fnBeforeJobForTest;

 protected:
  ExitCode Entry() override;
  // Runs on the thread that calls Delete: wakes the loop so that shutdown does not wait out
  // its one-second time-out.
  void OnDelete() override;

 private:
  friend class CAlgorithm;
  friend class CAlgorithmHelpThread;

  // One band run of pAlgorithm for the calling thread, on pPool's helpers when it has any.
  static void RunBands(CAlgorithm* pAlgorithm, CAlgorithmThread* pPool);
  void OnThreadProc(int nMessage);
  void PostToCallSprite(unsigned long long wParam, long long lParam);
  void EndJob(bool bResult);
  void StopHelpers();
  // The band loop shared by the helpers and a caller that lends a hand.
  static void ProcessBands(CAlgorithm* pAlgorithm, CBandBlocks& blocks);
  // Gives pAlgorithm to every helper but the calling one; false when none took it.
  bool HandOut(CAlgorithm* pAlgorithm, CAlgorithmHelpThread* pSelf);
  void Withdraw(CAlgorithm* pAlgorithm);

  IAlgorithmPoster* m_pPoster;
  IThreadRegistry* m_pRegistry;
  wxMessageQueue<int> m_queue;  // 0 runs the queued job; anything else only wakes the loop

  // m_csRun guards the job fields below; m_condIdle is signalled when a job ends.
  wxMutex m_csRun;
  wxCondition m_condIdle{m_csRun};
  CAlgorithm* m_pAlgorithm = nullptr;
  int m_nRequestID = 0;
  bool m_bEnded = false;           // the loop has stopped taking jobs
  std::atomic<bool> m_bBusy{false};  // a job is queued or running; written under m_csRun
  std::atomic<bool> m_bAbort{false};
  std::atomic<bool> m_bStopAsked{false};

  // m_csSprite guards m_pCallSprite's writes and every post to it, so that once
  // SetCallSprite(null) returns the old sprite gets nothing more.
  wxCriticalSection m_csSprite;
  std::atomic<CMessageSprite*> m_pCallSprite{nullptr};
  unsigned int m_nCallSpriteID = 0;  // under m_csSprite

  // m_csPool guards m_rgHelpers and m_bPoolStopped; taken before a helper's queue lock.
  wxCriticalSection m_csPool;
  std::vector<CAlgorithmHelpThread*> m_rgHelpers;
  bool m_bPoolStopped = false;
};

// g_AThread reads like a plain pointer but loads and stores atomically: it is read from every
// thread and cleared by the algorithm thread as it ends.
class CAlgorithmThreadPointer {
 public:
  CAlgorithmThread* operator->() const { return m_p.load(std::memory_order_acquire); }
  operator CAlgorithmThread*() const { return m_p.load(std::memory_order_acquire); }
  CAlgorithmThreadPointer& operator=(CAlgorithmThread* p) {
    m_p.store(p, std::memory_order_release);
    return *this;
  }
  // Clears the pointer only while it still points at p.
  void Reset(CAlgorithmThread* p) { m_p.compare_exchange_strong(p, nullptr); }

 private:
  std::atomic<CAlgorithmThread*> m_p{nullptr};
};

// The one algorithm thread; null before start-up creates it and again once its body has ended.
extern CAlgorithmThreadPointer g_AThread;
