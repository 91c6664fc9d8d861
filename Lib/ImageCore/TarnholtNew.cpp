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
