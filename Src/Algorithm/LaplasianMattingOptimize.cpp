#include "LaplasianMattingOptimize.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "RowBands.h"
#include "TarnholtNew.h"

namespace {

// The regularising floor of a window's variance: flat windows still pull their pixels together.
constexpr double VARIANCE_FLOOR = 1000.0;

uint16_t Channel(const CPixel16& p, int c) { return c == 2 ? p.r : c == 1 ? p.g : p.b; }

}  // namespace

bool BuildWindowStatistics(const CTarnholtImage16* pRef, CChannel16* pMean, CChannel16* pDeviation) {
  const int w = int(pRef->m_nWidth);
  return RunRowBands(pRef, [&](int first, int last) {
    for (int y = first; y < last; ++y) {
      for (int x = 0; x < w; ++x) {
        CPixel16 window[9];
        int lo[3] = {65535, 65535, 65535}, hi[3] = {0, 0, 0};
        uint32_t sum[3] = {0, 0, 0};
        for (int j = 0; j < 9; ++j) {
          window[j] = pRef->GetPixelSafe(x + j % 3 - 1, y + j / 3 - 1);
          for (int c = 0; c < 3; ++c) {
            const int v = Channel(window[j], c);
            lo[c] = std::min(lo[c], v);
            hi[c] = std::max(hi[c], v);
            sum[c] += uint32_t(v);
          }
        }
        const int range[3] = {hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]};
        const int c = (range[2] >= range[1] && range[2] >= range[0]) ? 2 : range[1] > range[0] ? 1 : 0;
        const uint32_t mean = sum[c] / 9;
        double squares = 0;
        for (const CPixel16& p : window) {
          const double d = double(Channel(p, c)) - double(mean);
          squares += d * d;
        }
        const int deviation = int(std::sqrt(squares / 9)) / 4;
        pMean->Set(uint32_t(x), uint32_t(y), uint16_t(mean));
        pDeviation->Set(uint32_t(x), uint32_t(y), uint16_t(c * 16384 + deviation));
      }
    }
    return true;
  });
}

void WindowTermSums(const CTarnholtImage16* pRef, const CChannel16& mean, const CChannel16& deviation,
                    bool bSmallWindow, int x, int y, int nWidth, int nHeight, double sums[25]) {
  std::fill(sums, sums + 25, 0.0);
  const int reach = bSmallWindow ? 1 : 2;
  const CPixel16 pi = pRef->GetPixel(uint32_t(x), uint32_t(y));
  for (int dy = -reach; dy <= reach; ++dy) {
    for (int dx = -reach; dx <= reach; ++dx) {
      const int nx = x + dx, ny = y + dy;
      if (nx < 0 || ny < 0 || nx >= nWidth || ny >= nHeight) continue;
      int kx0 = std::max(std::max(x, nx) - 1, 0), kx1 = std::min(std::min(x, nx) + 1, nWidth - 1);
      int ky0 = std::max(std::max(y, ny) - 1, 0), ky1 = std::min(std::min(y, ny) + 1, nHeight - 1);
      if (bSmallWindow) kx0 = kx1 = x, ky0 = ky1 = y;
      const CPixel16 pj = pRef->GetPixel(uint32_t(nx), uint32_t(ny));
      double sum = 0;
      for (int ky = ky0; ky <= ky1; ++ky) {
        for (int kx = kx0; kx <= kx1; ++kx) {
          const uint16_t stored = deviation.Get(uint32_t(kx), uint32_t(ky));
          const int c = stored >> 14;
          const double s4 = 4.0 * (stored & 0x3FFF);
          const int64_t mu = mean.Get(uint32_t(kx), uint32_t(ky));
          const int64_t product = (int64_t(Channel(pi, c)) - mu) * (int64_t(Channel(pj, c)) - mu);
          double term = -(1.0 + double(product) / (VARIANCE_FLOOR + s4 * s4)) / 9.0;
          if (dx == 0 && dy == 0) term += 1.0;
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

  m_rgpRowMatrix.assign(size_t(h), nullptr);
  L_MAT* pNext = m_pMatrix;
  const CChannel8* pUnknown = m_param.pchUnknown;
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = pUnknown->GetBuffer(0, uint32_t(y));
    for (int x = 0; x < w; ++x) {
      if (row[x] == 255) continue;
      if (!m_rgpRowMatrix[size_t(y)]) m_rgpRowMatrix[size_t(y)] = pNext;
      GetLMatValue_Color(x, y, pNext++, w, h);
    }
  }
  SetProgress(10);
  return true;
}

void CLaplasianMattingOptimize::GetLMatValue_Color(int x, int y, L_MAT* pMat, int nWidth, int nHeight) {
  double sums[25];
  WindowTermSums(m_param.pRefImage, m_chMean, m_chDeviation, m_param.bSmallWindow, x, y, nWidth, nHeight, sums);
  int others = 0;
  for (int k = 0; k < 25; ++k) {
    // Saturate rather than wrap: a pixel far off its windows' colour line must not flip sign.
    const double v = std::trunc(sums[k] * 1000.0 + 0.5);
    pMat->w[k] = int16_t(std::clamp(v, -32768.0, 32767.0));
    if (k != 12) others += pMat->w[k];
  }
  pMat->w[12] = int16_t(std::clamp(-others, -32768, 32767));
}

bool CLaplasianMattingOptimize::DoProcess(ALGORITHM_TASK* pTask) {
  const CChannel16& prev = m_chPrevAlpha;
  CChannel16* pAlpha = m_param.pAlpha;
  const CChannel8* pUnknown = m_param.pchUnknown;
  const int w = int(pAlpha->m_nWidth), h = int(pAlpha->m_nHeight);
  const int from = std::max(pTask->nDstFrom, 0), to = std::min(pTask->nDstTo, h);
  for (int y = from; y < to; ++y) {
    const L_MAT* pMat = m_rgpRowMatrix[size_t(y)];
    if (!pMat) continue;
    const uint8_t* row = pUnknown->GetBuffer(0, uint32_t(y));
    for (int x = 0; x < w; ++x) {
      if (row[x] == 255) continue;
      int64_t s = 0, t = 0, a = 0;
      for (int dy = -2; dy <= 2; ++dy) {
        const int ny = y + dy;
        if (ny < 0 || ny >= h) continue;
        const uint16_t* prevRow = prev.GetBuffer(0, uint32_t(ny));
        for (int dx = -2; dx <= 2; ++dx) {
          const int nx = x + dx;
          if (nx < 0 || nx >= w || (dx == 0 && dy == 0)) continue;
          const int64_t weight = pMat->w[(dy + 2) * 5 + dx + 2];
          s += prevRow[nx] * weight;
          t += weight;
          a += std::abs(weight);
        }
      }
      ++pMat;
      if (std::abs(t) > a / 10) pAlpha->Set(uint32_t(x), uint32_t(y), uint16_t(std::clamp<int64_t>((s + t / 2) / t, 0, 65535)));
    }
  }
  return true;
}
