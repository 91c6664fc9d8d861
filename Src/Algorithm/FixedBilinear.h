#pragma once
// The bilinear blend of the resampling geometry operations in 8-bit fixed point: across with
// weights 256 - fx and fx, each step shifted right by 8, then down with 256 - fy and fy; all
// four components, alpha like the colours.
#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "Pixel.h"

#ifdef __SSE2__
namespace fixed_bilinear {
// Two pixels' 16-bit components times 16-bit weights (at most 256), the pairs added: the four
// 32-bit sums of the first pixel's component times its weight and the second's times its.
inline __m128i WeightedSums(__m128i pixels, __m128i weights) {
  const __m128i lo = _mm_mullo_epi16(pixels, weights), hi = _mm_mulhi_epu16(pixels, weights);
  return _mm_add_epi32(_mm_unpacklo_epi16(lo, hi), _mm_unpackhi_epi16(lo, hi));
}
// Four 32-bit lanes below 65536 each, and four more, as eight 16-bit lanes.
inline __m128i Pack(__m128i a, __m128i b) {
  const __m128i half = _mm_set1_epi32(32768);
  return _mm_xor_si128(_mm_packs_epi32(_mm_sub_epi32(a, half), _mm_sub_epi32(b, half)),
                       _mm_set1_epi16(int16_t(0x8000)));
}
inline __m128i Weights(uint32_t f) {
  return _mm_unpacklo_epi64(_mm_set1_epi16(int16_t(256 - f)), _mm_set1_epi16(int16_t(f)));
}
}  // namespace fixed_bilinear
#endif

inline CPixel16 FixedBilinear(CPixel16 p00, CPixel16 p10, CPixel16 p01, CPixel16 p11, uint32_t fx, uint32_t fy) {
#ifdef __SSE2__
  // The same integer steps, all four components at once.
  using namespace fixed_bilinear;
  static_assert(sizeof(CPixel16) == 8);
  uint64_t q[4];
  std::memcpy(&q[0], &p00, 8);
  std::memcpy(&q[1], &p10, 8);
  std::memcpy(&q[2], &p01, 8);
  std::memcpy(&q[3], &p11, 8);
  const __m128i across = Weights(fx);
  const __m128i top = _mm_srli_epi32(WeightedSums(_mm_set_epi64x(int64_t(q[1]), int64_t(q[0])), across), 8);
  const __m128i bottom = _mm_srli_epi32(WeightedSums(_mm_set_epi64x(int64_t(q[3]), int64_t(q[2])), across), 8);
  const __m128i blend = _mm_srli_epi32(WeightedSums(Pack(top, bottom), Weights(fy)), 8);
  CPixel16 out;
  const uint64_t bits = uint64_t(_mm_cvtsi128_si64(Pack(blend, blend)));
  std::memcpy(static_cast<void*>(&out), &bits, 8);
  return out;
#else
  const auto blend = [fx, fy](uint32_t v00, uint32_t v10, uint32_t v01, uint32_t v11) {
    const uint32_t top = (v00 * (256 - fx) + v10 * fx) >> 8, bottom = (v01 * (256 - fx) + v11 * fx) >> 8;
    return uint16_t((top * (256 - fy) + bottom * fy) >> 8);
  };
  return CPixel16(blend(p00.r, p10.r, p01.r, p11.r), blend(p00.g, p10.g, p01.g, p11.g),
                  blend(p00.b, p10.b, p01.b, p11.b), blend(p00.a, p10.a, p01.a, p11.a));
#endif
}
