#include "ResEnhance.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {
// Bands reach this far past their own rows: the window and the 3 x 3 gradient need two, the
// rest keeps the band split well clear of them.
constexpr int BAND_OVERLAP = 16;
// Gradients up to this stay flat (edge strength 0).
constexpr int FLAT_GRADIENT = 16;
// How far a luminance is pushed away from its window's mid-range, out of 256.
constexpr int STEEPEN = 500;
}  // namespace

CResEnhance::CResEnhance() = default;

bool CResEnhance::RadiusFromStored(const void* pBytes, size_t nBytes, double& dRadius) {
  if (!pBytes || nBytes != sizeof(double)) return false;
  double r;
  std::memcpy(&r, pBytes, sizeof r);
  if (!std::isfinite(r)) return false;
  dRadius = std::clamp(r, MIN_RADIUS, MAX_RADIUS);
  return true;
}

bool CResEnhance::DoAlgorithm() {
  if (!m_pParam || !m_pSrcImage || !m_pSrcImage->m_pBuffer || !m_pDstImage || m_pDstImage == m_pSrcImage) {
    return false;
  }
  std::memcpy(&m_dRadius, m_pParam, sizeof m_dRadius);
  if (!std::isfinite(m_dRadius)) return false;
  // Bands write their rows into a destination of the source's size.
  if (!m_pDstImage->Create(m_pSrcImage->m_nWidth, m_pSrcImage->m_nHeight)) return false;
  if (!SplitToTasks(BAND_OVERLAP, 0)) return false;
  m_nRange = int(std::clamp(std::trunc(2 * m_dRadius * m_dRadius), 3.0, 8.0));
  PrepareOrderSearch();
  return ProcessAllTasks();
}

void CResEnhance::PrepareOrderSearch() {
  int n = 0;
  for (int i = 0; n < 256; ++i) {
    m_rgOrder[i] = {uint8_t(n), int8_t(-((i + 2) / 4)), int8_t((i + 4) / 4), int8_t(-((i + 3) / 4)),
                    int8_t((i + 5) / 4)};
    n += (i + 1) / 2 + 1;
  }
}

const CResEnhance::ORDER_STEP& CResEnhance::Window() const {
  for (const ORDER_STEP& step : m_rgOrder) {
    if (step.nCount >= m_nRange) return step;
  }
  return m_rgOrder[0];  // never: the range stays below the table's largest count
}

bool CResEnhance::DoProcess(ALGORITHM_TASK* pTask) {
  CChannel8 edge;
  return BuildEdgeMap(pTask, &edge) && Enhance(pTask, &edge);
}

bool CResEnhance::BuildEdgeMap(ALGORITHM_TASK* pTask, CChannel8* pEdge) {
  CChannel8 gray;
  if (!pTask->pSrcImage->BuildGrayChannel(&gray) || !pEdge->Create(gray.m_nWidth, gray.m_nHeight)) return false;
  const int w = int(gray.m_nWidth), h = int(gray.m_nHeight);
  std::memset(pEdge->m_pBuffer, 0, pEdge->m_nTotalPixel);
  for (int y = 1; y < h - 1; ++y) {
    const uint8_t* up = gray.GetBuffer(0, uint32_t(y - 1));
    const uint8_t* mid = up + w;
    const uint8_t* down = mid + w;
    uint8_t* out = pEdge->GetBuffer(0, uint32_t(y));
    for (int x = 1; x < w - 1; ++x) {
      const int gx = std::abs(up[x - 1] + mid[x - 1] + down[x - 1] - up[x + 1] - mid[x + 1] - down[x + 1]);
      const int gy = std::abs(up[x - 1] + up[x] + up[x + 1] - down[x - 1] - down[x] - down[x + 1]);
      const int g = std::min(std::max(gx, gy), 255);
      out[x] = g <= FLAT_GRADIENT ? 0 : uint8_t((g - FLAT_GRADIENT) * 255 / 240);
    }
  }
  return true;
}

bool CResEnhance::Enhance(ALGORITHM_TASK* pTask, CChannel8* pEdge) {
  CTarnholtImage16* pDst = pTask->pDstImage;
  if (!pDst->DuplicateFrom(pTask->pSrcImage)) return false;
  pDst->ToYUV();
  CChannel16 luma;  // the luminance before any change: every window reads it
  const int W = int(pDst->m_nWidth), H = int(pDst->m_nHeight);
  CScratch<uint16_t> columnMax, columnMin;
  if (!luma.DuplicateFrom(pDst, 2) || !columnMax.Allocate(uint64_t(W)) || !columnMin.Allocate(uint64_t(W))) {
    return false;
  }
  const ORDER_STEP& win = Window();
  uint16_t* out = reinterpret_cast<uint16_t*>(pDst->m_pBuffer) + 2;
  // Each pixel's window extremes in two steps: per column over the window's rows, then over
  // the window's columns.
  for (int y = -win.nTop; y < H - win.nBottom; ++y) {
    const uint16_t* first = luma.GetBuffer(0, uint32_t(y + win.nTop));
    std::copy_n(first, W, columnMax.get());
    std::copy_n(first, W, columnMin.get());
    for (int r = y + win.nTop + 1; r < y + win.nBottom; ++r) {
      const uint16_t* row = luma.GetBuffer(0, uint32_t(r));
      for (int x = 0; x < W; ++x) {
        columnMax[size_t(x)] = std::max(columnMax[size_t(x)], row[x]);
        columnMin[size_t(x)] = std::min(columnMin[size_t(x)], row[x]);
      }
    }
    const uint16_t* lum = luma.GetBuffer(0, uint32_t(y));
    const uint8_t* edge = pEdge->GetBuffer(0, uint32_t(y));
    uint16_t* outRow = out + size_t(y) * W * 4;
    for (int x = -win.nLeft; x < W - win.nRight; ++x) {
      int mx = 0, mn = 65535;
      for (int c = x + win.nLeft; c < x + win.nRight; ++c) {
        mx = std::max(mx, int(columnMax[size_t(c)]));
        mn = std::min(mn, int(columnMin[size_t(c)]));
      }
      const int weight = edge[x] * 144 / 256 + 64;
      const int Y = lum[x];
      const int mid = (mx + mn) >> 1;
      int v = Y + (((Y - mid) * STEEPEN) >> 8);
      v = (v * weight + Y * (255 - weight)) >> 8;
      outRow[size_t(x) * 4] = uint16_t(std::clamp(v, mn, mx));
    }
  }
  pDst->ToRGB();
  return true;
}
