#include "CPU.h"

#include <sched.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

CCPU::CCPU() {
  getCpuid(m_regs, 1);
  m_bSSE2 = (m_regs[3] >> 26) & 1;
  m_bAVX = (m_regs[2] >> 28) & 1;
  m_nVectorWidth = (m_bAVX || m_bSSE2) ? 4 : 1;
}

void CCPU::getCpuid(unsigned int* pRegs, unsigned int nLeaf) {
  pRegs[0] = pRegs[1] = pRegs[2] = pRegs[3] = 0;
#if defined(__x86_64__) || defined(__i386__)
  __get_cpuid(nLeaf, &pRegs[0], &pRegs[1], &pRegs[2], &pRegs[3]);
#endif
}

int ProcessorCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  const int n = CPU_COUNT(&set);
  return n > 0 ? n : 1;
}
