// The drawing primitives sprites paint their canvases with.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "BasicImageResource.h"
#include "BlendTable.h"
#include "TarnholtAssert.h"

namespace {
// Lines longer than this are taken for a caller's mistake and not drawn.
constexpr double kMaxLineLength = 10000.0;

uint8_t Channel(int v) { return uint8_t(std::clamp(v, 0, 255)); }
}  // namespace

// Intersects the layer placed at (x, y) with the base and the optional clip; the result is in base
// coordinates, with exclusive right and bottom ends. A layer 30 wide at x = -10 on a base 100 wide
// gives left 0 and width 20. A clip that misses the layer still returns true, with an empty or
// negative size, so callers must loop from edge to edge.
bool CBasicImageResource::AdjustRectSize(const CTarnholtImage8* base, const CTarnholtImage8* layer, int x, int y,
                                         const Rect* clip, Rect* out) const {
  TARNHOLT_ASSERT(base && layer && out);
  if (!base || !layer || !out) return false;
  const int bw = int(base->m_nWidth), bh = int(base->m_nHeight);
  const int lw = int(layer->m_nWidth), lh = int(layer->m_nHeight);
  if (x >= bw || y >= bh || x + lw < 0 || y + lh < 0) return false;
  int left = std::max(x, 0), top = std::max(y, 0);
  int right = std::min(bw, x + lw), bottom = std::min(bh, y + lh);
  if (clip) {
    left = std::max(left, clip->GetLeft());
    top = std::max(top, clip->GetTop());
    right = std::min(right, clip->GetRight());
    bottom = std::min(bottom, clip->GetBottom());
  }
  *out = Rect(left, top, right - left, bottom - top);
  return true;
}

// A pixel's weight picks a row of 256 entries in both tables; the layer's share from one and the
// canvas's share from the other are added. A clip of width 0 counts as no clip, so a caller whose
// clip has shrunk to nothing must not call this.
void CBasicImageResource::BlendImage(CTarnholtImage8* base, const CTarnholtImage8* layer, int x, int y,
                                     bool bAlpha, Rect clip, int opacity) {
  TARNHOLT_ASSERT(base && layer);
  if (!base || !layer || !base->m_pBuffer || !layer->m_pBuffer || !g_pFwdBlendTab) return;
  Rect r;
  if (!AdjustRectSize(base, layer, x, y, clip.width == 0 ? nullptr : &clip, &r)) return;
  // Above 256 the weight would index past the tables.
  opacity = std::clamp(opacity, 0, 256);
  if (opacity == 0) return;
  const unsigned char* fwd = g_pFwdBlendTab;
  const unsigned char* bk = g_pBkBlendTab;
  for (int row = r.GetTop(); row < r.GetBottom(); ++row) {
    CPixel8* b = base->GetBuffer(uint32_t(r.GetLeft()), uint32_t(row));
    // Canvas columns map back to the layer by subtracting its origin: with x = -10, canvas column
    // 0 reads layer column 10.
    const CPixel8* l = layer->GetBuffer(uint32_t(r.GetLeft() - x), uint32_t(row - y));
    for (int col = r.GetLeft(); col < r.GetRight(); ++col, ++b, ++l) {
      const unsigned a = (unsigned(l->a) * unsigned(opacity)) >> 8;
      if (a == 0) continue;
      const unsigned char* f = fwd + a * 256;
      const unsigned char* k = bk + a * 256;
      b->r = uint8_t(f[l->r] + k[b->r]);
      b->g = uint8_t(f[l->g] + k[b->g]);
      b->b = uint8_t(f[l->b] + k[b->b]);
      if (bAlpha) b->a = uint8_t(f[255] + k[b->a]);
    }
  }
}

// Puts the background back before blending, so drawing a changed layer again does not pile up on
// the last one. Only the area covered now is restored: a layer that has moved leaves its old
// picture behind.
void CBasicImageResource::BlendImageWithRef(CTarnholtImage8* base, const CTarnholtImage8* ref,
                                            const CTarnholtImage8* layer, int x, int y, bool bAlpha) {
  TARNHOLT_ASSERT(base && ref && layer);
  if (!base || !ref || !layer || !base->m_pBuffer || !ref->m_pBuffer) return;
  // The background must match the canvas pixel for pixel, or the rows below would overrun it.
  TARNHOLT_ASSERT(ref->m_nTotalPixel == base->m_nTotalPixel);
  // Equal pixel counts are not enough: 100 by 50 and 50 by 100 both hold 5000 pixels, but their
  // rows differ.
  if (ref->m_nWidth != base->m_nWidth || ref->m_nHeight != base->m_nHeight) return;
  Rect r;
  if (!AdjustRectSize(base, layer, x, y, nullptr, &r)) return;
  for (int row = r.GetTop(); row < r.GetBottom(); ++row) {
    std::memcpy(base->GetBuffer(uint32_t(r.GetLeft()), uint32_t(row)),
                ref->GetBuffer(uint32_t(r.GetLeft()), uint32_t(row)), size_t(r.GetWidth()) * sizeof(CPixel8));
  }
  BlendImage(base, layer, x, y, bAlpha, Rect(), 256);
}

