#pragma once
// The helper pool of a benchmark run: nHelpers threads (0 runs every band on the calling thread),
// installed as the algorithm thread's pool for the scope's life. The process must hold a
// wxInitializer: the helpers are wxThreads.
#include "AlgorithmThread.h"

class PoolScope {
 public:
  explicit PoolScope(int nHelpers) : m_pool(nullptr, nullptr, nHelpers) { g_AThread = &m_pool; }
  ~PoolScope() { g_AThread = nullptr; }

 private:
  CAlgorithmThread m_pool;
};
