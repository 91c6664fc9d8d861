#include "RoundSelTool.h"

#include <cmath>

#include "BVDoc.h"

namespace {
constexpr double kPi = 3.14159265;
}  // namespace

void CRoundSelTool::UpdateRect(Point p) {
  CheckRatio(p);
  const Rect r = BoxTo(p);
  {
    CViewLock lock(this);
    m_rcEllipse = r;
    m_rgOutline.clear();
    m_ptCurrent = p;
    if (r.width > 0 && r.height > 0) {
      // One vertex per pixel of the box's half perimeter, enough for a smooth outline.
      const int n = r.width + r.height + 2;
      m_rgOutline.reserve(size_t(n));
      for (int i = 0; i < n; ++i) {
        const double theta = i * 2 * kPi / n;
        m_rgOutline.emplace_back(int(r.x + (std::cos(theta) + 1) * r.width / 2 + 0.5),
                                 int(r.y + (std::sin(theta) + 1) * r.height / 2 + 0.5));
      }
      m_ptCurrent = m_rgOutline.front();
    }
  }
  SetRedrawFlag();
}

bool CRoundSelTool::BuildSelection(CChannel8* mask) {
  ClearOutline();
  SetRedrawFlag();
  const Rect r = m_rcEllipse;
  if (r.width < 1 || r.height < 1) return false;
  if (!CreateCanvasMask(mask)) return false;
  const Size canvas(int(mask->m_nWidth), int(mask->m_nHeight));
  const double w = r.width, h = r.height;
  // Outside the box grown by a pixel no sample can reach the ellipse; the rest stays 0.
  const int x0 = std::max(0, r.x - 1), x1 = std::min(canvas.width, r.x + r.width + 2);
  const int y0 = std::max(0, r.y - 1), y1 = std::min(canvas.height, r.y + r.height + 2);
  for (int i = y0; i < y1; ++i) {
    uint8_t* row = mask->GetBuffer(0, uint32_t(i));
    for (int j = x0; j < x1; ++j) {
      int count = 0;
      for (int k = -1; k <= 1; ++k) {
        const double v = 2 * (i - r.y) / h - 1 + k / h;
        for (int l = -1; l <= 1; ++l) {
          const double u = 2 * (j - r.x) / w - 1 + l / w;
          if (std::sqrt(u * u + v * v) <= 1) ++count;
        }
      }
      row[j] = uint8_t(count * 255 / 9);
    }
  }
  return true;
}
