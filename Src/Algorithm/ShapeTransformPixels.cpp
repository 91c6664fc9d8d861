// The final run's pixels from their samples in AVX2, two pixels to a vector: each sample's
// reads prepared for a whole run, then the four bilinear reads of a pixel pair by pair.
#include <cstddef>
#include <cstdint>

#include <immintrin.h>

#include "ShapeTransformFinal.h"

#define VELMORA_AVX2 __attribute__((target("avx2")))

namespace {
// Two pixels' components, or two rows', pair by pair.
VELMORA_AVX2 inline __m256i InterleaveAVX2(__m256i v) {
  return _mm256_shuffle_epi8(v, _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15,  //
                                                 0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15));
}

// Two neighbouring samples' packed weights spread over their lanes, the first's in the low lane.
VELMORA_AVX2 inline __m256i WeightsAVX2(const uint32_t* w) {
  const __m256i two = _mm256_castsi128_si256(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(w)));
  return _mm256_permutevar8x32_epi32(two, _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1));
}

// One source row's reads of two samples at pa and pb, across: the two pixels of each in one load.
VELMORA_AVX2 inline __m256i AcrossAVX2(const CPixel16* pa, const CPixel16* pb, __m256i across) {
  const auto load = [](const CPixel16* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
  const __m256i pixels = _mm256_inserti128_si256(_mm256_castsi128_si256(load(pa)), load(pb), 1);
  const __m256i pairs = InterleaveAVX2(_mm256_xor_si256(pixels, _mm256_set1_epi16(int16_t(0x8000))));
  return _mm256_srai_epi32(_mm256_madd_epi16(pairs, across), 8);
}

// The reads of one row's samples: where each starts in the source (its top left pixel's index,
// below 2^28 as every image's is) and its weights across and down, packed as CFinalPixel packs
// them.
struct FINAL_READS {
  uint32_t at[kRunSamples], across[kRunSamples], down[kRunSamples];
};

// Eight positions' weights packed as CFinalPixel packs them.
VELMORA_AVX2 inline __m256i PackedWeightsAVX2(__m256i q) {
  const __m256i f = _mm256_and_si256(q, _mm256_set1_epi32(255));
  return _mm256_or_si256(_mm256_slli_epi32(f, 16), _mm256_sub_epi32(_mm256_set1_epi32(256), f));
}

// The reads of count samples.
VELMORA_AVX2 inline void PrepareReadsAVX2(const uint32_t* qx, const uint32_t* qy, uint32_t count, uint32_t stride,
                                          FINAL_READS& reads) {
  const auto weight = [](uint32_t q) { return (q & 255) << 16 | (256 - (q & 255)); };
  uint32_t k = 0;
  const __m256i width = _mm256_set1_epi32(int32_t(stride));
  for (; k + 8 <= count; k += 8) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(qx + k));
    const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(qy + k));
    const __m256i at = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srli_epi32(y, 8), width), _mm256_srli_epi32(x, 8));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(reads.at + k), at);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(reads.across + k), PackedWeightsAVX2(x));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(reads.down + k), PackedWeightsAVX2(y));
  }
  for (; k < count; ++k) {
    reads.at[k] = (qy[k] >> 8) * stride + (qx[k] >> 8);
    reads.across[k] = weight(qx[k]);
    reads.down[k] = weight(qy[k]);
  }
}

// Samples k and k + 1 of a row, each sample's read in a lane.
VELMORA_AVX2 inline __m256i ReadPairAVX2(const CPixel16* base, size_t stride, const FINAL_READS& reads, uint32_t k) {
  const CPixel16* a = base + reads.at[k];
  const CPixel16* b = base + reads.at[k + 1];
  const __m256i across = WeightsAVX2(reads.across + k);
  const __m256i both = _mm256_packs_epi32(AcrossAVX2(a, b, across), AcrossAVX2(a + stride, b + stride, across));
  return _mm256_srai_epi32(_mm256_madd_epi16(InterleaveAVX2(both), WeightsAVX2(reads.down + k)), 8);
}

