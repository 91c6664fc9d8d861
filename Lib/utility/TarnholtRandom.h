#pragma once
// The program's random generators, in place of the C library's rand(). The process-wide one is
// locked, so any thread may draw, and seedable, so tests and trained data are repeatable. A
// CTarnholtRandom is the same engine and range for one owner alone: an algorithm run, or a band
// of one, seeds its own and neither disturbs nor is disturbed by anyone else's draws.
#include <cstddef>
#include <cstdint>
#include <random>

constexpr int TARNHOLT_RAND_MAX = 0x7FFFFFFF;

class CTarnholtRandom {
 public:
  explicit CTarnholtRandom(uint32_t seed = 1) : m_engine(seed) {}

  // A value in 0..TARNHOLT_RAND_MAX, like rand().
  int Rand() { return int(m_engine() & uint32_t(TARNHOLT_RAND_MAX)); }
  void Seed(uint32_t seed) { m_engine.seed(seed); }

  // A seed for one part of a run (a band, a row) from the run's seed and the part's number:
  // parts numbered alike draw alike, however the run is split.
  static uint32_t PartSeed(uint32_t runSeed, int64_t part);

 private:
  std::mt19937 m_engine;  // not locked: one owner at a time
};

// A value in 0..TARNHOLT_RAND_MAX from the process-wide generator.
int TarnholtRand();
// The next nCount values of the process-wide generator under one hold of its lock: those as
// many TarnholtRand calls in a row would give, for a run that draws millions.
void TarnholtRandDraws(int* pValues, size_t nCount);
void TarnholtSeed(uint32_t seed);
