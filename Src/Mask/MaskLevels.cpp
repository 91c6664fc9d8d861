#include "MaskLevels.h"

#include <algorithm>

namespace {
constexpr uint32_t kLongSide = 512;
}

MASK_LEVELS CountMaskLevels(const CTarnholtImage16* pImage) {
  MASK_LEVELS levels{};
  if (!pImage || !pImage->m_pBuffer) return levels;
  const uint32_t w = pImage->m_nWidth, h = pImage->m_nHeight;
  // Nearest samples of the reduced copy: every step-th pixel, a whole step on both axes.
  const uint32_t step = std::max(1u, (std::max(w, h) + kLongSide - 1) / kLongSide);
  for (uint32_t y = 0; y < h; y += step) {
    const CPixel16* line = pImage->GetBuffer(0, y);
    for (uint32_t x = 0; x < w; x += step) ++levels[line[x].a >> 8];
  }
  return levels;
}
