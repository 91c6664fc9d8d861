#include "ShapeTransform.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#ifdef __SSE2__
#include <immintrin.h>
#endif

#include "CPU.h"
#include "DoubleLanes.h"
#include "FixedBilinear.h"
#include "RowBands.h"

// Plain square roots: hypot's care for overflow costs several times as much, and no distance
// of pixel coordinates comes near it.
double PointDistance(Point a, Point b) { return PointDistance(double(a.x), double(a.y), b); }

double PointDistance(double x, double y, Point p) {
  const double dx = x - p.x, dy = y - p.y;
  return std::sqrt(dx * dx + dy * dy);
}

namespace {
CShapeTransform::_LINE_ LineThrough(Point from, Point to) {
  CShapeTransform::_LINE_ line;
  line.a = double(to.y) - from.y;
  line.b = double(from.x) - to.x;
  line.c = -(from.y * line.b + from.x * line.a);
  return line;
}

// The square root whose arc cosine AngleMeasure is.
double AngleRoot(double dRefDist, double dPointDist, double dRefToPoint) {
  const double q = (dRefDist * dRefDist + dPointDist * dPointDist - dRefToPoint * dRefToPoint) /
                   (2 * dRefDist * dPointDist);
  return std::sqrt(std::clamp(q, 0.0, 1.0));
}

// Grows with the angle at a vanishing point between the rays to a reference point dRefDist away
// and to a point dPointDist away, dRefToPoint from the reference; only its ratios at one
// vanishing point mean anything. NaN when the point is the vanishing point.
double AngleMeasure(double dRefDist, double dPointDist, double dRefToPoint) {
  return std::acos(AngleRoot(dRefDist, dPointDist, dRefToPoint));
}

double AngleMeasure(Point vanish, double dRefDist, Point ref, double x, double y) {
  return AngleMeasure(dRefDist, PointDistance(x, y, vanish), PointDistance(x, y, ref));
}

// The distance from (x, y) to p, given (y - p.y) squared: as PointDistance computes it.
double RowDistance(double x, Point p, double dy2) {
  const double dx = x - p.x;
  return std::sqrt(dx * dx + dy2);
}

// A power for previews, in single precision (six to seven digits): a third of the cost.
double PreviewPow(double x, double power) { return double(std::pow(float(x), float(power))); }

// Writes w pixels, each sample over s of them. The preview's hundreds of megabytes are read
// again only when the view composes them: stored past the caches, they are not first read in.
void ExpandSamples(CPixel16* out, uint32_t w, uint32_t s, const CPixel16* samples) {
  static_assert(sizeof(CPixel16) == sizeof(long long));
  for (uint32_t j = 0; j < w; ++samples) {
    long long bits;
    std::memcpy(&bits, samples, sizeof(bits));
    for (const uint32_t end = std::min(j + s, w); j < end; ++j) {
#ifdef __SSE2__
      _mm_stream_si64(reinterpret_cast<long long*>(out + j), bits);
#else
      std::memcpy(out + j, &bits, sizeof(bits));
#endif
    }
  }
}

// The streamed stores reach memory before anyone reads the rows.
void FinishExpanding() {
#ifdef __SSE2__
  _mm_sfence();
#endif
}

// Saturates to the range the integer pixel reads can take.
int PixelIndex(double v) { return std::isfinite(v) ? int(std::clamp(v, -1e9, 1e9)) : INT_MIN / 2; }

// A bilinear read's source coordinate v on a side of size pixels, in 256ths: the whole pixel
// truncated and held to 0 .. size - 2 (a side one pixel long uses its one pixel for both
// neighbours), the fraction that of the coordinate before holding.
uint32_t HeldPosition(double v, int size) {
  const int whole = PixelIndex(v);
  const uint32_t fraction = std::isfinite(v) ? uint32_t(std::clamp(256 * (v - whole), 0.0, 255.0)) : 0;
  return uint32_t(std::clamp(whole, 0, std::max(size - 2, 0))) * 256 + fraction;
}

// The final run's pixel: the mean of four bilinear reads, each FixedBilinear's integer steps,
// every component at once. The 16-bit components go offset by 2^15 into signed pairs, so that
// one multiply-add of a pixel pair takes both weights ((256 - f) + f = 256 keeps the offset at
// 2^23, which the shift by 8 turns back into 2^15); the four reads add up offset, and the
// offset goes again when the mean is packed.
class CFinalPixel {
 public:
  CFinalPixel(const CTarnholtImage16* pSrc)
      : m_pPixels(pSrc->m_pBuffer), m_nStride(pSrc->m_nWidth), m_nLastX(pSrc->m_nWidth - 1),
        m_nLastY(pSrc->m_nHeight - 1) {}
  // A read at (qx, qy) in 256ths, held as HeldPosition holds them; kOutside for transparent.
  // kOpen marks a sample whose position is yet to be found.
  static constexpr uint32_t kOutside = UINT32_MAX, kOpen = UINT32_MAX - 1;
  // Inlined into the pixel loop, so that the sum stays in a register from read to read.
  [[gnu::always_inline]] void Add(uint32_t qx, uint32_t qy) {
    if (qx == kOutside) {
      m_sum = _mm_add_epi32(m_sum, _mm_set1_epi32(-32768));
      return;
    }
    const uint32_t ix = qx >> 8, iy = qy >> 8;
    const uint32_t ix2 = std::min(ix + 1, m_nLastX), iy2 = std::min(iy + 1, m_nLastY);
    const __m128i across = Weights(qx & 255);
    const auto row = [&](uint32_t y) {
      const CPixel16* p = m_pPixels + size_t(y) * m_nStride;
      const __m128i pair = _mm_unpacklo_epi16(Load(p + ix), Load(p + ix2));  // the two pixels' components interleaved
      return _mm_srai_epi32(_mm_madd_epi16(_mm_xor_si128(pair, Flip()), across), 8);
    };
    const __m128i both = _mm_packs_epi32(row(iy), row(iy2));
    const __m128i down = _mm_unpacklo_epi16(both, _mm_srli_si128(both, 8));
    m_sum = _mm_add_epi32(m_sum, _mm_srai_epi32(_mm_madd_epi16(down, Weights(qy & 255)), 8));
  }
  // The mean of the four reads added since the last one, for the next.
  [[gnu::always_inline]] CPixel16 Take() {
    const __m128i mean = _mm_xor_si128(_mm_packs_epi32(_mm_srai_epi32(m_sum, 2), m_sum), Flip());
    m_sum = _mm_setzero_si128();
    CPixel16 out;
    const uint64_t bits = uint64_t(_mm_cvtsi128_si64(mean));
    std::memcpy(static_cast<void*>(&out), &bits, sizeof(out));
    return out;
  }

