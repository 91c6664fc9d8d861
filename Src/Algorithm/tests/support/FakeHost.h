#pragma once
// Stand-ins for the main window: a poster that records what the algorithm thread posts, and a
// thread registry that remembers who registered.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "AlgorithmHost.h"

struct PostedMessage {
  CMessageSprite* pTarget;
  unsigned int nTargetID;
  unsigned long long wParam;
  long long lParam;
};

class CFakePoster : public IAlgorithmPoster {
 public:
  void PostAlgorithmProgress(CMessageSprite* pTarget, unsigned int nTargetID, unsigned long long wParam,
                             long long lParam) override;
  std::vector<PostedMessage> Messages();
  // Waits (up to a few seconds) until n end messages have arrived; false on time-out.
  bool WaitForEnds(size_t n);
  // The end messages' request ids and results, in arrival order.
  std::vector<std::pair<int, int>> Ends();
  std::vector<unsigned long long> Progress();

 private:
  std::mutex m_mutex;
  std::condition_variable m_posted;
  std::vector<PostedMessage> m_messages;
};

// Aborts the algorithm thread's running job as soon as it reports a given percentage.
class CAbortingPoster : public CFakePoster {
 public:
  void PostAlgorithmProgress(CMessageSprite* pTarget, unsigned int nTargetID, unsigned long long wParam,
                             long long lParam) override;
  std::atomic<unsigned long long> m_nAbortAt{1000};  // a test may change it between jobs
};

class CFakeRegistry : public IThreadRegistry {
 public:
  void RegisterThread(wxThread* pThread) override;
  void UnRegisterThread(wxThread* pThread) override;
  std::vector<wxThread*> Registered();

 private:
  std::mutex m_mutex;
  std::vector<wxThread*> m_threads;
};

class CAlgorithmThread;

// The algorithm thread with two helpers, started and made the process's g_AThread for the
// object's lifetime; its messages go to the poster and its call sprite is FakeSprite(1).
class CRunningAlgorithmThread {
 public:
  explicit CRunningAlgorithmThread(IAlgorithmPoster* pPoster);
  ~CRunningAlgorithmThread();
  CAlgorithmThread* operator->() const { return m_pThread; }

 private:
  CFakeRegistry m_registry;
  CAlgorithmThread* m_pThread;
};

// Any non-null address serves as a call sprite: the algorithm side never looks inside.
CMessageSprite* FakeSprite(int n);
