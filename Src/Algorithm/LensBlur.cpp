/*
 * Blurs a 16-bit image with a kernel shaped like a rotated aperture mask, at one diameter for the
 * whole image or one per pixel from a depth plane. DoAlgorithm builds the scaled kernels, puts a
 * highlight curve through a working copy of the source, then splits the rows into bands. DoProcess
 * picks a diameter for each pixel, and BlurPixel averages the working copy around it. The kernels,
 * their spans and the working copy must be complete before the bands start, which then only read
 * them.
 */
#include "LensBlur.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <emmintrin.h>

#include "CurveFactory.h"

// Each output pixel is mapped back through the rotation to a source position, so no output pixel
// is left unfilled; dAngle is in radians. The planes must differ, because the source is still
// being read while the output is written.
bool RotateMask(const CChannel8* pSrc, CChannel8* pDst, double dAngle) {
  if (!pSrc || !pSrc->m_pBuffer || pSrc == pDst || !pDst->Create(pSrc->m_nWidth, pSrc->m_nHeight)) return false;
  const int w = int(pSrc->m_nWidth), h = int(pSrc->m_nHeight);
  const double s = std::sin(dAngle), c = std::cos(dAngle);
  const int cx = w / 2, cy = h / 2;
  // Truncation toward zero, the second sample on the far side, the fraction's distance.
  const auto split = [](double v, int& v0, int& v1, double& f) {
    // For example, -0.25 gives samples 0 and -1 with distance 0.25, so sample 0 weighs 0.75 and
    // sample -1 weighs 0.25.
    v0 = int(v);
    v1 = v > 0 ? v0 + 1 : v0 - 1;
    f = std::abs(v - v0);
  };
  for (int y = 0; y < h; ++y) {
    uint8_t* pOut = pDst->GetBuffer(0, uint32_t(y));
    for (int x = 0; x < w; ++x) {
      const double X = (x - cx) * c - (y - cy) * s + cx, Y = (x - cx) * s + (y - cy) * c + cy;
      int x0, x1, y0, y1;
      double fx, fy;
      split(X, x0, x1, fx);
      split(Y, y0, y1, fy);
      const double top = std::trunc(pSrc->SafeGet(x1, y0) * fx + pSrc->SafeGet(x0, y0) * (1 - fx));
      const double bottom = std::trunc(pSrc->SafeGet(x1, y1) * fx + pSrc->SafeGet(x0, y1) * (1 - fx));
      pOut[x] = uint8_t(bottom * fy + top * (1 - fy));
    }
  }
  return true;
}

// Values up to 32767 stay as they are, and those from 32768 up to hi are stretched linearly
// towards white. With nHighlight 100, hi is 45535 and 39151 becomes 49150; with 0 the curve
// changes nothing. Once hi falls below 32768 the whole upper half becomes 65535 and the division
// is never reached.
void CLensBlur::MakeHighlightCurve(int nHighlight, unsigned short* pCurve) {
  const int64_t hi = 65535 - 200 * int64_t(nHighlight);
  for (int64_t v = 0; v < CURVE_ENTRIES; ++v) {
    if (v <= 32767)
      pCurve[v] = uint16_t(v);
    else if (v < hi)
      pCurve[v] = uint16_t((v - 32768) * 32767 / (hi - 32768) + 32768);
    else
      pCurve[v] = 65535;
  }
}

// Kernels exist for even diameters only, so an odd depth is rounded up before the cap: 7 gives 8,
// or less when the full diameter is smaller.
int CLensBlur::PixelDiameter(int nDepth) const {
  if (nDepth % 2) ++nDepth;
  return std::min(nDepth, m_nDiameter);
}

