#include "PatternProcess.h"

#include <algorithm>
#include <vector>

#include "TarnholtAssert.h"

namespace {

// One nonzero weight: its kernel row and its column relative to the anchor.
struct Tap {
  int row;
  int dx;
  int weight;
};

struct Kernel {
  std::vector<Tap> taps;
  int width, height, offsetX, offsetY, divisor;
};

Kernel MakeKernel(const CPatternProcess& p) {
  Kernel k{{}, p.m_nPatternWidth, p.m_nPatternHeight, p.m_nOffsetX, p.m_nOffsetY, p.m_nDivisor};
  for (int row = 0; row < k.height; ++row) {
    for (int col = 0; col < k.width; ++col) {
      const int weight = p.m_pPattern[row * k.width + col];
      if (weight != 0) k.taps.push_back({row, col - k.offsetX, weight});
    }
  }
  return k;
}

// Filters CHANNELS interleaved samples of pixels STRIDE samples apart. Rows are clamped once per
// output row; columns only near the left and right edges, where the window leaves the image.
template <int CHANNELS, int STRIDE, class T, class STORE>
void Convolve(const T* src, T* dst, int w, int h, const Kernel& k, STORE store) {
  std::vector<const T*> rows(size_t(k.height));
  const size_t rowSamples = size_t(w) * STRIDE;
  const int interiorFrom = std::min(k.offsetX, w);
  const int interiorTo = std::max(interiorFrom, std::min(w - k.width + k.offsetX + 1, w));
  for (int y = 0; y < h; ++y) {
    for (int r = 0; r < k.height; ++r)
      rows[size_t(r)] = src + size_t(std::clamp(y - k.offsetY + r, 0, h - 1)) * rowSamples;
    T* out = dst + size_t(y) * rowSamples;
    auto filter = [&]<bool CLAMP>(int from, int to) {
      for (int x = from; x < to; ++x) {
        int sum[CHANNELS] = {};
        for (const Tap& t : k.taps) {
          const int col = CLAMP ? std::clamp(x + t.dx, 0, w - 1) : x + t.dx;
          const T* p = rows[size_t(t.row)] + size_t(col) * STRIDE;
          for (int c = 0; c < CHANNELS; ++c) sum[c] += t.weight * int(p[c]);
        }
        for (int c = 0; c < CHANNELS; ++c) out[size_t(x) * STRIDE + c] = store(sum[c] / k.divisor);
      }
    };
    filter.template operator()<true>(0, interiorFrom);
    filter.template operator()<false>(interiorFrom, interiorTo);
    filter.template operator()<true>(interiorTo, w);
  }
}

uint16_t Clamp16(int v) { return uint16_t(std::clamp(v, 0, 65535)); }
uint8_t LowByte(int v) { return uint8_t(v); }

}  // namespace

void CPatternProcess::SetPattern(int* pPattern, int nDivisor, int nWidth, int nHeight, int nOffsetX, int nOffsetY) {
  TARNHOLT_ASSERT(nOffsetX >= 0 && nOffsetX < nWidth);
  TARNHOLT_ASSERT(nOffsetY >= 0 && nOffsetY < nHeight);
  TARNHOLT_ASSERT(nDivisor != 0);
  m_pPattern = pPattern;
  m_nDivisor = nDivisor;
  m_nPatternWidth = nWidth;
  m_nPatternHeight = nHeight;
  m_nOffsetX = nOffsetX;
  m_nOffsetY = nOffsetY;
}

// A kernel that would divide by zero or read outside its weights is refused instead of run.
bool CPatternProcess::Usable() const {
  const bool usable = m_pPattern && m_nDivisor != 0 && m_nPatternWidth > 0 && m_nPatternHeight > 0 && m_nOffsetX >= 0 &&
                      m_nOffsetX < m_nPatternWidth && m_nOffsetY >= 0 && m_nOffsetY < m_nPatternHeight;
  TARNHOLT_ASSERT(usable);
  return usable;
}

void CPatternProcess::Apply(CTarnholtImage16* pSrcImage, CTarnholtImage16* pDstImage, int, int nChannel) {
  CTarnholtImage16 own;
  if (pSrcImage == pDstImage) {  // every output reads only input samples
    if (!own.DuplicateFrom(pSrcImage)) return;
    pSrcImage = &own;
  }
  if (!pDstImage->DuplicateFrom(pSrcImage)) return;
  if (nChannel != -1) {
    TARNHOLT_ASSERT(0);
    return;
  }
  if (!Usable()) return;
  Convolve<3, 4>(reinterpret_cast<const uint16_t*>(pSrcImage->m_pBuffer),
                 reinterpret_cast<uint16_t*>(pDstImage->m_pBuffer), int(pSrcImage->m_nWidth), int(pSrcImage->m_nHeight),
                 MakeKernel(*this), Clamp16);
}

void CPatternProcess::Apply(CTarnholtImage8* pSrcImage, CTarnholtImage8* pDstImage, int, int nChannel) {
  TARNHOLT_ASSERT(pSrcImage->m_nTotalPixel == pDstImage->m_nTotalPixel);
  if (!pSrcImage->m_pBuffer || !pDstImage->m_pBuffer || pSrcImage->m_nTotalPixel != pDstImage->m_nTotalPixel) return;
  if (nChannel != -1) {
    TARNHOLT_ASSERT(0);
    return;
  }
  if (!Usable()) return;
  CTarnholtImage8 own;
  if (pSrcImage == pDstImage) {
    if (!own.DuplicateFrom(pSrcImage)) return;
    pSrcImage = &own;
  }
  Convolve<3, 4>(reinterpret_cast<const uint8_t*>(pSrcImage->m_pBuffer),
                 reinterpret_cast<uint8_t*>(pDstImage->m_pBuffer), int(pSrcImage->m_nWidth), int(pSrcImage->m_nHeight),
                 MakeKernel(*this), LowByte);
}

void CPatternProcess::Apply(CChannel16* pSrc, CChannel16* pDst) {
  TARNHOLT_ASSERT(pSrc->m_nTotalPixel == pDst->m_nTotalPixel);
  if (!pSrc->m_pBuffer || !pDst->m_pBuffer || pSrc->m_nTotalPixel != pDst->m_nTotalPixel) return;
  if (!Usable()) return;
  CChannel16 own;
  if (pSrc == pDst) {
    if (!own.DuplicateFrom(pSrc)) return;
    pSrc = &own;
  }
  Convolve<1, 1>(pSrc->m_pBuffer, pDst->m_pBuffer, int(pSrc->m_nWidth), int(pSrc->m_nHeight), MakeKernel(*this),
                 Clamp16);
}
