/*
 * Stretches each pixel's channels between limits taken from the brightness around it. DoAlgorithm
 * shrinks the source, has CreateMaxMinMap find the local extremes there, and enlarges that map
 * into m_bmpMaxMin before it splits the work. The tasks then only read the shared map, while
 * DoProcess turns each map pixel into limits and passes every channel through GetValueFromMinMax.
 * The map must therefore be complete, and at source size, before the first task runs.
 */
#include "Defog.h"

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "ColorSpace.h"
#include "GaussBlur.h"
#include "ImageSize.h"
#include "StoredRecord.h"

namespace {
// S(i / 65535) for every 16-bit value: the stretch reads three of them per channel.
const std::vector<double>& GammaTable() {
  // A function-local static is built once, on first use, and C++ makes concurrent first calls wait
  // for it, so tasks can share it.
  static const std::vector<double> table = [] {
    std::vector<double> t(65536);
    for (int i = 0; i < 65536; ++i) t[size_t(i)] = CColorSpace::LineToGamma(i / 65535.0);
    return t;
  }();
  return table;
}

// The tone anchor of a local mid level: 100 in dark surroundings up to 200 in bright ones.
int ToneAnchor(int mid) {
  if (mid < 10000) return 100;
  // Rises evenly between the two plateaus: a mid level of 20000 gives 150.
  if (mid < 30000) return (mid - 10000) / 200 + 100;
  return 200;
}

// Largest and smallest of the window [i - h, i + h) along one line of n values a stride apart.
void SlideMaxMin(const uint16_t* pMax, const uint16_t* pMin, uint16_t* pOutMax, uint16_t* pOutMin, int n,
                 int stride, int h) {
  for (int i = 0; i < n; ++i) {
    int mx = 0, mn = 65535;
    // The window is cut off at the ends of the line. With h = 20 it spans 40 values, but only 0 to
    // 19 for i = 0.
    for (int j = std::max(i - h, 0); j < std::min(i + h, n); ++j) {
      mx = std::max<int>(mx, pMax[size_t(j) * stride]);
      mn = std::min<int>(mn, pMin[size_t(j) * stride]);
    }
    pOutMax[size_t(i) * stride] = uint16_t(mx);
    pOutMin[size_t(i) * stride] = uint16_t(mn);
  }
}
}  // namespace

unsigned short GetValueFromMinMax(int value, int lo, int hi) {
  const std::vector<double>& S = GammaTable();
  const auto at = [&](int v) { return S[size_t(std::clamp(v, 0, 65535))]; };
  const double span = at(hi) - at(lo);
  // An empty or reversed range gives 0 here instead of a division by zero.
  double n = span > 0 ? (at(value) - at(lo)) / span : 0.0;
  n = std::clamp(n, 0.0, 1.0);
  return uint16_t(std::clamp(CColorSpace::GammaToLine(n) * 65535.0, 0.0, 65535.0));
}

CDefog::_PARAM_ CDefog::ParamFromStored(const void* pBytes, size_t nBytes) {
  _PARAM_ param;
  param.m_nWindow = DIALOG_WINDOW;
  LoadStoredRecord(param, pBytes, nBytes);
  param.nPadding = 0;
  param.m_nWindow = DIALOG_WINDOW;
  param.m_nStrength = std::clamp(param.m_nStrength, 0, 100);
  return param;
}

void CDefog::StretchLimits(int mx, int mn, int strength, int& lo, int& hi) {
  // t weighs the two limits against each other: bright surroundings raise the dark limit more,
  // dark ones lower the bright limit more. With mx 40000, mn 20000 and strength 50, t is 200, hi
  // 59151 and lo 10000. With 10000 and 4000, t is 100, hi 37767 and lo 1000. Strength 0 gives the
  // full range 0 to 65535.
  const int t = ToneAnchor((mx + mn) / 2);
  hi = (mx * strength + (t - strength) * 65535) / t;
  lo = mn * strength / (300 - t);
}

void CDefog::WorkingSize(int w, int h, int& nWorkW, int& nWorkH) {
  if (w > h) {
    nWorkW = LONG_SIDE;
    // 4000 x 3000 becomes 200 x 150, and smaller images are enlarged. The floor of 1 keeps very
    // narrow images from losing a side: 4000 x 10 would give 0.
    nWorkH = std::max(1, int(int64_t(h) * LONG_SIDE / w));
  } else {
    nWorkH = LONG_SIDE;
    nWorkW = std::max(1, int(int64_t(w) * LONG_SIDE / std::max(h, 1)));
  }
}

