#pragma once
// The long work of the moment as someone watching the program from outside sees it: how many
// runs the algorithm thread has going, and when any work (a run, the busy ring) last started,
// reported progress or ended. Work that is going and has not moved for minutes is stuck; the
// layout that Ctrl+Shift+F12 writes tells it. Any thread.
#include <atomic>
#include <cstdint>

class CJobWatch {
 public:
  void Started();
  void Moved();
  void Ended();
  int Runs() const { return m_nRuns.load(std::memory_order_relaxed); }
  // Milliseconds since work last started, moved or ended; -1 when none ever did.
  int64_t MsSinceMove() const;

 private:
  std::atomic<int> m_nRuns{0};
  std::atomic<int64_t> m_nMovedMs{-1};  // steady clock
};

// The process's one watch.
extern CJobWatch g_JobWatch;

// The steady clock in milliseconds, the watch's and the render window's.
int64_t SteadyMilliseconds();
