#pragma once
// An algorithm for dialog tests: each run waits at a gate until the test opens it, polling the
// abort request meanwhile, and then reports the result the test chose (an aborted run reports
// its own chosen result). It counts the runs that started, ended and were aborted; a finished
// run fills the destination with the source's size and m_nFill in every channel.
#include <atomic>
#include <cstdint>

#include "Algorithm.h"

class CBlockingAlgorithm : public CAlgorithm {
 public:
  bool DoAlgorithm() override;

  // Opened, every run now and later goes through; closed, later runs wait again.
  void Open() { m_bOpen = true; }
  void Close() { m_bOpen = false; }
  // Waits (with a generous bound) until n runs have started, or ended; false on time-out.
  bool WaitForStarts(int n) const;
  bool WaitForEnds(int n) const;

  std::atomic<bool> m_bResult{true};
  std::atomic<bool> m_bAbortResult{false};
  std::atomic<uint16_t> m_nFill{0x1234};
  std::atomic<int> m_nStarted{0};
  std::atomic<int> m_nEnded{0};
  std::atomic<int> m_nAborted{0};

 private:
  std::atomic<bool> m_bOpen{false};
};
