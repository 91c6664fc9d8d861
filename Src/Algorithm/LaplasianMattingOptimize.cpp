#include "LaplasianMattingOptimize.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>

#include "RowBands.h"
#include "TarnholtNew.h"

namespace {

// The regularising floor of a window's variance: flat windows still pull their pixels together.
constexpr double VARIANCE_FLOOR = 1000.0;

// Channel c (0 blue, 1 green, 2 red) without a branch: window channels vary from pixel to pixel.
uint16_t Channel(const CPixel16& p, int c) { return std::bit_cast<std::array<uint16_t, 4>>(p)[size_t(c)]; }

// One column of the three rows around a row, per channel: lowest and highest value, sum and sum
// of squares.
struct ColumnStatistics {
  int lo[3], hi[3];
  uint32_t sum[3];
  uint64_t squares[3];
};

// Every weight but the centre's, which follows from the rest.
constexpr uint32_t OFF_CENTRE = ALL_TERM_SUMS & ~(1u << 12);

// A window holding the pixel whose weights are built: its channel, mean and regularised
// variance, and the pixel's own value of that channel less the mean.
struct SharedWindow {
  int c;
  int64_t mean;
  double variance;
  int64_t own;
};

}  // namespace

bool BuildWindowStatistics(const CTarnholtImage16* pRef, CChannel16* pMean, CChannel16* pDeviation) {
  const int w = int(pRef->m_nWidth), h = int(pRef->m_nHeight);
  return RunRowBands(pRef, [&](int first, int last) {
    // A window is three neighbouring columns: each column's figures serve three windows.
    std::vector<ColumnStatistics> columns(static_cast<size_t>(w));
    for (int y = first; y < last; ++y) {
      const CPixel16* above = pRef->GetBuffer(0, uint32_t(std::max(y - 1, 0)));
      const CPixel16* row = pRef->GetBuffer(0, uint32_t(y));
      const CPixel16* below = pRef->GetBuffer(0, uint32_t(std::min(y + 1, h - 1)));
      for (int x = 0; x < w; ++x) {
        ColumnStatistics& column = columns[size_t(x)];
        for (int c = 0; c < 3; ++c) {
          const int v0 = Channel(above[x], c), v1 = Channel(row[x], c), v2 = Channel(below[x], c);
          column.lo[c] = std::min(std::min(v0, v1), v2);
          column.hi[c] = std::max(std::max(v0, v1), v2);
          column.sum[c] = uint32_t(v0 + v1 + v2);
          column.squares[c] = uint64_t(v0) * uint64_t(v0) + uint64_t(v1) * uint64_t(v1) + uint64_t(v2) * uint64_t(v2);
        }
      }
      uint16_t* means = pMean->GetBuffer(0, uint32_t(y));
      uint16_t* deviations = pDeviation->GetBuffer(0, uint32_t(y));
      for (int x = 0; x < w; ++x) {
        const ColumnStatistics& left = columns[size_t(std::max(x - 1, 0))];
        const ColumnStatistics& centre = columns[size_t(x)];
        const ColumnStatistics& right = columns[size_t(std::min(x + 1, w - 1))];
        int range[3];
        for (int c = 0; c < 3; ++c)
          range[c] = std::max(std::max(left.hi[c], centre.hi[c]), right.hi[c]) -
                     std::min(std::min(left.lo[c], centre.lo[c]), right.lo[c]);
        const int c = (range[2] >= range[1] && range[2] >= range[0]) ? 2 : range[1] > range[0] ? 1 : 0;
        const uint32_t sum = left.sum[c] + centre.sum[c] + right.sum[c];
        const uint32_t mean = sum / 9;
        // The squared distances from the mean are whole numbers, and so is their sum (below
        // 2^36): summed in integers they are exactly what a sum in doubles gives.
        const int64_t squares = int64_t(left.squares[c] + centre.squares[c] + right.squares[c]) -
                                2 * int64_t(mean) * int64_t(sum) + 9 * int64_t(mean) * int64_t(mean);
        const int deviation = int(std::sqrt(double(squares) / 9)) / 4;
        means[x] = uint16_t(mean);
        deviations[x] = uint16_t(c * 16384 + deviation);
      }
    }
    return true;
  });
}

