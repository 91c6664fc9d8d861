/*
 * Deblurs an image band by band. DoAlgorithm checks the parameters and turns the kernel before any
 * band starts; DoProcess then converts its band to luminance and colour differences, runs the
 * planes through DeblurringChannel one at a time and converts back. Signed differences travel in
 * unsigned 16-bit planes with 32768 standing for zero: GetDifImage adds that offset and
 * AddDifImage takes it off again. Bands share only the parameters and the turned kernel, which
 * they read; their working planes are local.
 */
#include "IterAntiBlur.h"

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "CPU.h"
#include "ChannelOP.h"
#include "PatternProcess.h"

namespace {

inline uint16_t Clamp16(int64_t v) { return uint16_t(std::clamp<int64_t>(v, 0, 65535)); }

// Allocates pPlane at pLike's size rather than comparing the two; false means the allocation
// failed. Callers that need a starting value fill the plane themselves.
bool SameSize(CChannel16* pPlane, const CChannel16* pLike) { return pPlane->Create(pLike->m_nWidth, pLike->m_nHeight); }

// The extreme of every pixel's window (columns x - ax .. x - ax + kw - 1, rows likewise, cut to
// the plane), one pass along the rows and one down the columns.
template <class PICK>
VELMORA_AVX2_CLONES bool WindowExtreme(const CChannel16* pIn, CChannel16* pOut, int kw, int kh, int ax, int ay,
                                       PICK pick) {
  // The anchor must lie inside the window (0 <= ax < kw, likewise for rows), so that every window
  // holds its own pixel and is never empty. DoAlgorithm's checks ensure this.
  const int w = int(pIn->m_nWidth), h = int(pIn->m_nHeight);
  CChannel16 rows;
  if (!SameSize(&rows, pIn) || !SameSize(pOut, pIn)) return false;
  // Columns whose window lies inside the row take it tap by tap over the whole run, which
  // vectorises; only the ends cut their windows.
  const int inFrom = std::min(ax, w), inTo = std::max(inFrom, std::min(w - kw + ax + 1, w));
  // With w = 10, kw = 3 and ax = 1, inFrom is 1 and inTo is 9, so only columns 0 and 9 are cut. On
  // a plane narrower than the window the run is empty and the two cut calls cover the row between
  // them.
  for (int y = 0; y < h; ++y) {
    const uint16_t* in = pIn->GetBuffer(0, uint32_t(y));
    uint16_t* out = rows.GetBuffer(0, uint32_t(y));
    const auto cut = [&](int x0, int x1) {
      for (int x = x0; x < x1; ++x) {
        const int from = std::max(x - ax, 0), to = std::min(x - ax + kw, w);
        uint16_t v = in[from];
        for (int i = from + 1; i < to; ++i) v = pick(v, in[i]);
        out[x] = v;
      }
    };
    cut(0, inFrom);
    if (inTo > inFrom) {
      // The leftmost tap of every window seeds the run; the loop then folds in the other kw - 1
      // taps.
      std::copy(in + inFrom - ax, in + inTo - ax, out + inFrom);
      for (int i = 1; i < kw; ++i) {
        const uint16_t* tap = in + inFrom - ax + i;
        for (int x = inFrom; x < inTo; ++x) out[x] = pick(out[x], tap[x - inFrom]);
      }
    }
    cut(inTo, w);
  }
  // The extreme of a rectangle is the extreme of its rows' extremes, so this pass needs only the
  // finished row results, and a pixel costs about kw + kh picks instead of kw * kh.
  for (int y = 0; y < h; ++y) {
    const int from = std::max(y - ay, 0), to = std::min(y - ay + kh, h);
    uint16_t* out = pOut->GetBuffer(0, uint32_t(y));
    std::copy_n(rows.GetBuffer(0, uint32_t(from)), w, out);
    for (int j = from + 1; j < to; ++j) {
      const uint16_t* in = rows.GetBuffer(0, uint32_t(j));
      for (int x = 0; x < w; ++x) out[x] = pick(out[x], in[x]);
    }
  }
  return true;
}

const auto kMax = [](uint16_t a, uint16_t b) { return std::max(a, b); };
const auto kMin = [](uint16_t a, uint16_t b) { return std::min(a, b); };

}  // namespace

