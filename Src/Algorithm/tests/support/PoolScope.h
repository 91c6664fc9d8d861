#pragma once
// A helper pool without its job thread, installed as g_AThread for one scope: band runs from
// the test thread use its helpers. Leaving the scope also ends any forced band height.
#include <memory>

#include "Algorithm.h"
#include "AlgorithmThread.h"

class PoolScope {
 public:
  explicit PoolScope(int nHelpers) {
    if (nHelpers > 0) {
      m_pPool = std::make_unique<CAlgorithmThread>(nullptr, nullptr, nHelpers);
      g_AThread = m_pPool.get();
    }
  }
  ~PoolScope() {
    g_AThread = nullptr;
    CAlgorithm::ForceBandHeightForTest(0);
  }

 private:
  std::unique_ptr<CAlgorithmThread> m_pPool;
};
