// The cubic resize: a plan per direction of 8-bit blends of whole lines, run on strips of rows
// in bands of the helper pool, heights first and then widths through a transposed strip.
#include "ImageSize.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "CPU.h"
#include "ImageSizePair.h"
#include "RowBands.h"
#include "TarnholtAssert.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
// out = (wa a + (256 - wa) b) >> 8, element by element; out is neither input.
VELMORA_AVX2_CLONES void BlendLines(uint16_t* __restrict out, const uint16_t* __restrict a,
                                    const uint16_t* __restrict b, int32_t wa, size_t n) {
  const int32_t wb = 256 - wa;
  for (size_t e = 0; e < n; ++e) out[e] = uint16_t((wa * int32_t(a[e]) + wb * int32_t(b[e])) >> 8);
}

// The normalised difference of the two lobes' lines, P wp / (wp - wn) - N wn / (wp - wn), rounded
// and held to 0..65535.
VELMORA_AVX2_CLONES void LobeDifference(uint16_t* __restrict out, const uint16_t* __restrict P,
                                        const uint16_t* __restrict N, int64_t wp, int64_t wn, size_t n) {
  const float fp = float(wp), fn = float(wn), d = float(wp - wn);
  for (size_t e = 0; e < n; ++e) {
    const float v = float(P[e]) * fp / d - float(N[e]) * fn / d;
    // Rounded, then held to 0..65535: the same as rounding the value held to 0..65535, and
    // integer bounds vectorise where float ones leave a branch.
    out[e] = uint16_t(std::clamp(int32_t(v + 0.5f), 0, 65535));
  }
}

// How each output line of a cubic resize along one direction is made from source lines: the
// taps of each lobe (positive weights, and the others negated) pair up in arrival order into
// lines blended by 8-bit factors, which then merge pairwise in rounds down to one line per
// lobe; the output is the normalised difference of the two. Built once per resize from the
// weights alone and then run on whole rows (heights) or on the columns of a transposed strip
// (widths), the same sums either way. Blends write scratch lines; a tap left alone, or a line
// moved down a round, is referenced where it is instead of copied.
class CCubicPlan {
 public:
  // Operands: a source line (>= 0) or scratch line k (-1 - k).
  struct OP {
    int32_t nOut;  // scratch line written
    int32_t nA, nB;
    int32_t nWa;   // a's factor out of 256; b takes the rest
  };
  struct LINE {
    uint32_t nFirstOp, nOps;
    int32_t nPositive;  // the positive lobe's line, or the source line to copy
    int32_t nNegative;  // the negative lobe's line, or NONE
    int64_t nWp, nWn;   // the lobes' integer weights
  };
  static constexpr int32_t NONE = INT32_MIN;