CIterAntiBlur::CIterAntiBlur() { std::fill(std::begin(m_rgReverseMask), std::end(m_rgReverseMask), 0); }

bool CIterAntiBlur::DoAlgorithm() {
  CopyParamRecord(m_param, m_pParam);
  const _PARAM_& p = m_param;
  // The size limit keeps the turned kernel inside m_rgReverseMask, and the anchor limits keep the
  // turned anchor inside the kernel too.
  if (!p.pPattern || p.nPatternWidth < 1 || p.nPatternHeight < 1 || p.nPatternWidth > MAX_PATTERN_SIDE ||
      p.nPatternHeight > MAX_PATTERN_SIDE || p.nDivisor == 0 || p.nOffsetX < 0 || p.nOffsetX >= p.nPatternWidth ||
      p.nOffsetY < 0 || p.nOffsetY >= p.nPatternHeight || !m_pSrcImage || !m_pSrcImage->m_pBuffer) {
    return false;
  }
  // Must come before the tasks run, since BackProject reads the turned kernel in every band.
  PrepareReverseMask();
  m_nEdgeMode = 2;
  const bool split = p.bSplit ? SplitToTasks(std::max(p.nOffsetX, p.nOffsetY) + 1, 128)
                              : SplitToTasks(0, int(m_pSrcImage->m_nHeight));
  return split && ProcessAllTasks();
}

// Rows are packed at the kernel's own width, not at MAX_PATTERN_SIDE. The anchor turns with the
// weights: a 3 x 1 kernel 1 2 3 anchored at column 0 becomes 3 2 1 anchored at column 2.
void CIterAntiBlur::PrepareReverseMask() {
  const int w = m_param.nPatternWidth, h = m_param.nPatternHeight;
  for (int i = 0; i < h; ++i) {
    for (int j = 0; j < w; ++j) m_rgReverseMask[i * w + j] = m_param.pPattern[(h - 1 - i) * w + (w - 1 - j)];
  }
  m_nRevAnchorX = w - m_param.nOffsetX - 1;
  m_nRevAnchorY = h - m_param.nOffsetY - 1;
}

bool CIterAntiBlur::DoProcess(ALGORITHM_TASK* pTask) {
  CTarnholtImage16* pBlock = pTask->pDstImage;
  if (!pBlock->DuplicateFrom(pTask->pSrcImage)) return false;
  pBlock->ToYUV();
  CChannel16 plane, result;
  // Luminance (in the red slot) first, then the blue and red colour differences.
  for (int slot = 2; slot >= 0; --slot) {
    // Integer division: a strength of 10 gives the colour differences 3 iterations, and a strength
    // below 3 gives them none, though their range-limited passes still run.
    const int n = slot == 2 ? m_param.nStrength : m_param.nStrength / 3;
    if (!plane.DuplicateFrom(pBlock, slot) || !DeblurringChannel(&plane, &result, n)) return false;
    // Slot 0 is the red colour difference, the last plane handled. A failure here fails the whole
    // band.
    if (slot == 0 && !RemoveRingArtifacts(&result)) return false;
    // A pixel is four 16-bit values, so stepping by 4 from the slot writes this plane alone and
    // leaves alpha and the other planes as they were.
    uint16_t* out = reinterpret_cast<uint16_t*>(pBlock->m_pBuffer) + slot;
    for (uint32_t k = 0; k < pBlock->m_nTotalPixel; ++k) out[size_t(k) * 4] = result.m_pBuffer[k];
  }
  pBlock->ToRGB();
  return true;
}

