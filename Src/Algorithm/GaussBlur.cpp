#include "GaussBlur.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

#include "CPU.h"
#include "RowBands.h"
#include "TarnholtAssert.h"

namespace {
// The kernel's falloff base: deliberately a little above e, and part of every stored result.
constexpr double KERNEL_BASE = 2.7188282;
// Far beyond any image; keeps the scale a sane integer for absurd radii.
constexpr double MAX_RADIUS = 1e6;

// Division by a fixed divisor d, truncating toward zero, as one multiply that vectorises: for
// x = q d + r, (|x| + 1/2) / d lies between q + 1/(2d) and q + 1 - 1/(2d), and the rounding
// error of the product stays far below 1/(2d) while |x| d < 2^50.
class CExactDivider {
 public:
  explicit CExactDivider(uint64_t nDivisor) : m_dInverse(1.0 / double(std::max<uint64_t>(nDivisor, 1))) {}
  // For x below 2^31, through the signed conversions the vector units have.
  int32_t operator()(int32_t x) const { return int32_t((double(x) + 0.5) * m_dInverse); }
  uint64_t operator()(uint64_t x) const { return uint64_t((double(x) + 0.5) * m_dInverse); }
  int32_t Signed(int32_t x) const {
    const double v = double(x);
    return int32_t(v * m_dInverse + std::copysign(0.5 * m_dInverse, v));
  }

