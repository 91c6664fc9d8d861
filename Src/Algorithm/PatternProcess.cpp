#include "PatternProcess.h"

#include <algorithm>
#include <vector>

#include "CPU.h"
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

// Filters CHANNELS interleaved samples of pixels STRIDE samples apart. Each output row is made
// in runs of pixels whose sums add whole runs of source samples, tap by tap: the inside of
// every tap is one contiguous loop that vectorises, and only the columns where a tap leaves the
// image read the nearest edge pixel.
template <int CHANNELS, int STRIDE, class T, class STORE>
VELMORA_AVX2_CLONES void Convolve(const T* src, T* dst, int w, int h, const Kernel& k, STORE store) {
  constexpr int RUN = 256;
  const size_t rowSamples = size_t(w) * STRIDE;
  // The sums wrap modulo 2^32 on the way, so a total that fits 32 bits comes out right whatever
  // the signs of the taps before it.
  uint32_t acc[RUN * STRIDE];
  // A 32-bit sum over the divisor in double precision truncates to the integer quotient
  // exactly, and unlike an integer division it vectorises.
  const double divisor = k.divisor;
  for (int y = 0; y < h; ++y) {
    T* out = dst + size_t(y) * rowSamples;
    for (int x0 = 0; x0 < w; x0 += RUN) {
      const int x1 = std::min(x0 + RUN, w);
      std::fill(acc, acc + size_t(x1 - x0) * STRIDE, 0u);
      for (const Tap& t : k.taps) {
        const T* row = src + size_t(std::clamp(y - k.offsetY + t.row, 0, h - 1)) * rowSamples;
        const uint32_t weight = uint32_t(t.weight);
        const auto edge = [&](int from, int to, const T* p) {
          for (int x = from; x < to; ++x) {
            for (int c = 0; c < CHANNELS; ++c) acc[size_t(x - x0) * STRIDE + c] += weight * uint32_t(p[c]);
          }
        };
        // Columns x with x + dx inside the image.
        const int from = std::clamp(-t.dx, x0, x1), to = std::clamp(w - t.dx, from, x1);
        edge(x0, from, row);
        const T* in = row + ptrdiff_t(from + t.dx) * STRIDE;
        uint32_t* sum = acc + size_t(from - x0) * STRIDE;
        for (size_t e = 0; e < size_t(to - from) * STRIDE; ++e) sum[e] += weight * uint32_t(in[e]);
        edge(to, x1, row + rowSamples - STRIDE);
      }
      for (int x = x0; x < x1; ++x) {
        for (int c = 0; c < CHANNELS; ++c) {
          out[size_t(x) * STRIDE + c] = store(int32_t(double(int32_t(acc[size_t(x - x0) * STRIDE + c])) / divisor));
        }
      }
    }
  }
}

// Lambdas rather than functions, so that the store inlines into the filter's loop.
constexpr auto Clamp16 = [](int v) { return uint16_t(std::clamp(v, 0, 65535)); };
constexpr auto LowByte = [](int v) { return uint8_t(v); };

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
