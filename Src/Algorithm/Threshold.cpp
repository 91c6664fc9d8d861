#include "Threshold.h"

#include <algorithm>

#include "ColorSpace.h"
#include "GaussBlur.h"
#include "ImageSize.h"
#include "StoredRecord.h"
#include "TarnholtNew.h"
#include "TarnholtRandom.h"

namespace {

// Grey below lo turns black, from hi on white, a straight ramp between. In 64 bits, so that no
// transition width can overflow the ramp's product.
class CSoftThreshold {
 public:
  CSoftThreshold(int64_t nCentre, int64_t nHalfWidth)
      : m_nLow(std::max<int64_t>(nCentre - nHalfWidth, 0)), m_nHigh(std::min<int64_t>(nCentre + nHalfWidth, 65535)) {}
  uint16_t operator()(int64_t nGrey) const {
    if (nGrey < m_nLow) return 0;
    if (nGrey >= m_nHigh) return 65535;
    return uint16_t((nGrey - m_nLow) * 65535 / (m_nHigh - m_nLow));
  }

 private:
  int64_t m_nLow, m_nHigh;
};

void SetGrey(CPixel16& p, uint16_t v) { p.r = p.g = p.b = v; }

// The adaptive method's reduced copy: the longer side 100 pixels, the shorter in proportion
// but never below 1, so that a long strip still has a row (or column) to work on.
void ReducedSize(int64_t w, int64_t h, int& rw, int& rh) {
  if (w > h) {
    rw = 100;
    rh = int(std::max<int64_t>(h * 100 / w, 1));
  } else {
    rh = 100;
    rw = int(std::max<int64_t>(w * 100 / h, 1));
  }
}

// Offsets of -8..7 for the diffusion's weights, four bits of a draw at a time from a
// generator of the run's own, which one draw of the process-wide generator seeds: the run
// takes the process lock once instead of five times a pixel.
class CWeightJitter {
 public:
  CWeightJitter() : m_random(uint32_t(TarnholtRand())) {}
  int Next() {
    if (m_nLeft == 0) {
      m_nBits = uint32_t(m_random.Rand());
      m_nLeft = 7;  // 31 random bits a draw
    }
    const int offset = int(m_nBits & 15) - 8;
    m_nBits >>= 4;
    --m_nLeft;
    return offset;
  }

 private:
  CTarnholtRandom m_random;
  uint32_t m_nBits = 0;
  int m_nLeft = 0;
};

}  // namespace

CThreshold::_PARAM_ CThreshold::_PARAM_::StoredCopy() const {
  _PARAM_ stored = *this;
  stored.nPadding0 = 0;
  return stored;
}

CThreshold::_PARAM_ CThreshold::ParamFromStored(const void* pBytes, size_t nBytes) {
  _PARAM_ param;
  LoadStoredRecord(param, pBytes, nBytes);
  param.nPadding0 = 0;
  param.nThreshold = std::clamp(param.nThreshold, 0, 100);
  param.nLevel = std::clamp(param.nLevel, 0, 100);
  param.nSize = std::clamp(param.nSize, 0, 100);
  return param;
}

bool CThreshold::DoAlgorithm() {
  CopyParamRecord(m_param, m_pParam);
  if (!m_pDstImage || !m_pDstImage->DuplicateFrom(m_pSrcImage)) return false;
  switch (m_param.nMethod) {
    case METHOD_FIXED:
      return NormalBW();
    case METHOD_ADAPTIVE:
      return AdaptiveBW();
    case METHOD_DIFFUSE:
      return ShakeBW();
    case METHOD_HALFTONE:
      return HalftoneBW();
    default:
      return true;
  }
}

void CThreshold::AddDif(uint16_t* pValue, int nError, int nWeight, int nOffset) {
  const int weight = nWeight + nOffset;
  if (weight > 0) *pValue = uint16_t(std::clamp(*pValue + nError * weight / 100, 0, 65535));
}

void CThreshold::AddDif(unsigned char* pValue, int nError, int nWeight) {
  *pValue = uint8_t(std::clamp(*pValue + nError * nWeight / 100, 0, 255));
}

