/*
 * Thins out peaks in an image's cosine spectrum, one band of rows at a time. DoAlgorithm takes
 * over the settings and splits the image; DoProcess copies a band to its destination and walks
 * panels across it from left to right, transforming each, letting CleanPanel weaken coefficients
 * and writing the inverse back. CleanPanel judges a coefficient by the robust mean GetAverageMap
 * finds for its frequency band. The tasks share m_Param, which must be final before they start.
 */
#include "Descreen.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "ColorSpace.h"
#include "StoredRecord.h"
#include "TarnholtAssert.h"

namespace {
// CountIndex reaches at most (255 + 255) / 2 = 255, so the upper half stays 0, but a pMeans buffer
// must still hold all 512 entries because GetAverageMap writes them.
constexpr int kBands = 512;
}  // namespace

CDescreen::_PARAM_ CDescreen::_PARAM_::StoredCopy() const {
  _PARAM_ stored = *this;
  stored.nPadding = 0;
  return stored;
}

CDescreen::CDescreen() { m_nEdgeMode = 2; }

CDescreen::_PARAM_ CDescreen::ParamFromStored(const void* pBytes, size_t nBytes) {
  _PARAM_ param;
  LoadStoredRecord(param, pBytes, nBytes);
  HoldToRanges(param);
  return param.StoredCopy();
}

void CDescreen::HoldToRanges(_PARAM_& param) { param.m_nCleanStrength = std::clamp(param.m_nCleanStrength, 0, 100); }

int CDescreen::FrequencyThreshold(int nPatternSize) {
  switch (nPatternSize) {
    case PATTERN_SMALL:
      return PANEL / 3;
    case PATTERN_MEDIUM:
      return PANEL / 5;
    case PATTERN_BIG:
      return PANEL / 12;
    default:
      // Bands end at 255, so a threshold of 256 makes CleanPanel skip every coefficient.
      return PANEL;
  }
}

bool CDescreen::DoAlgorithm() {
  CopyParamRecord(m_Param, m_pParam);
  HoldToRanges(m_Param);
  if (!m_pSrcImage || !m_pDstImage) return false;
  return SplitToTasks(BAND_OVERLAP, PANEL) && ProcessAllTasks();
}

void CDescreen::GetAverageMap(const double* pMagnitudes, double* pMeans) {
  double sums[kBands] = {};
  int counts[kBands] = {};
  for (int v = 0; v < PANEL; ++v)
    for (int u = 0; u < PANEL; ++u) {
      const int b = int(CountIndex(u, v));
      sums[b] += pMagnitudes[v * PANEL + u];
      ++counts[b];
    }
  double means[kBands];
  for (int b = 0; b < kBands; ++b) means[b] = counts[b] ? sums[b] / counts[b] : 0;
  std::fill(pMeans, pMeans + kBands, 0.0);
  std::fill(counts, counts + kBands, 0);
  for (int v = 0; v < PANEL; ++v)
    for (int u = 0; u < PANEL; ++u) {
      const int b = int(CountIndex(u, v));
      const double m = pMagnitudes[v * PANEL + u];
      // The second pass leaves out the peaks, which would lift the mean they are measured by. Nine
      // magnitudes of 1 and one of 91 average 10; 91 is not below 40, so the robust mean is 1. In
      // an all-zero band 0 < 0 fails and the mean stays 0.
      if (m < 4 * means[b]) {
        pMeans[b] += m;
        ++counts[b];
      }
    }
  for (int b = 0; b < kBands; ++b) pMeans[b] = counts[b] ? pMeans[b] / counts[b] : 0;
}