 private:
  static __m128i Flip() { return _mm_set1_epi16(int16_t(0x8000)); }
  static __m128i Load(const CPixel16* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
  static __m128i Weights(uint32_t f) { return _mm_set1_epi32(int32_t(f << 16 | (256 - f))); }
  const CPixel16* m_pPixels;
  size_t m_nStride;
  uint32_t m_nLastX, m_nLastY;
  __m128i m_sum = _mm_setzero_si128();
};

#define VELMORA_AVX2 __attribute__((target("avx2")))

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

// The most samples a row's run has: two a pixel of CShapeTransform::kFinalRun.
constexpr uint32_t kRunSamples = 256;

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

// The final run's source positions, four at a time: the arc cosine and the power of the exact
// ones approximated by series, each with a bound on its error far above that of the series and
// of the library's own functions. A bilinear read sees a position only through its whole 256ths
// of a pixel, so where the bound keeps a position inside one 256th that 256th is the position
// the exact functions give; elsewhere (rarely) the exact functions run.

// ln 2 in two parts, the first short enough that its product with an exponent is exact.
constexpr double kLn2Hi = 6.93147180369123816490e-01, kLn2Lo = 1.90821492927058770002e-10;

// asin z = z (1 + c1 z^2 + c2 z^4 + ...), c_n = (2n)! / (4^n (n!)^2 (2n + 1)); for z^2 <= 1/4
// the terms left out add under 1e-13 of the sum.
constexpr std::array<double, 18> kAsin = [] {
  std::array<double, 18> c{};
  double central = 1;  // (2n)! / (4^n (n!)^2)
  for (size_t n = 0; n < c.size(); ++n) {
    c[n] = central / double(2 * n + 1);
    central *= double(2 * n + 1) / double(2 * n + 2);
  }
  return c;
}();
// e^r = 1 + r + r^2 / 2! + ... through r^13 / 13!: for |r| <= ln 2 / 2 under 1e-17 left out.
constexpr std::array<double, 14> kExp = [] {
  std::array<double, 14> c{};
  double factorial = 1;
  for (size_t n = 0; n < c.size(); ++n) {
    if (n > 0) factorial *= double(n);
    c[n] = 1 / factorial;
  }
  return c;
}();
// atanh s / s = 1 + s^2 / 3 + s^4 / 5 + ... through s^16 / 17.
constexpr std::array<double, 9> kAtanh = [] {
  std::array<double, 9> c{};
  for (size_t n = 0; n < c.size(); ++n) c[n] = 1 / double(2 * n + 1);
  return c;
}();

// c[0] + c[1] x + c[2] x^2 + ...: four chains of steps in x^4, one for each remainder of the
// power, joined at the end, so that the steps of one chain overlap those of the others instead
// of each waiting on the last.
template <size_t N>
[[gnu::always_inline]] inline void Series(DV& sum, const DV& x, const std::array<double, N>& c) {
  constexpr size_t kWays = 4, kSteps = (N + kWays - 1) / kWays;
  const DV x2 = x * x, x4 = x2 * x2;
  DV part[kWays] = {};
#pragma GCC unroll 8
  for (size_t step = 0; step < kSteps; ++step) {
#pragma GCC unroll 4
    for (size_t j = 0; j < kWays; ++j) {
      const size_t n = (kSteps - 1 - step) * kWays + j;
      part[j] = part[j] * x4 + (n < N ? c[n] : 0.0);
    }
  }
  sum = (part[0] + x * part[1]) + x2 * (part[2] + x * part[3]);
}

// arc cosine of r in 0 .. 1 (not 1 itself): pi / 2 - asin r up to a half, 2 asin sqrt((1 - r) / 2)
// above, the series' argument at most a half either way.
[[gnu::always_inline]] inline void AcosV(DV& r) {
  const IV high = r > 0.5;
  const DV z2 = high ? (1 - r) * 0.5 : r * r;
  DV root = z2, sum;
  SqrtV(root);
  Series(sum, z2, kAsin);
  const DV a = (high ? root : r) * sum;
  r = high ? a + a : 1.57079632679489661923 - a;
}

// ln f for positive normal f: f = m 2^e with m from sqrt(1/2) to sqrt(2), ln m = 2 atanh s with
// s = (m - 1) / (m + 1), |s| <= 0.172.
[[gnu::always_inline]] inline void LogV(DV& f) {
  const IV bits = (IV)f;
  IV e = (bits >> 52) - 1023;
  DV m = (DV)((bits & 0x000FFFFFFFFFFFFF) | 0x3FF0000000000000);
  const IV over = m > 1.41421356237309504880;
  m = over ? m * 0.5 : m;
  e -= over;
  const DV de = (DV)(e + kRoundBits) - kRound;
  const DV s = (m - 1) / (m + 1);
  DV sum;
  Series(sum, s * s, kAtanh);
  f = de * kLn2Hi + (de * kLn2Lo + 2 * s * sum);
}

// e^t for t from -700 to 700: 2^k e^r with k the integer nearest t / ln 2.
[[gnu::always_inline]] inline void ExpV(DV& t) {
  DV k = t * 1.44269504088896340736 + kRound;
  const IV n = (IV)k - kRoundBits;
  k -= kRound;
  const DV r = (t - k * kLn2Hi) - k * kLn2Lo;
  DV sum;
  Series(sum, r, kExp);
  t = sum * (DV)((n + 1023) << 52);
}

// What the final run's samples along one row need, as plain numbers.
struct FINAL_ROW {
  double a[4], by[4], c[4], scale[4];  // the edge lines top, right, bottom, left
  struct AXIS {
    bool bAngle;                      // by the angle measure about a vanishing point, else by distance
    int near, far;                    // the edges its fraction by distance runs from and to
    double vx, vy2, rx, ry2, refDist;  // the vanishing point, the reference corner: x, squared row offset
    double logAngle, power, size;      // ln of the angle span, the power, the source's side
    double fixed;                      // the position (in 256ths) all along the row, or NaN where it changes
  } u, v;
};

// The samples' g (the root of the angle measure, or by distance the fraction itself), as
// CShapeTransform::EdgeRoot and EdgeFraction compute them, operation by operation.
[[gnu::always_inline]] inline void MeasureV(const FINAL_ROW::AXIS& axis, const DV& x, const DV* d, DV& g) {
  if (!axis.bAngle) {
    g = d[axis.near] / (d[axis.near] + d[axis.far]);
    g = g - g == 0 ? g : 0;  // finite
    return;
  }
  DV p = x - axis.vx, q = x - axis.rx;
  p = p * p + axis.vy2;
  q = q * q + axis.ry2;
  SqrtV(p);
  SqrtV(q);
  g = (axis.refDist * axis.refDist + p * p - q * q) / (2 * axis.refDist * p);
  g = g < 0 ? 0 : (1 < g ? 1 : g);
  SqrtV(g);
}

// The source position size fraction^power of count samples' g (count a multiple of kLanes) as a
// count of whole 256ths of a pixel (below 2^31), or NaN where the approximation cannot tell the
// 256th. Stage by stage over all the samples, so that the stages' long chains of dependent
// steps overlap from one group of lanes to the next.
[[gnu::always_inline]] inline void Positions(const FINAL_ROW::AXIS& axis, const double* g, uint32_t count,
                                             double* pos) {
  // Where the approximation holds at all.
  const auto usable = [&](const DV& v, IV& ok) { ok = axis.bAngle ? (v >= 0) & (v < 1) : (v > 1e-300) & (v <= 1); };
  for (uint32_t k = 0; k < count; k += kLanes) {
    DV f;
    IV ok;
    Load(f, g + k);
    usable(f, ok);
    f = ok ? f : 0.5;
    if (axis.bAngle) AcosV(f);
    LogV(f);
    Store(pos + k, (f - axis.logAngle) * axis.power);
  }
  const double margin = 1e-11 * (1 + std::fabs(axis.power));
  for (uint32_t k = 0; k < count; k += kLanes) {
    DV v, t;
    Load(v, g + k);
    Load(t, pos + k);
    IV ok;
    usable(v, ok);
    ok &= (t >= -700) & (t <= 700);
    t = ok ? t : 0;
    DV s = t;
    ExpV(s);
    s *= axis.size * 256;
    const DV slack = margin + 1e-14 * (t < 0 ? -t : t);
    DV lo = s * (1 - slack), hi = s * (1 + slack);
    FloorV(lo);
    FloorV(hi);
    ok &= (s < 2147483648.0) & (lo == hi);
    Store(pos + k, ok ? lo : std::numeric_limits<double>::quiet_NaN());
  }
}

// The signed distance of x on the row from edge line e, as CShapeTransform::LineDistance takes it.
[[gnu::always_inline]] inline void EdgeDistance(const FINAL_ROW& row, int e, const DV& x, DV& d) {
  d = (row.a[e] * x + row.by[e] + row.c[e]) * row.scale[e];
}

// Samples at x = xs[0 .. count - 1] (count a multiple of kLanes), all inside the target: each
// direction's g and source position.
VELMORA_AVX2_CLONES void SeriesSamples(const FINAL_ROW& row, const double* xs, uint32_t count, double* gU,
                                       double* gV, double* posU, double* posV) {
  for (uint32_t k = 0; k < count; k += kLanes) {
    DV x;
    Load(x, xs + k);
    DV d[4];
    for (int e = 0; e < 4; ++e) EdgeDistance(row, e, x, d[e]);
    DV u, v = DV{} + 0.5;
    MeasureV(row.u, x, d, u);
    if (std::isnan(row.v.fixed)) MeasureV(row.v, x, d, v);
    Store(gU + k, u);
    Store(gV + k, v);
  }
  Positions(row.u, gU, count, posU);
  if (std::isnan(row.v.fixed)) {
    Positions(row.v, gV, count, posV);
  } else {
    std::fill(posV, posV + count, row.v.fixed);
  }
}

// The position tables. A direction's source position depends on a sample only through one
// number t: by angle, the slope n.w / b.w of the sample's offset w from the vanishing point,
// b a direction through the middle of the target as seen from there and n = b turned a quarter;
// by distance, the fraction between the two edges itself. The table holds the position in 256ths
// at t = t0, t0 + step, ... (step a power of two, so that every node is exact) and, per cell,
// a bound on how far the straight line between its two nodes can lie from the position the
// exact rule computes for any t in it: the line's distance from the curve (a step squared over 8
// times the bound on its second derivative), the nodes' own rounding, the rounding by which the
// exact rule's arithmetic strays from the curve (its law of cosines, arc cosine and power), and
// that of a sample's t and of the interpolation. Where that bound keeps the interpolated
// position inside one 256th, that 256th is the exact rule's.
struct SHAPE_CELL {
  double q;   // the position at the cell's first node, in 256ths of a pixel
  double dq;  // to its second node
  double e;   // the bound; kShapeNoBound where the cell cannot tell
  double curve;  // a bound on the position's second derivative in t over the cell (may be infinite)
};
constexpr double kShapeNoBound = 1e30;
constexpr double kEps = std::numeric_limits<double>::epsilon();

// The largest of a block's cells' bounds, curve bounds and steps in size.
struct SHAPE_BLOCK {
  double e = 0, curve = 0, dq = 0;
};
constexpr int64_t kBlockCells = 16;

struct SHAPE_TABLE {
  bool bAngle = false;
  double vx = 0, vy = 0;  // by angle: the vanishing point
  double bx = 0, by = 0;  // by angle: the middle direction
  int near = 0, far = 0;  // by distance: the edges the fraction runs from and to
  // By distance at power 1: the source side, which the fraction is multiplied by exactly as the
  // rule does (its power leaves the fraction as it is); no cells.
  double linear = 0;
  double t0 = 0, scale = 0;  // cell k runs from t0 + k / scale to t0 + (k + 1) / scale
  std::vector<SHAPE_CELL> cells;
  std::vector<SHAPE_BLOCK> blocks;  // block b: the largest bounds and steps of cells kBlockCells b onwards
};

// A cell's bound on the curve's second derivative, which the line's distance from the curve is
// taken from, and the rest of its bound; none where the cell cannot tell.
struct CELL_BOUND {
  double curve = INFINITY;
  double rest = INFINITY;
};

// The table's cells from tMin to tMax, from node(t) (its t and position q) and bound(a, b,
// cells). The step makes the line's distance from the curve about a thousandth of a 256th where
// three probes through the middle find the curve bending most: 256 to 131072 cells.
template <class NODE_AT, class BOUND>
void FillCells(SHAPE_TABLE& table, double tMin, double tMax, const NODE_AT& node, const BOUND& bound) {
  const double span = tMax - tMin;
  if (!(span > 0)) return;
  double curve = 0;
  for (const double f : {0.25, 0.5, 0.75}) {
    const double t = tMin + f * span;
    const CELL_BOUND probe = bound(node(t), node(t + span * 1e-6), 0.0);
    if (std::isfinite(probe.curve)) curve = std::max(curve, probe.curve);
  }
  constexpr double kLine = 1.0 / 1024;
  const double step = std::exp2(std::floor(std::log2(
      std::clamp(curve > 0 ? std::sqrt(8 * kLine / curve) : span, span / 65536, span / 256))));
  table.scale = 1 / step;
  table.t0 = std::floor(tMin / step) * step;
  const uint32_t cells = uint32_t(std::ceil((tMax - table.t0) / step));
  table.cells.resize(cells);
  auto a = node(table.t0);
  for (uint32_t k = 0; k < cells; ++k) {
    const auto b = node(table.t0 + double(k + 1) * step);
    const CELL_BOUND e = bound(a, b, double(cells));
    const double total = 1.25 * (step * step / 8 * e.curve + e.rest);
    table.cells[k] = {a.q, b.q - a.q, std::isfinite(total) ? total : kShapeNoBound, e.curve};
    a = b;
  }
  table.blocks.resize((cells + kBlockCells - 1) / kBlockCells);
  for (uint32_t k = 0; k < cells; ++k) {
    SHAPE_BLOCK& block = table.blocks[k / kBlockCells];
    const SHAPE_CELL& c = table.cells[k];
    block = {std::max(block.e, c.e), std::max(block.curve, c.curve), std::max(block.dq, std::fabs(c.dq))};
  }
}

// The angle measure acos(sqrt(cos theta)) in the form that keeps its precision at small angles:
// its sine is sqrt(2) sin(theta / 2), its cosine sqrt(cos theta).
double MeasureOfAngle(double theta) {
  return std::atan2(1.41421356237309504880 * std::sin(theta / 2), std::sqrt(std::cos(theta)));
}

// One direction by angle about vanishing point v, reference corner r, angle span dAngle, power
// dPower, source side size; dCosineSlack bounds the error of the exact rule's law of cosines
// anywhere in the destination. Null cells where no middle direction sees the whole target.
SHAPE_TABLE AngleTable(Point v, Point r, const Point* corners, double dAngle, double dPower, double size,
                       double dCosineSlack) {
  SHAPE_TABLE table;
  table.bAngle = true;
  table.vx = v.x;
  table.vy = v.y;
  // The middle direction: between the corners seen furthest apart.
  const auto offset = [&](Point p) { return std::pair{double(p.x) - v.x, double(p.y) - v.y}; };
  double cx = 0, cy = 0;
  for (int k = 0; k < 4; ++k) {
    cx += offset(corners[k]).first;
    cy += offset(corners[k]).second;
  }
  double lo = 0, hi = 0, lx = 0, ly = 0, hx = 0, hy = 0;
  for (int k = 0; k < 4; ++k) {
    const auto [wx, wy] = offset(corners[k]);
    const double length = std::sqrt(wx * wx + wy * wy);
    if (!(length > 0)) return table;
    const double a = std::atan2(cx * wy - cy * wx, cx * wx + cy * wy);
    if (k == 0 || a < lo) lo = a, lx = wx / length, ly = wy / length;
    if (k == 0 || a > hi) hi = a, hx = wx / length, hy = wy / length;
  }
  if (hi - lo > 3) return table;  // the target nearly surrounds its vanishing point
  table.bx = lx + hx;
  table.by = ly + hy;
  const double bx = table.bx, by = table.by, nx = -by, ny = bx;
  const auto slope = [&](double wx, double wy) { return (nx * wx + ny * wy) / (bx * wx + by * wy); };
  double tMin = INFINITY, tMax = -INFINITY;
  for (int k = 0; k < 4; ++k) {
    const auto [wx, wy] = offset(corners[k]);
    if (!(bx * wx + by * wy > 0)) return table;
    tMin = std::min(tMin, slope(wx, wy));
    tMax = std::max(tMax, slope(wx, wy));
  }
  const auto [rx, ry] = offset(r);
  const double factor = 256 * size;
  // At node t: the signed angle from the reference ray, and the position.
  struct NODE {
    double t, theta, q;
  };
  const auto node = [&](double t) {
    const double wx = bx + t * nx, wy = by + t * ny;
    const double theta = std::atan2(rx * wy - ry * wx, rx * wx + ry * wy);
    return NODE{t, theta, 256 * (std::pow(MeasureOfAngle(std::fabs(theta)) / dAngle, dPower) * size)};
  };
  const double power = dPower, bend = std::fabs(dPower - 1);
  // The bound for the cell from a to b: the bound on the curve's second derivative, and the rest.
  const auto bound = [&](const NODE& a, const NODE& b, double cells) -> CELL_BOUND {
    if (!(a.theta * b.theta > 0)) return {};  // the reference ray crosses it
    const double thetaLo = std::min(std::fabs(a.theta), std::fabs(b.theta));
    const double thetaHi = std::max(std::fabs(a.theta), std::fabs(b.theta));
    const double cosHi = std::cos(thetaHi);
    if (!(cosHi > 1e-3)) return {};
    const double mLo = MeasureOfAngle(thetaLo), mHi = MeasureOfAngle(thetaHi);
    const double qHi = factor * std::pow(mHi / dAngle, dPower);
    // theta's slopes in t (theta = atan t less a constant), the measure's in theta (both grow
    // with theta), so the measure's in t.
    const double tAbsLo = a.t * b.t <= 0 ? 0 : std::min(std::fabs(a.t), std::fabs(b.t));
    const double tAbsHi = std::max(std::fabs(a.t), std::fabs(b.t));
    const double t1 = 1 / (1 + tAbsLo * tAbsLo), t2 = 2 * tAbsHi * t1 * t1;
    const double m1 = 0.5 * std::sqrt(1 + 1 / cosHi);
    const double m2 = std::sin(thetaHi) / (4 * cosHi * std::sqrt(cosHi) * std::sqrt(1 + cosHi));
    const double d1 = m1 * t1, d2 = m2 * t1 * t1 + m1 * t2;
    // The position's slopes: q = factor (m / dAngle)^power.
    const double slope1 = qHi * power * d1 / mLo;
    const double slope2 = qHi * power * (bend * (d1 / mLo) * (d1 / mLo) + d2 / mLo);
    // The exact rule: its cosine off by dCosineSlack, then the square root, the arc cosine, the
    // division, the power and the scaling.
    const double cosMLo = std::cos(mLo), cosMHi = std::cos(mHi);
    const double dg = dCosineSlack / cosMHi + kEps;
    if (!(dg < (1 - cosMLo) / 2)) return {};
    const double gHi = cosMLo + dg;
    const double dm = dg / std::sqrt(1 - gHi * gHi) + kEps * mHi;
    const double ruleSlack = power * (dm / mLo + 2 * kEps) * 1.01 + 4 * kEps;
    // The nodes: theta to a few units of rounding, the measure and power after it.
    const double nodeSlack = power * (8 * kEps * m1 / mLo + 6 * kEps) + 4 * kEps;
    // A sample's t: its offsets' products and sums, then the division.
    const double dt = 6 * kEps * (1 + tAbsHi) * (1 + tAbsHi);
    return {slope2, qHi * (ruleSlack + nodeSlack + 4 * kEps) + slope1 * dt + std::fabs(b.q - a.q) * (cells + 2) * kEps};
  };
  FillCells(table, tMin, tMax, node, bound);
  return table;
}

// One direction by distance: the fraction from edge near to edge far, power dPower, source side
// size. A sample's t is the exact rule's fraction itself.
SHAPE_TABLE DistanceTable(int near, int far, double dPower, double size) {
  SHAPE_TABLE table;
  table.near = near;
  table.far = far;
  if (dPower == 1) {
    table.linear = size;
    return table;
  }
  struct NODE {
    double t, q;
  };
  const auto node = [&](double t) { return NODE{t, 256 * (std::pow(t, dPower) * size)}; };
  const double factor = 256 * size, bend = std::fabs(dPower - 1);
  const auto bound = [&](const NODE& a, const NODE& b, double) -> CELL_BOUND {
    // q'' = factor power (power - 1) t^(power - 2), largest at one end.
    const double curve = std::max(std::pow(a.t, dPower - 2), std::pow(b.t, dPower - 2));
    return {bend == 0 ? 0 : factor * dPower * bend * curve, 8 * kEps * b.q};
  };
  FillCells(table, 0, 1, node, bound);
  return table;
}

// A table as the samples of one row read it.
struct SHAPE_ROW_TABLE {
  const SHAPE_CELL* cells = nullptr;
  const SHAPE_BLOCK* blocks = nullptr;
  double cellCount = 0, t0 = 0, scale = 0;
  bool bAngle = false;
  // By angle: n.w = nx (x - vx) + nRow and b.w = bx (x - vx) + bRow.
  double vx = 0, nx = 0, bx = 0, nRow = 0, bRow = 0;
  int near = 0, far = 0;
  double linear = 0;
};

SHAPE_ROW_TABLE TableRow(const SHAPE_TABLE& table, double y) {
  SHAPE_ROW_TABLE row;
  row.cells = table.cells.data();
  row.blocks = table.blocks.data();
  row.cellCount = double(table.cells.size());
  row.t0 = table.t0;
  row.scale = table.scale;
  row.bAngle = table.bAngle;
  const double dy = y - table.vy;
  row.vx = table.vx;
  row.nx = -table.by;
  row.bx = table.bx;
  row.nRow = table.bx * dy;
  row.bRow = table.by * dy;
  row.near = table.near;
  row.far = table.far;
  row.linear = table.linear;
  return row;
}

// The one number t a direction's position depends on at x (told: where it has one).
[[gnu::always_inline]] inline void TableParameter(const FINAL_ROW& row, const SHAPE_ROW_TABLE& table, const DV& x,
                                                  DV& t, IV& told) {
  if (table.bAngle) {
    const DV dx = x - table.vx;
    const DV across = table.nx * dx + table.nRow, along = table.bx * dx + table.bRow;
    told = along > 0;
    t = across / along;
  } else {
    DV near, far;
    EdgeDistance(row, table.near, x, near);
    EdgeDistance(row, table.far, x, far);
    t = near / (near + far);
    told = t == t;
  }
}

// The table's line at t and the bound of its cell, where told and t lies in the table (told then
// stays); the others read cell 0.
[[gnu::always_inline]] inline void TableLine(const SHAPE_ROW_TABLE& table, const DV& t, IV& told, DV& line, DV& e) {
  DV s = (t - table.t0) * table.scale;
  told &= (s >= 0) & (s < table.cellCount);
  s = told ? s : 0;
  DV whole = s;
  FloorV(whole);
  // Each lane's cell in one load, the four turned into vectors of their fields in registers
  // (lanes written one by one through memory would wait for the stores before the vector could
  // be read).
  static_assert(kLanes == 4 && sizeof(SHAPE_CELL) == sizeof(DV));
  using CV = int32_t __attribute__((vector_size(4 * kLanes)));
  const CV at = __builtin_convertvector(whole, CV);
  DV c0, c1, c2, c3;
  std::memcpy(&c0, table.cells + at[0], sizeof(DV));
  std::memcpy(&c1, table.cells + at[1], sizeof(DV));
  std::memcpy(&c2, table.cells + at[2], sizeof(DV));
  std::memcpy(&c3, table.cells + at[3], sizeof(DV));
  // The fields q, dq, e, curve: each pair of cells' first, then the halves.
  const DV low = __builtin_shufflevector(c0, c1, 0, 4, 2, 6), lowD = __builtin_shufflevector(c0, c1, 1, 5, 3, 7);
  const DV high = __builtin_shufflevector(c2, c3, 0, 4, 2, 6), highD = __builtin_shufflevector(c2, c3, 1, 5, 3, 7);
  const DV q = __builtin_shufflevector(low, high, 0, 1, 4, 5), dq = __builtin_shufflevector(lowD, highD, 0, 1, 4, 5);
  e = __builtin_shufflevector(low, high, 2, 3, 6, 7);
  line = q + (s - whole) * dq;
}

// The 256ths of one direction at x where its table tells them.
[[gnu::always_inline]] inline void TablePositions(const FINAL_ROW& row, const SHAPE_ROW_TABLE& table, const DV& x,
                                                  DV& pos, IV& told) {
  if (table.cellCount == 0 && table.linear == 0) {
    pos = DV{};
    told = IV{};
    return;
  }
  DV t;
  TableParameter(row, table, x, t, told);
  if (table.linear > 0) {
    pos = t * table.linear;
    pos *= 256;
    FloorV(pos);
    told &= (pos >= 0) & (pos < 2147483648.0);
    return;
  }
  DV line, e;
  TableLine(table, t, told, line, e);
  // The 256th is the line's whole part where the bound keeps it off both of the 256th's ends.
  pos = line;
  FloorV(pos);
  const DV part = line - pos;
  told &= (part >= e) & (part + e < 1) & (pos >= 0) & (pos < 2147483648.0);
}

// Where a row's samples go straight: a direction's position between x0 and x0 + kChordSpan taken
// from the line through its table positions at both ends, with a bound on how far the exact
// rule's position lies from that line. Along a row t is (alpha x + beta) / (gamma x + delta) in
// both kinds of direction, so with K = alpha delta - beta gamma and D the denominator, t' = K /
// D^2 and t'' = -2 gamma K / D^3, both largest in size where |D| is least, at an end. The
// position q(t(x)) leaves its chord by at most a span squared over 8 times q'' t'^2 + q' t''
// (q'' the cells' bound, q' their slope and what the curve adds within a cell); the table's ends
// are within a cell bound of the rule's, which is within one of the curve. Two groups of lanes.
// A whole run whose curve bends little takes spans of up to kLongestSpan, as long as the
// chords' distance from the curve stays within kLongBend: fewer ends read from the tables, for a
// few more samples left open.
constexpr uint32_t kChordSpan = 4, kLongestSpan = 32;
constexpr double kLongBend = 1.0 / 64;

// A table's line at one x of a row, and t's denominator, K and gamma there.
struct TABLE_POINT {
  double line, den, k, gamma;
  int64_t cell;
};

// The table's line at x; false where the table cannot tell it.
inline bool TablePoint(const FINAL_ROW& row, const SHAPE_ROW_TABLE& table, double x, TABLE_POINT& p) {
  double t;
  if (table.bAngle) {
    const double dx = x - table.vx, across = table.nx * dx + table.nRow, along = table.bx * dx + table.bRow;
    if (!(along > 0)) return false;
    t = across / along;
    p.den = along;
    const double k1 = table.nx * table.bRow, k2 = table.bx * table.nRow;
    p.k = std::fabs(k1 - k2) + 4 * kEps * (std::fabs(k1) + std::fabs(k2));
    p.gamma = table.bx;
  } else {
    const int n = table.near, f = table.far;
    const double near = (row.a[n] * x + row.by[n] + row.c[n]) * row.scale[n];
    const double far = (row.a[f] * x + row.by[f] + row.c[f]) * row.scale[f];
    const double slopeNear = row.a[n] * row.scale[n], slopeFar = row.a[f] * row.scale[f];
    p.den = near + far;
    t = near / p.den;
    const double k1 = slopeNear * far, k2 = slopeFar * near;
    p.k = std::fabs(k1 - k2) + 8 * kEps * (std::fabs(k1) + std::fabs(k2));
    p.gamma = slopeNear + slopeFar;
  }
  const double s = (t - table.t0) * table.scale;
  if (!(s >= 0 && s < table.cellCount)) return false;
  const double whole = std::floor(s);
  p.cell = int64_t(whole);
  const SHAPE_CELL& c = table.cells[p.cell];
  p.line = c.q + (s - whole) * c.dq;
  return true;
}

// The most spans a run has: its samples, two a pixel, are at most 2 CShapeTransform::kFinalRun.
constexpr uint32_t kMostSpans = 32;

// One direction's chords over a run of spans: the bound, taken once for the whole run, and the
// table's lines at the spans' ends; bound infinite where they cannot tell.
struct CHORD {
  double bound = INFINITY;
  double x0 = 0;
  uint32_t shift = 0;      // the span, 2^shift pixels
  double perPixel = 0;     // 1 / the span
  double ends[kMostSpans + kLanes];  // at x0, x0 + span, ...
  // The spans of count samples, two a pixel.
  uint32_t Spans(uint32_t count) const { return (count + (2u << shift) - 1) >> (shift + 1); }
};

// Whether any lane is set.
[[gnu::always_inline]] inline bool AnyLane(const IV& v) { return (v[0] | v[1] | v[2] | v[3]) != 0; }

// The chords of the spans of the samples from x0 on, count of them (a multiple of kLanes).
[[gnu::always_inline]] inline void StartChords(const FINAL_ROW& row, const SHAPE_ROW_TABLE& table, double x0,
                                               uint32_t count, CHORD& chord) {
  chord.bound = INFINITY;
  chord.shift = std::countr_zero(kChordSpan);
  const uint32_t spans = chord.Spans(count);
  if (spans > kMostSpans) return;
  TABLE_POINT a, b;
  const double x1 = x0 + double(spans * kChordSpan);
  if (!TablePoint(row, table, x0, a) || !TablePoint(row, table, x1, b) || !(a.den * b.den > 0)) return;
  // t goes one way between the ends: the cells between theirs are all it meets.
  SHAPE_BLOCK most;
  for (int64_t k = std::min(a.cell, b.cell) / kBlockCells; k <= std::max(a.cell, b.cell) / kBlockCells; ++k) {
    const SHAPE_BLOCK& c = table.blocks[k];
    most = {std::max(most.e, c.e), std::max(most.curve, c.curve), std::max(most.dq, c.dq)};
  }
  const double m = std::min(std::fabs(a.den), std::fabs(b.den)), k = std::max(a.k, b.k);
  const double t1 = k / (m * m), t2 = 2 * std::max(std::fabs(a.gamma), std::fabs(b.gamma)) * k / (m * m * m);
  const double slope = most.dq * table.scale + most.curve / table.scale;
  const double bend = most.curve * t1 * t1 + slope * t2;
  const auto distance = [&](uint32_t shift) { return 1.25 * (double(1u << (2 * shift)) / 8.0 * bend); };
  // Longer spans where they end where the shortest do.
  while ((1u << (chord.shift + 1)) <= kLongestSpan && (count / 2) % (1u << (chord.shift + 1)) == 0 &&
         distance(chord.shift + 1) <= kLongBend) {
    ++chord.shift;
  }
  const double bound = distance(chord.shift) + 3 * most.e + 32 * kEps * std::max(std::fabs(a.line), std::fabs(b.line));
  if (!(bound < 0.5)) return;
  const uint32_t span = 1u << chord.shift;
  chord.perPixel = 1.0 / span;
  DV steps;
  for (uint32_t i = 0; i < kLanes; ++i) steps[i] = double(i * span);
  for (uint32_t i = 0; i <= chord.Spans(count); i += kLanes) {
    const DV x = steps + (x0 + double(i * span));
    DV t, line, e;
    IV told;
    TableParameter(row, table, x, t, told);
    TableLine(table, t, told, line, e);
    Store(chord.ends + i, line);
    const IV needed = IV{0, 1, 2, 3} + int64_t(i) <= int64_t(chord.Spans(count));
    if (AnyLane(needed & ~told)) return;
  }
  chord.bound = bound;
  chord.x0 = x0;
}

// The 256ths of one direction at x, samples k on, from their span's chord; false unless it
// tells every lane.
[[gnu::always_inline]] inline bool ChordPositions(const CHORD& chord, uint32_t k, const DV& x, DV& pos, IV& told) {
  if (!(chord.bound < 0.5)) return false;
  const uint32_t span = k >> (chord.shift + 1);
  const double x0 = chord.x0 + double(span << chord.shift), at = chord.ends[span];
  const DV line = at + (x - x0) * ((chord.ends[span + 1] - at) * chord.perPixel);
  pos = line;
  FloorV(pos);
  const DV part = line - pos;
  told = (part >= chord.bound) & (part + chord.bound < 1) & (pos >= 0) & (pos < 2147483648.0);
  return (told[0] & told[1] & told[2] & told[3]) != 0;
}

// Whole 256ths q as HeldPosition holds them, the last pair of pixels of the side starting at
// first: a position past it keeps its 256th on that pair.
[[gnu::always_inline]] inline void HeldV(DV& q, double first) {
  DV pixel = q * (1.0 / 256);
  FloorV(pixel);
  const DV kept = (q - pixel * 256) + first;
  q = q >= first + 256 ? kept : q;
}

// Whole numbers below 2^32 held in doubles, as 32-bit integers; any other below 2^31 in size to
// the nearest (halves to even), in two's complement.
[[gnu::always_inline]] inline void StoreWhole(uint32_t* p, const DV& v) {
  using UV = uint32_t __attribute__((vector_size(8 * kLanes)));
  const UV bits = (UV)(v + kRound);
  const auto low = __builtin_shufflevector(bits, bits, 0, 2, 4, 6);
  std::memcpy(p, &low, sizeof(low));
}

// For each set of open lanes (a bit a lane), their indices in order.
constexpr auto kOpenLanes = [] {
  std::array<std::array<uint32_t, 4>, 16> lanes{};
  for (uint32_t set = 0; set < 16; ++set) {
    uint32_t n = 0;
    for (uint32_t l = 0; l < 4; ++l) {
      if (set >> l & 1) lanes[set][n++] = l;
    }
  }
  return lanes;
}();

// A run wholly inside the target whose chords hold all along it in both directions (or the rows'
// position stays fixed): each group of eight samples straight from its span's chord, a few
// integer adds. The chord is walked in fixed point, 2^-16 of a 256th, from the whole 256th at
// or below its span's start: the start and the step of a quarter pixel rounded to the nearest
// fixed step, every sum after them exact, so that the walk stays within (1 + 2 span) steps of
// the chord and that much more goes on the bound. A position is told where the walk less the
// bound and the walk plus it fall in one whole 256th: the chords' ends lie from one 256th up to
// under the last pair of pixels of each side, so no position is negative or needs holding. The
// samples the chords leave open go four at a time to tables(x, pu, pv, told), and those the
// tables leave open stay open (kOpen) and join opened. False when the run cannot go so.
template <class TABLES>
[[gnu::always_inline]] inline bool ChordRun(const CHORD& chordU, const CHORD* pChordV, double fixedV, uint32_t j0,
                                            uint32_t count, double firstU, double firstV, uint32_t* qx, uint32_t* qy,
                                            const TABLES& tables, IV& opened) {
  if (!(chordU.bound < 0.5) || (pChordV && !(pChordV->bound < 0.5)) || (!pChordV && !(fixedV < firstV + 256))) {
    return false;
  }
  constexpr double kFixed = 65536;
  constexpr uint32_t kGroup = 8;
  static_assert((2 * kChordSpan) % kGroup == 0, "a group lies in one span");
  using WV = int32_t __attribute__((vector_size(4 * kGroup)));
  // The group's samples, in quarter pixels from its first.
  const WV quarters = {0, 1, 4, 5, 8, 9, 12, 13}, lanes = {0, 1, 2, 3, 4, 5, 6, 7};
  // A chord's spans in fixed point, four at a time: each span's whole 256th, its start from that
  // and its step a quarter pixel, to the nearest (halves to even); and the bound with the walk's
  // own added. False unless every end lies in range (first, the side's last pair of pixels) and
  // each span's walk within 2^14 256ths of its whole start, far inside 32 bits in fixed point.
  // A chord walked group by group from them.
  struct SPANS {
    int32_t whole[kMostSpans + kLanes], at[kMostSpans + kLanes], quarter[kMostSpans + kLanes];
    int32_t bound;
    uint32_t shift;  // the chord's, here where no store of a sample can be taken to change it
  };
  const auto spansOf = [count](const CHORD& chord, double first, SPANS& spans) __attribute__((always_inline)) {
    const uint32_t n = chord.Spans(count);
    IV wrong = {};
    for (uint32_t i = 0; i < n; i += kLanes) {
      DV at, next;
      Load(at, chord.ends + i);
      Load(next, chord.ends + i + 1);
      DV whole = at;
      FloorV(whole);
      const DV reach = next - whole;
      const IV fits = (at >= 1) & (at < first + 255) & (next >= 1) & (next < first + 255) & (reach < 16384) &
                      (reach > -16384);
      wrong |= (IV{0, 1, 2, 3} + int64_t(i) < int64_t(n)) & ~fits;
      StoreWhole(reinterpret_cast<uint32_t*>(spans.whole + i), whole);
      StoreWhole(reinterpret_cast<uint32_t*>(spans.at + i), (at - whole) * kFixed);
      StoreWhole(reinterpret_cast<uint32_t*>(spans.quarter + i), (next - at) * (chord.perPixel * kFixed / 4));
    }
    spans.bound = int32_t(std::ceil(chord.bound * kFixed)) + 1 + 2 * int32_t(1u << chord.shift);
    spans.shift = chord.shift;
    return !AnyLane(wrong);
  };
  struct WALK {
    int32_t whole = 0;
    WV at = {}, step = {};
  };
  const auto chordAt = [&quarters](const SPANS& spans, uint32_t k, WALK& walk, WV& whole,
                                   WV& told) __attribute__((always_inline)) {
    if ((k & ((2u << spans.shift) - 1)) == 0) {
      const uint32_t span = k >> (spans.shift + 1);
      walk.whole = spans.whole[span];
      walk.at = spans.at[span] + quarters * spans.quarter[span];
      walk.step = WV{} + spans.quarter[span] * int32_t(kGroup / 2 * 4);
    }
    whole = (walk.at - spans.bound) >> 16;
    told = whole == (walk.at + spans.bound) >> 16;
    whole += walk.whole;
    walk.at += walk.step;
  };
  // The lanes of four told samples as a set of bits.
  using HV = int32_t __attribute__((vector_size(16)));
  const auto toldSet = [](const WV& told, int half) __attribute__((always_inline)) {
    const HV four =
        half ? __builtin_shufflevector(told, told, 4, 5, 6, 7) : __builtin_shufflevector(told, told, 0, 1, 2, 3);
    return uint32_t(_mm_movemask_ps(reinterpret_cast<__m128>(four)));
  };
  const WV fixed = WV{} + int32_t(pChordV ? 0 : fixedV), open = WV{} + int32_t(CFinalPixel::kOpen);
  uint32_t left[kRunSamples + kGroup];
  uint32_t nLeft = 0;
  SPANS spansU, spansV;
  if (!spansOf(chordU, firstU, spansU) || (pChordV && !spansOf(*pChordV, firstV, spansV))) return false;
  WALK walkU, walkV;
  // The walk with or without a chord across, each its own loop.
  const auto walkChords = [&](auto bothChords) __attribute__((always_inline)) {
    HV firstHalf = {}, secondHalf = HV{} + 4;  // the first sample of each half of the group
    for (uint32_t k = 0; k < count; k += kGroup) {
      WV pu, pv = fixed, told;
      chordAt(spansU, k, walkU, pu, told);
      if constexpr (decltype(bothChords)::value) {
        WV toldV;
        chordAt(spansV, k, walkV, pv, toldV);
        told &= toldV;
      }
      // Samples past the count (its last group of eight may end half-way) are no one's.
      if (k + kGroup > count) told |= lanes >= int32_t(count - k);
      // Without a branch: which groups leave lanes open follows no pattern. Each half's open
      // lanes go to the front of one store, and the count moves on by them.
      for (int half = 0; half < 2; ++half) {
        const uint32_t openLanes = ~toldSet(told, half) & 15;
        HV at;
        std::memcpy(&at, kOpenLanes[openLanes].data(), sizeof(at));
        at += half ? secondHalf : firstHalf;
        std::memcpy(left + nLeft, &at, sizeof(at));
        nLeft += uint32_t(std::popcount(openLanes));
      }
      firstHalf += int32_t(kGroup);
      secondHalf += int32_t(kGroup);
      pu = told ? pu : open;
      std::memcpy(qx + k, &pu, sizeof(pu));
      std::memcpy(qy + k, &pv, sizeof(pv));
    }
  };
  if (pChordV) {
    walkChords(std::true_type{});
  } else {
    walkChords(std::false_type{});
  }
  // Past the last open sample the lanes repeat it, and write what it writes.
  for (uint32_t i = nLeft; i < nLeft + kLanes && nLeft > 0; ++i) left[i] = left[nLeft - 1];
  const DV openV = DV{} + CFinalPixel::kOpen;
  for (uint32_t i = 0; i < nLeft; i += kLanes) {
    HV at;
    std::memcpy(&at, left + i, sizeof(at));
    const DV x = (__builtin_convertvector(at >> 1, DV) + double(j0)) + __builtin_convertvector(at & 1, DV) * 0.25;
    DV pu, pv;
    IV told;
    tables(x, pu, pv, told);
    uint32_t u[kLanes], v[kLanes];
    StoreWhole(u, told ? pu : openV);
    StoreWhole(v, told ? pv : DV{});
    for (uint32_t l = 0; l < kLanes; ++l) {
      qx[at[l]] = u[l];
      qy[at[l]] = v[l];
    }
    opened |= ~told;
  }
  return true;
}

// Samples k = 0 .. count - 1 (count a multiple of kLanes) at x = j0 + k / 2, plus a quarter for
// odd k: where the tables tell them, each direction's source position in 256ths as
// HeldPosition holds them (the last pairs of pixels starting at firstU and firstV); else in qx
// CFinalPixel::kOutside for a sample outside the target, kOpen for one inside. WHOLE: every one
// is inside. True when any sample is open.
template <bool WHOLE>
[[gnu::always_inline]] inline bool TableSamplesOf(const FINAL_ROW& row, const SHAPE_ROW_TABLE& u,
                                                  const SHAPE_ROW_TABLE& v, uint32_t j0, uint32_t count, double firstU,
                                                  double firstV, uint32_t* qx, uint32_t* qy) {
  DV offsets;
  for (uint32_t i = 0; i < kLanes; ++i) offsets[i] = i / 2 + (i % 2 ? 0.25 : 0.0);
  const DV outside = DV{} + CFinalPixel::kOutside, open = DV{} + CFinalPixel::kOpen;
  // A whole run inside goes by chords where the tables have cells, span by span.
  const bool fixedV = !std::isnan(row.v.fixed);
  const bool chordsU = WHOLE && u.cellCount > 0, chordsV = WHOLE && v.cellCount > 0 && !fixedV;
  CHORD chordU, chordV;
  if (chordsU) StartChords(row, u, j0, count, chordU);
  if (chordsV) StartChords(row, v, j0, count, chordV);
  // Both directions' positions at x held, samples k on, from their span's chords where they tell
  // (k below kRunSamples) or else the tables; told where both tell.
  const auto positions = [&](const DV& x, uint32_t k, DV& pu, DV& pv, IV& told) __attribute__((always_inline)) {
    pv = DV{} + row.v.fixed;
    IV toldU, toldV = ~IV{};
    const bool chords = k < kRunSamples;
    if (!chords || !chordsU || !ChordPositions(chordU, k, x, pu, toldU)) {
      TablePositions(row, u, x, pu, toldU);
    }
    if (!fixedV && (!chords || !chordsV || !ChordPositions(chordV, k, x, pv, toldV))) {
      TablePositions(row, v, x, pv, toldV);
    }
    HeldV(pu, firstU);
    HeldV(pv, firstV);
    told = toldU & toldV;
  };
  IV opened = IV{};
  const auto tables = [&](const DV& x, DV& pu, DV& pv, IV& told) __attribute__((always_inline)) {
    positions(x, kRunSamples, pu, pv, told);
  };
  if (chordsU && (chordsV || fixedV) &&
      ChordRun(chordU, chordsV ? &chordV : nullptr, row.v.fixed, j0, count, firstU, firstV, qx, qy, tables, opened)) {
    return (opened[0] | opened[1] | opened[2] | opened[3]) != 0;
  }
  for (uint32_t k = 0; k < count; k += kLanes) {
    const DV x = offsets + double(j0 + k / 2);
    IV inside = ~IV{};
    if (!WHOLE) {
      DV d[4];
      for (int e = 0; e < 4; ++e) EdgeDistance(row, e, x, d[e]);
      inside = ~((d[0] * d[2] < 0) | (d[3] * d[1] < 0));
    }
    DV pu, pv;
    IV told;
    positions(x, k, pu, pv, told);
    told &= inside;
    opened |= inside & ~told;
    StoreWhole(qx + k, told ? pu : (inside ? open : outside));
    StoreWhole(qy + k, told ? pv : 0);
  }
  return (opened[0] | opened[1] | opened[2] | opened[3]) != 0;
}

VELMORA_AVX2_CLONES bool TableSamples(const FINAL_ROW& row, const SHAPE_ROW_TABLE& u, const SHAPE_ROW_TABLE& v,
                                      uint32_t j0, uint32_t count, double firstU, double firstV, uint32_t* qx,
                                      uint32_t* qy) {
  // The edge distances are linear along the row and exact up to their scaling, which keeps their
  // signs: where each has one sign at both ends of the samples, it has it between them.
  const double last = j0 + (count - 1) / 2 + 0.25;
  const DV ends = {double(j0), last, double(j0), last};
  DV d[4];
  bool whole = true;
  for (int e = 0; e < 4; ++e) {
    EdgeDistance(row, e, ends, d[e]);
    whole &= d[e][0] * d[e][1] > 0;
  }
  whole &= d[0][0] * d[2][0] > 0 && d[3][0] * d[1][0] > 0;
  // Beyond a pair of opposite edges all along: every sample transparent.
  const auto beyond = [&](int a, int b) {
    return d[a][0] * d[a][1] > 0 && d[b][0] * d[b][1] > 0 && d[a][0] * d[b][0] < 0;
  };
  if (beyond(0, 2) || beyond(3, 1)) {
    std::fill(qx, qx + count, CFinalPixel::kOutside);
    return false;
  }
  return whole ? TableSamplesOf<true>(row, u, v, j0, count, firstU, firstV, qx, qy)
               : TableSamplesOf<false>(row, u, v, j0, count, firstU, firstV, qx, qy);
}
}  // namespace

Point CShapeTransform::GetInterPoint(_LINE_ line1, _LINE_ line2) {
  const double det = line2.b * line1.a - line2.a * line1.b;
  if (std::fabs(det) < 1e-4 || std::fabs(line1.a) < 1e-4) return Point(NO_CROSSING, NO_CROSSING);
  const double y = (line2.a * line1.c - line2.c * line1.a) / det;
  const double x = (line1.c + line1.b * y) / -line1.a;
  // Nearly parallel edges cross far beyond any int; such a point is as far as int goes.
  const auto round = [](double v) { return int(std::clamp(v + 0.5, double(INT_MIN), double(INT_MAX))); };
  return Point(round(x), round(y));
}

double CShapeTransform::EdgeRoot(const _VANISH_& vanish, double x) {
  return AngleRoot(vanish.dRefDist, RowDistance(x, vanish.pt, vanish.dy2), RowDistance(x, vanish.ref, vanish.dRefDy2));
}

double CShapeTransform::EdgeFraction(bool bPerspective, double dMeasure, double dAngle, double dNear, double dFar) {
  const double fraction = bPerspective ? (dMeasure > 0 ? dMeasure / dAngle : 0) : dNear / (dNear + dFar);
  return std::isfinite(fraction) ? fraction : 0;  // a point on both side lines: their crossing
}

CShapeTransform::_ROW_ CShapeTransform::RowAt(double y) const {
  _ROW_ row;
  row.y = y;
  for (int k = 0; k < 4; ++k) row.by[k] = m_rgLine[k].b * y;
  const Point ref = m_Param.m_rgptCtrl[0];
  const auto square = [y](Point p) {
    const double dy = y - p.y;
    return dy * dy;
  };
  row.u = {m_ptVanishU, ref, m_dVanishDistU, square(m_ptVanishU), square(ref)};
  row.v = {m_ptVanishV, ref, m_dVanishDistV, square(m_ptVanishV), square(ref)};
  return row;
}

bool CShapeTransform::CaculateCenterPoint() {
  const Point* p = m_Param.m_rgptCtrl;
  m_rgLine[0] = LineThrough(p[0], p[1]);
  m_rgLine[1] = LineThrough(p[1], p[3]);
  m_rgLine[2] = LineThrough(p[3], p[2]);
  m_rgLine[3] = LineThrough(p[2], p[0]);
  for (int k = 0; k < 4; ++k) {
    const _LINE_& line = m_rgLine[k];
    m_rgdLineScale[k] = 1 / std::sqrt(line.a * line.a + line.b * line.b);
  }
  m_ptCenter = GetInterPoint(LineThrough(p[1], p[2]), LineThrough(p[0], p[3]));
  if (m_ptCenter.x < 0 || m_ptCenter.y < 0 || m_ptCenter.x >= m_Param.m_nDstWidth ||
      m_ptCenter.y >= m_Param.m_nDstHeight)
    return false;
  const double cx = m_ptCenter.x, cy = m_ptCenter.y;

  // One direction: its vanishing point, angle span, the centre's fraction and the power that
  // sends that fraction to one half.
  const auto direction = [&](int nFirst, int nSecond, int nNear, int nFar, Point spanEnd, Point& vanish,
                             bool& bPerspective, double& dVanishDist, double& dAngle, double& dPower) {
    vanish = GetInterPoint(m_rgLine[nFirst], m_rgLine[nSecond]);
    bPerspective = vanish.x <= 100000 && vanish.y <= 100000;
    if (bPerspective) {
      dVanishDist = PointDistance(p[0], vanish);
      dAngle = AngleMeasure(vanish, dVanishDist, p[0], spanEnd.x, spanEnd.y);
      bPerspective = dAngle >= 0.05;
    }
    double fraction;
    if (bPerspective) {
      const double measure = AngleMeasure(vanish, dVanishDist, p[0], cx, cy);
      fraction = (measure > 0 ? measure : 0.01) / dAngle;
    } else {
      const _ROW_ row = RowAt(cy);
      const double dNear = LineDistance(nNear, cx, row), dFar = LineDistance(nFar, cx, row);
      if (dNear * dFar < 0) return false;
      fraction = dNear / (dNear + dFar);
    }
    // A centre on an edge line, coincident corners or a lost vanishing point: no power law.
    if (!std::isfinite(fraction) || fraction <= 0 || fraction >= 1) return false;
    dPower = std::log(0.5) / std::log(fraction);
    return true;
  };
  // Rows run from the top line to the bottom one, columns from the left line to the right one;
  // the columns' vanishing point is the crossing of the right line with the left.
  return direction(0, 2, 0, 2, p[2], m_ptVanishV, m_bPerspectiveV, m_dVanishDistV, m_dAngleV, m_dPowerV) &&
         direction(1, 3, 3, 1, p[1], m_ptVanishU, m_bPerspectiveU, m_dVanishDistU, m_dAngleU, m_dPowerU);
}

CPixel16 CShapeTransform::GetSinglePixel(double x, double y, CTarnholtImage16* pSrc, bool bNearest) {
  const _ROW_ row = RowAt(y);
  return bNearest ? Sample<true>(x, row, pSrc) : Sample<false>(x, row, pSrc);
}

bool CShapeTransform::Fractions(double x, const _ROW_& row, double* fu, double* fv) const {
  const double d0 = LineDistance(0, x, row), d1 = LineDistance(2, x, row);
  if (d0 * d1 < 0) return false;
  const double d2 = LineDistance(3, x, row), d3 = LineDistance(1, x, row);
  if (d2 * d3 < 0) return false;
  if (fu) {
    *fu = EdgeFraction(m_bPerspectiveU, m_bPerspectiveU ? std::acos(EdgeRoot(row.u, x)) : 0, m_dAngleU, d2, d3);
    *fv = EdgeFraction(m_bPerspectiveV, m_bPerspectiveV ? std::acos(EdgeRoot(row.v, x)) : 0, m_dAngleV, d0, d1);
  }
  return true;
}

double CShapeTransform::Power(double fraction, double power, _POWER_& last) {
  if (fraction != last.fraction) last = {fraction, std::pow(fraction, power)};
  return last.power;
}

template <bool NEAREST>
CPixel16 CShapeTransform::Sample(double x, const _ROW_& row, const CTarnholtImage16* pSrc) const {
  double fu, fv;
  if (!Fractions(x, row, &fu, &fv)) return CPixel16(0, 0, 0, 0);
  const int w = int(pSrc->m_nWidth), h = int(pSrc->m_nHeight);
  const double sx = Power(fu, m_dPowerU, row.lastU) * w, sy = Power(fv, m_dPowerV, row.lastV) * h;
  if (NEAREST) return pSrc->GetPixelWithNull(PixelIndex(sx + 0.5), PixelIndex(sy + 0.5));
  return Bilinear(sx, sy, pSrc);
}

CPixel16 CShapeTransform::Bilinear(double sx, double sy, const CTarnholtImage16* pSrc) {
  const int w = int(pSrc->m_nWidth), h = int(pSrc->m_nHeight);
  const uint32_t qx = HeldPosition(sx, w), qy = HeldPosition(sy, h);
  const uint32_t ix = qx >> 8, iy = qy >> 8;
  const uint32_t ix2 = std::min(ix + 1, uint32_t(w - 1)), iy2 = std::min(iy + 1, uint32_t(h - 1));
  const CPixel16 p00 = pSrc->GetPixel(ix, iy), p10 = pSrc->GetPixel(ix2, iy);
  const CPixel16 p01 = pSrc->GetPixel(ix, iy2), p11 = pSrc->GetPixel(ix2, iy2);
  return FixedBilinear(p00, p10, p01, p11, qx & 255, qy & 255);
}

struct CShapeTransform::_TABLES_ {
  SHAPE_TABLE u, v;
  double logAngleU = 0, logAngleV = 0;  // ln of each direction's angle span, where it goes by angle
};

bool CShapeTransform::RowsAreLevel() const { return !m_bPerspectiveV && m_rgLine[0].a == 0 && m_rgLine[2].a == 0; }

CShapeTransform::_TABLES_ CShapeTransform::FinalTables(const CTarnholtImage16* pSrc) const {
  const Point* p = m_Param.m_rgptCtrl;
  const double w = m_Param.m_nDstWidth, h = m_Param.m_nDstHeight;
  // The exact rule's law of cosines at a sample: its terms (the reference distance rD, the
  // sample's distances p from the vanishing point and q from the reference corner) rounded, it is
  // off by at most 10 eps (1 + (rD^2 + p^2 + q^2) / (2 rD p)); p and q taken at their extremes over
  // the destination.
  const auto cosineSlack = [&](Point v, double rD) {
    const double dx = std::max({0.0, -double(v.x), v.x - w}), dy = std::max({0.0, -double(v.y), v.y - h});
    const double pMin = std::sqrt(dx * dx + dy * dy);
    double pMax = 0, qMax = 0;
    for (const auto& [cx, cy] : {std::pair{0.0, 0.0}, {w, 0.0}, {0.0, h}, {w, h}}) {
      pMax = std::max(pMax, PointDistance(cx, cy, v));
      qMax = std::max(qMax, PointDistance(cx, cy, p[0]));
    }
    return 10 * kEps * (1 + (rD * rD + pMax * pMax + qMax * qMax) / (2 * rD * pMin));
  };
  _TABLES_ tables;
  if (m_bPerspectiveU) tables.logAngleU = std::log(m_dAngleU);
  if (m_bPerspectiveV) tables.logAngleV = std::log(m_dAngleV);
  const double sw = pSrc->m_nWidth, sh = pSrc->m_nHeight;
  tables.u = m_bPerspectiveU ? AngleTable(m_ptVanishU, p[0], p, m_dAngleU, m_dPowerU, sw,
                                          cosineSlack(m_ptVanishU, m_dVanishDistU))
                             : DistanceTable(3, 1, m_dPowerU, sw);
  if (!RowsAreLevel()) {
    tables.v = m_bPerspectiveV ? AngleTable(m_ptVanishV, p[0], p, m_dAngleV, m_dPowerV, sh,
                                            cosineSlack(m_ptVanishV, m_dVanishDistV))
                               : DistanceTable(0, 2, m_dPowerV, sh);
  }
  return tables;
}

void CShapeTransform::FinalSamples(uint32_t j0, uint32_t n, const _ROW_& row, const _TABLES_& tables,
                                   const CTarnholtImage16* pSrc, uint32_t* qx, uint32_t* qy) const {
  const int w = int(pSrc->m_nWidth), h = int(pSrc->m_nHeight);
  FINAL_ROW geometry;
  for (int e = 0; e < 4; ++e) {
    geometry.a[e] = m_rgLine[e].a;
    geometry.by[e] = row.by[e];
    geometry.c[e] = m_rgLine[e].c;
    geometry.scale[e] = m_rgdLineScale[e];
  }
  const auto axis = [](bool bAngle, int near, int far, const _VANISH_& vanish, double logAngle, double power,
                       int size) {
    return FINAL_ROW::AXIS{bAngle, near, far, double(vanish.pt.x), vanish.dy2, double(vanish.ref.x), vanish.dRefDy2,
                           vanish.dRefDist, logAngle, power, double(size), std::numeric_limits<double>::quiet_NaN()};
  };
  geometry.u = axis(m_bPerspectiveU, 3, 1, row.u, tables.logAngleU, m_dPowerU, w);
  geometry.v = axis(m_bPerspectiveV, 0, 2, row.v, tables.logAngleV, m_dPowerV, h);
  // Rows by distance between horizontal edges: one fraction all along the row.
  if (RowsAreLevel()) {
    const double fraction = EdgeFraction(false, 0, 0, LineDistance(0, 0, row), LineDistance(2, 0, row));
    const double sy = Power(fraction, m_dPowerV, row.lastV) * h;
    // In 256ths as the positions are, where a 256th says all of it (Bilinear's conversions).
    if (sy >= 0 && sy < 8388608) geometry.v.fixed = std::floor(sy * 256);
  }
  // The samples past 2 n fill the last group of lanes.
  constexpr uint32_t kMost = 2 * kFinalRun;
  static_assert(kMost % kLanes == 0 && kMost == kRunSamples);
  const uint32_t count = 2 * n;
  if (!TableSamples(geometry, TableRow(tables.u, row.y), TableRow(tables.v, row.y), j0,
                    (count + kLanes - 1) / kLanes * kLanes, std::max(w - 2, 0) * 256, std::max(h - 2, 0) * 256, qx,
                    qy)) {
    return;
  }
  // The samples inside that the tables left open: by series, then where the series' bound
  // leaves a 256th open, the exact fraction and its power.
  uint32_t open[kMost];
  double xs[kMost], gU[kMost], gV[kMost], seriesU[kMost], seriesV[kMost];
  uint32_t opened = 0;
  // Four samples to a test: open ones are few.
  for (uint32_t k0 = 0; k0 < count; k0 += 4) {
    const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(qx + k0));
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(four, _mm_set1_epi32(int32_t(CFinalPixel::kOpen)))) == 0) continue;
    for (uint32_t k = k0; k < std::min(k0 + 4, count); ++k) {
      if (qx[k] != CFinalPixel::kOpen) continue;
      open[opened] = k;
      xs[opened++] = j0 + k / 2 + (k % 2 ? 0.25 : 0.0);
    }
  }
  if (opened > 0) {
    const uint32_t padded = (opened + kLanes - 1) / kLanes * kLanes;
    std::fill(xs + opened, xs + padded, xs[opened - 1]);
    SeriesSamples(geometry, xs, padded, gU, gV, seriesU, seriesV);
    const auto exact = [](bool bAngle, double g, double dAngle, double dPower, _POWER_& last) {
      return Power(bAngle ? EdgeFraction(true, std::acos(g), dAngle, 0, 0) : g, dPower, last);
    };
    // The series' whole 256ths divided by 256 are exact, and hold as Bilinear's positions do.
    for (uint32_t i = 0; i < opened; ++i) {
      const uint32_t k = open[i];
      const bool openU = std::isnan(seriesU[i]), openV = std::isnan(seriesV[i]);
      const double sx = openU ? exact(m_bPerspectiveU, gU[i], m_dAngleU, m_dPowerU, row.lastU) * w : seriesU[i] / 256;
      const double sy = openV ? exact(m_bPerspectiveV, gV[i], m_dAngleV, m_dPowerV, row.lastV) * h : seriesV[i] / 256;
      qx[k] = HeldPosition(sx, w);
      qy[k] = HeldPosition(sy, h);
    }
  }
}

