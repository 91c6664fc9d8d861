// The transform's model: the edge lines, the centre and the vanishing points, each direction's
// fraction and power, and the exact sample at one destination position.
#include "ShapeTransform.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "FixedBilinear.h"
#include "ShapeTransformFinal.h"

// Plain square roots: hypot's care for overflow costs several times as much, and no distance
// of pixel coordinates comes near it.
double PointDistance(Point a, Point b) { return PointDistance(double(a.x), double(a.y), b); }

double PointDistance(double x, double y, Point p) {
  const double dx = x - p.x, dy = y - p.y;
  return std::sqrt(dx * dx + dy * dy);
}

uint32_t HeldPosition(double v, int size) {
  const int whole = PixelIndex(v);
  const uint32_t fraction = std::isfinite(v) ? uint32_t(std::clamp(256 * (v - whole), 0.0, 255.0)) : 0;
  return uint32_t(std::clamp(whole, 0, std::max(size - 2, 0))) * 256 + fraction;
}

namespace {
CShapeTransform::_LINE_ LineThrough(Point from, Point to) {
  CShapeTransform::_LINE_ line;
  line.a = double(to.y) - from.y;
  line.b = double(from.x) - to.x;
  line.c = -(from.y * line.b + from.x * line.a);
  return line;
}

// The square root whose arc cosine AngleMeasure is.
double AngleRoot(double dRefDist, double dPointDist, double dRefToPoint) {
  const double q = (dRefDist * dRefDist + dPointDist * dPointDist - dRefToPoint * dRefToPoint) /
                   (2 * dRefDist * dPointDist);
  return std::sqrt(std::clamp(q, 0.0, 1.0));
}

// Grows with the angle at a vanishing point between the rays to a reference point dRefDist away
// and to a point dPointDist away, dRefToPoint from the reference; only its ratios at one
// vanishing point mean anything. NaN when the point is the vanishing point.
double AngleMeasure(double dRefDist, double dPointDist, double dRefToPoint) {
  return std::acos(AngleRoot(dRefDist, dPointDist, dRefToPoint));
}

double AngleMeasure(Point vanish, double dRefDist, Point ref, double x, double y) {
  return AngleMeasure(dRefDist, PointDistance(x, y, vanish), PointDistance(x, y, ref));
}

// The distance from (x, y) to p, given (y - p.y) squared: as PointDistance computes it.
double RowDistance(double x, Point p, double dy2) {
  const double dx = x - p.x;
  return std::sqrt(dx * dx + dy2);
}
}  // namespace

Point CShapeTransform::GetInterPoint(_LINE_ line1, _LINE_ line2) {
  const double det = line2.b * line1.a - line2.a * line1.b;
  if (std::fabs(det) < 1e-4 || std::fabs(line1.a) < 1e-4) return Point(NO_CROSSING, NO_CROSSING);
  const double y = (line2.a * line1.c - line2.c * line1.a) / det;
  const double x = (line1.c + line1.b * y) / -line1.a;
  // Nearly parallel edges cross far beyond any int; such a point is as far as int goes.
  const auto round = [](double v) { return int(std::clamp(v + 0.5, double(INT_MIN), double(INT_MAX))); };
  return Point(round(x), round(y));
}

double CShapeTransform::EdgeRoot(const _VANISH_& vanish, double x) {
  return AngleRoot(vanish.dRefDist, RowDistance(x, vanish.pt, vanish.dy2), RowDistance(x, vanish.ref, vanish.dRefDy2));
}

double CShapeTransform::EdgeFraction(bool bPerspective, double dMeasure, double dAngle, double dNear, double dFar) {
  const double fraction = bPerspective ? (dMeasure > 0 ? dMeasure / dAngle : 0) : dNear / (dNear + dFar);
  return std::isfinite(fraction) ? fraction : 0;  // a point on both side lines: their crossing
}

CShapeTransform::_ROW_ CShapeTransform::RowAt(double y) const {
  _ROW_ row;
  row.y = y;
  for (int k = 0; k < 4; ++k) row.by[k] = m_rgLine[k].b * y;
  const Point ref = m_Param.m_rgptCtrl[0];
  const auto square = [y](Point p) {
    const double dy = y - p.y;
    return dy * dy;
  };
  row.u = {m_ptVanishU, ref, m_dVanishDistU, square(m_ptVanishU), square(ref)};
  row.v = {m_ptVanishV, ref, m_dVanishDistV, square(m_ptVanishV), square(ref)};
  return row;
}