void CBasicImageResource::FillSolidRect(CTarnholtImage8* image, const Rect& rect, CPixel8 colour, int alpha) {
  TARNHOLT_ASSERT(image);
  if (!image || !image->m_pBuffer) return;
  alpha = std::clamp(alpha, 0, 255);
  const int left = std::max(rect.GetLeft(), 0), right = std::min(rect.GetRight(), int(image->m_nWidth));
  const int top = std::max(rect.GetTop(), 0), bottom = std::min(rect.GetBottom(), int(image->m_nHeight));
  for (int row = top; row < bottom; ++row) {
    CPixel8* p = image->GetBuffer(uint32_t(left), uint32_t(row));
    for (int col = left; col < right; ++col, ++p) {
      // A full fill paints transparent pixels solid; a lighter one only tints what shows.
      if (alpha == 255 && p->a == 0) p->a = 255;
      // At alpha 128 a solid pixel gets e = 128, so red 0 heading for 200 becomes 128 * 200 / 255
      // = 100. A clear pixel gets e = 0 and keeps its colour.
      const int e = alpha * p->a / 255;
      p->r = uint8_t(p->r + e * (colour.r - p->r) / 255);
      p->g = uint8_t(p->g + e * (colour.g - p->g) / 255);
      p->b = uint8_t(p->b + e * (colour.b - p->b) / 255);
    }
  }
}

// Draws into a scratch image and blends that once, which leaves the cutting at the canvas edges to
// BlendImage. Where two sides share a column, in a rectangle one pixel wide, the ink still blends
// only once. The loops leave the four corners open.
void CBasicImageResource::Rectangle(CTarnholtImage8* image, Rect rect, CPixel8 colour, int alpha) {
  TARNHOLT_ASSERT(image);
  if (!image || rect.width <= 0 || rect.height <= 0) return;
  CTarnholtImage8 outline;
  if (!outline.Create(uint32_t(rect.width), uint32_t(rect.height))) return;
  std::fill_n(outline.m_pBuffer, outline.m_nTotalPixel, CPixel8());
  const CPixel8 ink(colour.r, colour.g, colour.b, Channel(alpha));
  const int w = rect.width, h = rect.height;
  for (int x = 1; x < w - 1; ++x) {
    outline.PutPixel(uint32_t(x), 0, ink);
    outline.PutPixel(uint32_t(x), uint32_t(h - 1), ink);
  }
  for (int y = 1; y < h - 1; ++y) {
    outline.PutPixel(0, uint32_t(y), ink);
    outline.PutPixel(uint32_t(w - 1), uint32_t(y), ink);
  }
  BlendImage(image, &outline, rect.x, rect.y, true, Rect(), 256);
}

// Draws from m_ptCur and then moves it to the new point, so calls chain; a line refused for its
// length leaves it where it was. The width is in tenths of a pixel: 20 is two pixels. The pixels
// of the segment's widened box are tested one by one for their distance from the line, so a long
// diagonal costs its whole box.
void CBasicImageResource::LineTo(CTarnholtImage8* image, Point to, CPixel8 colour, int width, int style, int alpha) {
  TARNHOLT_ASSERT(image);
  if (!image || !image->m_pBuffer) return;
  const int x0 = m_ptCur.x, y0 = m_ptCur.y, x1 = to.x, y1 = to.y;
  const double A = double(y1) - y0, B = double(x0) - x1;
  const double C = -(B * y0 + A * x0);
  const double L = std::sqrt(A * A + B * B);
  if (L == 0.0 || L > kMaxLineLength) return;
  alpha = std::clamp(alpha, 0, 255);

  const double h = width / 10.0 / 2.0;
  const int margin = int((width / 10.0 + 1.0) / 2.0);
  const int xmin = std::min(x0, x1), xmax = std::max(x0, x1);
  const int ymin = std::min(y0, y1), ymax = std::max(y0, y1);
  const int jFrom = std::max(xmin - margin, 0), jTo = std::min(xmax + margin, int(image->m_nWidth) - 1);
  const int iFrom = std::max(ymin - margin, 0), iTo = std::min(ymax + margin, int(image->m_nHeight) - 1);
  for (int i = iFrom; i <= iTo; ++i) {
    for (int j = jFrom; j <= jTo; ++j) {
      const double d = std::fabs(A * j + B * i + C) / L;
      if (d > h + 0.5) continue;
      // Coverage fades over one pixel across the edge: with h = 1, a distance of 0.5 gives 127 +
      // 128 = 255, 1.0 gives 128 and 1.5 gives -127 + 128 = 1.
      int c = std::clamp(int((h - d) * 255.0) + 128, 0, 255);
      // Round caps would overshoot the end points: two corners outside the segment's box are
      // cut, and so is any full coverage outside it.
      const bool inside = j >= xmin && j <= xmax && i >= ymin && i <= ymax;
      if ((j < xmin && i < ymin) || (j > xmax && i > ymax) || (c == 255 && !inside)) c = 0;
      if (c == 0) continue;
      CPixel8 ink = colour;
      if (style == 1) {
        // Dashes are measured from this call's start point: below 2 pixels the ink is the colour,
        // from 2 to 6 black, from 6 to 10 the colour again. The gaps are painted black, not left
        // out.
        const double t = std::hypot(double(j) - x0, double(i) - y0);
        if (int(t / 4.0 + 0.5) % 2 == 1) ink = CPixel8(0, 0, 0, colour.a);
      }
      const int s = alpha * c / 255;
      CPixel8* p = image->GetBuffer(uint32_t(j), uint32_t(i));
      // Shifts of negative values round toward minus infinity, so the ink is never quite reached.
      p->r = uint8_t(p->r + (((ink.r - p->r) * s) >> 8));
      p->g = uint8_t(p->g + (((ink.g - p->g) * s) >> 8));
      p->b = uint8_t(p->b + (((ink.b - p->b) * s) >> 8));
      p->a = uint8_t(p->a + (((255 - p->a) * s) >> 8));
    }
  }
  m_ptCur = to;
}

