#pragma once
// What the processor offers: the vector width the network engine and the noise reduction
// choose their four-lane paths by, and how many processors this process may run on.

struct CCPU {
  CCPU();
  // Runs cpuid with EAX = leaf and stores EAX, EBX, ECX, EDX.
  static void getCpuid(unsigned int* pRegs, unsigned int nLeaf);

  bool m_bSSE2 = false;
  bool m_bAVX = false;
  int m_nVectorWidth = 1;  // 1, or 4 with SSE2 or AVX (never 8)
  unsigned int m_regs[4] = {};
};

// Processors in this process's affinity mask (at least 1).
int ProcessorCount();
