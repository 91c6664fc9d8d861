#include "Resample.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <type_traits>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "CPU.h"
#include "ColorSpace.h"
#include "ImageCodec.h"
#include "ParallelFor.h"
#include "TarnholtNew.h"

namespace {
// Work is counted in the time of one scattered pixel read (about 1 ns). A helper thread pays
// only for a few ms of it: starting and joining it costs tens of microseconds, and on a busy
// machine the caller waits until the last helper was scheduled. So the views' usual sizes (a
// fade step, a thumbnail) stay on the calling thread and only the big ones (a picture view
// of a large photo) split.
constexpr int64_t kMinWorkPerThread = 1 << 21;

// Blocks of rows per thread: the threads take them in turn, so one held up by the machine's
// other work takes fewer instead of keeping the others waiting for its share.
constexpr int kBlocksPerThread = 8;

// Runs body(first, last) over row ranges of [0, rows), spread over the processors when the
// work is big enough. Every output row depends on its own inputs only, so the split never
// changes a result. False when any range failed.
bool SplitRows(int rows, int64_t workPerRow, const std::function<bool(int, int)>& body) {
  const int64_t minRows = std::clamp<int64_t>(kMinWorkPerThread / std::max<int64_t>(workPerRow, 1), 1, rows);
  const int threads = int(std::clamp<int64_t>(rows / minRows, 1, ProcessorCount()));
  if (threads == 1) return body(0, rows);
  const int block = std::max(1, rows / (threads * kBlocksPerThread));
  std::atomic<int> next = 0;
  std::atomic<bool> ok = true;
  ParallelFor(0, threads, threads, 1, [&](int, int) {
    for (int first; (first = next.fetch_add(block)) < rows;)
      if (!body(first, std::min(rows, first + block))) ok = false;
  });
  return ok;
}

// Resolves -1 to the source's edge; false unless the rectangle is non-empty and inside.
bool ResolveSourceRect(uint32_t width, uint32_t height, int x, int y, int& w, int& h) {
  if (w == -1) w = int(width) - x;
  if (h == -1) h = int(height) - y;
  return x >= 0 && y >= 0 && w > 0 && h > 0 && int64_t(x) + w <= width && int64_t(y) + h <= height;
}

// Source position of each of n outputs as an index and an 8-bit fraction: the first output
// lands on the first sample and the last on the last, both with fraction 0. A single output
// sits midway. 64-bit products: i * (span - 1) * 256 passes 2^31 at ordinary photo sizes.
bool BuildLinearTable(int n, int span, CScratch<uint32_t>& index, CScratch<uint8_t>& fraction) {
  if (!index.Allocate(uint64_t(n)) || !fraction.Allocate(uint64_t(n))) return false;
  const int64_t last = span - 1;
  for (int i = 0; i < n; ++i) {
    const int64_t t = n == 1 ? last * 128 : int64_t(i) * last * 256 / (n - 1);
    index[i] = uint32_t(t >> 8);
    fraction[i] = uint8_t(t & 255);
  }
  return true;
}

// The bilinear splits into a step across, p10 f + p00 (255 - f), which is at most 65025 and so
// fits 16 bits, and a step down, (top (255 - g) >> 16) + (bottom g >> 16), which is the high
// half of 16-bit products. Each source row is taken across once for all output rows using it.

// One source row across: the STRIDE channels of each output column's left and right neighbour
// (byte offsets into row) weighed by 255 - f and f.
template <int STRIDE>
void BilinearAcross(const uint8_t* row, const uint32_t* left, const uint32_t* right, const uint8_t* fx, int dstW,
                    uint16_t* out) {
  int x = 0;
#if defined(__SSE2__)
  if constexpr (STRIDE == 4) {
    const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi16(255);
    const auto pixel = [row](uint32_t offset) {
      int32_t v;
      std::memcpy(&v, row + offset, sizeof v);
      return _mm_cvtsi32_si128(v);
    };
    for (; x + 2 <= dstW; x += 2) {
      const __m128i p0 = _mm_unpacklo_epi8(_mm_unpacklo_epi32(pixel(left[x]), pixel(left[x + 1])), zero);
      const __m128i p1 = _mm_unpacklo_epi8(_mm_unpacklo_epi32(pixel(right[x]), pixel(right[x + 1])), zero);
      // Both columns' fractions, each over its four channels.
      __m128i f = _mm_cvtsi32_si128(fx[x] | fx[x + 1] << 16);
      f = _mm_unpacklo_epi16(f, f);
      f = _mm_unpacklo_epi32(f, f);
      const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(p1, f), _mm_mullo_epi16(p0, _mm_xor_si128(f, full)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x * 4), sum);
    }
  }
#endif
  for (; x < dstW; ++x) {
    const uint32_t f = fx[x], iff = f ^ 255;
    for (int c = 0; c < STRIDE; ++c) out[x * STRIDE + c] = uint16_t(row[right[x] + c] * f + row[left[x] + c] * iff);
  }
}

// Two rows taken across, down into count bytes with the row fraction g.
void BilinearDown(const uint16_t* top, const uint16_t* bottom, uint32_t g, size_t count, uint8_t* out) {
  const uint32_t ig = g ^ 255;
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i wt = _mm_set1_epi16(int16_t(ig)), wb = _mm_set1_epi16(int16_t(g));
  const auto eight = [&](size_t k) {
    const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + k));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + k));
    return _mm_add_epi16(_mm_mulhi_epu16(t, wt), _mm_mulhi_epu16(b, wb));
  };
  for (; i + 16 <= count; i += 16)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(eight(i), eight(i + 8)));
