#include "TarnholtNew.h"

#include <sys/mman.h>
#include <unistd.h>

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

void PopulatePages(const void* block, size_t bytes) {
  const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
  const uintptr_t first = (uintptr_t(block) + page - 1) & ~(page - 1), last = (uintptr_t(block) + bytes) & ~(page - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
}
