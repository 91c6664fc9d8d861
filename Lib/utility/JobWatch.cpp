/*
 * Keeps the number of runs and the steady-clock time of the last activity in two separate relaxed
 * atomics, so a reader may see one change before the other. Starting and ending count as movement.
 */
#include "JobWatch.h"

#include <chrono>

CJobWatch g_JobWatch;

int64_t SteadyMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void CJobWatch::Started() {
  m_nRuns.fetch_add(1, std::memory_order_relaxed);
  Moved();
}

void CJobWatch::Moved() { m_nMovedMs.store(SteadyMilliseconds(), std::memory_order_relaxed); }

void CJobWatch::Ended() {
  m_nRuns.fetch_sub(1, std::memory_order_relaxed);
  Moved();
}

int64_t CJobWatch::MsSinceMove() const {
  const int64_t moved = m_nMovedMs.load(std::memory_order_relaxed);
  return moved < 0 ? -1 : SteadyMilliseconds() - moved;
}