bool CThreshold::NormalBW() {
  CTarnholtImage16* pDst = m_pDstImage;
  const CSoftThreshold threshold(int64_t(m_param.nThreshold) * 65535 / 100, 20 * int64_t(m_param.nLevel));
  const uint32_t w = pDst->m_nWidth, h = pDst->m_nHeight;
  for (uint32_t y = 0; y < h; ++y) {
    CPixel16* row = pDst->GetBuffer(0, y);
    for (uint32_t x = 0; x < w; ++x) SetGrey(row[x], threshold(row[x].GetGray2()));
    if (y % 100 == 0) SetProgress(int(int64_t(y) * 100 / h));
  }
  return true;
}

bool CThreshold::AdaptiveBW() {
  CTarnholtImage16* pDst = m_pDstImage;
  const uint32_t w = pDst->m_nWidth, h = pDst->m_nHeight;
  int rw, rh;
  ReducedSize(w, h, rw, rh);

  CImageSize resize;
  CTarnholtImage16 reduced, blurred;
  if (!resize.BicubicResize(pDst, &reduced, rw, rh, CImageSize::CUBIC_B, CImageSize::CUBIC_C)) return false;
  SetProgress(10);
  if (AssertAbort()) return false;
  CGaussBlur blur;
  blur.SetProgressInfo(this, 10, 20);
  if (!blur.GaussBlur(&reduced, &blurred, 1)) return false;
  SetProgress(20);
  if (AssertAbort()) return false;
  for (uint32_t i = 0; i < blurred.m_nTotalPixel; ++i) {
    CPixel16& p = blurred.m_pBuffer[i];
    p.a = uint16_t(p.GetGray2());
  }

  // The brightest and darkest grey over columns x - R .. x + R - 1 and rows y - R .. y + R - 1,
  // one direction at a time: across into `reduced` (red the maximum, green the minimum), then
  // down into `blurred`.
  const int radius = std::max(m_param.nSize / 5 + 1, 1);
  for (int y = 0; y < rh; ++y)
    for (int x = 0; x < rw; ++x) {
      uint16_t mx = 0, mn = 65535;
      for (int i = std::max(x - radius, 0); i < std::min(x + radius, rw); ++i) {
        const uint16_t g = blurred.GetBuffer(uint32_t(i), uint32_t(y))->a;
        mx = std::max(mx, g);
        mn = std::min(mn, g);
      }
      CPixel16* p = reduced.GetBuffer(uint32_t(x), uint32_t(y));
      p->r = mx;
      p->g = mn;
    }
  for (int y = 0; y < rh; ++y)
    for (int x = 0; x < rw; ++x) {
      int mx = 0, mn = 65535;
      for (int i = std::max(y - radius, 0); i < std::min(y + radius, rh); ++i) {
        const CPixel16* p = reduced.GetBuffer(uint32_t(x), uint32_t(i));
        mx = std::max<int>(mx, p->r);
        mn = std::min<int>(mn, p->g);
      }
      // A flat neighbourhood gets a range of at least 30000 to place its threshold in, on the
      // far side of its brightness, so that flat paper stays white and flat ink black.
      if (mx - mn < 30000) {
        const int d = 30000 - (mx - mn);
        if ((mx + mn) / 2 <= 32768)
          mx += d;
        else
          mn -= d;
        mx = std::min(mx, 65535);
        mn = std::max(mn - d / 2, 0);
      }
      blurred.PutPixel(uint32_t(x), uint32_t(y), CPixel16(uint16_t(mx), uint16_t(mn), 0, 0));
    }

  SetProgress(50);
  if (AssertAbort()) return false;
  CTarnholtImage16 range;
  resize.SetProgressInfo(this, 50, 80);
  resize.m_nPartStart = 0;
  resize.m_nPartEnd = 100;
  if (!resize.FastBilinearResize(&blurred, &range, int(w), int(h))) return false;
  SetProgress(80);
  if (AssertAbort()) return false;

  const int64_t halfWidth = 15 * int64_t(m_param.nLevel);
  for (uint32_t y = 0; y < h; ++y) {
    CPixel16* row = pDst->GetBuffer(0, y);
    const CPixel16* limits = range.GetBuffer(0, y);
    for (uint32_t x = 0; x < w; ++x) {
      const int64_t mx = limits[x].r, mn = limits[x].g;
      const CSoftThreshold threshold(mn + (mx - mn) * m_param.nThreshold / 100, halfWidth);
      SetGrey(row[x], threshold(row[x].GetGray2()));
    }
  }
  SetProgress(100);
  return true;
}