  bool Build(int nSrc, int nDst, float B, float C) {
    const float r = float(nSrc) / float(nDst);
    // Shrinking widens the kernel by the whole part of the ratio, so every source line counts.
    const int s = std::max(int(std::floor(1.05f * r)), 1);
    // At most 4s + 1 taps an output, each making at most one blend.
    m_nOpsPerLine = 4 * s + 2;
    if (!m_lines.Allocate(uint64_t(nDst)) || !m_ops.Allocate(uint64_t(nDst) * uint64_t(m_nOpsPerLine))) return false;
    std::vector<int32_t> positions[2], merged;
    std::vector<int64_t> weights[2], mergedWeights;
    uint32_t nOps = 0;
    float c = 0;
    for (int i = 0; i < nDst; ++i, c += r) {
      LINE& line = m_lines[size_t(i)];
      line = {nOps, 0, 0, NONE, 0, 0};
      const int first = std::min(std::max(int(c - float(2 * s)), 0), nSrc - 1);
      const int last = std::min(int(c + float(2 * s)), nSrc - 1);
      if (last - first + 1 < 2) {
        line.nPositive = first;
        continue;
      }
      int32_t waiting[2] = {NONE, NONE};
      float waitingWeight[2] = {0, 0};
      for (int lobe = 0; lobe < 2; ++lobe) {
        positions[lobe].clear();
        weights[lobe].clear();
      }
      // Each blend of a line writes a scratch line of its own, so no blend reads the line it
      // writes and the line loops may run wide.
      int32_t scratch = 0;
      const auto emit = [&](int32_t a, int32_t b, int64_t wa) {
        const int32_t out = scratch++;
        m_ops[nOps++] = {out, a, b, int32_t(wa)};
        return out;
      };
      TARNHOLT_ASSERT(last - first + 1 <= 4 * s + 1);
      for (int j = first; j <= last; ++j) {
        const float w = CImageSize::Cubic(float(j) - c, float(s), B, C);
        const int lobe = w > 0 ? 0 : 1;  // a zero weight counts as negative
        const float weight = w > 0 ? w : -w;
        if (waiting[lobe] == NONE) {
          waiting[lobe] = j;
          waitingWeight[lobe] = weight;
          continue;
        }
        const float pair = waitingWeight[lobe] + weight;
        const int64_t wa = pair > 0 ? int64_t(std::floor(256.0f * waitingWeight[lobe] / pair)) : 256;
        positions[lobe].push_back(-1 - emit(waiting[lobe], j, wa));
        weights[lobe].push_back(int64_t(std::floor(256.0f * pair)));
        waiting[lobe] = NONE;
      }
      int32_t result[2] = {NONE, NONE};
      int64_t resultWeight[2] = {0, 0};
      for (int lobe = 0; lobe < 2; ++lobe) {
        if (waiting[lobe] != NONE) {
          positions[lobe].push_back(waiting[lobe]);
          weights[lobe].push_back(int64_t(std::floor(256.0f * waitingWeight[lobe])));
        }
        std::vector<int32_t>& pos = positions[lobe];
        std::vector<int64_t>& wt = weights[lobe];
        while (pos.size() > 1) {
          merged.clear();
          mergedWeights.clear();
          for (size_t q = 0; q + 1 < pos.size(); q += 2) {
            const int64_t w0 = wt[q], w1 = wt[q + 1];
            const int64_t wa = w0 + w1 > 0 ? 256 * w0 / (w0 + w1) : 256;
            merged.push_back(-1 - emit(pos[q], pos[q + 1], wa));
            mergedWeights.push_back(w0 + w1);
          }
          if (pos.size() % 2) {
            merged.push_back(pos.back());
            mergedWeights.push_back(wt.back());
          }
          pos.swap(merged);
          wt.swap(mergedWeights);
        }
        if (!pos.empty()) {
          result[lobe] = pos[0];
          resultWeight[lobe] = wt[0];
        }
      }
      line.nOps = nOps - line.nFirstOp;
      line.nWp = resultWeight[0];
      line.nWn = resultWeight[1];
      if (result[0] == NONE || line.nWp - line.nWn <= 0) {
        line.nPositive = result[0] == NONE ? first : result[0];  // degenerate weights: no filter
      } else {
        line.nPositive = result[0];
        line.nNegative = result[1];
      }
    }
    return true;
  }

  int ScratchLines() const { return m_nOpsPerLine; }

  // Output lines from..to-1, of nValues 16-bit values each (four per pixel, all alike), into
  // pDst's lines 0..to-from-1.
  void Run(uint16_t* pDst, size_t nDstStride, const uint16_t* pSrc, size_t nSrcStride, size_t nValues, int from,
           int to, uint16_t* pScratch) const {
    const auto operand = [&](int32_t k) -> const uint16_t* {
      return k >= 0 ? pSrc + size_t(k) * nSrcStride : pScratch + size_t(-1 - k) * nValues;
    };
    for (int i = from; i < to; ++i) {
      const LINE& line = m_lines[size_t(i)];
      for (uint32_t o = 0; o < line.nOps; ++o) {
        const OP& op = m_ops[size_t(line.nFirstOp + o)];
        const uint16_t* a = operand(op.nA);
        const uint16_t* b = operand(op.nB);
        uint16_t* out = pScratch + size_t(op.nOut) * nValues;
        BlendLines(out, a, b, op.nWa, nValues);
      }
      uint16_t* out = pDst + size_t(i - from) * nDstStride;
      const uint16_t* P = operand(line.nPositive);
      if (line.nNegative == NONE) {
        std::memcpy(out, P, nValues * sizeof(uint16_t));
        continue;
      }
      const uint16_t* N = operand(line.nNegative);
      LobeDifference(out, P, N, line.nWp, line.nWn, nValues);
    }
  }

 private:
  int m_nOpsPerLine = 0;
  CScratch<LINE> m_lines;
  CScratch<OP> m_ops;
};
}  // namespace