bool CLensBlur::PrepareMask() {
  CChannel8 rotated;
  if (!RotateMask(m_Param.m_pAperture, &rotated, m_Param.m_dAngle)) return false;
  // A radius that is negative or not a number blurs nothing.
  const int R = m_Param.m_dRadius >= 1 ? int(std::min(m_Param.m_dRadius, double(MAX_RADIUS))) : 0;
  m_nDiameter = 2 * R;
  // With a depth plane there is one tile for each even diameter from 2R down to 2, stacked
  // downwards; otherwise only the full size is needed.
  const int levels = m_Param.m_pDepth ? R : 1;
  constexpr int N = APERTURE_SIZE;
  if (!m_Masks.Create(N, uint32_t(std::max(levels, 1) * N))) return false;
  std::memset(m_Masks.m_pBuffer, 0, m_Masks.m_nBufferSize);
  m_rgSpans.assign(size_t(std::max(levels, 1)) * N, SPAN{0, 0});
  for (int i = 0; i < levels; ++i) {
    const int s = 2 * R - 2 * i, offset = (N - s) / 2;
    for (int j = 0; j < s; ++j) {
      // Each kernel cell averages four aperture samples, taken at the cell's start and middle in
      // both directions.
      const uint32_t y0 = uint32_t(j * double(N) / s), y1 = uint32_t(std::min(int((j + 0.5) * N / s), N - 1));
      uint8_t* pRow = m_Masks.GetBuffer(uint32_t(offset), uint32_t(i * N + offset + j));
      for (int k = 0; k < s; ++k) {
        const uint32_t x0 = uint32_t(k * double(N) / s), x1 = uint32_t(std::min(int((k + 0.5) * N / s), N - 1));
        pRow[k] = uint8_t((rotated.Get(x0, y0) + rotated.Get(x1, y0) + rotated.Get(x0, y1) + rotated.Get(x1, y1)) / 4);
      }
      SPAN& span = m_rgSpans[size_t(i * N + offset + j)];
      int from = 0, to = s;
      while (from < to && !pRow[from]) ++from;
      while (to > from && !pRow[to - 1]) --to;
      // The end is exclusive, and a row of zeros gives an empty span that BlurPixel skips.
      span = {uint8_t(offset + from), uint8_t(offset + to)};
    }
  }
  return true;
}

bool CLensBlur::DoAlgorithm() {
  if (!m_pParam) return false;
  std::memcpy(static_cast<void*>(&m_Param), m_pParam, sizeof m_Param);
  const CTarnholtImage16* pSrc = m_pSrcImage;
  if (!pSrc || !pSrc->m_pBuffer || !m_pDstImage) return false;
  const CChannel8* pAperture = m_Param.m_pAperture;
  if (!pAperture || !pAperture->m_pBuffer || pAperture->m_nWidth != APERTURE_SIZE ||
      pAperture->m_nHeight != APERTURE_SIZE)
    return false;
  // The bands read the depth plane at their pixels' positions.
  const CChannel8* pDepth = m_Param.m_pDepth;
  if (pDepth && (!pDepth->m_pBuffer || pDepth->m_nWidth != pSrc->m_nWidth || pDepth->m_nHeight != pSrc->m_nHeight))
    return false;
  if (!PrepareMask()) return false;

  std::vector<unsigned short> curve(CURVE_ENTRIES);
  MakeHighlightCurve(m_Param.m_nHighlight, curve.data());
  // The bands read rows outside their own, so they need a full copy that no band writes to.
  if (!m_Work.DuplicateFrom(pSrc)) return false;
  for (int channel = 0; channel < 3; ++channel) CCurveFactory::ApplyCurve(curve.data(), &m_Work, channel);
  if (AssertAbort()) return false;

  // Pixels at odd rows may copy the row above, so bands start at even rows.
  const bool ok = SplitToTasks(0, 0, 2) && ProcessAllTasks();
  m_Work.Free();
  return ok;
}

