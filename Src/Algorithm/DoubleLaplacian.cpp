/*
 * Relaxes an alpha channel by repeated weighted averaging over 5 x 5 neighbourhoods. DoAlgorithm
 * has the inherited code build the weights, fills two planes from the alpha, and after each
 * BlurOneTime copies plane 0 over plane 1 so the next pass reads finished values. The alpha itself
 * is written only after the last pass.
 */
#include "DoubleLaplacian.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "RowBands.h"
#include "TarnholtNew.h"

CDoubleLaplacian::~CDoubleLaplacian() { FreeData(); }

void CDoubleLaplacian::FreeData() {
  // m_pData points into this block and is not freed by itself; clearing both pointers makes a
  // repeated call harmless.
  delete[] m_pDataBlock;
  m_pDataBlock = nullptr;
  m_pData = nullptr;
}

bool CDoubleLaplacian::DoProcess(ALGORITHM_TASK*) { return false; }

bool CDoubleLaplacian::DoAlgorithm() {
  CopyParamRecord(m_param, m_pParam);
  if (!RecordIsUsable()) return false;
  if (CallocLMatrix() == 0) return false;
  if (!CreateMatrixByColor() || !CreateData()) return false;
  for (int i = 0; i < m_param.nIterations; ++i) {
    // A pass cut short leaves plane 0 half done: the alpha is then left as it was.
    if (!BlurOneTime()) return false;
    const uint32_t n = m_param.pAlpha->m_nTotalPixel;
    std::memcpy(m_pData + n, m_pData, n * sizeof(double));
  }
  CChannel16* pAlpha = m_param.pAlpha;
  for (uint32_t i = 0; i < pAlpha->m_nTotalPixel; ++i)
    pAlpha->m_pBuffer[i] = uint16_t(std::clamp(m_pData[i], 0.0, 65535.0));
  Free();
  FreeData();
  return true;
}

bool CDoubleLaplacian::CreateData() {
  FreeData();
  const CChannel16* pAlpha = m_param.pAlpha;
  const uint64_t n = pAlpha->m_nTotalPixel;
  const uint64_t bytes = 2 * n * sizeof(double);
  // Sixteen bytes a pixel must stay below 2^31, so the limit is just under 2^27 pixels; this also
  // keeps the cast to uint32_t exact.
  if (n == 0 || bytes >= (uint64_t(1) << 31)) return false;
  m_pDataBlock = TarnholtNew(uint32_t(bytes));
  if (!m_pDataBlock) return false;
  m_pData = reinterpret_cast<double*>(m_pDataBlock);
  for (uint64_t i = 0; i < n; ++i) m_pData[i] = m_pData[n + i] = pAlpha->m_pBuffer[i];
  return true;
}

bool CDoubleLaplacian::BlurOneTime() {
  const CChannel8* pUnknown = m_param.pchUnknown;
  const int w = int(pUnknown->m_nWidth), h = int(pUnknown->m_nHeight);
  double* current = m_pData;
  // Plane 1 starts at the mask's pixel count here and at the alpha's in DoAlgorithm, so both
  // channels must have the same size.
  const double* previous = m_pData + size_t(w) * size_t(h);
  return RunRowBands(m_param.pRefImage, [&](int first, int last) {
    for (int y = first; y < last; ++y) {
      const L_MAT* pMat = m_rgpRowMatrix[size_t(y)];
      if (!pMat) continue;
      const uint8_t* row = pUnknown->GetBuffer(0, uint32_t(y));
      for (int x = 0; x < w; ++x) {
        if (row[x] == 255) continue;
        double s = 0, a = 0;
        int t = 0;
        for (int dy = -2; dy <= 2; ++dy) {
          const int ny = y + dy;
          if (ny < 0 || ny >= h) continue;
          for (int dx = -2; dx <= 2; ++dx) {
            const int nx = x + dx;
            if (nx < 0 || nx >= w || (dx == 0 && dy == 0)) continue;
            const int weight = pMat->w[(dy + 2) * 5 + dx + 2];
            s += previous[size_t(ny) * size_t(w) + size_t(nx)] * weight;
            t += weight;
            a += std::abs(weight);
          }
        }
        // The row's weights are packed, one entry for each pixel whose mask is not 255. The step
        // must come before the test below, or a pixel that fails it would shift the weights of all
        // that follow.
        ++pMat;
        // Weights can be negative and nearly cancel, which would blow up the quotient. Sums of 30
        // and -28 give t = 2 and a = 58; 2 is not above 5.8, so the pixel keeps its value. With no
        // weight at all, 0 > 0 also fails.
        if (std::abs(t) > a / 10) current[size_t(y) * size_t(w) + size_t(x)] = s / t;
      }
    }
    return true;
  });
}