void WindowTermSums(const CTarnholtImage16* pRef, const CChannel16& mean, const CChannel16& deviation,
                    bool bSmallWindow, int x, int y, int nWidth, int nHeight, double sums[25],
                    uint32_t nWanted) {
  std::fill(sums, sums + 25, 0.0);
  // The windows holding the pixel, centred at (x + a, y + b), at (b + 1) * 3 + a + 1; the small
  // window keeps only the pixel's own.
  const int a0 = bSmallWindow || x == 0 ? 0 : -1, a1 = bSmallWindow || x == nWidth - 1 ? 0 : 1;
  const int b0 = bSmallWindow || y == 0 ? 0 : -1, b1 = bSmallWindow || y == nHeight - 1 ? 0 : 1;
  const CPixel16 pi = pRef->GetPixel(uint32_t(x), uint32_t(y));
  SharedWindow windows[9];
  for (int b = b0; b <= b1; ++b) {
    const uint16_t* means = mean.GetBuffer(0, uint32_t(y + b));
    const uint16_t* deviations = deviation.GetBuffer(0, uint32_t(y + b));
    for (int a = a0; a <= a1; ++a) {
      const uint16_t stored = deviations[x + a];
      const int c = stored >> 14;
      const double s4 = 4.0 * (stored & 0x3FFF);
      const int64_t mu = means[x + a];
      windows[(b + 1) * 3 + a + 1] = {c, mu, VARIANCE_FLOOR + s4 * s4, int64_t(Channel(pi, c)) - mu};
    }
  }
  const int reach = bSmallWindow ? 1 : 2;
  for (int dy = -reach; dy <= reach; ++dy) {
    const int ny = y + dy;
    if (ny < 0 || ny >= nHeight) continue;
    const CPixel16* row = pRef->GetBuffer(0, uint32_t(ny));
    // The windows holding the neighbour too: rows of centres common to both 3 x 3 squares.
    const int bFrom = std::max(std::max(dy, 0) - 1, b0), bTo = std::min(std::min(dy, 0) + 1, b1);
    for (int dx = -reach; dx <= reach; ++dx) {
      const int nx = x + dx;
      if (nx < 0 || nx >= nWidth || !(nWanted >> ((dy + 2) * 5 + dx + 2) & 1)) continue;
      const CPixel16 pj = row[nx];
      const int aFrom = std::max(std::max(dx, 0) - 1, a0), aTo = std::min(std::min(dx, 0) + 1, a1);
      const bool bSelf = dx == 0 && dy == 0;
      double sum = 0;
      for (int b = bFrom; b <= bTo; ++b) {
        for (int a = aFrom; a <= aTo; ++a) {
          const SharedWindow& k = windows[(b + 1) * 3 + a + 1];
          const int64_t product = k.own * (int64_t(Channel(pj, k.c)) - k.mean);
          double term = -(1.0 + double(product) / k.variance) / 9.0;
          if (bSelf) term += 1.0;
          sum += term;
        }
      }
      sums[(dy + 2) * 5 + dx + 2] = sum;
    }
  }
}

CLaplasianMattingOptimize::~CLaplasianMattingOptimize() { Free(); }

bool CLaplasianMattingOptimize::RecordIsUsable() const { return LaplacianRecordIsUsable(m_param); }

void CLaplasianMattingOptimize::Free() {
  delete[] m_pMatrixBlock;
  m_pMatrixBlock = nullptr;
  m_pMatrix = nullptr;
  m_nMatrixCount = 0;
  m_rgpRowMatrix.clear();
}

bool LaplacianRecordIsUsable(const CLaplasianMattingOptimize::_PARAM_& p) {
  if (!p.pRefImage || !p.pRefImage->m_pBuffer || !p.pAlpha || !p.pAlpha->m_pBuffer || !p.pchUnknown ||
      !p.pchUnknown->m_pBuffer)
    return false;
  const uint32_t w = p.pRefImage->m_nWidth, h = p.pRefImage->m_nHeight;
  return p.pAlpha->m_nWidth == w && p.pAlpha->m_nHeight == h && p.pchUnknown->m_nWidth == w &&
         p.pchUnknown->m_nHeight == h;
}

bool CLaplasianMattingOptimize::DoAlgorithm() {
  CopyParamRecord(m_param, m_pParam);
  if (m_param.nIterations <= 0) return true;
  if (!RecordIsUsable()) return false;
  if (CallocLMatrix() == 0) return false;
  if (!CreateMatrixByColor()) return false;
  if (!m_chPrevAlpha.Create(m_param.pAlpha->m_nWidth, m_param.pAlpha->m_nHeight)) return false;
  if (!m_pSrcImage) m_pSrcImage = m_param.pRefImage;

  const int n = m_param.nIterations;
  bool bOk = true;
  for (int i = 0; i < n && bOk; ++i) {
    const int a = 10 + i * 90 / n;
    const int b = 10 + (i + 1) * 90 / n;
    std::memcpy(m_chPrevAlpha.m_pBuffer, m_param.pAlpha->m_pBuffer, m_chPrevAlpha.m_nBufferSize);
    TempModifyProgressRange(a, a);
    bOk = SplitToTasks(3, 0) && ProcessAllTasks();
    RecoverPreviousProg();
    SetProgress(b);
  }
  Free();
  return bOk;
}

