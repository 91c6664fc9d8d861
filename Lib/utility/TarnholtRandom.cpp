#include "TarnholtRandom.h"

#include <mutex>
#include <random>

namespace {
std::mutex g_randomLock;  // guards g_random
std::mt19937 g_random(1);
}  // namespace

int TarnholtRand() {
  std::lock_guard<std::mutex> lock(g_randomLock);
  return int(g_random() & uint32_t(TARNHOLT_RAND_MAX));
}

void TarnholtSeed(uint32_t seed) {
  std::lock_guard<std::mutex> lock(g_randomLock);
  g_random.seed(seed);
}