void CIterAntiBlur::Blur(const CChannel16* pSrc, CChannel16* pDst) const {
  CPatternProcess pattern;
  pattern.SetPattern(m_param.pPattern, m_param.nDivisor, m_param.nPatternWidth, m_param.nPatternHeight,
                     m_param.nOffsetX, m_param.nOffsetY);
  pattern.Apply(const_cast<CChannel16*>(pSrc), pDst);
}

// Turning the kernel does not change the sum of its weights, so the divisor is the one Blur uses.
void CIterAntiBlur::BackProject(const CChannel16* pSrc, CChannel16* pDst) const {
  CPatternProcess pattern;
  pattern.SetPattern(const_cast<int*>(m_rgReverseMask), m_param.nDivisor, m_param.nPatternWidth,
                     m_param.nPatternHeight, m_nRevAnchorX, m_nRevAnchorY);
  pattern.Apply(const_cast<CChannel16*>(pSrc), pDst);
}

bool CIterAntiBlur::DeblurringChannel(const CChannel16* pIn, CChannel16* pOut, int n) {
  CChannel16 t, d, map;
  // The estimate starts as the blurred input itself. The range map is also taken from that input,
  // so later passes are held to what was observed and not to an earlier estimate.
  if (!pOut->DuplicateFrom(pIn) || !SameSize(&t, pIn) || !SameSize(&d, pIn) || !CreateMinMaxMap(pIn, &map)) {
    return false;
  }
  Blur(pOut, &t);
  // What the re-blurred estimate fails to reproduce: 32768 where it already matches the input.
  GetDifImage(pIn, &t, &d);
  if (!_DeblurringChannel(&d, &t, n)) return false;
  // Without a map this correction is held only to 16 bits and may overshoot; the passes below pull
  // it back into the local range.
  AddDifImage(nullptr, pOut, &t, 100);

  int level;
  switch (m_param.nRingMode) {
    case 2: level = 100; break;
    case 1: level = 90; break;
    case 0: level = 60; break;
    default: level = -1; break;  // back-projection without an update
  }
  // The colour differences, deblurred with fewer iterations, get half the range-limited passes.
  const int passes = n < m_param.nStrength ? 4 : 8;
  // Each pass re-blurs the estimate, back-projects the remaining error and clamps at once, so an
  // overshoot is not fed into the next pass.
  for (int k = 0; k < passes; ++k) {
    Blur(pOut, &t);
    GetDifImage(pIn, &t, &d);
    BackProject(&d, &t);
    if (level >= 0) AddDifImage(&map, pOut, &t, level);
  }
  return true;
}

bool CIterAntiBlur::_DeblurringChannel(const CChannel16* pDif, CChannel16* pT, int n) {
  CChannel16 u, v;
  if (!SameSize(&u, pDif) || !SameSize(&v, pDif)) return false;
  // Each round does t += Q(d - P(t)) with all planes centred on 32768. The error shrinks as P(t)
  // nears d; with n at 0 or less t is left unchanged.
  for (int k = 0; k < n; ++k) {
    Blur(pT, &u);
    GetDifImage(pDif, &u, &v);
    BackProject(&v, &u);
    AddDifImage(nullptr, pT, &u, 100);
  }
  return true;
}

void CIterAntiBlur::GetDifImage(const CChannel16* pA, const CChannel16* pB, CChannel16* pOut) {
  for (uint32_t k = 0; k < pA->m_nTotalPixel; ++k) {
    // 40000 against 30000 gives 42768. Differences outside -32768..32767 saturate instead of
    // wrapping, so 60000 against 10000 gives 65535.
    pOut->m_pBuffer[k] = Clamp16(int(pA->m_pBuffer[k]) - int(pB->m_pBuffer[k]) + 32768);
  }
}

// At level 90 the range 16384..33023 becomes 14745..36274: the minimum moves a tenth of the way to
// 0, the maximum a tenth of the way to 65535.
void CIterAntiBlur::ExpandMinMax(int& nMin, int& nMax, int nLevel) {
  nMin = nLevel * nMin / 100;
  nMax = ((100 - nLevel) * 65535 + nLevel * nMax) / 100;
}