#endif
  for (; i < count; ++i) out[i] = uint8_t((top[i] * ig >> 16) + (bottom[i] * g >> 16));
}

// The bilinear over bytes of STRIDE-byte pixels, channels FIRST..LAST-1. A neighbour past the
// rectangle always has weight 0, so it is read from the last column or row instead of outside
// the buffer.
template <int STRIDE, int FIRST, int LAST>
bool BilinearRows(const uint8_t* src, size_t pitch, int rectX, int rectY, int rectW, int rectH, uint8_t* dst,
                  int dstW, int dstH, const uint32_t* xi, const uint8_t* fx, const uint32_t* yi,
                  const uint8_t* fy) {
  CScratch<uint32_t> left, right;
  if (!left.Allocate(uint64_t(dstW)) || !right.Allocate(uint64_t(dstW))) return false;
  for (int x = 0; x < dstW; ++x) {
    const int sx = rectX + int(xi[x]);
    left[size_t(x)] = uint32_t(sx) * STRIDE;
    right[size_t(x)] = uint32_t(std::min(sx + 1, rectX + rectW - 1)) * STRIDE;
  }
  const size_t count = size_t(dstW) * STRIDE;
  constexpr bool allChannels = FIRST == 0 && LAST == STRIDE;
  return SplitRows(dstH, dstW, [&](int first, int last) {
    // Rows taken across, kept by the parity of their source row: an output row's two source
    // rows differ in parity, or are one row.
    CScratch<uint16_t> across;
    CScratch<uint8_t> line;
    if (!across.Allocate(2 * count) || (!allChannels && !line.Allocate(count))) return false;
    int held[2] = {-1, -1};
    const auto rowAcross = [&](int sy) {
      uint16_t* out = across.get() + size_t(sy & 1) * count;
      if (held[sy & 1] != sy) {
        BilinearAcross<STRIDE>(src + size_t(sy) * pitch, left.get(), right.get(), fx, dstW, out);
        held[sy & 1] = sy;
      }
      return out;
    };
    for (int y = first; y < last; ++y) {
      const int sy = rectY + int(yi[y]);
      const uint16_t* top = rowAcross(sy);
      const uint16_t* bottom = rowAcross(std::min(sy + 1, rectY + rectH - 1));
      uint8_t* out = dst + size_t(y) * count;
      if constexpr (allChannels) {
        BilinearDown(top, bottom, fy[y], count, out);
      } else {
        BilinearDown(top, bottom, fy[y], count, line.get());
        for (size_t p = 0; p < count; p += STRIDE)
          for (int c = FIRST; c < LAST; ++c) out[p + c] = line[p + c];
      }
    }
    return true;
  });
}

template <int STRIDE, int FIRST, int LAST>
bool Bilinear(const uint8_t* src, uint32_t srcWidth, int srcX, int srcY, int srcW, int srcH, uint8_t* dst,
              int dstW, int dstH) {
  CScratch<uint32_t> xi, yi;
  CScratch<uint8_t> fx, fy;
  if (!BuildLinearTable(dstW, srcW, xi, fx) || !BuildLinearTable(dstH, srcH, yi, fy)) return false;
  return BilinearRows<STRIDE, FIRST, LAST>(src, size_t(srcWidth) * STRIDE, srcX, srcY, srcW, srcH, dst, dstW,
                                           dstH, xi.get(), fx.get(), yi.get(), fy.get());
}

// Channel sums of whole pixels in one machine word: blue and red in the even lanes, green and
// alpha in the odd ones, each lane twice as wide as a channel.
template <class PIXEL>
struct PACKED_LANES;
template <>
struct PACKED_LANES<CPixel8> {
  using Word = uint32_t;
  static constexpr Word kMask = 0x00FF00FFu;
  static constexpr int kShift = 8;
};
template <>
struct PACKED_LANES<CPixel16> {
  using Word = uint64_t;
  static constexpr Word kMask = 0x0000FFFF0000FFFFull;
  static constexpr int kShift = 16;
};

// One output row as means of N x N samples, N a power of two up to 16: the sums fit their lanes
// (256 x 255 in 16 bits, 256 x 65535 in 32) and the mean is a shift of the whole word.
template <class PIXEL, int N>
void PackedMeanRow(const PIXEL* const* rows, const uint32_t* xs, int w, PIXEL* out) {
  using LANES = PACKED_LANES<PIXEL>;
  using Word = typename LANES::Word;
  constexpr int shift = N == 2 ? 2 : N == 4 ? 4 : N == 8 ? 6 : 8;
  static_assert(N * N == 1 << shift);
  // Held here, the row pointers stay in registers: out could alias the caller's table.
  const PIXEL* lines[N];
  std::copy(rows, rows + N, lines);
  for (int x = 0; x < w; ++x, xs += N) {
    Word even = 0, odd = 0;
    for (int r = 0; r < N; ++r) {
      for (int c = 0; c < N; ++c) {
        Word p;
        std::memcpy(&p, lines[r] + xs[c], sizeof p);
        even += p & LANES::kMask;
        odd += (p >> LANES::kShift) & LANES::kMask;
      }
    }
    const Word mean = ((even >> shift) & LANES::kMask) | (((odd >> shift) & LANES::kMask) << LANES::kShift);
    std::memcpy(static_cast<void*>(out + x), &mean, sizeof mean);
  }
}

#if defined(__SSE2__) && defined(__GNUC__)
#define VELMORA_AVX2 __attribute__((target("avx2")))

// The channel sums of four pairs of neighbouring pixels in one row, each pair laid channel
// beside channel and summed by one multiply-add.
VELMORA_AVX2 inline __m256i PairSums(const CPixel8* p) {
  const __m256i pairs = _mm256_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15,
                                         0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  return _mm256_maddubs_epi16(_mm256_shuffle_epi8(v, pairs), _mm256_set1_epi8(1));
}