 private:
  double m_dInverse;
};

// How the three kinds of data look to the blur: C samples of type T per pixel, rows contiguous.
template <class IMAGE>
struct PlaneOf;
template <>
struct PlaneOf<CTarnholtImage16> {
  using T = uint16_t;
  static constexpr int C = 4;
  static T* Data(const CTarnholtImage16& image) { return reinterpret_cast<T*>(image.m_pBuffer); }
};
template <>
struct PlaneOf<CTarnholtImage8> {
  using T = uint8_t;
  static constexpr int C = 4;
  static T* Data(const CTarnholtImage8& image) { return reinterpret_cast<T*>(image.m_pBuffer); }
};
template <>
struct PlaneOf<CChannel8> {
  using T = uint8_t;
  static constexpr int C = 1;
  static T* Data(const CChannel8& plane) { return plane.m_pBuffer; }
};

// Samples a line loop sums at a time: its sums stay in the first-level cache across the taps.
constexpr size_t RUN = 512;

// Sums of the whole symmetric kernel along the row for samples from..to-1 of one row (every tap
// inside the row), divided by the kernel's sum. Kernel sums stay at or below 2048, so a
// weighted sum of 16-bit samples stays below 2^27 and fits the signed lanes.
template <class T, int C>
VELMORA_AVX2_CLONES void BlurRowInterior(const T* __restrict in, T* __restrict out, size_t from, size_t to,
                                         const int* k, int n, CExactDivider full) {
  int32_t acc[RUN];
  for (size_t e0 = from; e0 < to; e0 += RUN) {
    const size_t m = std::min(RUN, to - e0);
    const T* src = in + e0;
    const int32_t k0 = k[0];
    for (size_t j = 0; j < m; ++j) acc[j] = k0 * int32_t(src[j]);
    for (int d = 1; d < n; ++d) {
      const int32_t kd = k[d];
      const T* right = src + size_t(d) * C;
      const T* left = src - size_t(d) * C;
      for (size_t j = 0; j < m; ++j) acc[j] += kd * (int32_t(right[j]) + int32_t(left[j]));
    }
    T* dst = out + e0;
    for (size_t j = 0; j < m; ++j) dst[j] = T(full(acc[j]));
  }
}

// One line along the row: output i is the weighted mean of the samples i-n+1..i+n-1 that lie on
// the line, divided by the weights actually used, so nothing outside the line is invented.
// k points at the centre weight.
template <class T, int C>
void BlurRow(const T* in, T* out, uint32_t L, const int* k, int n, const CExactDivider& full) {
  const int64_t len = L;
  const int64_t reach = n - 1;
  // Ends, where the kernel is cut and renormalised.
  for (int64_t i = 0; i < len; ++i) {
    if (i >= reach && i + reach < len) {
      i = std::max(i, len - reach - 1);
      continue;
    }
    const int64_t lo = std::max<int64_t>(0, i - reach), hi = std::min(len, i + n);
    uint32_t sum[C] = {};
    uint32_t weights = 0;
    for (int64_t j = lo; j < hi; ++j) {
      const uint32_t w = uint32_t(k[j - i]);
      weights += w;
      for (int c = 0; c < C; ++c) sum[c] += w * in[j * C + c];
    }
    for (int c = 0; c < C; ++c) out[i * C + c] = T(sum[c] / weights);
  }
  if (len < 2 * reach + 1) return;
  BlurRowInterior<T, C>(in, out, size_t(reach) * C, size_t(len - reach) * C, k, n, full);
}

// One output row of the column pass: rows[d] for d in -(n-1)..n-1 is the row-blurred line d rows
// away, or null past the image's top or bottom; the kernel is cut there and the sum divided by
// the weights used.
template <class T>
VELMORA_AVX2_CLONES void BlurColumns(const T* const* rows, T* __restrict out, size_t len, const int* k, int n) {
  int32_t weightSum = k[0];
  for (int d = 1; d < n; ++d) weightSum += (rows[d] ? k[d] : 0) + (rows[-d] ? k[d] : 0);
  const CExactDivider divide{uint64_t(weightSum)};
  int32_t acc[RUN];
  for (size_t e0 = 0; e0 < len; e0 += RUN) {
    const size_t m = std::min(RUN, len - e0);
    const T* cur = rows[0] + e0;
    const int32_t k0 = k[0];
    for (size_t j = 0; j < m; ++j) acc[j] = k0 * int32_t(cur[j]);
    for (int d = 1; d < n; ++d) {
      const int32_t kd = k[d];
      const T* up = rows[-d];
      const T* down = rows[d];
      if (up && down) {
        up += e0;
        down += e0;
        for (size_t j = 0; j < m; ++j) acc[j] += kd * (int32_t(up[j]) + int32_t(down[j]));
      } else if (up || down) {
        const T* one = (up ? up : down) + e0;
        for (size_t j = 0; j < m; ++j) acc[j] += kd * int32_t(one[j]);
      }
    }
    T* dst = out + e0;
    for (size_t j = 0; j < m; ++j) dst[j] = T(divide(acc[j]));
  }
}

// Both passes at full size, src into output rows first..last-1 of dst (w x h each, different
// buffers), fused: each source row is blurred along the row into a ring of the 2n - 1 rows the
// column pass needs, and each output row is written once from that ring, so the picture is read
// once and written once whatever its height, with every sum the one the line formula gives. An
// output row reads the source rows within n - 1 of it and nothing else, so bands of output rows
// come out as the whole image's rows.
// With a sink, output row y goes to a scratch row handed to sink(y, row) instead of dst.
template <class T, int C>
bool BlurFullSize(const T* src, T* dst, uint32_t w, uint32_t h, const int (&weights)[CGaussBlur::KERNEL_SIZE],
                  int n, int64_t first, int64_t last, CGaussBlur* pProgress,
                  const CGaussBlur::ROW_SINK* pSink = nullptr) {
  const int* k = weights + CGaussBlur::KERNEL_CENTRE;
  const size_t rowLen = size_t(w) * C;
  const int64_t reach = n - 1, ringRows = 2 * reach + 1;
  CScratch<T> ring, sinkRow;
  if (!ring.Allocate(rowLen * size_t(ringRows)) || (pSink && !sinkRow.Allocate(rowLen))) return false;
  const auto slot = [&](int64_t y) { return ring.get() + size_t(y % ringRows) * rowLen; };

  uint32_t fullSum = uint32_t(k[0]);
  for (int d = 1; d < n; ++d) fullSum += 2 * uint32_t(k[d]);
  const CExactDivider full(fullSum);
  const T* line[2 * CGaussBlur::KERNEL_CENTRE];
  const T** rows = line + CGaussBlur::KERNEL_CENTRE;
  const int64_t height = h;
  int64_t blurred = std::max<int64_t>(first - reach, 0);  // the next source row for the ring
  for (int64_t y = first; y < last; ++y) {
    if (pProgress && (y & 255) == 255) pProgress->SetProgress(int(y * 100 / height));
    for (; blurred < height && blurred <= y + reach; ++blurred)
      BlurRow<T, C>(src + size_t(blurred) * rowLen, slot(blurred), w, k, n, full);
    for (int64_t d = -reach; d <= reach; ++d) rows[d] = y + d >= 0 && y + d < height ? slot(y + d) : nullptr;
    if constexpr (std::is_same_v<T, uint16_t>) {
      if (pSink) {
        BlurColumns<T>(rows, sinkRow.get(), rowLen, k, n);
        (*pSink)(uint32_t(y), sinkRow.get());
        continue;
      }
    }
    BlurColumns<T>(rows, dst + size_t(y) * rowLen, rowLen, k, n);
  }
  return true;
}

// Rows first..last-1 of the reduced copy: pixel (x, y) is the truncated mean of the s x s block
// at (x s, y s), every channel alike; the rows and columns past the last whole block are not
// used. Each reduced row reads its own block of rows only.
template <class T, int C>
VELMORA_AVX2_CLONES bool CreateSmallSrc(const T* src, uint32_t w, T* small, uint32_t rw, uint32_t first,
                                        uint32_t last, uint32_t s) {
  const size_t rowLen = size_t(w) * C, smallLen = size_t(rw) * C, usedLen = smallLen * s;
  // A block's rows are first added down each column: s never exceeds the image's shorter side
  // (below 2^16), so s samples fit 32 bits. A block's sum, s of those, takes 64 (below 2^48).
  CScratch<uint32_t> columns;
  if (!columns.Allocate(usedLen)) return false;
  uint32_t* sums = columns.get();
  const uint64_t area = uint64_t(s) * s;
  // The multiply is exact while a sum times the area stays below 2^50; blocks too big for
  // that divide.
  const bool multiply = double(area) * double(area) * double(std::numeric_limits<T>::max()) < 0x1p50;
  const CExactDivider divide(area);
  for (uint32_t ry = first; ry < last; ++ry) {
    const T* block = src + size_t(ry) * s * rowLen;
    for (size_t e = 0; e < usedLen; ++e) sums[e] = block[e];
    for (uint32_t by = 1; by < s; ++by) {
      const T* row = block + size_t(by) * rowLen;
      for (size_t e = 0; e < usedLen; ++e) sums[e] += row[e];
    }
    T* out = small + size_t(ry) * smallLen;
    for (uint32_t rx = 0; rx < rw; ++rx) {
      const uint32_t* cell = sums + size_t(rx) * s * C;
      for (int c = 0; c < C; ++c) {
        uint64_t sum = 0;
        for (uint32_t bx = 0; bx < s; ++bx) sum += cell[size_t(bx) * C + c];
        out[size_t(rx) * C + c] = T(multiply ? divide(sum) : sum / area);
      }
    }
  }
  return true;
}

// Rows first..last-1 of the picture back at w x h: reduced pixel (i, j) stands at (i s, j s);
// each output interpolates between its reduced pixel, the right and lower neighbours (the pixel
// itself at the last reduced column and row) with the truncating integer steps of the stored
// results. The horizontal step depends on the reduced row only, so each reduced row is
// interpolated once (per band: an output row reads the reduced rows alone).
template <class T, int C>
VELMORA_AVX2_CLONES bool RecoverOriginalSize(const T* small, uint32_t rw, uint32_t rh, uint32_t s, T* out,
                                             uint32_t w, uint32_t first, uint32_t last) {
  const size_t outLen = size_t(w) * C, smallLen = size_t(rw) * C;
  CScratch<uint32_t> left, right, step;
  CScratch<int32_t> rows;  // two horizontally interpolated reduced rows
  if (!left.Allocate(w) || !right.Allocate(w) || !step.Allocate(w) || !rows.Allocate(2 * outLen)) return false;
  for (uint32_t x = 0; x < w; ++x) {
    const uint32_t rx = std::min(x / s, rw - 1);
    left[x] = rx;
    right[x] = rx < rw - 1 ? rx + 1 : rx;
    step[x] = x % s;
  }
  // s never exceeds the image's shorter side, so s times a sample difference stays inside int32
  // (a 16-bit image under 2^31 bytes has a shorter side below 2^14).
  const CExactDivider divide(s);
  const auto interpolateRow = [&](uint32_t ry, int32_t* line) {
    const T* row = small + size_t(ry) * smallLen;
    for (uint32_t x = 0; x < w; ++x) {
      const T* p0 = row + size_t(left[x]) * C;
      const T* p1 = row + size_t(right[x]) * C;
      for (int c = 0; c < C; ++c)
        line[size_t(x) * C + c] = p0[c] + divide.Signed(int32_t(step[x]) * (int32_t(p1[c]) - p0[c]));
    }
  };
  int32_t* top = rows.get();
  int32_t* bottom = top + outLen;
  int64_t topRow = -1, bottomRow = -1;
  for (uint32_t y = first; y < last; ++y) {
    const uint32_t ry = std::min(y / s, rh - 1);
    const uint32_t ly = ry < rh - 1 ? ry + 1 : ry;
    if (topRow != ry) {
      if (bottomRow == ry) {
        std::swap(top, bottom);
        std::swap(topRow, bottomRow);
      } else {
        interpolateRow(ry, top);
        topRow = ry;
      }
    }
    if (bottomRow != ly) {
      interpolateRow(ly, bottom);
      bottomRow = ly;
    }
    const int32_t fy = int32_t(y % s);
    T* dst = out + size_t(y) * outLen;
    // A row on a reduced row's own is that row (a step of 0 adds nothing).
    if (fy == 0)
      for (size_t e = 0; e < outLen; ++e) dst[e] = T(top[e]);
    else
      for (size_t e = 0; e < outLen; ++e) dst[e] = T(top[e] + divide.Signed(fy * (bottom[e] - top[e])));
  }
  return true;
}

// The three entries differ only in their data and in that the plane reports no progress; planes
// come back through the same interpolation as images (the plane resampler's bilinear runs about
// 1% dark, which would leave the inside of a widely feathered selection short of fully selected).
// Each stage runs in bands of rows on the helper pool; a band writes only its own rows and
// reads what the whole image's run reads for them, so one band and many give the same bytes.
// A run of one band reports the full-size blur's rows as progress; split bands report none.
template <class IMAGE>
bool Blur(CGaussBlur& blur, const IMAGE* pSrc, IMAGE* pDst, double dRadius, bool bProgress) {
  using P = PlaneOf<IMAGE>;
  using T = typename P::T;
  TARNHOLT_ASSERT(pSrc != pDst);
  if (!pSrc || !pDst || pSrc == pDst || !pSrc->m_pBuffer) return false;
  if (!(dRadius >= 0.1)) return pDst->DuplicateFrom(pSrc);
  const uint32_t w = pSrc->m_nWidth, h = pSrc->m_nHeight;
  blur.DecideRadiusAndScale(dRadius, std::min(w, h));
  int weights[CGaussBlur::KERNEL_SIZE];
  const int n = CGaussBlur::BuildKernel(blur.m_dRadius, weights);
  CGaussBlur* pProgress = bProgress ? &blur : nullptr;
  const auto blurRows = [&](const IMAGE& in, IMAGE& out) {
    const uint32_t bw = in.m_nWidth, bh = in.m_nHeight;
    return RunRowBands(bw, bh, [&](int first, int last) {
      const bool bWhole = first == 0 && uint32_t(last) == bh;
      return BlurFullSize<T, P::C>(P::Data(in), P::Data(out), bw, bh, weights, n, first, last,
                                   bWhole ? pProgress : nullptr);
    });
  };
  const uint32_t s = uint32_t(blur.m_nScale);
  if (s < 2) return pDst->Create(w, h) && blurRows(*pSrc, *pDst);
  IMAGE small, blurred;
  const uint32_t rw = w / s, rh = h / s;
  // Bands of whole blocks of the full-size rows, so that each reduced row is made in one band.
  if (!small.Create(rw, rh) || !RunRowBands(
                                   w, h,
                                   [&](int first, int last) {
                                     return CreateSmallSrc<T, P::C>(P::Data(*pSrc), w, P::Data(small), rw,
                                                                    std::min(uint32_t(first) / s, rh),
                                                                    std::min(uint32_t(last + s - 1) / s, rh), s);
                                   },
                                   0, int(s)))
    return false;
  if (pProgress) pProgress->SetProgress(30);
  if (!blurred.Create(rw, rh) || !blurRows(small, blurred)) return false;
  small.Free();
  if (pProgress) pProgress->SetProgress(70);
  if (!pDst->Create(w, h) || !RunRowBands(w, h, [&](int first, int last) {
        return RecoverOriginalSize<T, P::C>(P::Data(blurred), rw, rh, s, P::Data(*pDst), w, uint32_t(first),
                                            uint32_t(last));
      }))
    return false;
  if (pProgress) pProgress->SetProgress(100);
  return true;
}
}  // namespace

