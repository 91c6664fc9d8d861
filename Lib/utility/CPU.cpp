#include "CPU.h"

#include <sched.h>
#include <unistd.h>

#include <fstream>
#include <string>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

CCPU::CCPU() {
  getCpuid(m_regs, 1);
  m_bSSE2 = (m_regs[3] >> 26) & 1;
  m_bAVX = (m_regs[2] >> 28) & 1;
  m_nVectorWidth = (m_bAVX || m_bSSE2) ? 4 : 1;
#if defined(__x86_64__) || defined(__i386__)
  // The system must save the vector registers (XCR0's SSE and AVX state bits) before any
  // 256-bit instruction may run.
  const bool osSaves = (m_regs[2] >> 27) & 1;
  unsigned int ebx = 0, unused = 0;
  if (osSaves && m_bAVX && __get_cpuid_count(7, 0, &unused, &ebx, &unused, &unused)) {
    unsigned int low = 0, high = 0;
    __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    m_bAVX2 = (low & 6) == 6 && ((ebx >> 5) & 1);
  }
#endif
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

// The kernel's description of cpu0's caches first: glibc's sysconf may count a shared cache once
// per processor sharing it (320 MB for the 32 MB level 3 of a virtual EPYC).
size_t LastLevelCacheBytes() {
  static const size_t bytes = [] {
    int deepest = 0;
    size_t size = 0;
    for (int i = 0;; ++i) {
      const std::string dir = "/sys/devices/system/cpu/cpu0/cache/index" + std::to_string(i) + "/";
      std::ifstream levelFile(dir + "level"), sizeFile(dir + "size");
      int level = 0;
      std::string text;
      if (!(levelFile >> level) || !(sizeFile >> text)) break;
      size_t value = 0;
      try {
        value = std::stoul(text);
      } catch (const std::exception&) {
        continue;
      }
      const char unit = text.back();
      value <<= unit == 'K' ? 10 : unit == 'M' ? 20 : unit == 'G' ? 30 : 0;
      if (level >= deepest && value > 0) {
        deepest = level;
        size = value;
      }
    }
    if (size == 0) {
      const long reported = sysconf(_SC_LEVEL3_CACHE_SIZE);
      size = reported > 0 ? size_t(reported) : size_t(32) << 20;
    }
    return size;
  }();
  return bytes;
}
