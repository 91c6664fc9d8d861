/*
 * Raises a coverage plane along a pointer segment in one of two ways: by computing each pixel's
 * distance to the segment and looking up a radial profile, or by laying the whole mask at
 * successive points. Both write a value only where it exceeds the one present, so overlapping
 * segments don't build up and their order doesn't matter. The swept box bounds what a segment can
 * touch and can serve as the area for the distance method.
 */
#include "BrushStroke.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

void PaintSegment(CChannel8* pStroke, const CChannel8& brush, int nOpacity, Point p1, Point p2, Rect box) {
  const int w = int(brush.m_nWidth), half = w / 2, reach = w - half;
  if (!pStroke->m_pBuffer || !brush.m_pBuffer || w >= BRUSH_PROFILE_SIZE) return;
  box.Intersect(Rect(0, 0, int(pStroke->m_nWidth), int(pStroke->m_nHeight)));
  // Two zero entries past the edge let the interpolation run out to nothing.
  uint8_t profile[BRUSH_PROFILE_SIZE + 1] = {};
  // A mask 5 wide gives its columns 2, 3 and 4 as entries 0, 1 and 2; the rest stay 0.
  const uint8_t* middle = brush.GetBuffer(uint32_t(half), brush.m_nHeight / 2);
  std::memcpy(profile, middle, size_t(reach));
  const double L = std::hypot(double(p2.x - p1.x), double(p2.y - p1.y));
  // A square distance from here on has its floor beyond reach + 1: no coverage, and no root.
  const double outside = double(reach + 2) * (reach + 2);
  for (int y = box.y; y < box.GetBottom(); ++y) {
    uint8_t* row = pStroke->GetBuffer(0, uint32_t(y));
    for (int x = box.x; x < box.GetRight(); ++x) {
      if (row[x] == 255) continue;
      const double ax = x - p1.x, ay = y - p1.y, bx = x - p2.x, by = y - p2.y;
      const double t = ax * ax + ay * ay, u = bx * bx + by * by;
      // By the law of cosines b and e are 2L times the foot's distance from p1 and p2, measured
      // inwards. For p1 (0,0), p2 (10,0) and pixel (3,4), t is 25, u 65, b 60 and e 140, so f is 3
      // and q 16: distance 4. A single-point segment has b 0 and never reaches the division by L.
      const double b = t + L * L - u, e = u + L * L - t;
      double q;
      if (b > 0 && e > 0) {
        // The foot of the perpendicular lies strictly inside the segment.
        const double f = b / (2 * L);
        // Rounding can take a pixel on the line slightly below 0, which would make the root NaN.
        q = std::max(t - f * f, 0.0);
      } else {
        // A foot exactly on the start point (b of 0) is nearest the start, not the end.
        q = b <= 0 ? t : u;
      }
      if (q >= outside) continue;
      const double d = std::sqrt(q);
      const int D = int(d);
      if (D > reach + 1) continue;
      const double f = d - D;
      int v = int(profile[D] * (1 - f) + profile[D + 1] * f + 0.5);
      v = v * nOpacity / 100;
      if (v > row[x]) row[x] = uint8_t(v);
    }
  }
}

Rect StampSegment(CChannel8* pStroke, const CChannel8& brush, int nOpacity, Point p1, Point p2) {
  Rect laid;
  if (!pStroke->m_pBuffer || !brush.m_pBuffer) return laid;
  const int w = int(brush.m_nWidth), h = int(brush.m_nHeight);
  const Rect plane(0, 0, int(pStroke->m_nWidth), int(pStroke->m_nHeight));
  const int dx = p2.x - p1.x, dy = p2.y - p1.y;
  const int n = std::max(std::abs(dx), std::abs(dy));
  for (int i = 0; i <= n; ++i) {
    // Integer division truncates towards zero, yet both ends are hit exactly: (0,0) to (4,2) gives
    // y 0, 0, 1, 1, 2. A single point has n 0 and must skip the division.
    const Point c = n == 0 ? p1 : Point(p1.x + dx * i / n, p1.y + dy * i / n);
    if (!plane.Contains(c)) continue;
    const Point corner(c.x - w / 2, c.y - h / 2);
    const Rect placed = Rect(corner, Size(w, h)).Intersection(plane);
    for (int y = placed.y; y < placed.GetBottom(); ++y) {
      uint8_t* row = pStroke->GetBuffer(0, uint32_t(y));
      const uint8_t* mask = brush.GetBuffer(uint32_t(placed.x - corner.x), uint32_t(y - corner.y));
      for (int x = placed.x; x < placed.GetRight(); ++x, ++mask) {
        const uint8_t v = uint8_t(*mask * nOpacity / 100);
        if (v > row[x]) row[x] = v;
      }
    }
    laid.Union(placed);
  }
  return laid;
}

Rect SweptBox(const CChannel8& brush, Point p1, Point p2) {
  const int w = int(brush.m_nWidth), h = int(brush.m_nHeight);
  Rect swept(std::min(p1.x, p2.x) - w / 2, std::min(p1.y, p2.y) - h / 2, 0, 0);
  // Width 5 from x 10 to 20 gives left 8 and right 24, while the last mask ends at column 22.
  swept.SetRight(std::max(p1.x, p2.x) + w - w / 2 + 1);
  swept.SetBottom(std::max(p1.y, p2.y) + h - h / 2 + 1);
  return swept;
}