CGaussBlur::CGaussBlur() { m_bBandsWriteAlpha = true; }

bool CGaussBlur::DoAlgorithm() {
  const double* pRadius = static_cast<const double*>(m_pParam);
  TARNHOLT_ASSERT(pRadius);
  if (!pRadius || !std::isfinite(*pRadius)) return false;
  m_dRunRadius = *pRadius;
  return m_bands.Run(*this, m_dRunRadius);
}

bool CGaussBlur::PrepareTaskBlock(ALGORITHM_TASK* pTask, CTarnholtImage16*, CTarnholtImage16*) {
  m_bands.Widen(pTask);
  return false;
}

// Bands run on several threads at once, each with a blur of its own. Split runs report the
// bands done; a run of one band (a large radius keeps the image whole) reports its blur's steps.
bool CGaussBlur::DoProcess(ALGORITHM_TASK* pTask) {
  CGaussBlur blur;
  blur.SetProgressInfo(this, 0, HaveMultipleTasks() ? 0 : 100);
  return blur.GaussBlur(pTask->pSrcImage, pTask->pDstImage, m_dRunRadius);
}

bool CGaussBlur::GaussBlur(const CTarnholtImage16* pSrc, CTarnholtImage16* pDst, double dRadius) {
  return Blur(*this, pSrc, pDst, dRadius, true);
}