void CDescreen::CleanPanel(CTransform* pPanel) const {
  std::vector<double> magnitudes(size_t(PANEL) * PANEL);
  for (size_t i = 0; i < magnitudes.size(); ++i) magnitudes[i] = std::abs(pPanel->m_pdData[i]);
  double means[kBands];
  GetAverageMap(magnitudes.data(), means);
  const int T = FrequencyThreshold(m_Param.m_nPatternSize);
  // At strength 50, t is 2.25 and scale 5: a ratio of 3 is divided by 1 + 0.75 * 5 = 4.75, and one
  // above 4.05 becomes 0. At strength 0, scale is 0, so only ratios above 6.3 change anything.
  const double k = m_Param.m_nCleanStrength, scale = k / 10, t = (100 - k) / 40 + 1;
  for (int v = 0; v < PANEL; ++v)
    for (int u = 0; u < PANEL; ++u) {
      const int b = int(CountIndex(u, v));
      if (b <= T) continue;
      double& c = *pPanel->GetResultBuf(u, v);
      const double m = std::abs(c), mean = means[b];
      if (m < mean) continue;
      // A band whose robust mean is 0 keeps a coefficient of 0 and loses any other.
      const double ratio = mean > 0 ? m / mean : (m > 0 ? std::numeric_limits<double>::infinity() : 0);
      if (ratio > 1.8 * t)
        c = 0;
      else if (ratio > t)
        c /= 1 + (ratio - t) * scale;
    }
}

bool CDescreen::DoProcess(ALGORITHM_TASK* pTask) {
  const CTarnholtImage16* pSrc = pTask->pSrcImage;
  CTarnholtImage16* pDst = pTask->pDstImage;
  const int w = int(pSrc->m_nWidth), h = int(pSrc->m_nHeight);
  TARNHOLT_ASSERT(h <= PANEL);
  if (h > PANEL) return false;
  if (pDst != pSrc) std::copy_n(pSrc->m_pBuffer, size_t(w) * size_t(h), pDst->m_pBuffer);
  const bool bFast = m_Param.m_bFastProcess != 0;
  const int nPanels = bFast ? 1 : 3;
  CTransform panels[3];
  for (int p = 0; p < nPanels; ++p)
    if (!panels[p].Create(PANEL_ORDER)) return false;
  if (bFast) pDst->ToYUV();

  // A band lower than a panel repeats its last row below it.
  const int rows = std::min(PANEL, h);
  uint16_t CPixel16::*const fields[3] = {&CPixel16::r, &CPixel16::g, &CPixel16::b};
  for (int j = 0; j < (w + PANEL_STRIDE - 1) / PANEL_STRIDE; ++j) {
    // The first panel starts 32 columns left of the image, on mirrored pixels. A width of 200
    // takes two panels, at -32 and 160; the second writes columns 160 to 199.
    const int c0 = PANEL_STRIDE * j - BAND_OVERLAP;
    for (int k = 0; k < PANEL; ++k) {
      const CPixel16* pRow = pDst->GetBuffer(0, uint32_t(std::min(k, h - 1)));
      for (int c = 0; c < PANEL; ++c) {
        const CPixel16& px = pRow[MirrorIndex(c0 + c, w)];
        for (int p = 0; p < nPanels; ++p) *panels[p].GetResultBuf(c, k) = g_sRGBTab[px.*fields[p]];
      }
    }
    for (int p = 0; p < nPanels; ++p) {
      panels[p].Dct(true);
      CleanPanel(&panels[p]);
      panels[p].Dct(false);
    }
    // Later panels overwrite the columns they share with this one.
    const int from = std::max(c0, 0), to = std::min(c0 + PANEL, w);
    for (int k = 0; k < rows; ++k) {
      CPixel16* pRow = pDst->GetBuffer(0, uint32_t(k));
      for (int x = from; x < to; ++x)
        for (int p = 0; p < nPanels; ++p) {
          // The transform can overshoot, so the rounded value is clamped before it indexes the 256
          // levels of g_sRGB.
          const int v = std::clamp(int(*panels[p].GetResultBuf(x - c0, k) + 0.5), 0, 255);
          pRow[x].*fields[p] = g_sRGB[v];
        }
    }
  }
  if (bFast) pDst->ToRGB();
  return true;
}
