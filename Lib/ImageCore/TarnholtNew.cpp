#include "TarnholtNew.h"

#include <atomic>
#include <new>

#include "TarnholtAssert.h"

namespace {
std::atomic<int> g_failCountdown{0};
}

void TarnholtFailAllocationForTest(int nth) { g_failCountdown.store(nth); }

unsigned char* TarnholtNew(uint32_t n) {
  TARNHOLT_ASSERT(n > 0 && n < 0x80000000u);
  if (n == 0 || n >= 0x80000000u) return nullptr;
  if (g_failCountdown.load() > 0 && g_failCountdown.fetch_sub(1) == 1) return nullptr;
  return new (std::nothrow) unsigned char[n];
}

unsigned char* TarnholtNewAligned(uint64_t bytes, void** start) {
  *start = nullptr;
  if (bytes + 16 >= 0x80000000ull) return nullptr;
  unsigned char* mem = TarnholtNew(uint32_t(bytes + 16));
  if (mem) *start = mem + 16 - reinterpret_cast<uintptr_t>(mem) % 16;
  return mem;
}