// Whether any of eight samples is transparent.
VELMORA_AVX2 inline bool OutsideAVX2(const uint32_t* qx) {
  const __m256i eight = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(qx));
  return _mm256_movemask_epi8(_mm256_cmpeq_epi32(eight, _mm256_set1_epi32(int32_t(CFinalPixel::kOutside)))) != 0;
}

// The pixels of a run from its reads, two to a vector; OUTSIDE: a pixel with a transparent
// sample goes CFinalPixel's way.
template <bool OUTSIDE>
VELMORA_AVX2 inline void RunPixelsAVX2(const CTarnholtImage16* pSrc, const uint32_t* upperX, const uint32_t* upperY,
                                       const uint32_t* lowerX, const uint32_t* lowerY, const FINAL_READS& upper,
                                       const FINAL_READS& lower, uint32_t n, CPixel16* out) {
  const CPixel16* base = pSrc->m_pBuffer;
  const size_t stride = pSrc->m_nWidth;
  CFinalPixel pixel(pSrc);
  for (uint32_t j = 0; j < n; ++j) {
    const uint32_t k = 2 * j;
    if (OUTSIDE && (upperX[k] == CFinalPixel::kOutside || upperX[k + 1] == CFinalPixel::kOutside ||
                    lowerX[k] == CFinalPixel::kOutside || lowerX[k + 1] == CFinalPixel::kOutside)) {
      pixel.Add(upperX[k], upperY[k]);
      pixel.Add(upperX[k + 1], upperY[k + 1]);
      pixel.Add(lowerX[k], lowerY[k]);
      pixel.Add(lowerX[k + 1], lowerY[k + 1]);
      out[j] = pixel.Take();
      continue;
    }
    const __m256i sums = _mm256_add_epi32(ReadPairAVX2(base, stride, upper, k), ReadPairAVX2(base, stride, lower, k));
    const __m128i sum = _mm_add_epi32(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
    const __m128i mean = _mm_xor_si128(_mm_packs_epi32(_mm_srai_epi32(sum, 2), sum), _mm_set1_epi16(int16_t(0x8000)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + j), mean);
  }
}

}  // namespace

// A row's pixels from its samples as CFinalPixel makes them, n pixels from the samples of the
// row (upper) and of the row a quarter below (lower), two a pixel. The source has at least
// 2 x 2 pixels, so that a read's second pixel and row are always the next ones. Most runs lie
// wholly inside the target, which a test of eight samples at a time tells.
VELMORA_AVX2 void FinalPixelsAVX2(const CTarnholtImage16* pSrc, const uint32_t* upperX, const uint32_t* upperY,
                                  const uint32_t* lowerX, const uint32_t* lowerY, uint32_t n, CPixel16* out) {
  FINAL_READS upper, lower;
  PrepareReadsAVX2(upperX, upperY, 2 * n, pSrc->m_nWidth, upper);
  PrepareReadsAVX2(lowerX, lowerY, 2 * n, pSrc->m_nWidth, lower);
  bool bOutside = false;
  uint32_t k = 0;
  for (; k + 8 <= 2 * n && !bOutside; k += 8) bOutside = OutsideAVX2(upperX + k) || OutsideAVX2(lowerX + k);
  for (; k < 2 * n && !bOutside; ++k) {
    bOutside = upperX[k] == CFinalPixel::kOutside || lowerX[k] == CFinalPixel::kOutside;
  }
  if (bOutside) {
    RunPixelsAVX2<true>(pSrc, upperX, upperY, lowerX, lowerY, upper, lower, n, out);
  } else {
    RunPixelsAVX2<false>(pSrc, upperX, upperY, lowerX, lowerY, upper, lower, n, out);
  }
}
#undef VELMORA_AVX2
