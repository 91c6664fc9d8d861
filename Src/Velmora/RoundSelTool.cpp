#include "RoundSelTool.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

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
  // A sample is inside when sqrt(u * u + v * v) <= 1. The square root is correctly rounded,
  // so that holds exactly for the sums up to the double next above 1: the squares are
  // compared instead, each column's three u * u worked out once.
  constexpr double kInside = 1 + std::numeric_limits<double>::epsilon();
  std::vector<double> uu(size_t(std::max(0, x1 - x0)) * 3);
  for (int j = x0; j < x1; ++j) {
    for (int l = -1; l <= 1; ++l) {
      const double u = 2 * (j - r.x) / w - 1 + l / w;
      uu[size_t(j - x0) * 3 + size_t(l + 1)] = u * u;
    }
  }
  for (int i = y0; i < y1; ++i) {
    uint8_t* row = mask->GetBuffer(0, uint32_t(i));
    double vv[3];
    for (int k = -1; k <= 1; ++k) {
      const double v = 2 * (i - r.y) / h - 1 + k / h;
      vv[k + 1] = v * v;
    }
    for (int j = x0; j < x1; ++j) {
      const double* u = &uu[size_t(j - x0) * 3];
      int count = 0;
      for (const double v : vv)
        for (int l = 0; l < 3; ++l) count += u[l] + v <= kInside;
      row[j] = uint8_t(count * 255 / 9);
    }
  }
  return true;
}