bool CThreshold::ShakeBW() {
  CTarnholtImage16* pDst = m_pDstImage;
  const int w = int(pDst->m_nWidth), h = int(pDst->m_nHeight);
  // The working grey of the current row and the two below it, which are all the error reaches;
  // the pixels' own alpha is left alone.
  CScratch<uint16_t> work;
  if (!work.Allocate(3 * uint64_t(w))) return false;
  const auto row = [&](int y) { return work.get() + size_t(y % 3) * size_t(w); };
  const auto load = [&](int y) {
    if (y >= h) return;
    const CPixel16* p = pDst->GetBuffer(0, uint32_t(y));
    uint16_t* g = row(y);
    for (int x = 0; x < w; ++x) g[x] = uint16_t(p[x].GetGray2());
  };
  load(0);
  load(1);
  CWeightJitter jitter;
  for (int y = 0; y < h; ++y) {
    load(y + 2);
    uint16_t* r0 = row(y);
    uint16_t* r1 = row(y + 1);
    uint16_t* r2 = row(y + 2);
    CPixel16* out = pDst->GetBuffer(0, uint32_t(y));
    // Signed comparisons: an image under 3 pixels wide (high) spreads nothing across (down).
    const bool down = y < h - 2;
    for (int x = 0; x < w; ++x) {
      const int v = r0[x];
      const int white = v > 32768 ? 65535 : 0;
      const int error = v - white;
      SetGrey(out[x], uint16_t(white));
      const bool across = x < w - 2;
      if (across) {
        AddDif(&r0[x + 1], error, 28, jitter.Next());
        AddDif(&r0[x + 2], error, 14, jitter.Next());
      }
      if (down) {
        AddDif(&r1[x], error, 28, jitter.Next());
        AddDif(&r2[x], error, 14, jitter.Next());
        if (across) AddDif(&r2[x + 2], error, 14, jitter.Next());
      }
    }
    if (y % 100 == 0) SetProgress(int(int64_t(y) * 95 / h));
  }
  SetProgress(100);
  return true;
}

bool CThreshold::HalftoneBW() {
  CTarnholtImage16* pDst = m_pDstImage;
  const uint32_t w = pDst->m_nWidth, h = pDst->m_nHeight;
  const uint32_t cw = (w + 3) / 4, ch = (h + 3) / 4;
  CScratch<uint8_t> cells;
  if (!cells.Allocate(uint64_t(cw) * ch)) return false;
  for (uint32_t cy = 0; cy < ch; ++cy)
    for (uint32_t cx = 0; cx < cw; ++cx) {
      const uint32_t x1 = std::min(cx * 4 + 4, w), y1 = std::min(cy * 4 + 4, h);
      int64_t sum = 0;
      for (uint32_t y = cy * 4; y < y1; ++y)
        for (uint32_t x = cx * 4; x < x1; ++x) sum += pDst->GetBuffer(x, y)->GetGray2();
      const int64_t count = int64_t(x1 - cx * 4) * (y1 - cy * 4);
      cells[size_t(cy) * cw + cx] = g_sRGBTab[sum / count];
    }
  SetProgress(10);

  // Eighteen levels a cell (0..17, of which 16 and 17 are all white), the rest carried on.
  for (uint32_t cy = 0; cy < ch; ++cy)
    for (uint32_t cx = 0; cx < cw; ++cx) {
      unsigned char* cell = &cells[size_t(cy) * cw + cx];
      const int q = *cell / 15, error = *cell - 15 * q;
      *cell = uint8_t(q);
      const bool right = cx + 1 < cw, below = cy + 1 < ch;
      if (right) AddDif(cell + 1, error, 40);
      if (below) AddDif(cell + cw, error, 40);
      if (right && below) AddDif(cell + cw + 1, error, 20);
    }
  SetProgress(50);

  for (uint32_t y = 0; y < h; ++y) {
    CPixel16* row = pDst->GetBuffer(0, y);
    const unsigned char* levels = &cells[size_t(y / 4) * cw];
    const uint8_t* matrix = HALFTONE_MATRIX[y % 4];
    for (uint32_t x = 0; x < w; ++x) SetGrey(row[x], matrix[x % 4] > levels[x / 4] ? 0 : 65535);
    if (y % 100 == 0) SetProgress(int(int64_t(y) * 50 / h + 50));
  }
  return true;
}
