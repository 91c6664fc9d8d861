/*
 * Supplies what the algorithm thread needs from its host during tests: a poster that records
 * messages, a registry of threads and a guard object that runs the thread for its own lifetime.
 * Messages arrive on one thread and are read on another, so the log and the thread list are each
 * reached under a mutex and handed out as copies. An end is told from progress by wParam reaching
 * ALGORITHM_END_OFFSET.
 */
#include "support/FakeHost.h"

#include <algorithm>

#include <gtest/gtest.h>
#include <wx/init.h>
#include <wx/thread.h>

#include "AlgorithmThread.h"

namespace {
class CNothingThread : public wxThread {
 public:
  CNothingThread() : wxThread(wxTHREAD_JOINABLE) {}
  ExitCode Entry() override { return nullptr; }
};

// wxThread needs the library initialised, as the program does at start.
class CWxEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    wxInitialize();
    // wx builds its bookkeeping of threads lazily, in the first thread it starts. Starting
    // and joining one thread here, before the tests start theirs, keeps ThreadSanitizer
    // (which cannot see into the uninstrumented library) from taking that for a race.
    CNothingThread first;
    // Wait is allowed only on a joinable thread that was started, so it hangs on both calls
    // succeeding.
    if (first.Create() == wxTHREAD_NO_ERROR && first.Run() == wxTHREAD_NO_ERROR) first.Wait();
  }
  void TearDown() override { wxUninitialize(); }
};
const auto* s_pWx = ::testing::AddGlobalTestEnvironment(new CWxEnvironment);
}  // namespace

void CFakePoster::PostAlgorithmProgress(CMessageSprite* pTarget, unsigned int nTargetID, unsigned long long wParam,
                                        long long lParam) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_messages.push_back({pTarget, nTargetID, wParam, lParam});
  m_posted.notify_all();
}

std::vector<PostedMessage> CFakePoster::Messages() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_messages;
}

bool CFakePoster::WaitForEnds(size_t n) {
  std::unique_lock<std::mutex> lock(m_mutex);
  // The condition is checked before the first wait, so ends posted earlier count. After ten
  // seconds without enough of them the result is false.
  return m_posted.wait_for(lock, std::chrono::seconds(10), [&] {
    return size_t(std::count_if(m_messages.begin(), m_messages.end(), [](const PostedMessage& m) {
             return m.wParam >= ALGORITHM_END_OFFSET;
           })) >= n;
  });
}

CRunningAlgorithmThread::CRunningAlgorithmThread(IAlgorithmPoster* pPoster)
    : m_pThread(new CAlgorithmThread(pPoster, &m_registry, 2)) {
  EXPECT_EQ(m_pThread->Create(), wxTHREAD_NO_ERROR);
  EXPECT_EQ(m_pThread->Run(), wxTHREAD_NO_ERROR);
  // Published only once the thread runs; CAbortingPoster reaches it through this pointer.
  g_AThread = m_pThread;
  m_pThread->SetCallSprite(FakeSprite(1), 1);
}

CRunningAlgorithmThread::~CRunningAlgorithmThread() {
  // The thread must have ended before its object is deleted, and the registry it was given has to
  // outlive it too.
  m_pThread->Delete();
  delete m_pThread;
  g_AThread = nullptr;
}

void CAbortingPoster::PostAlgorithmProgress(CMessageSprite* pTarget, unsigned int nTargetID,
                                            unsigned long long wParam, long long lParam) {
  CFakePoster::PostAlgorithmProgress(pTarget, nTargetID, wParam, lParam);
  // The message is logged first, and the base call has released the mutex by now, so Abort may
  // lead to further posts without a deadlock.
  if (wParam == m_nAbortAt && g_AThread) g_AThread->Abort();
}

std::vector<std::pair<int, int>> CFakePoster::Ends() {
  std::vector<std::pair<int, int>> ends;
  for (const PostedMessage& m : Messages()) {
    if (m.wParam >= ALGORITHM_END_OFFSET) ends.emplace_back(int(m.wParam) - ALGORITHM_END_OFFSET, int(m.lParam));
  }
  return ends;
}

std::vector<unsigned long long> CFakePoster::Progress() {
  std::vector<unsigned long long> progress;
  for (const PostedMessage& m : Messages()) {
    if (m.wParam < ALGORITHM_END_OFFSET) progress.push_back(m.wParam);
  }
  return progress;
}

void CFakeRegistry::RegisterThread(wxThread* pThread) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_threads.push_back(pThread);
}

void CFakeRegistry::UnRegisterThread(wxThread* pThread) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_threads.erase(std::remove(m_threads.begin(), m_threads.end(), pThread), m_threads.end());
}

std::vector<wxThread*> CFakeRegistry::Registered() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_threads;
}

// The result is only a distinct address for comparing, 0x1000 for 1, and must never be
// dereferenced; 0 would give null.
CMessageSprite* FakeSprite(int n) { return reinterpret_cast<CMessageSprite*>(uintptr_t(0x1000 * n)); }