void CShapeTransform::NodeRow(double y, uint32_t n, uint32_t s, _NODE_* nodes) const {
  const _ROW_ row = RowAt(y);
  for (uint32_t j = 0;; ++j) {
    const uint32_t k = std::min(j * kPreviewRun, n - 1);
    nodes[j].in = Fractions(double(k) * s, row, &nodes[j].fu, &nodes[j].fv);
    if (k == n - 1) return;
  }
}

void CShapeTransform::PreviewSamples(CPixel16* out, int64_t* where, uint32_t n, uint32_t s, const _ROW_& row,
                                     const _NODE_* pAbove, const _NODE_* pBelow, double tRow,
                                     const CTarnholtImage16* pSrc) const {
  const int sw = int(pSrc->m_nWidth), sh = int(pSrc->m_nHeight);
  // First where each sample reads (-1: transparent), then the reads, fetched ahead: the
  // samples of a row lie along a curve across many source rows.
  const auto put = [&](uint32_t k, double sx, double sy) {
    const int ix = PixelIndex(sx + 0.5), iy = PixelIndex(sy + 0.5);
    where[k] = pSrc->IsInside(ix, iy) ? int64_t(iy) * sw + ix : -1;
  };
  struct NODE {
    bool in;
    double fu, fv, sx, sy;
  };
  const auto node = [&](uint32_t k) {
    NODE a{};
    const double x = double(k) * s;
    const uint32_t j = k == n - 1 ? (n - 1 + kPreviewRun - 1) / kPreviewRun : k / kPreviewRun;
    if (pAbove && pAbove[j].in && pBelow[j].in) {
      a.in = Fractions(x, row, nullptr, nullptr);
      a.fu = pAbove[j].fu + (pBelow[j].fu - pAbove[j].fu) * tRow;
      a.fv = pAbove[j].fv + (pBelow[j].fv - pAbove[j].fv) * tRow;
    } else {
      a.in = Fractions(x, row, &a.fu, &a.fv);
    }
    if (a.in) {
      a.sx = PreviewPow(a.fu, m_dPowerU) * sw;
      a.sy = PreviewPow(a.fv, m_dPowerV) * sh;
      put(k, a.sx, a.sy);
    } else {
      where[k] = -1;
    }
    return a;
  };
  // Whether a source coordinate g = size f^power may go straight from one node to the next: the
  // chord's distance from the curve, at most d^2 / 8 |g''| with g'' = power (power - 1) g / f^2
  // largest at the smaller f (power below 2) or the larger, stays under 1/32 of a pixel.
  const auto straight = [](double f0, double f1, double g0, double g1, double power) {
    const bool low = power < 2;
    const double f = (f0 < f1) == low ? f0 : f1, g = (f0 < f1) == low ? g0 : g1, d = f1 - f0;
    return f > 0 && d * d / 8 * std::fabs(power * (power - 1)) * g < f * f / 32;
  };
  // Nodes every kPreviewRun samples take the exact fractions (or, on rows between two node
  // rows, those interpolated down from them); the samples between two nodes inside the target
  // interpolate the fractions, or the coordinates themselves where those are straight enough.
  // Every sample is still tested against the edges exactly.
  NODE a = node(0);
  for (uint32_t k0 = 0; k0 + 1 < n;) {
    const uint32_t k1 = std::min(k0 + kPreviewRun, n - 1);
    const NODE b = node(k1);
    const bool both = a.in && b.in;
    const bool lineX = both && straight(a.fu, b.fu, a.sx, b.sx, m_dPowerU);
    const bool lineY = both && straight(a.fv, b.fv, a.sy, b.sy, m_dPowerV);
    const double span = 1.0 / (k1 - k0);
    for (uint32_t k = k0 + 1; k < k1; ++k) {
      const double x = double(k) * s;
      double fu, fv;
      if (!both) {
        if (Fractions(x, row, &fu, &fv)) {
          put(k, PreviewPow(fu, m_dPowerU) * sw, PreviewPow(fv, m_dPowerV) * sh);
        } else {
          where[k] = -1;
        }
        continue;
      }
      if (!Fractions(x, row, nullptr, nullptr)) {
        where[k] = -1;
        continue;
      }
      const double t = (k - k0) * span;
      const double sx = lineX ? a.sx + (b.sx - a.sx) * t : PreviewPow(a.fu + (b.fu - a.fu) * t, m_dPowerU) * sw;
      const double sy = lineY ? a.sy + (b.sy - a.sy) * t : PreviewPow(a.fv + (b.fv - a.fv) * t, m_dPowerV) * sh;
      put(k, sx, sy);
    }
    k0 = k1;
    a = b;
  }
  constexpr uint32_t kAhead = 16;
  for (uint32_t k = 0; k < n; ++k) {
    if (k + kAhead < n && where[k + kAhead] >= 0) __builtin_prefetch(pSrc->m_pBuffer + where[k + kAhead]);
    out[k] = where[k] >= 0 ? pSrc->m_pBuffer[where[k]] : CPixel16(0, 0, 0, 0);
  }
}

