#pragma once
// What the processor offers: the vector width the network engine and the noise reduction
// choose their four-lane paths by, the compositor's AVX2 path, and how many processors this
// process may run on.
#include <cstddef>

struct CCPU {
  CCPU();
  // Runs cpuid with EAX = leaf and stores EAX, EBX, ECX, EDX.
  static void getCpuid(unsigned int* pRegs, unsigned int nLeaf);

  bool m_bSSE2 = false;
  bool m_bAVX = false;
  bool m_bAVX2 = false;  // the instructions, and the system saving the 256-bit registers
  int m_nVectorWidth = 1;  // 1, or 4 with SSE2 or AVX (never 8)
  unsigned int m_regs[4] = {};
};

// Processors in this process's affinity mask (at least 1).
int ProcessorCount();

// The size of the last-level cache one processor reaches, in bytes (32 MB when the system does
// not say).
size_t LastLevelCacheBytes();

// Compiles a hot integer loop twice, for AVX2 and for the baseline processor, and lets the
// loader pick the one this processor runs; both give the same results. Not under
// ThreadSanitizer: it instruments the loader's chooser, which runs before its runtime is up.
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__SANITIZE_THREAD__)
#define VELMORA_AVX2_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define VELMORA_AVX2_CLONES
#endif
