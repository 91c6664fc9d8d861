#pragma once
// The calling thread (and the threads it starts) kept on the first processor it may use while
// the scope lives, for what a test checks of the work done on one processor: the bands one
// thread makes, what a single-threaded write holds. Every processor it had again at the end.
#include <sched.h>

class COneProcessor {
 public:
  COneProcessor() {
    if (sched_getaffinity(0, sizeof m_all, &m_all) != 0) return;
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (!CPU_ISSET(cpu, &m_all)) continue;
      CPU_SET(cpu, &one);
      break;
    }
    m_bHeld = sched_setaffinity(0, sizeof one, &one) == 0;
  }
  ~COneProcessor() {
    if (m_bHeld) sched_setaffinity(0, sizeof m_all, &m_all);
  }
  COneProcessor(const COneProcessor&) = delete;
  COneProcessor& operator=(const COneProcessor&) = delete;
  // False when the thread could not be kept to one processor.
  bool Held() const { return m_bHeld; }

 private:
  cpu_set_t m_all;
  bool m_bHeld = false;
};