bool CLaplasianMattingOptimize::PrepareTaskBlock(ALGORITHM_TASK* pTask, CTarnholtImage16* pSrcBlock,
                                                 CTarnholtImage16*) {
  if (!pSrcBlock->Create(1, 1)) return false;
  pTask->pSrcImage = pSrcBlock;
  return true;
}

void CLaplasianMattingOptimize::PutBackBlock(CTarnholtImage16*, int, int, int) {}

int CLaplasianMattingOptimize::CallocLMatrix() {
  Free();
  const CChannel8* pUnknown = m_param.pchUnknown;
  if (!pUnknown || !pUnknown->m_pBuffer) return 0;
  const uint32_t total = pUnknown->m_nTotalPixel;
  const int64_t count = std::count_if(pUnknown->m_pBuffer, pUnknown->m_pBuffer + total,
                                      [](uint8_t v) { return v != 255; });
  const uint64_t bytes = uint64_t(count) * sizeof(L_MAT);
  if (count == 0 || bytes >= (uint64_t(1) << 31)) return 0;
  m_pMatrixBlock = TarnholtNew(uint32_t(bytes));
  if (!m_pMatrixBlock) return 0;
  m_pMatrix = reinterpret_cast<L_MAT*>(m_pMatrixBlock);
  m_nMatrixCount = int(count);
  return m_nMatrixCount;
}

bool CLaplasianMattingOptimize::CreateMatrixByColor() {
  const CTarnholtImage16* pRef = m_param.pRefImage;
  if (!pRef || !pRef->m_pBuffer || !m_pMatrix) return false;
  const int w = int(pRef->m_nWidth), h = int(pRef->m_nHeight);
  if (!m_chMean.Create(uint32_t(w), uint32_t(h)) || !m_chDeviation.Create(uint32_t(w), uint32_t(h))) return false;
  if (!BuildWindowStatistics(pRef, &m_chMean, &m_chDeviation)) return false;
  SetProgress(5);

  // Each row's entries follow those of the rows above it: counted first, every band then knows
  // where its rows' entries go.
  const CChannel8* pUnknown = m_param.pchUnknown;
  std::vector<uint32_t> counts(static_cast<size_t>(h));
  if (!RunRowBands(pRef, [&](int first, int last) {
        for (int y = first; y < last; ++y) {
          const uint8_t* row = pUnknown->GetBuffer(0, uint32_t(y));
          counts[size_t(y)] = uint32_t(w - std::count(row, row + w, uint8_t(255)));
        }
        return true;
      }))
    return false;
  m_rgpRowMatrix.assign(size_t(h), nullptr);
  size_t used = 0;
  for (int y = 0; y < h; ++y) {
    if (counts[size_t(y)]) m_rgpRowMatrix[size_t(y)] = m_pMatrix + used;
    used += counts[size_t(y)];
  }
  if (used != size_t(m_nMatrixCount)) return false;  // the mask changed since the entries were counted
  // Over the full window a pixel's weight for a neighbour is the neighbour's weight for the
  // pixel: the same windows give the same terms, summed in the same order. A band takes the
  // weights of the earlier neighbours it built itself and sums all others, so that every layout
  // gives the same weights. Small-window weights come from each pixel's own window alone: they
  // pair with no neighbour's.
  const bool bShare = !m_param.bSmallWindow;
  if (!RunRowBands(pRef, [&](int first, int last) {
        // The entries this band built in the last three rows, row y at (y % 3) * w + x.
        std::vector<const L_MAT*> built(bShare ? 3 * static_cast<size_t>(w) : 0);
        for (int y = first; y < last; ++y) {
          L_MAT* pNext = m_rgpRowMatrix[size_t(y)];
          const L_MAT** builtRow = bShare ? built.data() + size_t(y % 3) * size_t(w) : nullptr;
          if (builtRow) std::fill(builtRow, builtRow + w, nullptr);
          if (!pNext) continue;
          const uint8_t* row = pUnknown->GetBuffer(0, uint32_t(y));
          for (int x = 0; x < w; ++x) {
            if (row[x] == 255) continue;
            uint32_t wanted = OFF_CENTRE;
            for (int e = 0; bShare && e < 12; ++e) {
              const int ny = y + e / 5 - 2, nx = x + e % 5 - 2;
              if (ny < first || nx < 0 || nx >= w) continue;
              if (const L_MAT* pEarlier = built[size_t(ny % 3) * size_t(w) + size_t(nx)]) {
                pNext->w[e] = pEarlier->w[24 - e];
                wanted &= ~(1u << e);
              }
            }
            SetWeights(x, y, pNext, w, h, wanted);
            if (builtRow) builtRow[x] = pNext;
            ++pNext;
          }
        }
        return true;
      }))
    return false;
  SetProgress(10);
  return true;
}