bool CShapeTransform::CaculateCenterPoint() {
  const Point* p = m_Param.m_rgptCtrl;
  m_rgLine[0] = LineThrough(p[0], p[1]);
  m_rgLine[1] = LineThrough(p[1], p[3]);
  m_rgLine[2] = LineThrough(p[3], p[2]);
  m_rgLine[3] = LineThrough(p[2], p[0]);
  for (int k = 0; k < 4; ++k) {
    const _LINE_& line = m_rgLine[k];
    m_rgdLineScale[k] = 1 / std::sqrt(line.a * line.a + line.b * line.b);
  }
  m_ptCenter = GetInterPoint(LineThrough(p[1], p[2]), LineThrough(p[0], p[3]));
  if (m_ptCenter.x < 0 || m_ptCenter.y < 0 || m_ptCenter.x >= m_Param.m_nDstWidth ||
      m_ptCenter.y >= m_Param.m_nDstHeight)
    return false;
  const double cx = m_ptCenter.x, cy = m_ptCenter.y;

  // One direction: its vanishing point, angle span, the centre's fraction and the power that
  // sends that fraction to one half.
  const auto direction = [&](int nFirst, int nSecond, int nNear, int nFar, Point spanEnd, Point& vanish,
                             bool& bPerspective, double& dVanishDist, double& dAngle, double& dPower) {
    vanish = GetInterPoint(m_rgLine[nFirst], m_rgLine[nSecond]);
    bPerspective = vanish.x <= 100000 && vanish.y <= 100000;
    if (bPerspective) {
      dVanishDist = PointDistance(p[0], vanish);
      dAngle = AngleMeasure(vanish, dVanishDist, p[0], spanEnd.x, spanEnd.y);
      bPerspective = dAngle >= 0.05;
    }
    double fraction;
    if (bPerspective) {
      const double measure = AngleMeasure(vanish, dVanishDist, p[0], cx, cy);
      fraction = (measure > 0 ? measure : 0.01) / dAngle;
    } else {
      const _ROW_ row = RowAt(cy);
      const double dNear = LineDistance(nNear, cx, row), dFar = LineDistance(nFar, cx, row);
      if (dNear * dFar < 0) return false;
      fraction = dNear / (dNear + dFar);
    }
    // A centre on an edge line, coincident corners or a lost vanishing point: no power law.
    if (!std::isfinite(fraction) || fraction <= 0 || fraction >= 1) return false;
    dPower = std::log(0.5) / std::log(fraction);
    return true;
  };
  // Rows run from the top line to the bottom one, columns from the left line to the right one;
  // the columns' vanishing point is the crossing of the right line with the left.
  return direction(0, 2, 0, 2, p[2], m_ptVanishV, m_bPerspectiveV, m_dVanishDistV, m_dAngleV, m_dPowerV) &&
         direction(1, 3, 3, 1, p[1], m_ptVanishU, m_bPerspectiveU, m_dVanishDistU, m_dAngleU, m_dPowerU);
}

CPixel16 CShapeTransform::GetSinglePixel(double x, double y, CTarnholtImage16* pSrc, bool bNearest) {
  const _ROW_ row = RowAt(y);
  return bNearest ? Sample<true>(x, row, pSrc) : Sample<false>(x, row, pSrc);
}

bool CShapeTransform::Fractions(double x, const _ROW_& row, double* fu, double* fv) const {
  const double d0 = LineDistance(0, x, row), d1 = LineDistance(2, x, row);
  if (d0 * d1 < 0) return false;
  const double d2 = LineDistance(3, x, row), d3 = LineDistance(1, x, row);
  if (d2 * d3 < 0) return false;
  if (fu) {
    *fu = EdgeFraction(m_bPerspectiveU, m_bPerspectiveU ? std::acos(EdgeRoot(row.u, x)) : 0, m_dAngleU, d2, d3);
    *fv = EdgeFraction(m_bPerspectiveV, m_bPerspectiveV ? std::acos(EdgeRoot(row.v, x)) : 0, m_dAngleV, d0, d1);
  }
  return true;
}

double CShapeTransform::Power(double fraction, double power, _POWER_& last) {
  if (fraction != last.fraction) last = {fraction, std::pow(fraction, power)};
  return last.power;
}

template <bool NEAREST>
CPixel16 CShapeTransform::Sample(double x, const _ROW_& row, const CTarnholtImage16* pSrc) const {
  double fu, fv;
  if (!Fractions(x, row, &fu, &fv)) return CPixel16(0, 0, 0, 0);
  const int w = int(pSrc->m_nWidth), h = int(pSrc->m_nHeight);
  const double sx = Power(fu, m_dPowerU, row.lastU) * w, sy = Power(fv, m_dPowerV, row.lastV) * h;
  if (NEAREST) return pSrc->GetPixelWithNull(PixelIndex(sx + 0.5), PixelIndex(sy + 0.5));
  return Bilinear(sx, sy, pSrc);
}

CPixel16 CShapeTransform::Bilinear(double sx, double sy, const CTarnholtImage16* pSrc) {
  const int w = int(pSrc->m_nWidth), h = int(pSrc->m_nHeight);
  const uint32_t qx = HeldPosition(sx, w), qy = HeldPosition(sy, h);
  const uint32_t ix = qx >> 8, iy = qy >> 8;
  const uint32_t ix2 = std::min(ix + 1, uint32_t(w - 1)), iy2 = std::min(iy + 1, uint32_t(h - 1));
  const CPixel16 p00 = pSrc->GetPixel(ix, iy), p10 = pSrc->GetPixel(ix2, iy);
  const CPixel16 p01 = pSrc->GetPixel(ix, iy2), p11 = pSrc->GetPixel(ix2, iy2);
  return FixedBilinear(p00, p10, p01, p11, qx & 255, qy & 255);
}

bool CShapeTransform::RowsAreLevel() const { return !m_bPerspectiveV && m_rgLine[0].a == 0 && m_rgLine[2].a == 0; }

bool CShapeTransform::Transform(CTarnholtImage16* pSrc, CTarnholtImage16* pDst, void* pParam, bool) {
  CopyParamRecord(m_Param, pParam);
  if (!pSrc || !pSrc->m_pBuffer || !pDst || pSrc == pDst) return false;
  if (m_Param.m_nDstWidth < 1 || m_Param.m_nDstHeight < 1) return false;
  if (!pDst->Create(uint32_t(m_Param.m_nDstWidth), uint32_t(m_Param.m_nDstHeight))) return false;
  // The filling writes every pixel; only a target that cannot be mapped leaves it cleared.
  if (!CaculateCenterPoint()) {
    std::fill(pDst->m_pBuffer, pDst->m_pBuffer + pDst->m_nTotalPixel, CPixel16(0, 0, 0, 0));
    return false;
  }
  return GetFinalResult(pSrc, pDst);
}

bool CShapeTransform::DoAlgorithm() {
  CopyParamRecord(m_Param, m_pParam);
  return Transform(m_pSrcImage, m_pDstImage, &m_Param, true);
}
