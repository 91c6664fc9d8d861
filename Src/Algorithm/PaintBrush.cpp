#include "PaintBrush.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <cwchar>

#include "GaussBlur.h"
#include "Resample.h"

namespace {
std::atomic<BrushDialogRunner> s_pDialogRunner{nullptr};
std::atomic<BrushLabelPainter> s_pLabelPainter{nullptr};

// Far beyond any brush the dialog offers; keeps the mask's side inside what a plane can hold.
constexpr double MAX_MASK_SIDE = 40000;
}  // namespace

void SetBrushDialogRunner(BrushDialogRunner pRunner) { s_pDialogRunner = pRunner; }
void SetBrushLabelPainter(BrushLabelPainter pPainter) { s_pLabelPainter = pPainter; }

CPaintBrush::CPaintBrush() = default;

void CPaintBrush::UpdateBrush() {
  const int64_t S = std::max(m_nSize, 1);
  const int64_t F = std::max(m_nSoftness, 0);
  // The disc of diameter S sits centred in a square that leaves room for the soft edge.
  const double D = double(S) * (1 + double(F) / 80);
  if (D + 1 > MAX_MASK_SIDE) return;
  const double centre = D / 2;
  const double R = double(S) / 2;
  const uint32_t N = uint32_t(D + 1);
  const double sigma = double(F * S) / 400;

  CChannel8 disc;
  if (!disc.Create(N, N)) return;
  for (uint32_t i = 0; i < N; ++i) {
    for (uint32_t j = 0; j < N; ++j) {
      const double dx = double(j) - centre, dy = double(i) - centre;
      const double d = std::sqrt(dx * dx + dy * dy);
      uint8_t v = 0;
      if (d <= R - 0.5) {
        v = 255;
      } else if (d <= R + 0.5) {
        v = uint8_t(255 - int(255 * (d - R + 0.5)));  // one anti-aliased pixel of edge
      }
      disc.Set(j, i, v);
    }
  }
  CChannel8 mask;
  if (F != 0) {
    CGaussBlur blur;
    if (!blur.GaussBlurMask(&disc, &mask, sigma)) return;
  } else {
    mask.Swap(disc);
  }
  // Pushes the faint outer values further down (64 becomes 48, 32 becomes 14), which steepens
  // the fall-off; from 128 up nothing changes.
  for (uint32_t i = 0; i < mask.m_nBufferSize; ++i) {
    const int e = mask.m_pBuffer[i];
    int k = e < 128 ? 128 - e : 0;
    k = k * k / 128;
    mask.m_pBuffer[i] = uint8_t(e * (128 - k) / 128);
  }
  m_Mask.Swap(mask);
}

void CPaintBrush::BuildIcon(int n) {
  if (!m_Mask.m_pBuffer) UpdateBrush();
  if (!m_Mask.m_pBuffer) {
    if (m_bmpIcon.Create(1, 1)) m_bmpIcon.PutPixel(0, 0, CPixel8(0, 0, 0, 0));
    return;
  }
  n = std::max(n, 1);
  if (!m_bmpIcon.Create(uint32_t(n), uint32_t(n))) return;

  // Light grey whose alpha is the mask brightened by a square root and scaled by the opacity
  // (opacity 1 still shows about a tenth).
  const int opacity = std::clamp(m_nOpacity, 0, 100);
  CPixel8 look[256];
  for (int m = 0; m < 256; ++m) {
    const int alpha = int(255 * std::sqrt(m / 255.0)) * (opacity + 10) / 110;
    look[m] = CPixel8(240, 240, 240, uint8_t(alpha));
  }
  const uint32_t N = m_Mask.m_nWidth;
  if (N > uint32_t(n)) {
    CTarnholtImage8 full;
    if (!full.Create(N, m_Mask.m_nHeight)) return;
    for (uint32_t i = 0; i < full.m_nTotalPixel; ++i) full.m_pBuffer[i] = look[m_Mask.m_pBuffer[i]];
    if (!FastSubSampleResize(&full, &m_bmpIcon, n, n, 2, Rect())) return;
    // A brush too large to show at its size says its size instead.
    if (const BrushLabelPainter paint = s_pLabelPainter) {
      wchar_t text[16];
      std::swprintf(text, 16, L"%d", m_nSize);
      paint(&m_bmpIcon, text);
    }
    return;
  }
  std::memset(static_cast<void*>(m_bmpIcon.m_pBuffer), 0, m_bmpIcon.m_nBufferSize);
  const uint32_t offset = (uint32_t(n) - N) >> 1;
  for (uint32_t y = 0; y < m_Mask.m_nHeight; ++y) {
    for (uint32_t x = 0; x < N; ++x) m_bmpIcon.PutPixel(offset + x, offset + y, look[m_Mask.Get(x, y)]);
  }
}

bool CPaintBrush::SetBrush(int nMaxSize, Point pt, bool bFlag) {
  const BrushDialogRunner run = s_pDialogRunner;
  if (!run) return false;
  BRUSH_SETTINGS settings = {m_nSize, m_nSoftness, m_nOpacity};
  if (!run(settings, std::min(nMaxSize, MAX_DIALOG_SIZE), pt, bFlag)) return false;
  m_nSize = settings.nSize;
  m_nSoftness = settings.nSoftness;
  m_nOpacity = settings.nOpacity;
  UpdateBrush();
  return true;
}

int StepBrushSize(int nSize, int nStep, int nLimit) {
  return std::max(1, nStep > 0 ? std::min((4 * nSize + 2) / 3, nLimit) : 2 * nSize / 3);
}

void PaintSegment(CChannel8* pStroke, const CChannel8& brush, int nOpacity, Point p1, Point p2, Rect box) {
  const int w = int(brush.m_nWidth), half = w / 2, reach = w - half;
  if (!pStroke->m_pBuffer || !brush.m_pBuffer || w >= BRUSH_PROFILE_SIZE) return;
  box.Intersect(Rect(0, 0, int(pStroke->m_nWidth), int(pStroke->m_nHeight)));
  // Two zero entries past the edge let the interpolation run out to nothing.
  uint8_t profile[BRUSH_PROFILE_SIZE + 1] = {};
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
      const double b = t + L * L - u, e = u + L * L - t;
      double q;
      if (b > 0 && e > 0) {
        // The foot of the perpendicular lies strictly inside the segment.
        const double f = b / (2 * L);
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
    const CPixel8* in = outline.GetBuffer(uint32_t(drawn.x - corner.x), uint32_t(y - corner.y));
    for (int x = drawn.x; x < drawn.GetRight(); ++x, ++out, ++in) {
      *out = CPixel8(255, 255, 255, uint8_t(nStrength * in->a >> 8));
    }
  }
}
