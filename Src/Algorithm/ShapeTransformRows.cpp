// The shape transform's walk over the destination's rows, in bands on the helper pool: the
// preview's nearest samples, block by block, and the final run's pixels, a run at a time.
#include "ShapeTransform.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#ifdef __SSE2__
#include <immintrin.h>
#endif

#include "CPU.h"
#include "RowBands.h"
#include "ShapeTransformFinal.h"

namespace {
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
}  // namespace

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