void CLensBlur::BlurPixel(const CPixel16* pSrcPixel, CPixel16* pOut, int l, int y, int m) const {
  constexpr int N = APERTURE_SIZE;
  const int W = int(m_Work.m_nWidth), H = int(m_Work.m_nHeight);
  const int step = m > SPARSE_DIAMETER ? 2 : 1;
  // Inverts the layout of PrepareMask: with a full diameter of 20, m = 8 selects tile 6, whose
  // size is 20 - 12 = 8.
  const int tile = (m_nDiameter - m) / 2, offset = (N - m) / 2, half = m / 2;
  const int left = l - half;  // the image column of kernel column 0
  const int c0 = std::max(left, 0), c1 = std::min(left + m, W);
  uint64_t sr = 0, sg = 0, sb = 0, sa = 0;
  uint32_t total = 0;
  for (int t = 0; t < m; t += step) {
    const int row = y - half + t;
    if (row < 0 || row >= H) continue;
    const int tileRow = tile * N + offset + t;
    const SPAN span = m_rgSpans[size_t(tileRow)];
    // Zero weights add nothing: only the row's non-zero columns are visited, on the same grid.
    int from = std::max(c0, left + span.nFrom - offset);
    // Keeps large kernels on every second column counted from c0: with c0 = 10 and a span starting
    // at 13, sampling begins at 14.
    if ((from - c0) % step) ++from;
    const int to = std::min(c1, left + span.nTo - offset);
    if (from >= to) continue;
    // Image column col reads tile column col - left + offset.
    const uint8_t* pKernel = m_Masks.GetBuffer(uint32_t(from - left + offset), uint32_t(tileRow));
    const CPixel16* pRow = m_Work.GetBuffer(0, uint32_t(row));
    // One row's sums stay below 2^32: at most 128 weights of 255 times 65535. Each lane of
    // rowSum is one channel (b, g, r, a); a weight times a sample is put together from the low
    // and high halves of the 16-bit products.
    __m128i rowSum = _mm_setzero_si128();
    uint32_t rowTotal = 0;
    for (int col = from; col < to; col += step) {
      const int weight = pKernel[col - from];
      const __m128i w = _mm_set1_epi16(int16_t(weight));
      const __m128i p = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pRow + col));
      rowSum = _mm_add_epi32(rowSum, _mm_unpacklo_epi16(_mm_mullo_epi16(p, w), _mm_mulhi_epu16(p, w)));
      rowTotal += uint32_t(weight);
    }
    alignas(16) uint32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), rowSum);
    sb += lanes[0];
    sg += lanes[1];
    sr += lanes[2];
    sa += lanes[3];
    // Only weights of samples inside the image are counted, so dividing by the total does not
    // darken the borders.
    total += rowTotal;
  }
  // This also catches a total of 0, so the division below always has a non-zero divisor.
  if (total <= uint32_t(MIN_TOTAL_WEIGHT)) {
    *pOut = *pSrcPixel;
    return;
  }
  const auto mean = [total](uint64_t sum) { return uint16_t(std::min<uint64_t>(sum / total, 65535)); };
  *pOut = CPixel16(mean(sr), mean(sg), mean(sb), mean(sa));
}

bool CLensBlur::DoProcess(ALGORITHM_TASK* pTask) {
  const CTarnholtImage16* pSrc = pTask->pSrcImage;
  CTarnholtImage16* pDst = pTask->pDstImage;
  const int W = int(m_Work.m_nWidth);
  // The task's images are indexed from the block's first row, while the working copy and the depth
  // plane use image rows.
  const int first = pTask->nDstFrom - pTask->nSrcFrom, rows = pTask->nDstTo - pTask->nDstFrom;
  // Pixels left unblurred keep the source as it was, without the highlight curve.
  if (pSrc != pDst)
    std::memcpy(pDst->GetBuffer(0, uint32_t(first)), pSrc->GetBuffer(0, uint32_t(first)),
                size_t(rows) * size_t(W) * sizeof(CPixel16));
  const bool bReport = !HaveMultipleTasks();
  const CChannel8* pDepth = m_Param.m_pDepth;
  for (int i = 0; i < rows; ++i) {
    if (bReport && i % 100 == 0) {
      if (AssertAbort()) return false;
      SetProgress(i * 100 / rows);
    }
    const int y = pTask->nDstFrom + i;
    const CPixel16* pIn = pSrc->GetBuffer(0, uint32_t(first + i));
    CPixel16* pOut = pDst->GetBuffer(0, uint32_t(first + i));
    const uint8_t* pDepthRow = pDepth ? pDepth->GetBuffer(0, uint32_t(y)) : nullptr;
    for (int l = 0; l < W; ++l) {
      const int m = PixelDiameter(pDepthRow ? pDepthRow[l] : m_nDiameter);
      // Diameters are even, so this means 0: the pixel keeps the source value copied above.
      if (m < 2) continue;
      // Above this diameter only pixels at even columns and rows are computed, and the others
      // repeat a neighbour. The left pixel is already final here, whatever diameter its own depth
      // gave it.
      if (m > QUARTER_DIAMETER && l % 2) {
        pOut[l] = pOut[l - 1];
      } else if (m > QUARTER_DIAMETER && i % 2) {
        // Steps back one row of W pixels; i is at least 1 here, so the row above belongs to this
        // band and is finished.
        pOut[l] = pOut[l - W];
      } else {
        BlurPixel(pIn + l, pOut + l, l, y, m);
      }
    }
  }
  return true;
}
