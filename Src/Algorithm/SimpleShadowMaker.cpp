/*
 * Finds the bounding box of the pixels with non-zero alpha, copies their alpha into an 8-bit mask
 * with a margin for the blur, feathers it when the radius asks for it, and writes the result as
 * the alpha of black pixels. The same margin enters the mask's size and m_ptShadow, so the two
 * must change together.
 */
#include "SimpleShadowMaker.h"

#include <algorithm>
#include <cstring>

#include "ChannelOP.h"

int CSimpleShadowMaker::Scale(int width, int height) { return std::max(1000, std::min(width, height)); }

// At S = 2000 an offset of 10 becomes 20; at S = 1500, -33 becomes -49, the fraction cut towards
// zero.
wxPoint CSimpleShadowMaker::ScaledOffset(wxPoint offset, int S) {
  return wxPoint(int(int64_t(offset.x) * S / 1000), int(int64_t(offset.y) * S / 1000));
}

// The division is in integers, so the radius is a whole number: blur 7 at S = 1000 gives 1, and
// blur 4 gives 0, which skips the feathering.
double CSimpleShadowMaker::Radius(int blur, int S) { return double(int64_t(blur) * S / 5000); }

bool CSimpleShadowMaker::DoAlgorithm() {
  CopyParamRecord(m_Param, m_pParam);
  m_ptShadow = wxPoint(0, 0);
  if (!m_pSrcImage || !m_pDstImage) return false;
  m_pDstImage->Free();
  const CTarnholtImage16& src = *m_pSrcImage;
  const int w = int(src.m_nWidth), h = int(src.m_nHeight);
  if (!src.m_pBuffer || w <= 0 || h <= 0) return true;
  const int S = Scale(w, h);
  const wxPoint offset = ScaledOffset(m_Param.m_ptOffset, S);
  const double r = Radius(m_Param.m_nBlur, S);
  const int m = int(3 * r);

  // The bounding box of the object's pixels.
  int left = w, top = h, right = 0, bottom = 0;
  for (int y = 0; y < h; ++y) {
    const CPixel16* row = src.m_pBuffer + size_t(y) * w;
    int first = -1, last = -1;
    for (int x = 0; x < w; ++x) {
      if (row[x].a) {
        if (first < 0) first = x;
        last = x;
      }
    }
    if (first < 0) continue;
    left = std::min(left, first);
    right = std::max(right, last + 1);
    top = std::min(top, y);
    bottom = y + 1;
  }
  if (left >= right || top >= bottom) return true;

  m_ptShadow = wxPoint(left + m_Param.m_ptPosition.x + offset.x - m, top + m_Param.m_ptPosition.y + offset.y - m);
  const int mw = right - left + 2 * m, mh = bottom - top + 2 * m;
  if (!m_Mask.Create(uint32_t(mw), uint32_t(mh))) return false;
  // Cleared first because the copy below leaves out the part of the margin that falls outside the
  // image.
  std::memset(m_Mask.m_pBuffer, 0, size_t(mw) * mh);
  // The margin rows and columns lie outside the box, and may lie outside the image.
  const int x0 = std::max(0, left - m), x1 = std::min(w, right + m);
  const int y0 = std::max(0, top - m), y1 = std::min(h, bottom + m);
  for (int y = y0; y < y1; ++y) {
    const CPixel16* in = src.m_pBuffer + size_t(y) * w;
    uint8_t* out = m_Mask.GetBuffer(uint32_t(x0 - (left - m)), uint32_t(y - (top - m)));
    // Alpha below 256 becomes 0 here, though such pixels still widen the box.
    for (int x = x0; x < x1; ++x) *out++ = uint8_t(in[x].a >> 8);
  }
  if (AssertAbort()) return false;

  CChannel8 soft;
  const CChannel8* shadow = &m_Mask;
  if (r > 0.5) {
    if (!CChannelOP::Feather(&m_Mask, &soft, r)) return false;
    shadow = &soft;
  }
  if (AssertAbort()) return false;
  if (!m_pDstImage->Create(shadow->m_nWidth, shadow->m_nHeight)) return false;
  const int64_t opacity = m_Param.m_nOpacity;
  const size_t n = size_t(shadow->m_nWidth) * shadow->m_nHeight;
  for (size_t i = 0; i < n; ++i) {
    // The factor 257 spreads 0..255 over 0..65535: a mask value of 128 at 50 percent gives 16448.
    const int64_t a = int64_t(shadow->m_pBuffer[i]) * 257 * opacity / 100;
    m_pDstImage->m_pBuffer[i] = CPixel16(0, 0, 0, uint16_t(std::clamp<int64_t>(a, 0, 65535)));
  }
  return true;
}
