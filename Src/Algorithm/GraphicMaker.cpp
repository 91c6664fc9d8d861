#include "GraphicMaker.h"

#include <algorithm>
#include <cmath>

namespace {

// Points are held this far outside the image: every squared distance below, and their sums,
// then stay under 2^63 for any image there is memory for (sides below 2^28), while any point
// a user can ask for keeps its exact place.
constexpr int64_t kFarthest = int64_t(1) << 29;

struct PIXEL_POINT {
  int64_t x, y;
};

PIXEL_POINT ToPixels(const Point& percent, uint32_t w, uint32_t h) {
  return {std::clamp(int64_t(w) * percent.x / 100, -kFarthest, kFarthest),
          std::clamp(int64_t(h) * percent.y / 100, -kFarthest, kFarthest)};
}

int64_t SquaredDistance(int64_t x, int64_t y, const PIXEL_POINT& p) {
  return (x - p.x) * (x - p.x) + (y - p.y) * (y - p.y);
}

uint16_t Blend(uint16_t c0, uint16_t c1, double u) {
  return uint16_t(std::clamp(c1 * u + c0 * (1 - u), 0.0, 65535.0));
}

}  // namespace

bool CGraphicMaker::DoAlgorithm() {
  CopyParamRecord(m_param, m_pParam);
  if (!m_pDstImage || !m_pDstImage->DuplicateFrom(m_pSrcImage)) return false;
  switch (m_param.nType) {
    case TYPE_SOLID:
      std::fill(m_pDstImage->m_pBuffer, m_pDstImage->m_pBuffer + m_pDstImage->m_nTotalPixel, m_param.color[0]);
      break;
    case TYPE_LINEAR:
    case TYPE_RADIAL:
    case TYPE_MIRRORED:
      PaintGradient();
      break;
    default:
      break;
  }
  return true;
}

void CGraphicMaker::PaintGradient() {
  CTarnholtImage16* pDst = m_pDstImage;
  const uint32_t w = pDst->m_nWidth, h = pDst->m_nHeight;
  const PIXEL_POINT p0 = ToPixels(m_param.pt[0], w, h), p1 = ToPixels(m_param.pt[1], w, h);
  const int64_t lengthSquared = SquaredDistance(p1.x, p1.y, p0);
  const CPixel16 c0 = m_param.color[0], c1 = m_param.color[1];
  if (lengthSquared == 0) {
    std::fill(pDst->m_pBuffer, pDst->m_pBuffer + pDst->m_nTotalPixel, c0);
    return;
  }
  const double length = std::sqrt(double(lengthSquared));
  for (uint32_t y = 0; y < h; ++y) {
    CPixel16* row = pDst->GetBuffer(0, y);
    for (uint32_t x = 0; x < w; ++x) {
      const int64_t a2 = SquaredDistance(x, y, p0);
      double u;
      if (m_param.nType == TYPE_RADIAL) {
        u = std::min(std::sqrt(double(a2)) / length, 1.0);
      } else {
        // The position of the pixel's projection on P0 P1: 0 at P0, 1 at P1.
        const double along = double(a2 + lengthSquared - SquaredDistance(x, y, p1)) / (2.0 * double(lengthSquared));
        u = m_param.nType == TYPE_LINEAR ? std::clamp(along, 0.0, 1.0) : std::min(std::fabs(along), 1.0);
      }
      CPixel16& p = row[x];
      p.r = Blend(c0.r, c1.r, u);
      p.g = Blend(c0.g, c1.g, u);
      p.b = Blend(c0.b, c1.b, u);
    }
  }
}
