/*
 * Turns a brush mask into a white picture at view scale, then copies that picture into a canvas
 * around a point. Building fills a local image and swaps it out as the last step, so a failure
 * leaves the caller's outline intact. Drawing replaces canvas pixels instead of blending.
 */
#include "BrushOutline.h"

#include <algorithm>
#include <cmath>

#include "Resample.h"

bool BuildBrushOutline(const CChannel8& brush, double dRatio, CTarnholtImage8* pOut) {
  if (!brush.m_pBuffer) return false;
  CTarnholtImage8 full;
  if (!full.Create(brush.m_nWidth, brush.m_nHeight)) return false;
  for (uint32_t i = 0; i < brush.m_nTotalPixel; ++i) full.m_pBuffer[i] = CPixel8(255, 255, 255, brush.m_pBuffer[i]);
  // Zoom ratios come from a table and from fits; this near 1 they mean one to one.
  if (std::fabs(dRatio - 1) <= 0.00001) {
    pOut->Swap(full);
    return true;
  }
  // Only the mask's width sets the side. Width 5 at ratio 0.1 truncates to 0 and is raised to 1.
  const int n = std::max(1, int(brush.m_nWidth * dRatio));
  CTarnholtImage8 scaled;
  if (!FastSubSampleResize(&full, &scaled, n, n, 2, Rect())) return false;
  pOut->Swap(scaled);
  return true;
}

void DrawBrushOutline(CTarnholtImage8* pCanvas, const CTarnholtImage8& outline, Point pt, int nStrength) {
  if (!pCanvas->m_pBuffer || !outline.m_pBuffer) return;
  const int w = int(outline.m_nWidth), h = int(outline.m_nHeight);
  const Point corner(pt.x - w / 2, pt.y - h / 2);
  const Rect drawn =
      Rect(corner, Size(w, h)).Intersection(Rect(0, 0, int(pCanvas->m_nWidth), int(pCanvas->m_nHeight)));
  for (int y = drawn.y; y < drawn.GetBottom(); ++y) {
    CPixel8* out = pCanvas->GetBuffer(uint32_t(drawn.x), uint32_t(y));
    // Skips what the canvas edge cut off: width 10 at pt.x 2 puts the corner at -3, so reading
    // starts at column 3.
    const CPixel8* in = outline.GetBuffer(uint32_t(drawn.x - corner.x), uint32_t(y - corner.y));
    for (int x = drawn.x; x < drawn.GetRight(); ++x, ++out, ++in) {
      *out = CPixel8(255, 255, 255, uint8_t(nStrength * in->a >> 8));
    }
  }
}