VELMORA_AVX2 inline __m256i FourMeans(const CPixel8* top, const CPixel8* bottom) {
  return _mm256_srli_epi16(_mm256_add_epi16(PairSums(top), PairSums(bottom)), 2);
}

// HalfRow's 8-bit means, eight at a time. Returns how many it wrote (a multiple of 8). Streamed
// stores go past the caches and need out 32-byte aligned.
template <bool STREAM>
VELMORA_AVX2 int HalfRowAVX2(const CPixel8* top, const CPixel8* bottom, int w, CPixel8* out) {
  int x = 0;
  for (; x + 8 <= w; x += 8) {
    // The pack interleaves the halves of its two inputs; the permute puts the means in order.
    const __m256i packed =
        _mm256_packus_epi16(FourMeans(top + 2 * x, bottom + 2 * x), FourMeans(top + 2 * x + 8, bottom + 2 * x + 8));
    auto* to = reinterpret_cast<__m256i*>(out + x);
    if constexpr (STREAM)
      _mm256_stream_si256(to, _mm256_permute4x64_epi64(packed, 0xD8));
    else
      _mm256_storeu_si256(to, _mm256_permute4x64_epi64(packed, 0xD8));
  }
  return x;
}
#undef VELMORA_AVX2
#endif

// PackedMeanRow with N = 2 where the samples are the source's own consecutive pixels (an exact
// half): the same truncated means, several pixels at once. stream asks for 8-bit rows to be
// written past the caches (a caller's whole pass is far larger than they are); the pixels
// before out's first 32-byte boundary are stored as usual. The caller fences streamed rows.
template <class PIXEL>
void HalfRow(const PIXEL* top, const PIXEL* bottom, int w, PIXEL* out, bool stream) {
  int x = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const auto load = [](const PIXEL* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
  if constexpr (std::is_same_v<PIXEL, CPixel8>) {
#if defined(__GNUC__)
    static const bool avx2 = CCPU().m_bAVX2;
    if (avx2 && stream) {
      const int head = std::min(w, int((32 - reinterpret_cast<uintptr_t>(out) % 32) % 32 / sizeof(PIXEL)));
      HalfRow(top, bottom, head, out, false);
      x = head + HalfRowAVX2<true>(top + 2 * head, bottom + 2 * head, w - head, out + head);
    } else if (avx2) {
      x = HalfRowAVX2<false>(top, bottom, w, out);
    }
#endif
    // Four source pixels a row give two means: channels widened to 16 bits.
    for (; x + 2 <= w; x += 2) {
      const __m128i a = load(top + 2 * x), b = load(bottom + 2 * x);
      const __m128i lo = _mm_add_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
      const __m128i hi = _mm_add_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero));
      const __m128i sums = _mm_unpacklo_epi64(_mm_add_epi16(lo, _mm_srli_si128(lo, 8)),
                                              _mm_add_epi16(hi, _mm_srli_si128(hi, 8)));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(_mm_srli_epi16(sums, 2), zero));
    }
  } else {
    // Two source pixels a row give one mean: channels widened to 32 bits, packed back with
    // signed saturation around 32768.
    const __m128i half = _mm_set1_epi32(32768), flip = _mm_set1_epi16(int16_t(0x8000));
    for (; x < w; ++x) {
      const __m128i a = load(top + 2 * x), b = load(bottom + 2 * x);
      const __m128i sum = _mm_add_epi32(_mm_add_epi32(_mm_unpacklo_epi16(a, zero), _mm_unpackhi_epi16(a, zero)),
                                        _mm_add_epi32(_mm_unpacklo_epi16(b, zero), _mm_unpackhi_epi16(b, zero)));
      const __m128i mean = _mm_sub_epi32(_mm_srli_epi32(sum, 2), half);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), _mm_xor_si128(_mm_packs_epi32(mean, mean), flip));
    }
  }
#endif
  for (; x < w; ++x) {
    const PIXEL* rows[2] = {top + 2 * x, bottom + 2 * x};
    const uint32_t xs[2] = {0, 1};
    PackedMeanRow<PIXEL, 2>(rows, xs, 1, out + x);
  }
}

// Any other n: each channel summed on its own.
template <class PIXEL>
void MeanRow(const PIXEL* const* lines, const uint32_t* xs, int w, int n, PIXEL* out) {
  const uint64_t count = uint64_t(n) * n;
  for (int x = 0; x < w; ++x, xs += n) {
    uint64_t b = 0, g = 0, r = 0, a = 0;
    for (int k = 0; k < n; ++k) {
      for (int c = 0; c < n; ++c) {
        const PIXEL& p = lines[k][xs[c]];
        b += p.b; g += p.g; r += p.r; a += p.a;
      }
    }
    using Channel = decltype(out[x].b);
    out[x].b = Channel(b / count);
    out[x].g = Channel(g / count);
    out[x].r = Channel(r / count);
    out[x].a = Channel(a / count);
  }
}

// Where SubSample's rows go: 8-bit rows straight into the 8-bit image...
struct SAMPLED_ROWS {
  CTarnholtImage8* image;
  static constexpr bool kBandRow = false;
  static constexpr int64_t kWorkPerPixel = 0;
  CPixel8* Row(int y, CPixel8*) const { return image->GetBuffer(0, uint32_t(y)); }
  void Put(int, const CPixel8*) const {}
};

