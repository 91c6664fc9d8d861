/*
 * Moves local contrast away from an estimated fog level. DoAlgorithm fixes the reduction factor,
 * and each stage then reads what the one before left in the members: the reduced image, the two
 * envelopes, their smoothed form with a mode per pixel, and finally the fog level. Models are
 * fitted on the reduced image but evaluated on the full-size source pixels, so detail lost in the
 * reduction still reaches the result. The stages therefore cannot be reordered or run alone.
 */
#include "AdaptiveMaskingContrast.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "LinearMatting.h"

namespace {
// Every value becomes the largest (or smallest) of its 3 x 3 neighbourhood, clipped.
bool Pass3x3(CChannel16& plane, bool bMax) {
  // The neighbourhood is read from an untouched copy; reading the plane itself would let values
  // already written spread across the whole image in one pass. Each pass thus reaches exactly one
  // pixel further.
  CChannel16 copy;
  if (!copy.DuplicateFrom(&plane)) return false;
  const int w = int(plane.m_nWidth), h = int(plane.m_nHeight);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      int v = copy.Get(uint32_t(x), uint32_t(y));
      for (int yy = std::max(y - 1, 0); yy <= std::min(y + 1, h - 1); ++yy)
        for (int xx = std::max(x - 1, 0); xx <= std::min(x + 1, w - 1); ++xx) {
          const int c = copy.Get(uint32_t(xx), uint32_t(yy));
          v = bMax ? std::max(v, c) : std::min(v, c);
        }
      plane.Set(uint32_t(x), uint32_t(y), uint16_t(v));
    }
  }
  return true;
}

uint16_t Clamp16(double v) { return uint16_t(std::clamp(v, 0.0, 65535.0)); }
}  // namespace

bool CAdaptiveMaskingContrast::DoAlgorithm() {
  CopyParamRecord(m_Param, m_pParam);
  m_Param.m_nStrength = std::clamp(m_Param.m_nStrength, 0, 100);
  if (!m_pSrcImage || !m_pSrcImage->m_pBuffer || !m_pDstImage || !m_pDstImage->DuplicateFrom(m_pSrcImage))
    return false;
  const int longSide = int(std::max(m_pSrcImage->m_nWidth, m_pSrcImage->m_nHeight));
  // The smallest whole factor that brings the longer side down to the limit: for 1200 pixels, 1200
  // / 2 = 600 is too large and 1200 / 3 = 400 fits, so the step is 3.
  m_nStep = 1;
  while (longSide / m_nStep > MAX_WORK_SIDE) ++m_nStep;
  if (!PrepareSmallImage() || AssertAbort()) return false;
  SetProgress(5);
  if (!PrepareMaxMinMap() || AssertAbort()) return false;
  SetProgress(10);
  if (!CoarseMatting() || AssertAbort()) return false;
  SetProgress(50);
  if (!FinalAdjust()) return false;
  SetProgress(100);
  return true;
}

// Each small pixel is the mean of a step x step cell. Sizes round up, so cells at the right and
// bottom may be partial: 1201 columns at step 3 give 401 cells, the last one a single column wide.
// Dividing by the counted n rather than by s * s keeps those cells from turning dark.
bool CAdaptiveMaskingContrast::PrepareSmallImage() {
  const CTarnholtImage16* pSrc = m_pSrcImage;
  if (m_nStep == 1) return m_bmpSmall.DuplicateFrom(pSrc);
  const int s = m_nStep, W = int(pSrc->m_nWidth), H = int(pSrc->m_nHeight);
  if (!m_bmpSmall.Create(uint32_t((W + s - 1) / s), uint32_t((H + s - 1) / s))) return false;
  for (int y = 0; y < int(m_bmpSmall.m_nHeight); ++y) {
    for (int x = 0; x < int(m_bmpSmall.m_nWidth); ++x) {
      int64_t r = 0, g = 0, b = 0, n = 0;
      for (int yy = y * s; yy < std::min(y * s + s, H); ++yy) {
        const CPixel16* p = pSrc->GetBuffer(0, uint32_t(yy));
        for (int xx = x * s; xx < std::min(x * s + s, W); ++xx, ++n) r += p[xx].r, g += p[xx].g, b += p[xx].b;
      }
      m_bmpSmall.PutPixel(uint32_t(x), uint32_t(y), CPixel16(uint16_t(r / n), uint16_t(g / n), uint16_t(b / n), 65535));
    }
  }
  return true;
}

