#include "TarnholtNew.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <new>

#include "TarnholtAssert.h"

namespace {
std::atomic<int> g_failCountdown{0};

// From this size on the C library maps every block on its own (its mapping threshold never
// grows past 32 MB), so the advice below stays with the block and goes with it when freed.
constexpr uint64_t kHugePageBlockBytes = 32ull << 20;

// Asks the kernel to back the block's whole 2 MB pages with huge pages: a fresh photo-sized
// block then faults in 2 MB at a time instead of 4 KB, which made most of a large copy's time.
// Where the kernel refuses, the block is as it was.
void AdviseHugePagesForBlock(unsigned char* mem, uint64_t bytes) {
  constexpr uintptr_t kHuge = 2u << 20;
  const uintptr_t first = (uintptr_t(mem) + kHuge - 1) & ~(kHuge - 1), last = (uintptr_t(mem) + bytes) & ~(kHuge - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}
}  // namespace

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
  if (!mem) return nullptr;
  if (bytes >= kHugePageBlockBytes) AdviseHugePagesForBlock(mem, bytes + 16);
  *start = mem + 16 - reinterpret_cast<uintptr_t>(mem) % 16;
  return mem;
}

void PopulatePages(const void* block, size_t bytes) {
  const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
  const uintptr_t first = (uintptr_t(block) + page - 1) & ~(page - 1), last = (uintptr_t(block) + bytes) & ~(page - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
}