// ... 16-bit ones made in a row of the band's own and coded to 8 bits: a band's rows never
// leave the cache between the two, and no 16-bit image of the whole result is made.
struct CODED_ROWS {
  CTarnholtImage8* image;
  int type;
  static constexpr bool kBandRow = true;
  // Coding a pixel costs about as much as reading six scattered samples.
  static constexpr int64_t kWorkPerPixel = 6;
  CPixel16* Row(int, CPixel16* band) const { return band; }
  void Put(int y, const CPixel16* row) const {
    CColorSpace::PixelsTo8(image->GetBuffer(0, uint32_t(y)), row, image->m_nWidth, type);
  }
};

// Test hook: above this many bytes a pass streams its rows; 0 is the last-level cache's size.
std::atomic<size_t> g_streamAboveForTest = 0;

// Bytes a pass must read and write before its rows are streamed past the caches: more than the
// last-level cache holds, so the first rows are gone from it before anyone reads them, and
// writing through it would only add a read of every line written.
size_t StreamAbove() {
  const size_t forTest = g_streamAboveForTest;
  return forTest ? forTest : LastLevelCacheBytes();
}

// Sampling of FastSubSampleResize for either depth into the w x h rows of rows; rect is inside
// the source.
template <class PIXEL, class ROWS>
bool SubSample(const CTarnholtImageT<PIXEL>* src, int w, int h, int n, const Rect& rect, const ROWS& rows) {
  const int64_t cols = int64_t(w) * n, sampled = int64_t(h) * n;
  CScratch<uint32_t> xs, ys;
  if (!xs.Allocate(uint64_t(cols)) || !ys.Allocate(uint64_t(sampled))) return false;
  for (int64_t i = 0; i < cols; ++i) xs[size_t(i)] = uint32_t(i * rect.width / cols + rect.x);
  for (int64_t j = 0; j < sampled; ++j) ys[size_t(j)] = uint32_t(j * rect.height / sampled + rect.y);
  // Samples one source pixel apart across: every column of the rectangle, once.
  const bool consecutive = cols == rect.width;
  const uint64_t moved = uint64_t(sampled * cols + int64_t(w) * h) * sizeof(PIXEL);
  const bool stream = !ROWS::kBandRow && n == 2 && consecutive && moved > StreamAbove();
  return SplitRows(h, cols * n + w * ROWS::kWorkPerPixel, [&](int first, int last) {
    CScratch<const PIXEL*> lines;
    CScratch<PIXEL> band;
    if (!lines.Allocate(uint64_t(n)) || (ROWS::kBandRow && !band.Allocate(uint64_t(w)))) return false;
    for (int y = first; y < last; ++y) {
      for (int k = 0; k < n; ++k) lines[size_t(k)] = src->GetBuffer(0, ys[size_t(y) * n + k]);
      PIXEL* out = rows.Row(y, band.get());
      switch (n) {
        case 1:
          for (int x = 0; x < w; ++x) out[x] = lines[0][xs[size_t(x)]];
          break;
        case 2:
          if (consecutive) {
            HalfRow(lines[0] + xs[0], lines[1] + xs[0], w, out, stream);
          } else {
            PackedMeanRow<PIXEL, 2>(lines.get(), xs.get(), w, out);
          }
          break;
        case 4: PackedMeanRow<PIXEL, 4>(lines.get(), xs.get(), w, out); break;
        case 8: PackedMeanRow<PIXEL, 8>(lines.get(), xs.get(), w, out); break;
        case 16: PackedMeanRow<PIXEL, 16>(lines.get(), xs.get(), w, out); break;
        default: MeanRow(lines.get(), xs.get(), w, n, out);
      }
      rows.Put(y, out);
    }
#if defined(__SSE2__)
    // Streamed stores are ordered by a fence only: the caller reads the rows next.
    if (stream) _mm_sfence();
#endif
    return true;
  });
}

// The rectangle FastSubSampleResize samples: the whole source when empty, else cut to it.
bool SubSampleRect(uint32_t width, uint32_t height, Rect& rect) {
  const Rect whole(0, 0, int(width), int(height));
  rect = rect.IsEmpty() ? whole : rect.Intersection(whole);
  return !rect.IsEmpty();
}

// Taps of the flat Gaussian, scaled so that a full kernel sums to about 2048. Returns the
// number of non-zero taps; the rest of w is 0.
int BuildBlurKernel(int level, int w[16]) {
  int t[16] = {};
  int n = 0;
  while (n < 16) {
    t[n] = int(1024 * std::pow(2.7188282, -double(n * n) / (2.0 * level * level)));
    if (t[n] == 0) break;
    ++n;
  }
  int sum = t[0];
  for (int i = 1; i < n; ++i) sum += 2 * t[i];
  for (int i = 0; i < 16; ++i) w[i] = i < n ? t[i] * 2048 / sum : 0;
  return n;
}

// The blur passes treat a line as length samples of `bytes` bytes each, packed: a row of pixels
// (4 bytes a sample) across, the whole image (a row a sample) down, so both run over
// contiguous bytes.

// Samples whose window is cut by an end of the line: normalised by the weights they used.
void BlurCut(const uint8_t* in, size_t bytes, int length, int a, const int w[16], int i, int32_t* sums,
             uint8_t* out) {
  std::fill(sums, sums + bytes, 0);
  int used = 0;
  for (int j = std::max(i - a + 1, 0); j < std::min(i + a, length); ++j) {
    const int k = w[std::abs(j - i)];
    if (!k) continue;
    used += k;
    const uint8_t* p = in + size_t(j) * bytes;
    for (size_t e = 0; e < bytes; ++e) sums[e] += k * p[e];
  }
  for (size_t e = 0; e < bytes; ++e) out[e] = uint8_t(sums[e] / used);
}