bool CAdaptiveMaskingContrast::PrepareMaxMinMap() {
  const uint32_t w = m_bmpSmall.m_nWidth, h = m_bmpSmall.m_nHeight;
  // A longer side of 450 gives 2 passes each way. Below 200 there are none, and the envelopes stay
  // the plain channel maximum and minimum of each pixel.
  m_nIterations = int(std::max(w, h)) / 200;
  if (!m_chMin.Create(w, h) || !m_chMax.Create(w, h) || !m_chMode.Create(w, h)) return false;
  std::fill_n(m_chMode.m_pBuffer, m_chMode.m_nTotalPixel, uint8_t(0));
  for (uint32_t i = 0; i < m_bmpSmall.m_nTotalPixel; ++i) {
    const CPixel16& p = m_bmpSmall.m_pBuffer[i];
    m_chMax.m_pBuffer[i] = std::max({p.r, p.g, p.b});
    m_chMin.m_pBuffer[i] = std::min({p.r, p.g, p.b});
  }
  // Close the upper envelope and open the lower one.
  for (int i = 0; i < m_nIterations; ++i)
    if (!Pass3x3(m_chMax, true) || !Pass3x3(m_chMin, false)) return false;
  // As many opposite passes bring large shapes back to their size, while gaps and spots smaller
  // than the window stay removed. All passes of one direction must come before the other.
  for (int i = 0; i < m_nIterations; ++i)
    if (!Pass3x3(m_chMax, false) || !Pass3x3(m_chMin, true)) return false;
  return true;
}

// Replaces each envelope value by the prediction of a linear colour model fitted around it. Every
// second pixel in each direction is sampled: two iterations give R = 8 and at most 9 x 9 = 81
// samples. The envelope value to be predicted travels in the sample's alpha.
bool CAdaptiveMaskingContrast::CoarseMatting() {
  CChannel16 maxCopy, minCopy;
  // The fits read these copies because m_chMax and m_chMin are overwritten pixel by pixel in the
  // same loop.
  if (!maxCopy.DuplicateFrom(&m_chMax) || !minCopy.DuplicateFrom(&m_chMin)) return false;
  const int w = int(m_bmpSmall.m_nWidth), h = int(m_bmpSmall.m_nHeight), R = 4 * m_nIterations;
  std::vector<CPixel16> a, b;
  a.reserve(1000), b.reserve(1000);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      a.clear(), b.clear();
      for (int yy = std::max(y - R, 0); yy < std::min(y + R + 1, h) && a.size() < 1000; yy += 2) {
        for (int xx = std::max(x - R, 0); xx < std::min(x + R + 1, w) && a.size() < 1000; xx += 2) {
          CPixel16 p = m_bmpSmall.GetPixel(uint32_t(xx), uint32_t(yy));
          p.a = maxCopy.Get(uint32_t(xx), uint32_t(yy));
          a.push_back(p);
          p.a = minCopy.Get(uint32_t(xx), uint32_t(yy));
          b.push_back(p);
        }
      }
      const CPixel16 own = m_bmpSmall.GetPixel(uint32_t(x), uint32_t(y));
      // One variable serves both fits and is stored for FinalAdjust; if it is still negative after
      // them, 255 is stored. Where a fit fails, the envelope keeps its morphological value.
      int mode = -1;
      double coef[4];
      if (CLinearMatting::CalcLinearParam(a.data(), int(a.size()), coef, mode))
        m_chMax.Set(uint32_t(x), uint32_t(y), Clamp16(CLinearMatting::Evaluate(coef, own)));
      if (CLinearMatting::CalcLinearParam(b.data(), int(b.size()), coef, mode))
        m_chMin.Set(uint32_t(x), uint32_t(y), Clamp16(CLinearMatting::Evaluate(coef, own)));
      m_chMode.Set(uint32_t(x), uint32_t(y), uint8_t(mode < 0 ? 255 : mode));
    }
    if (y % 20 == 0) {
      SetProgress(10 + 40 * y / h);
      // An abort also returns true here; DoAlgorithm asks AssertAbort again straight after the
      // call and ends the run.
      if (AssertAbort()) return true;
    }
  }
  return true;
}

// A weighted mean of the envelope midpoints, over pixels whose floor exceeds 80% of the highest
// floor. The weight b / (a - b) favours bright, flat places, and the 0.01 limit keeps its divisor
// away from zero. The start of 0.6 with weight 1 is the answer when no pixel qualifies. One pixel
// with a = 0.9 and b = 0.8 has weight 8 and gives (0.6 + 8 * 0.85) / 9 = 0.82.
uint16_t CAdaptiveMaskingContrast::GetFogDens() {
  int floorMax = 0;
  for (uint32_t i = 0; i < m_chMin.m_nTotalPixel; ++i) floorMax = std::max<int>(floorMax, m_chMin.m_pBuffer[i]);
  const double threshold = floorMax / 65536.0 * 0.8;
  double num = 0.6, den = 1.0;
  for (uint32_t i = 0; i < m_chMin.m_nTotalPixel; ++i) {
    const double a = m_chMax.m_pBuffer[i] / 65536.0, b = m_chMin.m_pBuffer[i] / 65536.0;
    if (a - b > 0.01 && b > threshold) {
      const double q = b / (a - b);
      num += q * (a + b) / 2;
      den += q;
    }
  }
  m_nFogLevel = Clamp16(65536.0 * num / den);
  return m_nFogLevel;
}

