/*
 * Averages the pixels of a disc around a point, and separately interpolates a cubic curve between
 * two points with given slopes.
 */
#include "ColorHelpers.h"

#include <algorithm>

CPixel16 GetSample(const CTarnholtImage16* image, Point point, int radius) {
  if (!image || !image->m_pBuffer) return CPixel16(0, 0, 0, 0);
  if (radius < 1) radius = 1;
  // 64-bit sums: a large disc of opaque white would overflow 32 bits.
  uint64_t b = 0, g = 0, r = 0, a = 0, count = 0;
  const int64_t r2 = int64_t(radius) * radius;
  for (int dy = -radius + 1; dy < radius; ++dy) {
    for (int dx = -radius + 1; dx < radius; ++dx) {
      // The strict test keeps the rim out: radius 1 takes just the centre pixel, radius 2 the full
      // 3 x 3 block.
      if (int64_t(dx) * dx + int64_t(dy) * dy >= r2) continue;
      const CPixel16 p = image->GetPixelWithNull(point.x + dx, point.y + dy);
      b += p.b; g += p.g; r += p.r; a += p.a;
      ++count;
    }
  }
  if (count == 0 || a / count == 0) return CPixel16(0, 0, 0, 0);
  return CPixel16(uint16_t(r / count), uint16_t(g / count), uint16_t(b / count), uint16_t(a / count));
}

// Gives y0 at x0 and y1 at x1, with slopes m0 and m1 there; x0 and x1 must differ.
double hermite(double x0, double x1, double y0, double y1, double m0, double m1, double x) {
  const double h = (x - x1) / (x0 - x1);
  const double l = (x - x0) / (x1 - x0);
  return y0 * h * h * (1 + 2 * (x - x0) / (x1 - x0)) + m0 * h * h * (x - x0) +
         y1 * l * l * (1 + 2 * (x - x1) / (x0 - x1)) + m1 * l * l * (x - x1);
}