// count bytes from centre whose windows are whole, neighbours step bytes apart: the kernel's
// fixed scale, >> 11. The sums stay below 2^20, so a pair of neighbours fits 16 bits and the
// products fit 32.
void BlurUncut(const uint8_t* centre, size_t step, int a, const int w[16], size_t count, uint8_t* out) {
  size_t e = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  __m128i k[16];
  for (int d = 0; d < a; ++d) k[d] = _mm_set1_epi32(w[d]);
  // Eight 16-bit samples times a weight into four 32-bit lanes each side.
  const auto add = [zero](__m128i& lo, __m128i& hi, __m128i v, __m128i weight) {
    lo = _mm_add_epi32(lo, _mm_madd_epi16(_mm_unpacklo_epi16(v, zero), weight));
    hi = _mm_add_epi32(hi, _mm_madd_epi16(_mm_unpackhi_epi16(v, zero), weight));
  };
  const auto load = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
  for (; e + 16 <= count; e += 16) {
    __m128i s0 = zero, s1 = zero, s2 = zero, s3 = zero;
    const __m128i c = load(centre + e);
    add(s0, s1, _mm_unpacklo_epi8(c, zero), k[0]);
    add(s2, s3, _mm_unpackhi_epi8(c, zero), k[0]);
    for (int d = 1; d < a; ++d) {
      if (!w[d]) continue;
      const __m128i u = load(centre + e - d * step), v = load(centre + e + d * step);
      add(s0, s1, _mm_add_epi16(_mm_unpacklo_epi8(u, zero), _mm_unpacklo_epi8(v, zero)), k[d]);
      add(s2, s3, _mm_add_epi16(_mm_unpackhi_epi8(u, zero), _mm_unpackhi_epi8(v, zero)), k[d]);
    }
    const __m128i lo = _mm_packs_epi32(_mm_srai_epi32(s0, 11), _mm_srai_epi32(s1, 11));
    const __m128i hi = _mm_packs_epi32(_mm_srai_epi32(s2, 11), _mm_srai_epi32(s3, 11));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + e), _mm_packus_epi16(lo, hi));
  }
#endif
  for (; e < count; ++e) {
    const uint8_t* p = centre + e;
    int sum = w[0] * *p;
    for (int d = 1; d < a; ++d) sum += w[d] * (*(p - d * step) + *(p + d * step));
    out[e] = uint8_t(sum >> 11);
  }
}

// One pass with half-window a over a line, positions [first, last) into out (position first).
void BlurLine(const uint8_t* in, size_t bytes, int length, int a, const int w[16], int first, int last,
              int32_t* sums, uint8_t* out) {
  // The window of i is whole for a - 1 <= i <= length - a.
  const int uncutFirst = std::clamp(a - 1, first, last);
  const int uncutLast = std::clamp(length - a + 1, uncutFirst, last);
  const auto at = [&](int i) { return out + size_t(i - first) * bytes; };
  for (int i = first; i < uncutFirst; ++i) BlurCut(in, bytes, length, a, w, i, sums, at(i));
  BlurUncut(in + size_t(uncutFirst) * bytes, bytes, a, w, size_t(uncutLast - uncutFirst) * bytes, at(uncutFirst));
  for (int i = uncutLast; i < last; ++i) BlurCut(in, bytes, length, a, w, i, sums, at(i));
}

// First and last source sample of each output cell and the first one's weight out of 256. An
// end whose coverage is below minCoverage (of 256) moves one sample inwards.
struct THUMB_SPAN {
  uint32_t first;
  uint32_t last;
  uint32_t weight;
};

bool BuildThumbSpans(int n, int start, int length, int minCoverage, CScratch<THUMB_SPAN>& spans) {
  if (!spans.Allocate(uint64_t(n))) return false;
  const double s = double(length) / n;
  const int lastSample = start + length - 1;
  for (int i = 0; i < n; ++i) {
    const double e0 = start + i * s, e1 = start + (i + 1) * s;
    int c0 = int(e0), c1 = int(e1);
    int a = int((1 - (e0 - c0)) * 256), b = int((e1 - c1) * 256);
    if (a < minCoverage) { ++c0; a = 256; }
    if (b < minCoverage) { --c1; b = 256; }
    c0 = std::clamp(c0, start, lastSample);
    c1 = std::clamp(c1, start, lastSample);
    spans[size_t(i)] = {uint32_t(c0), uint32_t(c1), uint32_t(a * 256 / (a + b))};
  }
  return true;
}

CPixel8 BlendThumb(CPixel8 p, CPixel8 q, uint32_t w) {
  const auto mix = [w](uint32_t u, uint32_t v) { return uint8_t((w * u + (256 - w) * v) >> 8); };
  CPixel8 out;
  out.b = mix(p.b, q.b);
  out.g = mix(p.g, q.g);
  out.r = mix(p.r, q.r);
  out.a = mix(p.a, q.a);
  return out;
}

// Mean of level x level blocks of C-channel samples; blocks cut by the right and bottom edges
// average the samples they have.
template <class T, int C>
void BoxAverage(const T* src, uint32_t sw, uint32_t sh, T* dst, uint32_t dw, uint32_t dh, uint64_t level) {
  for (uint32_t y = 0; y < dh; ++y) {
    const uint64_t y0 = y * level, y1 = std::min<uint64_t>(y0 + level, sh);
    for (uint32_t x = 0; x < dw; ++x) {
      const uint64_t x0 = x * level, x1 = std::min<uint64_t>(x0 + level, sw);
      uint64_t sum[C] = {};
      for (uint64_t yy = y0; yy < y1; ++yy) {
        const T* p = src + (yy * sw + x0) * C;
        for (uint64_t xx = x0; xx < x1; ++xx, p += C)
          for (int c = 0; c < C; ++c) sum[c] += p[c];
      }
      const uint64_t count = (y1 - y0) * (x1 - x0);
      T* out = dst + (uint64_t(y) * dw + x) * C;
      for (int c = 0; c < C; ++c) out[c] = T(sum[c] / count);
    }
  }
}