void CLaplasianMattingOptimize::GetLMatValue_Color(int x, int y, L_MAT* pMat, int nWidth, int nHeight) {
  SetWeights(x, y, pMat, nWidth, nHeight, OFF_CENTRE);
}

void CLaplasianMattingOptimize::SetWeights(int x, int y, L_MAT* pMat, int nWidth, int nHeight, uint32_t nWanted) {
  double sums[25];
  WindowTermSums(m_param.pRefImage, m_chMean, m_chDeviation, m_param.bSmallWindow, x, y, nWidth, nHeight, sums,
                 nWanted);
  int others = 0;
  for (int k = 0; k < 25; ++k) {
    if (k == 12) continue;
    if (nWanted >> k & 1) {
      // Saturate rather than wrap: a pixel far off its windows' colour line must not flip sign.
      const double v = std::trunc(sums[k] * 1000.0 + 0.5);
      pMat->w[k] = int16_t(std::clamp(v, -32768.0, 32767.0));
    }
    others += pMat->w[k];
  }
  pMat->w[12] = int16_t(std::clamp(-others, -32768, 32767));
}

namespace {

// One pixel's sums for a pass over the rows dy0..dy1 and columns dx0..dx1 of its square, the
// centre included: s of the previous alphas times their weights, t of the weights, a of their
// sizes.
struct PassSums {
  int64_t s = 0, t = 0, a = 0;
};

inline void AddSquare(PassSums& sums, const uint16_t* prev, ptrdiff_t stride, const int16_t* weights, int dy0,
                      int dy1, int dx0, int dx1) {
  for (int dy = dy0; dy <= dy1; ++dy) {
    const uint16_t* prevRow = prev + ptrdiff_t(dy) * stride;
    const int16_t* weightRow = weights + (dy + 2) * 5 + 2;
#pragma GCC unroll 5
    for (int dx = dx0; dx <= dx1; ++dx) {
      const int64_t weight = weightRow[dx];
      sums.s += prevRow[dx] * weight;
      sums.t += weight;
      sums.a += std::abs(weight);
    }
  }
}

}  // namespace

bool CLaplasianMattingOptimize::DoProcess(ALGORITHM_TASK* pTask) {
  const CChannel16& prev = m_chPrevAlpha;
  CChannel16* pAlpha = m_param.pAlpha;
  const CChannel8* pUnknown = m_param.pchUnknown;
  const int w = int(pAlpha->m_nWidth), h = int(pAlpha->m_nHeight);
  const int reach = m_param.bSmallWindow ? 1 : 2;  // the small window's outer entries are 0
  const int from = std::max(pTask->nDstFrom, 0), to = std::min(pTask->nDstTo, h);
  for (int y = from; y < to; ++y) {
    const L_MAT* pMat = m_rgpRowMatrix[size_t(y)];
    if (!pMat) continue;
    const uint8_t* row = pUnknown->GetBuffer(0, uint32_t(y));
    uint16_t* out = pAlpha->GetBuffer(0, uint32_t(y));
    const uint16_t* centre = prev.GetBuffer(0, uint32_t(y));
    const int dy0 = std::max(-reach, -y), dy1 = std::min(reach, h - 1 - y);
    const bool bInnerRow = dy0 == -reach && dy1 == reach;
    for (int x = 0; x < w; ++x) {
      if (row[x] == 255) continue;
      // Integer sums over the square with the centre, which is then taken out again; the
      // square of a pixel away from the edges has constant bounds.
      PassSums sums;
      if (bInnerRow && x >= reach && x < w - reach) {
        if (reach == 2)
          AddSquare(sums, centre + x, w, pMat->w, -2, 2, -2, 2);
        else
          AddSquare(sums, centre + x, w, pMat->w, -1, 1, -1, 1);
      } else {
        AddSquare(sums, centre + x, w, pMat->w, dy0, dy1, std::max(-reach, -x), std::min(reach, w - 1 - x));
      }
      const int64_t self = pMat->w[12];
      const int64_t s = sums.s - centre[x] * self, t = sums.t - self, a = sums.a - std::abs(self);
      ++pMat;
      if (std::abs(t) > a / 10) out[x] = uint16_t(std::clamp<int64_t>((s + t / 2) / t, 0, 65535));
    }
  }
  return true;
}