void CIterAntiBlur::AddDifImage(const CChannel16* pMap, CChannel16* pIo, const CChannel16* pDif, int nLevel) {
  uint16_t* io = pIo->m_pBuffer;
  const uint16_t* dif = pDif->m_pBuffer;
  if (!pMap) {
    for (uint32_t k = 0; k < pIo->m_nTotalPixel; ++k) io[k] = Clamp16(int(io[k]) + int(dif[k]) - 32768);
    return;
  }
  // The map keeps bounds in steps of 256; the maximum is taken at the top of its step, so that
  // a flat area keeps its level instead of dropping to a multiple of 256. Each byte's widened
  // bound is worked out once.
  int lows[256], highs[256];
  for (int i = 0; i < 256; ++i) {
    int lo = i << 8, hi = (i << 8) | 0xFF;
    ExpandMinMax(lo, hi, nLevel);
    lows[i] = lo;
    highs[i] = hi;
  }
  for (uint32_t k = 0; k < pIo->m_nTotalPixel; ++k) {
    const uint16_t entry = pMap->m_pBuffer[k];
    const int v = int(io[k]) + int(dif[k]) - 32768;
    // std::clamp needs low <= high. That holds because the window behind each map entry includes
    // the pixel itself, and widening only moves the bounds apart.
    io[k] = uint16_t(std::clamp(v, lows[entry & 0xFF], highs[entry >> 8]));
  }
}

bool CIterAntiBlur::CreateMinMaxMap(const CChannel16* pIn, CChannel16* pMap) const {
  if (!SameSize(pMap, pIn)) return false;
  if (m_param.nRingMode == 0) {
    // A maximum byte of 255 over a minimum byte of 0 spans 0..65535 at any level, so this mode
    // limits nothing beyond 16 bits.
    std::fill(pMap->m_pBuffer, pMap->m_pBuffer + pMap->m_nTotalPixel, uint16_t(0xFF00));
    return true;
  }
  const int w = int(pIn->m_nWidth), h = int(pIn->m_nHeight);

  // Edge pixels: about the strongest 8 % of gradients, and never a gradient byte of 7 or less.
  CChannel16 edgeBytes;
  if (!SameSize(&edgeBytes, pIn)) return false;
  std::fill(edgeBytes.m_pBuffer, edgeBytes.m_pBuffer + edgeBytes.m_nTotalPixel, uint16_t(0));
  int64_t histogram[256] = {};
  // The outermost pixels lack a neighbour and keep gradient 0, so they never count as edges and
  // are not in the histogram.
  for (int y = 1; y < h - 1; ++y) {
    for (int x = 1; x < w - 1; ++x) {
      const uint16_t* p = pIn->GetBuffer(uint32_t(x), uint32_t(y));
      const int c = p[0];
      const int g = std::max({std::abs(c - p[-1]), std::abs(c - p[1]), std::abs(c - p[-w]), std::abs(c - p[w])});
      edgeBytes.Set(uint32_t(x), uint32_t(y), uint16_t(g >> 8));
      ++histogram[g >> 8];
    }
  }
  const int64_t target = int64_t(w) * h * 8 / 100;
  int threshold = 255;
  // Counts down from the strongest gradients. The bin that reaches the target is itself left out,
  // because edges are tested with > threshold: on 100 x 100 pixels the target is 800, and with 700
  // pixels above bin 40 and 150 in it, the 700 are the edges.
  for (int64_t sum = 0; threshold > 7; --threshold) {
    sum += histogram[threshold];
    if (sum >= target) break;
  }

  // Non-edge pixels take their range from the non-edge pixels of their window only, so an
  // edge next to a flat area does not widen the flat area's range.
  CChannel16 quiet, quietMax, quietMin, allMax, allMin;
  if (!SameSize(&quiet, pIn)) return false;
  const int kw = m_param.nPatternWidth, kh = m_param.nPatternHeight, ax = m_param.nOffsetX, ay = m_param.nOffsetY;
  // Edge pixels become 0 for the maximum, and 65535 for the minimum below, values that cannot win
  // against a quiet pixel.
  for (uint32_t k = 0; k < pIn->m_nTotalPixel; ++k) quiet.m_pBuffer[k] = edgeBytes.m_pBuffer[k] > threshold ? 0 : pIn->m_pBuffer[k];
  if (!WindowExtreme(&quiet, &quietMax, kw, kh, ax, ay, kMax)) return false;
  for (uint32_t k = 0; k < pIn->m_nTotalPixel; ++k) {
    quiet.m_pBuffer[k] = edgeBytes.m_pBuffer[k] > threshold ? 65535 : pIn->m_pBuffer[k];
  }
  if (!WindowExtreme(&quiet, &quietMin, kw, kh, ax, ay, kMin) || !WindowExtreme(pIn, &allMax, kw, kh, ax, ay, kMax) ||
      !WindowExtreme(pIn, &allMin, kw, kh, ax, ay, kMin)) {
    return false;
  }
  for (uint32_t k = 0; k < pIn->m_nTotalPixel; ++k) {
    const bool edge = edgeBytes.m_pBuffer[k] > threshold;
    const uint16_t hi = edge ? allMax.m_pBuffer[k] : quietMax.m_pBuffer[k];
    const uint16_t lo = edge ? allMin.m_pBuffer[k] : quietMin.m_pBuffer[k];
    // A maximum of 0x8123 and a minimum of 0x40FF pack into 0x8140.
    pMap->m_pBuffer[k] = uint16_t((hi & 0xFF00) + (lo >> 8));
  }
  return true;
}