bool CGaussBlur::GaussBlurRows(const CTarnholtImage16* pSrc, double dRadius, const ROW_SINK& sink) {
  if (!pSrc || !pSrc->m_pBuffer) return false;
  const uint32_t w = pSrc->m_nWidth, h = pSrc->m_nHeight;
  DecideRadiusAndScale(dRadius, std::min(w, h));
  if (dRadius >= 0.1 && m_nScale < 2) {
    int weights[KERNEL_SIZE];
    const int n = BuildKernel(m_dRadius, weights);
    using P = PlaneOf<CTarnholtImage16>;
    return BlurFullSize<uint16_t, 4>(P::Data(*pSrc), nullptr, w, h, weights, n, 0, h, this, &sink);
  }
  CTarnholtImage16 blurred;
  if (!GaussBlur(pSrc, &blurred, dRadius)) return false;
  for (uint32_t y = 0; y < h; ++y) sink(y, reinterpret_cast<const uint16_t*>(blurred.GetBuffer(0, y)));
  return true;
}

bool CGaussBlur::GaussBlur8(const CTarnholtImage8* pSrc, CTarnholtImage8* pDst, double dRadius) {
  return Blur(*this, pSrc, pDst, dRadius, true);
}

bool CGaussBlur::GaussBlurMask(const CChannel8* pSrc, CChannel8* pDst, double dRadius) {
  return Blur(*this, pSrc, pDst, dRadius, false);
}