bool CShapeTransform::GetFinalResult(CTarnholtImage16* pSrc, CTarnholtImage16* pDst) {
  const uint32_t s = std::max<uint32_t>(m_Param.m_nStep, 1);
  const uint32_t w = pDst->m_nWidth, h = pDst->m_nHeight;
  std::atomic<uint32_t> rowsDone{0};
  if (s > 1) {
    // Every block row is its own: a band that starts inside one samples that block row itself.
    const uint32_t n = (w + s - 1) / s;  // samples a row, at x = 0, s, 2 s, ...
    const uint32_t rows = (h + s - 1) / s;  // sample rows
    const uint32_t nodes = (n - 1 + kPreviewRun - 1) / kPreviewRun + 1;
    return RunRowBands(pDst, [&](int first, int last) {
      std::vector<CPixel16> samples(n);
      std::vector<int64_t> where(n);
      // The node rows around the current one, by sample row; every band makes its own.
      std::vector<_NODE_> above(nodes), below(nodes);
      uint32_t aboveRow = UINT32_MAX, belowRow = UINT32_MAX;
      for (uint32_t i = uint32_t(first); i < uint32_t(last);) {
        const uint32_t top = i - i % s, end = std::min(top + s, uint32_t(last));
        const uint32_t r = top / s, rA = r - r % kPreviewRun, rB = std::min(rA + kPreviewRun, rows - 1);
        if (r == rA) {
          PreviewSamples(samples.data(), where.data(), n, s, RowAt(top), nullptr, nullptr, 0, pSrc);
        } else {
          if (aboveRow != rA) {
            if (belowRow == rA) {
              above.swap(below);
              belowRow = UINT32_MAX;
            } else {
              NodeRow(double(rA) * s, n, s, above.data());
            }
            aboveRow = rA;
          }
          if (belowRow != rB) {
            NodeRow(double(rB) * s, n, s, below.data());
            belowRow = rB;
          }
          PreviewSamples(samples.data(), where.data(), n, s, RowAt(top), above.data(), below.data(),
                         double(r - rA) / (rB - rA), pSrc);
        }
        for (; i < end; ++i) ExpandSamples(pDst->GetBuffer(0, i), w, s, samples.data());
      }
      FinishExpanding();
      return true;
    });
  }
  const _TABLES_ tables = FinalTables(pSrc);
  static const bool bAVX2 = CCPU().m_bAVX2;
  const bool bVector = bAVX2 && pSrc->m_nWidth >= 2 && pSrc->m_nHeight >= 2;
  return RunRowBands(pDst, [&](int first, int last) {
    // A fresh target's pages at once, a band's in one call: faulted in one by one as the rows are
    // written, they cost a first run here a quarter of its time.
    PopulatePages(pDst->GetBuffer(0, first), size_t(last - first) * w * sizeof(CPixel16));
    for (uint32_t i = uint32_t(first); i < uint32_t(last); ++i) {
      CPixel16* out = pDst->GetBuffer(0, i);
      const double y = i;
      const _ROW_ row = RowAt(y);
      const _ROW_ below = RowAt(y + 0.25);
      uint32_t upperX[2 * kFinalRun], upperY[2 * kFinalRun], lowerX[2 * kFinalRun], lowerY[2 * kFinalRun];
      CFinalPixel pixel(pSrc);
      for (uint32_t j0 = 0; j0 < w; j0 += kFinalRun) {
        const uint32_t n = std::min(kFinalRun, w - j0);
        FinalSamples(j0, n, row, tables, pSrc, upperX, upperY);
        FinalSamples(j0, n, below, tables, pSrc, lowerX, lowerY);
        if (bVector) {
          FinalPixelsAVX2(pSrc, upperX, upperY, lowerX, lowerY, n, out + j0);
          continue;
        }
        for (uint32_t k = 0; k < 2 * n; k += 2) {
          pixel.Add(upperX[k], upperY[k]);
          pixel.Add(upperX[k + 1], upperY[k + 1]);
          pixel.Add(lowerX[k], lowerY[k]);
          pixel.Add(lowerX[k + 1], lowerY[k + 1]);
          out[j0 + k / 2] = pixel.Take();
        }
      }
      const uint32_t done = rowsDone.fetch_add(1) + 1;
      if (done % 100 == 0) SetProgress(int(uint64_t(done) * 100 / h));
    }
    return true;
  });
}

bool CShapeTransform::Transform(CTarnholtImage16* pSrc, CTarnholtImage16* pDst, void* pParam, bool) {
  CopyParamRecord(m_Param, pParam);
  if (!pSrc || !pSrc->m_pBuffer || !pDst || pSrc == pDst) return false;
  if (m_Param.m_nDstWidth < 1 || m_Param.m_nDstHeight < 1) return false;
  if (!pDst->Create(uint32_t(m_Param.m_nDstWidth), uint32_t(m_Param.m_nDstHeight))) return false;
  // The filling writes every pixel; only a target that cannot be mapped leaves it cleared.
  if (!CaculateCenterPoint()) {
    std::fill(pDst->m_pBuffer, pDst->m_pBuffer + pDst->m_nTotalPixel, CPixel16(0, 0, 0, 0));
    return false;
  }
  return GetFinalResult(pSrc, pDst);
}

bool CShapeTransform::DoAlgorithm() {
  CopyParamRecord(m_Param, m_pParam);
  return Transform(m_pSrcImage, m_pDstImage, &m_Param, true);
}