bool CIterAntiBlur::BuildEdge(const CChannel16* pIn, CChannel16* pEdge) {
  if (!SameSize(pEdge, pIn)) return false;
  const int w = int(pIn->m_nWidth), h = int(pIn->m_nHeight);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (x == 0 || y == 0 || x == w - 1 || y == h - 1) {
        // The 3 x 3 neighbourhood would leave the plane here, so the border gets a fixed value.
        pEdge->Set(uint32_t(x), uint32_t(y), 32896);
        continue;
      }
      const uint16_t* p = pIn->GetBuffer(uint32_t(x), uint32_t(y));
      const int up = p[-w - 1] + p[-w] + p[-w + 1], down = p[w - 1] + p[w] + p[w + 1];
      const int left = p[-w - 1] + p[-1] + p[w - 1], right = p[-w + 1] + p[1] + p[w + 1];
      // The mean step across the pixel, vertical or horizontal, whichever is larger: 10000 on the
      // left and 40000 on the right give 30000.
      pEdge->Set(uint32_t(x), uint32_t(y), Clamp16(std::max(std::abs(up - down) / 3, std::abs(left - right) / 3)));
    }
  }
  return true;
}

bool CIterAntiBlur::CreateMaskDif(std::vector<int>& ring, int& nDivisor) const {
  // Two spare cells on every side leave room for the two dilations; RemoveRingArtifacts shifts the
  // anchor by the same 2.
  const int w = m_param.nPatternWidth + 4, h = m_param.nPatternHeight + 4;
  CChannel8 kernel, once, twice;
  if (!kernel.Create(uint32_t(w), uint32_t(h))) return false;
  std::fill(kernel.m_pBuffer, kernel.m_pBuffer + kernel.m_nTotalPixel, uint8_t(0));
  for (int i = 0; i < m_param.nPatternHeight; ++i) {
    for (int j = 0; j < m_param.nPatternWidth; ++j) {
      kernel.Set(uint32_t(j + 2), uint32_t(i + 2), uint8_t(m_param.pPattern[i * m_param.nPatternWidth + j]));
    }
  }
  if (!CChannelOP::Expand(&kernel, &once, 1) || !CChannelOP::Expand(&once, &twice, 1)) return false;
  ring.assign(size_t(w) * h, 0);
  nDivisor = 0;
  for (size_t k = 0; k < ring.size(); ++k) {
    ring[k] = std::max(0, int(twice.m_pBuffer[k]) - int(once.m_pBuffer[k]));
    nDivisor += ring[k];
  }
  return true;
}

