#pragma once
// The program's one random generator, in place of the C library's rand(): locked, so any
// thread may draw, and seedable, so tests and trained data are repeatable.
#include <cstdint>

constexpr int TARNHOLT_RAND_MAX = 0x7FFFFFFF;

// A value in 0..TARNHOLT_RAND_MAX, like rand().
int TarnholtRand();
void TarnholtSeed(uint32_t seed);
