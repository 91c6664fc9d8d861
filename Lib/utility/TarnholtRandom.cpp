/*
 * Serves random values from one process-wide generator, whose draws and reseeding share a lock,
 * and derives seeds for parts of a run without touching that generator.
 */
#include "TarnholtRandom.h"

#include <mutex>

namespace {
std::mutex g_randomLock;  // guards g_random
CTarnholtRandom g_random;
}  // namespace

uint32_t CTarnholtRandom::PartSeed(uint32_t runSeed, int64_t part) {
  // splitmix64's finaliser: neighbouring parts get unrelated seeds.
  uint64_t z = (uint64_t(runSeed) << 32 ^ uint64_t(part)) + 0x9E3779B97F4A7C15ULL;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return uint32_t(z ^ (z >> 31));
}

int TarnholtRand() {
  std::lock_guard<std::mutex> lock(g_randomLock);
  return g_random.Rand();
}

void TarnholtRandDraws(int* pValues, size_t nCount) {
  std::lock_guard<std::mutex> lock(g_randomLock);
  // Holding the lock throughout also keeps other threads' draws out of the middle of the block.
  for (size_t i = 0; i < nCount; ++i) pValues[i] = g_random.Rand();
}

void TarnholtSeed(uint32_t seed) {
  std::lock_guard<std::mutex> lock(g_randomLock);
  g_random.Seed(seed);
}