bool CImageSize::BicubicResize(const CTarnholtImage16* pSrc, CTarnholtImage16* pDst, int w, int h, float B, float C) {
  if (!ValidPair(pSrc, pDst, w, h)) return false;
  const int sw = int(pSrc->m_nWidth);
  // Heights first, then widths. The output is made in strips of rows, a band of the helper
  // pool each: a strip's rows get their new height from whole source rows, the strip is
  // transposed so that its columns are lines, those get their new width, and the result is
  // transposed into the output. Memory beyond the output stays a few strips a helper, whatever
  // the image.
  constexpr int STRIP = 64;
  CCubicPlan heights, widths;
  if (!heights.Build(int(pSrc->m_nHeight), h, B, C) || !widths.Build(sw, w, B, C) ||
      !pDst->Create(uint32_t(w), uint32_t(h)))
    return false;
  const size_t rowValues = size_t(sw) * 4;
  // A strip's working memory, handed from band to band so that helpers reuse theirs.
  struct WORK {
    CScratch<uint16_t> heightLines, widthLines;
    CScratch<CPixel16> strip, turned, resized;
  };
  std::vector<std::unique_ptr<WORK>> idle;
  wxMutex idleLock;
  const auto take = [&]() -> std::unique_ptr<WORK> {
    {
      wxMutexLocker lock(idleLock);
      if (!idle.empty()) {
        std::unique_ptr<WORK> work = std::move(idle.back());
        idle.pop_back();
        return work;
      }
    }
    auto work = std::make_unique<WORK>();
    if (!work->heightLines.Allocate(uint64_t(heights.ScratchLines()) * rowValues) ||
        !work->widthLines.Allocate(uint64_t(widths.ScratchLines()) * STRIP * 4) ||
        !work->strip.Allocate(uint64_t(sw) * STRIP) || !work->turned.Allocate(uint64_t(sw) * STRIP) ||
        !work->resized.Allocate(uint64_t(w) * STRIP))
      return nullptr;
    return work;
  };
  const uint16_t* source = Values(pSrc);
  const auto values = [](CPixel16* p) { return reinterpret_cast<uint16_t*>(p); };
  std::atomic<int64_t> done{0};
  return RunRowBands(
      pDst,
      [&](int y0, int y1) {
        std::unique_ptr<WORK> work = take();
        if (!work) return false;
        // A single band (a picture no taller than a strip) still goes strip by strip.
        for (int from = y0; from < y1; from += STRIP) {
          const int rows = std::min(STRIP, y1 - from);
          heights.Run(values(work->strip.get()), rowValues, source, rowValues, rowValues, from, from + rows,
                      work->heightLines.get());
          Transpose(work->turned.get(), STRIP, work->strip.get(), sw, rows, size_t(sw));
          widths.Run(values(work->resized.get()), STRIP * 4, values(work->turned.get()), STRIP * 4,
                     size_t(rows) * 4, 0, w, work->widthLines.get());
          Transpose(pDst->GetBuffer(0, uint32_t(from)), size_t(w), work->resized.get(), rows, w, STRIP);
          ReportPart(done += rows, h);
        }
        wxMutexLocker lock(idleLock);
        idle.push_back(std::move(work));
        return true;
      },
      STRIP);
}

float CImageSize::Cubic(float x, float fScale, float B, float C) {
  const float a = std::fabs(x / fScale);
  if (a < 1) return (12 - 9 * B - 6 * C) * a * a * a + (12 * B - 18 + 6 * C) * a * a + (6 - 2 * B);
  if (a < 2) return (-B - 6 * C) * a * a * a + (6 * B + 30 * C) * a * a + (-12 * B - 48 * C) * a + (8 * B + 24 * C);
  return 0;
}

void CImageSize::Transpose(CPixel16* pDst, size_t nDstStride, const CPixel16* pSrc, int nSrcWidth, int nSrcHeight,
                           size_t nSrcStride) {
  // In tiles, so that both sides stay in cache.
  constexpr int TILE = 32;
  for (int y0 = 0; y0 < nSrcHeight; y0 += TILE) {
    const int y1 = std::min(y0 + TILE, nSrcHeight);
    for (int x0 = 0; x0 < nSrcWidth; x0 += TILE) {
      const int x1 = std::min(x0 + TILE, nSrcWidth);
      int y = y0;
#if defined(__SSE2__)
      // Two rows at a time: each 2 x 2 block of pixels is two 16-byte reads and two writes.
      for (; y + 1 < y1; y += 2) {
        const CPixel16* in0 = pSrc + size_t(y) * nSrcStride;
        const CPixel16* in1 = in0 + nSrcStride;
        int x = x0;
        for (; x + 1 < x1; x += 2) {
          const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in0 + x));
          const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in1 + x));
          CPixel16* out = pDst + size_t(x) * nDstStride + size_t(y);
          _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi64(a, b));
          _mm_storeu_si128(reinterpret_cast<__m128i*>(out + nDstStride), _mm_unpackhi_epi64(a, b));
        }
        if (x < x1) {
          pDst[size_t(x) * nDstStride + size_t(y)] = in0[x];
          pDst[size_t(x) * nDstStride + size_t(y) + 1] = in1[x];
        }
      }
#endif
      for (; y < y1; ++y) {
        const CPixel16* in = pSrc + size_t(y) * nSrcStride;
        for (int x = x0; x < x1; ++x) pDst[size_t(x) * nDstStride + size_t(y)] = in[x];
      }
    }
  }
}
