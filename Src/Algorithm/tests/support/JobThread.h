#pragma once
// A running algorithm thread with two helpers, posting to the given poster for FakeSprite(1) and
// installed as g_AThread for its life.
#include "AlgorithmThread.h"
#include "FakeHost.h"

class CJobThread {
 public:
  explicit CJobThread(IAlgorithmPoster* pPoster);
  ~CJobThread();
  CJobThread(const CJobThread&) = delete;
  CJobThread& operator=(const CJobThread&) = delete;

  CAlgorithmThread* operator->() const { return m_pThread; }
  // False when the thread could not be started.
  bool Running() const { return m_bRunning; }

 private:
  CFakeRegistry m_registry;
  CAlgorithmThread* m_pThread;
  bool m_bRunning = false;
};