void CIterAntiBlur::AutoLevelRingMap(CChannel16* pRing, const CChannel16* pEdge) {
  int lo = 65535, hi = 0;
  for (uint32_t k = 0; k < pRing->m_nTotalPixel; ++k) {
    // Taking off one and a half times the pixel's own edge strength drops pixels on the edge and
    // keeps those beside it.
    const int v = std::max(0, int(pRing->m_pBuffer[k]) - int(pEdge->m_pBuffer[k]) * 3 / 2);
    pRing->m_pBuffer[k] = uint16_t(v);
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  // A constant plane has no range to stretch, and going on would divide by zero.
  if (lo >= hi) return;
  for (uint32_t k = 0; k < pRing->m_nTotalPixel; ++k) {
    const int v = Clamp16(int64_t(pRing->m_pBuffer[k] - lo) * 65535 / (hi - lo));
    // The lowest quarter of the stretched range fills the whole scale and the rest saturates. With
    // lo 0 and hi 8000, 1000 stretches to 8191 and ends as 32764, while 4000 ends as 65535.
    pRing->m_pBuffer[k] = uint16_t(v < 16384 ? v * 4 : 65535);
  }
}

bool CIterAntiBlur::BlurChannel(CChannel16* pIo, const CChannel16* pRing) {
  CChannel16 copy;
  // Neighbours are read from the copy, so pixels already softened do not feed into the next ones.
  if (!copy.DuplicateFrom(pIo)) return false;
  const int w = int(pIo->m_nWidth), h = int(pIo->m_nHeight);
  for (int y = 1; y < h - 1; ++y) {
    for (int x = 1; x < w - 1; ++x) {
      const int weight = pRing->Get(uint32_t(x), uint32_t(y)) >> 8;
      if (!weight) continue;
      const uint16_t* p = copy.GetBuffer(uint32_t(x), uint32_t(y));
      const int s = (2 * p[-w] + p[-w - 1] + p[-w + 1] + 2 * p[-1] + 2 * p[0] + 2 * p[1] + p[w - 1] + 2 * p[w] + p[w + 1]) / 14;
      // The weight runs from 0 (unchanged) to 255 (fully smoothed): p[0] = 10000, s = 12000 and
      // weight 51 give 10400.
      pIo->Set(uint32_t(x), uint32_t(y), uint16_t(((255 - weight) * p[0] + s * weight) / 255));
    }
  }
  return true;
}

bool CIterAntiBlur::RemoveRingArtifacts(CChannel16* pIo) const {
  CChannel16 edge, ring;
  std::vector<int> kernel;
  int divisor;
  if (!BuildEdge(pIo, &edge) || !CreateMaskDif(kernel, divisor) || divisor == 0 || !SameSize(&ring, pIo)) {
    return false;
  }
  CPatternProcess pattern;
  pattern.SetPattern(kernel.data(), divisor, m_param.nPatternWidth + 4, m_param.nPatternHeight + 4,
                     m_param.nOffsetX + 2, m_param.nOffsetY + 2);
  // Spreads edge strength outward by the ring's weights, so pixels a short way from a strong edge
  // score high.
  pattern.Apply(&edge, &ring);
  // The pixel's own edge strength goes in once here and comes off one and a half times in
  // AutoLevelRingMap, a net loss of half: ring 6000 with edge 4000 ends at 4000, before
  // stretching.
  for (uint32_t k = 0; k < ring.m_nTotalPixel; ++k) {
    ring.m_pBuffer[k] = uint16_t(std::min(int(ring.m_pBuffer[k]) + int(edge.m_pBuffer[k]), 65535));
  }
  AutoLevelRingMap(&ring, &edge);
  return BlurChannel(pIo, &ring);
}