template <class PLANE>
void LevelSize(const PLANE* src, int level, bool roundUp, uint32_t& w, uint32_t& h) {
  const uint64_t l = uint64_t(level);
  w = uint32_t(roundUp ? (src->m_nWidth + l - 1) / l : src->m_nWidth / l);
  h = uint32_t(roundUp ? (src->m_nHeight + l - 1) / l : src->m_nHeight / l);
}

// The area average of a srcW x srcH block of STRIDE-byte pixels (rows srcPitch pixels apart)
// into dstW x dstH packed pixels, channels 0..CHANNELS-1; the other bytes are left alone.
template <int STRIDE, int CHANNELS>
bool HighResolutionShrink(const uint8_t* src, size_t srcPitch, int srcW, int srcH, uint8_t* dst, int dstW,
                          int dstH) {
  // Per source column: the output column it starts in and the share (of 1024) it gives to the
  // next one. The same for every row, so the float boundary walk runs once.
  CScratch<uint32_t> column;
  CScratch<uint32_t> share;
  // Per output row: the source row that reaches its lower boundary, and the share (of 1024) of
  // that row below the boundary, which belongs to the next output row.
  CScratch<int> boundary;
  CScratch<uint32_t> below;
  if (!column.Allocate(uint64_t(srcW)) || !share.Allocate(uint64_t(srcW)) || !boundary.Allocate(uint64_t(dstH)) ||
      !below.Allocate(uint64_t(dstH)))
    return false;
  const float sx = float(srcW) / float(dstW), sy = float(srcH) / float(dstH);
  {
    float f = sx - 1;
    uint32_t c = 0;
    for (int l = 0; l < srcW; ++l) {
      column[size_t(l)] = c * CHANNELS;
      share[size_t(l)] = 0;
      if (f <= float(l)) {
        share[size_t(l)] = uint32_t((float(l) - f) * 1024);
        c = std::min(c + 1, uint32_t(dstW));
        f += sx;
      }
    }
  }
  // The rows' boundaries come from one walk down the float steps, so that the bands of output
  // rows below sum exactly the rows, and the shares, one walk over the whole picture would.
  int reached = 0;
  {
    float d = sy - 1;
    for (int j = 0; j < srcH && reached < dstH; ++j) {
      if (float(j) < d) continue;
      boundary[size_t(reached)] = j;
      below[size_t(reached)] = uint32_t((float(j) - d) * 1024);
      ++reached;
      d += sy;
    }
  }
  const uint64_t divisor = uint64_t(1024.0f * sx * sy);
  const size_t cells = (size_t(dstW) + 2) * CHANNELS;
  // Two accumulator cells per output column's channel: its own and, one spare at the end, the
  // share a last column can pass on when the float boundary lands a hair early.
  return SplitRows(dstH, int64_t(srcW) * std::max(1, srcH / dstH), [&](int first, int last) {
    CScratch<uint64_t> sums;
    if (!sums.Allocate(cells)) return false;
    uint64_t* cur = sums.get();
    // weight(m) is what a sample of a column of share m gives its own column and the next one.
    const auto add = [&](int j, auto own, auto next) {
      const uint8_t* line = src + size_t(j) * srcPitch * STRIDE;
      for (int l = 0; l < srcW; ++l) {
        const uint32_t m = share[size_t(l)], c = column[size_t(l)];
        for (int k = 0; k < CHANNELS; ++k) {
          const uint32_t v = line[l * STRIDE + k];
          cur[c + k] += own(m, v);
          cur[c + CHANNELS + k] += next(m, v);
        }
      }
    };
    for (int r = first; r < last; ++r) {
      // The float boundaries can overshoot the last source row; every output row from the first
      // one not reached then holds everything that is left.
      const int row = std::min(r, reached);
      std::fill(cur, cur + cells, 0);
      int j = 0;
      if (row > 0) {
        // The part of the row above's boundary row below that boundary.
        const uint32_t g = below[size_t(row - 1)];
        j = boundary[size_t(row - 1)];
        add(j, [g](uint32_t m, uint32_t v) { return g * (1024 - m) * v / 1024; },
            [g](uint32_t m, uint32_t v) { return g * m * v / 1024; });
        ++j;
      }
      const int end = row < reached ? boundary[size_t(row)] : srcH;
      for (; j < end; ++j)
        add(j, [](uint32_t m, uint32_t v) { return (1024 - m) * v; }, [](uint32_t m, uint32_t v) { return m * v; });
      if (row < reached) {
        const uint32_t g = below[size_t(row)];
        add(end, [g](uint32_t m, uint32_t v) { return (1024 - g) * (1024 - m) * v / 1024; },
            [g](uint32_t m, uint32_t v) { return (1024 - g) * m * v / 1024; });
      }
      // The divisor is truncated and so are the shares, so a cell never sums past 255 * divisor.
      uint8_t* out = dst + size_t(r) * dstW * STRIDE;
      for (int c = 0; c < dstW; ++c)
        for (int k = 0; k < CHANNELS; ++k) out[c * STRIDE + k] = uint8_t(cur[c * CHANNELS + k] / divisor);
    }
    return true;
  });
}

}  // namespace

void SubSampleStreamAboveForTest(size_t bytes) { g_streamAboveForTest = bytes; }