bool CDefog::DoAlgorithm() {
  CopyParamRecord(m_Param, m_pParam);
  // Beyond 0..100 the limits leave 0..65535 and could invert tones; a window of another side
  // than the dialog's, below 2 above all, leaves the max/min map empty.
  m_Param.m_nStrength = std::clamp(m_Param.m_nStrength, 0, 100);
  m_Param.m_nWindow = DIALOG_WINDOW;
  const CTarnholtImage16* pSrc = m_pSrcImage;
  if (!pSrc || !pSrc->m_pBuffer || !m_pDstImage) return false;
  int workW, workH;
  WorkingSize(int(pSrc->m_nWidth), int(pSrc->m_nHeight), workW, workH);
  CTarnholtImage16 small;
  {
    CImageSize resize;
    resize.SetProgressInfo(this, 0, 0);
    if (!resize.BicubicResize(pSrc, &small, workW, workH, CImageSize::CUBIC_B, CImageSize::CUBIC_C)) return false;
  }
  SetProgress(10);
  CTarnholtImage16 map;
  if (!CreateMaxMinMap(&small, &map)) return false;
  SetProgress(30);
  {
    CImageSize resize;
    resize.SetProgressInfo(this, 0, 0);
    // Interpolating between map pixels lets the limits change gradually across the full-size image
    // instead of in blocks.
    if (!resize.FastBilinearResize(&map, &m_bmpMaxMin, int(pSrc->m_nWidth), int(pSrc->m_nHeight))) return false;
  }
  SetProgress(50);
  // The bands write the destination's rows: one of another size starts as a copy.
  if (m_pDstImage->m_nWidth != pSrc->m_nWidth || m_pDstImage->m_nHeight != pSrc->m_nHeight) m_pDstImage->Free();
  TempModifyProgressRange(50, 100);
  // The result is held so that the progress range is restored on failure too.
  const bool ok = SplitToTasks(0, 0) && ProcessAllTasks();
  RecoverPreviousProg();
  return ok;
}

bool CDefog::CreateMaxMinMap(CTarnholtImage16* pSmall, CTarnholtImage16* pMap) {
  for (uint32_t i = 0; i < pSmall->m_nTotalPixel; ++i) {
    CPixel16& p = pSmall->m_pBuffer[i];
    const uint16_t grey = uint16_t(p.GetGray2());
    // Overwrites the caller's working copy with grey, so pSmall holds no colour afterwards.
    p.r = p.g = p.b = grey;
  }
  CTarnholtImage16 blurred;
  {
    CGaussBlur blur;
    blur.SetProgressInfo(this, 10, 20);
    // Blurring before the search keeps single stray pixels from setting the extremes of a whole
    // window.
    if (!blur.GaussBlur(pSmall, &blurred, 12.0)) return false;
  }
  // Only gives the map its size; the last loop replaces every pixel.
  if (!pMap->DuplicateFrom(pSmall)) return false;
  const int w = int(blurred.m_nWidth), h = int(blurred.m_nHeight), half = m_Param.m_nWindow / 2;
  // The window is a rectangle, so its extremes are those of the row extremes.
  std::vector<uint16_t> grey(blurred.m_nTotalPixel), rowMax(grey.size()), rowMin(grey.size()), colMax(grey.size()),
      colMin(grey.size());
  for (uint32_t i = 0; i < blurred.m_nTotalPixel; ++i) grey[i] = blurred.m_pBuffer[i].g;
  for (int y = 0; y < h; ++y) {
    const size_t row = size_t(y) * w;
    SlideMaxMin(&grey[row], &grey[row], &rowMax[row], &rowMin[row], w, 1, half);
  }
  // The second pass runs down the columns, with stride w and length h, taking maxima of the row
  // maxima and minima of the row minima.
  for (int x = 0; x < w; ++x) SlideMaxMin(&rowMax[size_t(x)], &rowMin[size_t(x)], &colMax[size_t(x)], &colMin[size_t(x)], h, w, half);
  for (uint32_t i = 0; i < pMap->m_nTotalPixel; ++i) pMap->m_pBuffer[i] = CPixel16(colMax[i], colMin[i], 0, 0);
  return true;
}

bool CDefog::DoProcess(ALGORITHM_TASK* pTask) {
  const int strength = m_Param.m_nStrength;
  const uint32_t w = pTask->pDstImage->m_nWidth;
  for (int y = pTask->nDstFrom; y < pTask->nDstTo; ++y) {
    // The task's images are addressed from the start of the band, but the map covers the whole
    // image. With nSrcFrom 100, y = 120 is row 20 of the band and row 120 of the map.
    const int row = y - pTask->nSrcFrom;
    const CPixel16* pIn = pTask->pSrcImage->GetBuffer(0, uint32_t(row));
    CPixel16* pOut = pTask->pDstImage->GetBuffer(0, uint32_t(row));
    const CPixel16* pMap = m_bmpMaxMin.GetBuffer(0, uint32_t(y));
    for (uint32_t x = 0; x < w; ++x) {
      const int mx = pMap[x].r, mn = pMap[x].g;
      int lo, hi;
      StretchLimits(mx, mn, strength, lo, hi);
      // The limits can meet, for example at strength 100 where both extremes are 0 or both 65535.
      // The pixel is then copied, as there is no range to stretch.
      if (lo < hi) {
        pOut[x].r = GetValueFromMinMax(pIn[x].r, lo, hi);
        pOut[x].g = GetValueFromMinMax(pIn[x].g, lo, hi);
        pOut[x].b = GetValueFromMinMax(pIn[x].b, lo, hi);
      } else {
        pOut[x].r = pIn[x].r;
        pOut[x].g = pIn[x].g;
        pOut[x].b = pIn[x].b;
      }
    }
  }
  return true;
}