bool CAdaptiveMaskingContrast::FinalAdjust() {
  // Must come first: GetMappedValue reads m_nFogLevel for every pixel below.
  GetFogDens();
  const int w = int(m_bmpSmall.m_nWidth), h = int(m_bmpSmall.m_nHeight), s = m_nStep;
  std::vector<CPixel16> a, b;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      a.clear(), b.clear();
      for (int yy = std::max(y - 2, 0); yy < std::min(y + 3, h); ++yy) {
        for (int xx = std::max(x - 2, 0); xx < std::min(x + 3, w); ++xx) {
          CPixel16 p = m_bmpSmall.GetPixel(uint32_t(xx), uint32_t(yy));
          p.a = m_chMax.Get(uint32_t(xx), uint32_t(yy));
          a.push_back(p);
          p.a = m_chMin.Get(uint32_t(xx), uint32_t(yy));
          b.push_back(p);
        }
      }
      // The models start as constants equal to the envelope values, so the results of the fits
      // below need no check. The windows are now at most 5 x 5 and follow the smoothed envelopes.
      double coefMax[4] = {0, 0, 0, double(m_chMax.Get(uint32_t(x), uint32_t(y)))};
      double coefMin[4] = {0, 0, 0, double(m_chMin.Get(uint32_t(x), uint32_t(y)))};
      // Without a coarse model (255) only a flat window changes the constant start.
      int mode = m_chMode.Get(uint32_t(x), uint32_t(y));
      CLinearMatting::CalcLinearParam(a.data(), int(a.size()), coefMax, mode);
      CLinearMatting::CalcLinearParam(b.data(), int(b.size()), coefMin, mode);
      AdjustBlock(coefMax, coefMin, Rect(x * s, y * s, s, s));
    }
  }
  return true;
}

// Maps one cell of source pixels with the models of its small pixel. Cells that overhang the right
// or bottom edge are clipped. Input comes from the source and output goes to the copy, so no
// result feeds another.
void CAdaptiveMaskingContrast::AdjustBlock(const double* pCoefMax, const double* pCoefMin, Rect block) {
  const int W = int(m_pSrcImage->m_nWidth), H = int(m_pSrcImage->m_nHeight);
  if (block.x >= W || block.y >= H) return;
  for (int y = block.y; y < std::min(block.y + block.height, H); ++y) {
    const CPixel16* pIn = m_pSrcImage->GetBuffer(0, uint32_t(y));
    CPixel16* pOut = m_pDstImage->GetBuffer(0, uint32_t(y));
    for (int x = block.x; x < std::min(block.x + block.width, W); ++x) {
      const int hi = Clamp16(CLinearMatting::Evaluate(pCoefMax, pIn[x]));
      const int lo = Clamp16(CLinearMatting::Evaluate(pCoefMin, pIn[x]));
      pOut[x] = GetMappedValue(hi, lo, pIn[x]);
    }
  }
}

// Moves the floor lo away from the fog level to base, then places the pixel above base by its
// scaled distance from lo. With F = 40000, S = 100, lo = 20000 and hi = 30000, the reaches are 2
// and 4, so k = 2, kk = 220 / 120 and base = 3333. At k = 2 the gain is 1, so a level of 25000
// becomes 8333. Strength 0 gives kk = 1 and gain 1, which leaves the pixel as it was.
CPixel16 CAdaptiveMaskingContrast::GetMappedValue(int hi, int lo, CPixel16 pixel) const {
  const double F = m_nFogLevel, S = m_Param.m_nStrength;
  // How far a level may be pushed away from the fog before it leaves 0..65535; a level on the
  // fog itself may go as far as the cap.
  const auto reach = [F](int v) {
    if (v < F) return F / (F - v);
    if (v > F) return (65535 - F) / (v - F);
    return 8.0;
  };
  const double k = std::min({reach(lo), reach(hi), 8.0});
  const double kk = (120 - S + S * k) / 120;
  const double base = Clamp16(F + (lo - F) * kk);
  // The gain that would spread lo..hi over the room above base, at most 4. The lower bound of 1 on
  // the divisor covers a flat range and models that cross, with hi below lo.
  const double ratio = std::min((65536 - base) / std::max(hi - lo, 1), 4.0);
  // The stretch counts fully when the levels have no room to move (k = 1) and fades out by k = 2,
  // where the shift alone is strong enough.
  double w = k > 2 ? 0 : k < 1 ? 1 : 2 - k;
  w = S * w / 100;
  const double gain = ratio * w + (1 - w);
  CPixel16 out = pixel;
  out.r = Clamp16(base + (pixel.r - lo) * gain);
  out.g = Clamp16(base + (pixel.g - lo) * gain);
  out.b = Clamp16(base + (pixel.b - lo) * gain);
  return out;
}