bool FastSubSampleResize(const CTarnholtImage8* src, CTarnholtImage8* dst, int w, int h, int n, Rect rect) {
  if (!src || !src->m_pBuffer || !dst) return false;
  w = std::max(w, 1);
  h = std::max(h, 1);
  if (uint32_t(w) == src->m_nWidth && uint32_t(h) == src->m_nHeight) return dst->DuplicateFrom(src);
  if (!SubSampleRect(src->m_nWidth, src->m_nHeight, rect) || !dst->Create(uint32_t(w), uint32_t(h))) return false;
  return SubSample(src, w, h, std::max(n, 1), rect, SAMPLED_ROWS{dst});
}

bool FastSubSampleResize16(const CTarnholtImage16* src, CTarnholtImage8* dst, int w, int h, int n, Rect rect,
                           int type) {
  if (!src || !src->m_pBuffer || !dst) return false;
  // Clamped as in the 8-bit form: a 0 size would leave the 1 x 1 temporary unwritten.
  w = std::max(w, 1);
  h = std::max(h, 1);
  if (uint32_t(w) == src->m_nWidth && uint32_t(h) == src->m_nHeight) return src->To8Bit(dst, type);
  if (!SubSampleRect(src->m_nWidth, src->m_nHeight, rect) || !dst->Create(uint32_t(w), uint32_t(h))) return false;
  return SubSample(src, w, h, std::max(n, 1), rect, CODED_ROWS{dst, type});
}

bool FastResample(const CTarnholtImage8* src, CTarnholtImage8* dst, int dstW, int dstH, int srcX, int srcY,
                  int srcW, int srcH, bool alphaOnly) {
  if (!src || !src->m_pBuffer || !dst || !dst->m_pBuffer || dstW < 1 || dstH < 1) return false;
  if (!ResolveSourceRect(src->m_nWidth, src->m_nHeight, srcX, srcY, srcW, srcH)) return false;
  if (uint64_t(dstW) * uint64_t(dstH) > dst->m_nTotalPixel) return false;
  const auto* from = reinterpret_cast<const uint8_t*>(src->m_pBuffer);
  auto* to = reinterpret_cast<uint8_t*>(dst->m_pBuffer);
  return alphaOnly ? Bilinear<4, 3, 4>(from, src->m_nWidth, srcX, srcY, srcW, srcH, to, dstW, dstH)
                   : Bilinear<4, 0, 4>(from, src->m_nWidth, srcX, srcY, srcW, srcH, to, dstW, dstH);
}

bool GaussBlurFlatLevel8(const CTarnholtImage8* src, CTarnholtImage8* dst, int level) {
  if (!src || !src->m_pBuffer || !dst || level < 1 || level > 16) return false;
  int w[16];
  const int n = BuildBlurKernel(level, w);
  const uint32_t width = src->m_nWidth, height = src->m_nHeight;
  const size_t rowBytes = size_t(width) * 4;
  // Across from src into the middle image, down from there into dst, so dst may be src.
  CScratch<uint8_t> middle;
  if (!middle.Allocate(uint64_t(rowBytes) * height)) return false;
  const auto* from = reinterpret_cast<const uint8_t*>(src->m_pBuffer);
  // A pixel and tap of the vector loops costs about half a scattered read.
  const bool across = SplitRows(int(height), int64_t(width) * (2 * level - 1) / 2, [&](int first, int last) {
    int32_t sums[4];
    for (int y = first; y < last; ++y)
      BlurLine(from + y * rowBytes, 4, int(width), level, w, 0, int(width), sums, middle.get() + y * rowBytes);
    return true;
  });
  if (!across || (dst != src && !dst->Create(width, height))) return false;
  auto* to = reinterpret_cast<uint8_t*>(dst->m_pBuffer);
  return SplitRows(int(height), int64_t(width) * (2 * n - 1) / 2, [&](int first, int last) {
    CScratch<int32_t> sums;
    if (!sums.Allocate(rowBytes)) return false;
    BlurLine(middle.get(), rowBytes, int(height), n, w, first, last, sums.get(), to + first * rowBytes);
    return true;
  });
}

CPixel8 CTarnholtImage8::GetPixelLiner(double x, double y) const {
  // Negative (and NaN) positions are outside: truncation towards zero would otherwise take
  // (-0.5, 0) for a point inside and weigh it with a negative fraction.
  if (!m_pBuffer || !(x >= 0) || !(y >= 0) || x >= m_nWidth || y >= m_nHeight) return CPixel8();
  const uint32_t ix = uint32_t(x), iy = uint32_t(y);
  const uint32_t ix1 = std::min(ix + 1, m_nWidth - 1), iy1 = std::min(iy + 1, m_nHeight - 1);
  const int fx = int((x - ix) * 256), fy = int((y - iy) * 256);
  const CPixel8 p00 = GetPixel(ix, iy), p10 = GetPixel(ix1, iy);
  const CPixel8 p01 = GetPixel(ix, iy1), p11 = GetPixel(ix1, iy1);
  const auto mix = [fx, fy](int a00, int a10, int a01, int a11) {
    const int top = (a00 * (256 - fx) + a10 * fx) >> 8;
    const int bottom = (a01 * (256 - fx) + a11 * fx) >> 8;
    return uint8_t((top * (256 - fy) + bottom * fy) >> 8);
  };
  return CPixel8(mix(p00.r, p10.r, p01.r, p11.r), mix(p00.g, p10.g, p01.g, p11.g), mix(p00.b, p10.b, p01.b, p11.b),
                 p00.a);
}

