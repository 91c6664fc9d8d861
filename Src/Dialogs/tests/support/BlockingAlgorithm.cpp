/*
 * Holds a run at the gate in short sleeps until it is opened or aborted, and counts in atomics
 * that WaitForStarts and WaitForEnds poll from the test's thread.
 */
#include "BlockingAlgorithm.h"

#include <chrono>
#include <thread>

#include "WaitUntil.h"

bool CBlockingAlgorithm::DoAlgorithm() {
  ++m_nStarted;
  bool bResult = m_bResult;
  for (;;) {
    if (m_bOpen) break;
    if (AssertAbort()) {
      ++m_nAborted;
      bResult = m_bAbortResult;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (bResult && m_pSrcImage && m_pDstImage && m_pDstImage->Create(m_pSrcImage->m_nWidth, m_pSrcImage->m_nHeight)) {
    const uint16_t v = m_nFill;
    for (uint32_t i = 0; i < m_pDstImage->m_nTotalPixel; ++i) m_pDstImage->m_pBuffer[i] = CPixel16(v, v, v, v);
  }
  // Counted after the fill, so a test that saw the end finds the picture complete.
  ++m_nEnded;
  return bResult;
}

bool CBlockingAlgorithm::WaitForStarts(int n) const {
  return WaitUntil([&] { return m_nStarted >= n; });
}

bool CBlockingAlgorithm::WaitForEnds(int n) const {
  return WaitUntil([&] { return m_nEnded >= n; });
}