// Each side starts where LineTo left m_ptCur, so the order of the corners matters.
void CBasicImageResource::RectangleFrame(CTarnholtImage8* image, Rect rect, CPixel8 colour, int width, int style,
                                         int alpha) {
  MoveTo(rect.GetTopLeft());
  LineTo(image, Point(rect.GetRight(), rect.GetTop()), colour, width, style, alpha);
  LineTo(image, Point(rect.GetRight(), rect.GetBottom()), colour, width, style, alpha);
  LineTo(image, Point(rect.GetLeft(), rect.GetBottom()), colour, width, style, alpha);
  LineTo(image, rect.GetTopLeft(), colour, width, style, alpha);
}

// Approximates the ellipse inside the rectangle by n short lines; 20 by 10 gives n = 34. The
// points for k = 0 and k = n fall together and close the curve. Neighbours that round to the same
// pixel do no harm, since LineTo ignores a line of length 0.
void CBasicImageResource::Round(CTarnholtImage8* image, Rect rect, CPixel8 colour, int width, int style, int alpha) {
  if (rect.width == 0 || rect.height == 0) return;
  // Has to come before n is computed: sizes of -10 and 6 would make it 0, and the angle a division
  // by zero.
  NormalizeRect(rect);
  const double w = rect.width, h = rect.height;
  const int n = rect.width + rect.height + 4;
  for (int k = 0; k <= n; ++k) {
    const double phi = k * 3.1415926535 * 2.0 / n;
    const Point p(int((std::cos(phi) + 1.0) * w / 2.0 + rect.x + 0.5), int((std::sin(phi) + 1.0) * h / 2.0 + rect.y + 0.5));
    if (k == 0) {
      MoveTo(p);
    } else {
      LineTo(image, p, colour, width, style, alpha);
    }
  }
}

// Equal x values give a vertical line; anything else is a horizontal one in the row of from.y,
// drawn only when it runs to the right. The end point is left out, and pixels are replaced, not
// blended. Mode 1 has colour1 in the middle and colour2 at both ends; other modes run from colour1
// to colour2.
void CBasicImageResource::GradientLine(CTarnholtImage8* image, Point from, Point to, CPixel8 colour1,
                                       CPixel8 colour2, double gamma, int mode) {
  if (from == to || from.x < 0 || to.x < 0) return;
  TARNHOLT_ASSERT(image && image->m_pBuffer);
  if (!image || !image->m_pBuffer) return;
  auto shade = [&](int p, int s, int e) {
    double t;
    if (mode == 1) {
      // A span under two pixels has no half to measure against: it takes the middle colour.
      const int half = std::abs(e - s) / 2;
      t = half == 0 ? 0.0 : std::abs(p - (s + e) / 2) / double(half);
    } else {
      t = double(p - s) / double(e - s);
    }
    // With gamma 2, the halfway point gives 0.25 * 256 = 64, so only a quarter of the way to
    // colour2.
    const int k = std::clamp(int(std::pow(t, gamma) * 256.0), 0, 255);
    return CPixel8(uint8_t(colour1.r + (((colour2.r - colour1.r) * k) >> 8)),
                   uint8_t(colour1.g + (((colour2.g - colour1.g) * k) >> 8)),
                   uint8_t(colour1.b + (((colour2.b - colour1.b) * k) >> 8)), 255);
  };
  const int w = int(image->m_nWidth), h = int(image->m_nHeight);
  if (from.x == to.x) {
    if (from.x >= w || from.y >= h) return;
    const int step = to.y > from.y ? 1 : -1;
    for (int y = from.y; y != to.y; y += step) {
      if (y < 0 || y >= h) break;
      image->PutPixel(uint32_t(from.x), uint32_t(y), shade(y, from.y, to.y));
    }
  } else {
    if (from.y < 0 || from.y >= h) return;
    for (int x = std::max(from.x, 0); x < to.x && x < w; ++x) {
      image->PutPixel(uint32_t(x), uint32_t(from.y), shade(x, from.x, to.x));
    }
  }
}