bool FastThumbShrink(const CTarnholtImage8* src, CTarnholtImage8* dst, int dstW, int dstH, int srcX, int srcY,
                     int srcW, int srcH) {
  if (!src || !src->m_pBuffer || !dst || dstW < 1 || dstH < 1) return false;
  if (!ResolveSourceRect(src->m_nWidth, src->m_nHeight, srcX, srcY, srcW, srcH)) return false;
  CScratch<THUMB_SPAN> cols, rows;
  // Rows move an end already at a coverage below 2/256, columns only at 0.
  if (!BuildThumbSpans(dstW, srcX, srcW, 1, cols) || !BuildThumbSpans(dstH, srcY, srcH, 2, rows)) return false;
  if (!dst->Create(uint32_t(dstW), uint32_t(dstH))) return false;
  for (int y = 0; y < dstH; ++y) {
    const THUMB_SPAN& r = rows[size_t(y)];
    const CPixel8* top = src->GetBuffer(0, r.first);
    const CPixel8* bottom = src->GetBuffer(0, r.last);
    CPixel8* out = dst->GetBuffer(0, uint32_t(y));
    for (int x = 0; x < dstW; ++x) {
      const THUMB_SPAN& c = cols[size_t(x)];
      out[x] = BlendThumb(BlendThumb(top[c.first], top[c.last], c.weight),
                          BlendThumb(bottom[c.first], bottom[c.last], c.weight), r.weight);
    }
  }
  return true;
}

bool ImageLevelResample(const CTarnholtImage16* src, CTarnholtImage16* dst, int level, bool roundUp) {
  if (!src || !src->m_pBuffer || !dst) return false;
  if (level <= 1) return dst->DuplicateFrom(src);
  uint32_t w, h;
  LevelSize(src, level, roundUp, w, h);
  if (!dst->Create(w, h)) return false;
  BoxAverage<uint16_t, 4>(reinterpret_cast<const uint16_t*>(src->m_pBuffer), src->m_nWidth, src->m_nHeight,
                          reinterpret_cast<uint16_t*>(dst->m_pBuffer), dst->m_nWidth, dst->m_nHeight,
                          uint64_t(level));
  return true;
}

bool ChannelLevelResample(const CChannel8* src, CChannel8* dst, int level, bool roundUp) {
  if (!src || !src->m_pBuffer || !dst) return false;
  if (level <= 1) return dst->DuplicateFrom(src);
  uint32_t w, h;
  LevelSize(src, level, roundUp, w, h);
  if (!dst->Create(w, h)) return false;
  BoxAverage<uint8_t, 1>(src->m_pBuffer, src->m_nWidth, src->m_nHeight, dst->m_pBuffer, dst->m_nWidth,
                         dst->m_nHeight, uint64_t(level));
  return true;
}

bool ChannelFastResample(const CChannel8* src, CChannel8* dst, int dstW, int dstH, int srcX, int srcY, int srcW,
                         int srcH) {
  if (!src || !src->m_pBuffer || !dst) return false;
  dstW = std::max(dstW, 1);
  dstH = std::max(dstH, 1);
  if (!ResolveSourceRect(src->m_nWidth, src->m_nHeight, srcX, srcY, srcW, srcH)) return false;
  if (!dst->Create(uint32_t(dstW), uint32_t(dstH))) return false;
  if ((dstW < srcW || dstH < srcH) && ChannelHighResolutionShrink(src, dst, dstW, dstH, srcX, srcY, srcW, srcH))
    return true;
  return Bilinear<1, 0, 1>(src->m_pBuffer, src->m_nWidth, srcX, srcY, srcW, srcH, dst->m_pBuffer, dstW, dstH);
}

bool ChannelHighResolutionShrink(const CChannel8* src, CChannel8* dst, int dstW, int dstH, int srcX, int srcY,
                                 int srcW, int srcH) {
  if (!src || !src->m_pBuffer || !dst || dstW < 1 || dstH < 1) return false;
  if (!ResolveSourceRect(src->m_nWidth, src->m_nHeight, srcX, srcY, srcW, srcH)) return false;
  if (dstW > srcW || dstH > srcH) return false;
  if (!dst->Create(uint32_t(dstW), uint32_t(dstH))) return false;
  return HighResolutionShrink<1, 1>(src->GetBuffer(uint32_t(srcX), uint32_t(srcY)), src->m_nWidth, srcW, srcH,
                                    dst->m_pBuffer, dstW, dstH);
}

bool CImageCodec::Resample(const CTarnholtImage8* source, CTarnholtImage8* result, int width, int height,
                           bool interpolate) {
  if (!source || !source->m_pBuffer || !result || source == result || width < 1 || height < 1) return false;
  const int srcW = int(source->m_nWidth), srcH = int(source->m_nHeight);
  if (width == srcW && height == srcH) return result->DuplicateFrom(source);
  bool done;
  if (!interpolate) {
    done = FastSubSampleResize(source, result, width, height, 1, Rect());
  } else {
    done = result->Create(uint32_t(width), uint32_t(height));
    const auto* src = reinterpret_cast<const uint8_t*>(source->m_pBuffer);
    auto* dst = reinterpret_cast<uint8_t*>(result->m_pBuffer);
    // Colour only: the picture leaves without its alpha.
    if (done && width <= srcW && height <= srcH)
      done = HighResolutionShrink<4, 3>(src, source->m_nWidth, srcW, srcH, dst, width, height);
    else if (done)
      done = Bilinear<4, 0, 3>(src, source->m_nWidth, 0, 0, srcW, srcH, dst, width, height);
  }
  if (!done) return false;
  for (uint32_t i = 0; i < result->m_nTotalPixel; ++i) result->m_pBuffer[i].a = 255;
  return true;
}
