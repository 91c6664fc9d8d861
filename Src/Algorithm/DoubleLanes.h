#pragma once
// Doubles four at a time in the compiler's vector types: one AVX2 register in a function built
// with VELMORA_AVX2_CLONES, two SSE2 ones in its baseline build. Every operation rounds as its
// scalar form does (no fused multiply-add: the AVX2 target does not include it), so code written
// operation by operation as a scalar formula gives that formula's results bit for bit. The
// helpers take their vectors by reference: passed by value, a vector would take the AVX2
// clone's own calling convention, which they never need, being inlined.
#include <cstdint>
#include <cstring>

#include <emmintrin.h>

constexpr uint32_t kLanes = 4;
using DV = double __attribute__((vector_size(8 * kLanes)));
using IV = int64_t __attribute__((vector_size(8 * kLanes)));  // comparisons' results: all bits or none

// 1.5 2^52: added to a double below 2^51 in size, rounds it to an integer held in the low bits.
constexpr double kRound = 6755399441055744.0;
constexpr int64_t kRoundBits = 0x4338000000000000;

[[gnu::always_inline]] inline void Load(DV& v, const double* p) { std::memcpy(&v, p, sizeof(v)); }
[[gnu::always_inline]] inline void Store(double* p, const DV& v) { std::memcpy(p, &v, sizeof(v)); }

// Correctly rounded, as std::sqrt.
[[gnu::always_inline]] inline void SqrtV(DV& v) {
  for (uint32_t i = 0; i < kLanes; i += 2) {
    const __m128d root = _mm_sqrt_pd(__m128d{v[i], v[i + 1]});
    v[i] = root[0];
    v[i + 1] = root[1];
  }
}

// The floor of values of at most 2^51 in size.
[[gnu::always_inline]] inline void FloorV(DV& v) {
  const DV rounded = (v + kRound) - kRound;
  v = rounded > v ? rounded - 1 : rounded;
}