void CGaussBlur::DecideRadiusAndScale(double dRadius, uint32_t nShortSide) {
  const double r = std::isnan(dRadius) ? 0 : std::clamp(dRadius, 0.0, MAX_RADIUS);
  int64_t s = 1;
  if (r > MAX_KERNEL_RADIUS) {
    // The least s with r / s <= 2.5, found from an estimate and settled in the same floating
    // point as the test itself.
    s = std::max<int64_t>(1, int64_t(std::ceil(r / MAX_KERNEL_RADIUS)));
    while (s > 1 && r / double(s - 1) <= MAX_KERNEL_RADIUS) --s;
    while (r / double(s) > MAX_KERNEL_RADIUS) ++s;
  }
  s = std::min<int64_t>(s, std::max<uint32_t>(nShortSide, 1));
  m_nScale = int(s);
  m_dRadius = std::min(r / double(s), MAX_KERNEL_RADIUS);
}

int CGaussBlur::DecideRadius(double dRadius) {
  DecideRadiusAndScale(dRadius);
  const double r = std::isnan(dRadius) ? 0 : std::clamp(dRadius, 0.0, MAX_RADIUS);
  return int(1 + 4 * r - m_nScale);
}

int CGaussBlur::BuildKernel(double dRadius, int (&rgnWeight)[KERNEL_SIZE]) {
  std::fill(std::begin(rgnWeight), std::end(rgnWeight), 0);
  int sum = 0;
  int n = KERNEL_CENTRE;  // a kernel that never reaches 0 keeps every slot
  for (int i = 0; i < KERNEL_CENTRE; ++i) {
    int w = 1024;
    if (i > 0) {
      const double exponent = dRadius > 0 ? -double(i * i) / (2 * dRadius) / dRadius : -INFINITY;
      w = int(1024 * std::pow(KERNEL_BASE, exponent));
    }
    rgnWeight[KERNEL_CENTRE + i] = rgnWeight[KERNEL_CENTRE - i] = w;
    sum += i == 0 ? w : 2 * w;
    if (w == 0) {
      n = i;
      break;
    }
  }
  for (int i = 0; i < n; ++i) {
    const int w = rgnWeight[KERNEL_CENTRE + i] * 2048 / sum;
    rgnWeight[KERNEL_CENTRE + i] = rgnWeight[KERNEL_CENTRE - i] = w;
  }
  return n;
}

int CBlurBands::Decide(double dRadius, const CTarnholtImage16* pSrc) {
  CGaussBlur blur;
  const int overlap = blur.DecideRadius(dRadius);
  blur.DecideRadiusAndScale(dRadius, std::min(pSrc->m_nWidth, pSrc->m_nHeight));
  m_nScale = std::max(blur.m_nScale, 1);
  int weights[CGaussBlur::KERNEL_SIZE];
  const int taps = CGaussBlur::BuildKernel(blur.m_dRadius, weights);
  m_nReach = std::max(overlap, m_nScale < 2 ? taps - 1 : (taps + 2) * m_nScale);
  m_nHeight = int(pSrc->m_nHeight);
  return overlap;
}
