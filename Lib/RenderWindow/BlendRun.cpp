#include "BlendRun.h"

#include "CPU.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

void BlendRunScalar(CPixel8* dst, const CPixel8* src, int n, unsigned A) {
  const unsigned char* const fwdA = g_pFwdBlendTab + A * 256;
  for (int x = 0; x < n; ++x) BlendOverPixel(dst + x, src[x], fwdA[src[x].a]);
}

#if defined(__SSE2__)
namespace {
// x / 255 rounded down, exact for every 16-bit x: (x * 0x8081) >> 23. The tables' rounded
// products a x v + 127 never pass 65,152.
inline __m128i Div255(__m128i x) { return _mm_srli_epi16(_mm_mulhi_epu16(x, _mm_set1_epi16(short(0x8081))), 7); }

// The weight of each of four pixels, one per 32-bit lane.
inline __m128i Weights(__m128i s, unsigned A) {
  const __m128i alpha = _mm_srli_epi32(s, 24);
  if (A == 255) return alpha;
  return Div255(_mm_add_epi32(_mm_mullo_epi16(alpha, _mm_set1_epi16(short(A))), _mm_set1_epi32(127)));
}

// (s x w + 127) / 255 + (d x (255 - w) + 127) / 255 in each 16-bit lane.
inline __m128i Mix(__m128i s, __m128i d, __m128i w) {
  const __m128i round = _mm_set1_epi16(127);
  return _mm_add_epi16(Div255(_mm_add_epi16(_mm_mullo_epi16(s, w), round)),
                       Div255(_mm_add_epi16(_mm_mullo_epi16(d, _mm_sub_epi16(_mm_set1_epi16(255), w)), round)));
}

// Four pixels by their weights a. The alpha value is weighed by 255 where a is 255 and by 0
// elsewhere, which gives the source's alpha to a copied pixel and keeps the canvas's otherwise.
inline __m128i Blend4(__m128i s, __m128i d, __m128i a) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i copied = _mm_and_si128(a, _mm_cmpeq_epi32(a, _mm_set1_epi32(255)));
  const __m128i colour = _mm_or_si128(a, _mm_slli_epi32(a, 16)), rest = _mm_or_si128(a, _mm_slli_epi32(copied, 16));
  return _mm_packus_epi16(
      Mix(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi32(colour, rest)),
      Mix(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi32(colour, rest)));
}

// Four pixels at dst and src: skipped when all weigh 0, copied when all weigh 255.
inline void Step4(CPixel8* dst, const CPixel8* src, unsigned A) {
  const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
  const __m128i a = Weights(s, A);
  if (_mm_movemask_epi8(_mm_cmpeq_epi32(a, _mm_setzero_si128())) == 0xFFFF) return;
  __m128i* const d = reinterpret_cast<__m128i*>(dst);
  if (_mm_movemask_epi8(_mm_cmpeq_epi32(a, _mm_set1_epi32(255))) == 0xFFFF) {
    _mm_storeu_si128(d, s);
    return;
  }
  _mm_storeu_si128(d, Blend4(s, _mm_loadu_si128(d), a));
}
}  // namespace

void BlendRunSSE2(CPixel8* dst, const CPixel8* src, int n, unsigned A) {
  int x = 0;
  for (; x + 4 <= n; x += 4) Step4(dst + x, src + x, A);
  BlendRunScalar(dst + x, src + x, n - x, A);
}
#else
void BlendRunSSE2(CPixel8* dst, const CPixel8* src, int n, unsigned A) { BlendRunScalar(dst, src, n, A); }
#endif

#if defined(__SSE2__) && defined(__GNUC__)
namespace {
#define VELMORA_AVX2 __attribute__((target("avx2")))

VELMORA_AVX2 inline __m256i Div255x8(__m256i x) {
  return _mm256_srli_epi16(_mm256_mulhi_epu16(x, _mm256_set1_epi16(short(0x8081))), 7);
}

VELMORA_AVX2 inline __m256i Mix8(__m256i s, __m256i d, __m256i w) {
  const __m256i round = _mm256_set1_epi16(127);
  return _mm256_add_epi16(
      Div255x8(_mm256_add_epi16(_mm256_mullo_epi16(s, w), round)),
      Div255x8(_mm256_add_epi16(_mm256_mullo_epi16(d, _mm256_sub_epi16(_mm256_set1_epi16(255), w)), round)));
}

// Blend4's steps on eight pixels; the unpacks and the pack stay within each 128-bit half, so
// the pixels keep their order.
VELMORA_AVX2 inline __m256i Blend8(__m256i s, __m256i d, __m256i a) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i copied = _mm256_and_si256(a, _mm256_cmpeq_epi32(a, _mm256_set1_epi32(255)));
  const __m256i colour = _mm256_or_si256(a, _mm256_slli_epi32(a, 16));
  const __m256i rest = _mm256_or_si256(a, _mm256_slli_epi32(copied, 16));
  return _mm256_packus_epi16(
      Mix8(_mm256_unpacklo_epi8(s, zero), _mm256_unpacklo_epi8(d, zero), _mm256_unpacklo_epi32(colour, rest)),
      Mix8(_mm256_unpackhi_epi8(s, zero), _mm256_unpackhi_epi8(d, zero), _mm256_unpackhi_epi32(colour, rest)));
}
}  // namespace

VELMORA_AVX2 void BlendRunAVX2(CPixel8* dst, const CPixel8* src, int n, unsigned A) {
  const __m256i factor = _mm256_set1_epi16(short(A)), round = _mm256_set1_epi32(127);
  const __m256i none = _mm256_setzero_si256(), whole = _mm256_set1_epi32(255);
  int x = 0;
  for (; x + 8 <= n; x += 8) {
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + x));
    __m256i a = _mm256_srli_epi32(s, 24);
    if (A != 255) a = Div255x8(_mm256_add_epi32(_mm256_mullo_epi16(a, factor), round));
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(a, none)) == -1) continue;
    __m256i* const d = reinterpret_cast<__m256i*>(dst + x);
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(a, whole)) == -1) {
      _mm256_storeu_si256(d, s);
      continue;
    }
    _mm256_storeu_si256(d, Blend8(s, _mm256_loadu_si256(d), a));
  }
  if (x + 4 <= n) {
    Step4(dst + x, src + x, A);
    x += 4;
  }
  BlendRunScalar(dst + x, src + x, n - x, A);
}
#undef VELMORA_AVX2
#else
void BlendRunAVX2(CPixel8* dst, const CPixel8* src, int n, unsigned A) { BlendRunSSE2(dst, src, n, A); }
#endif

BlendRunFn ChosenBlendRun() {
  static const BlendRunFn chosen = [] {
    const CCPU cpu;
    return cpu.m_bAVX2 ? BlendRunAVX2 : cpu.m_bSSE2 ? BlendRunSSE2 : BlendRunScalar;
  }();
  return chosen;
}
