// The final run's position tables, made once a run: each direction's source position against
// the one number it depends on, cell by cell, with a bound per cell on the distance from the
// exact rule's position.
#include "ShapeTransform.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "ShapeTransformFinal.h"

namespace {
// A cell's bound on the curve's second derivative, which the line's distance from the curve is
// taken from, and the rest of its bound; none where the cell cannot tell.
struct CELL_BOUND {
  double curve = INFINITY;
  double rest = INFINITY;
};

// The table's cells from tMin to tMax, from node(t) (its t and position q) and bound(a, b,
// cells). The step makes the line's distance from the curve about a thousandth of a 256th where
// three probes through the middle find the curve bending most: 256 to 131072 cells.
template <class NODE_AT, class BOUND>
void FillCells(SHAPE_TABLE& table, double tMin, double tMax, const NODE_AT& node, const BOUND& bound) {
  const double span = tMax - tMin;
  if (!(span > 0)) return;
  double curve = 0;
  for (const double f : {0.25, 0.5, 0.75}) {
    const double t = tMin + f * span;
    const CELL_BOUND probe = bound(node(t), node(t + span * 1e-6), 0.0);
    if (std::isfinite(probe.curve)) curve = std::max(curve, probe.curve);
  }
  constexpr double kLine = 1.0 / 1024;
  const double step = std::exp2(std::floor(std::log2(
      std::clamp(curve > 0 ? std::sqrt(8 * kLine / curve) : span, span / 65536, span / 256))));
  table.scale = 1 / step;
  table.t0 = std::floor(tMin / step) * step;
  const uint32_t cells = uint32_t(std::ceil((tMax - table.t0) / step));
  table.cells.resize(cells);
  auto a = node(table.t0);
  for (uint32_t k = 0; k < cells; ++k) {
    const auto b = node(table.t0 + double(k + 1) * step);
    const CELL_BOUND e = bound(a, b, double(cells));
    const double total = 1.25 * (step * step / 8 * e.curve + e.rest);
    table.cells[k] = {a.q, b.q - a.q, std::isfinite(total) ? total : kShapeNoBound, e.curve};
    a = b;
  }
  table.blocks.resize((cells + kBlockCells - 1) / kBlockCells);
  for (uint32_t k = 0; k < cells; ++k) {
    SHAPE_BLOCK& block = table.blocks[k / kBlockCells];
    const SHAPE_CELL& c = table.cells[k];
    block = {std::max(block.e, c.e), std::max(block.curve, c.curve), std::max(block.dq, std::fabs(c.dq))};
  }
}

// The angle measure acos(sqrt(cos theta)) in the form that keeps its precision at small angles:
// its sine is sqrt(2) sin(theta / 2), its cosine sqrt(cos theta).
double MeasureOfAngle(double theta) {
  return std::atan2(1.41421356237309504880 * std::sin(theta / 2), std::sqrt(std::cos(theta)));
}

// One direction by angle about vanishing point v, reference corner r, angle span dAngle, power
// dPower, source side size; dCosineSlack bounds the error of the exact rule's law of cosines
// anywhere in the destination. Null cells where no middle direction sees the whole target.
SHAPE_TABLE AngleTable(Point v, Point r, const Point* corners, double dAngle, double dPower, double size,
                       double dCosineSlack) {
  SHAPE_TABLE table;
  table.bAngle = true;
  table.vx = v.x;
  table.vy = v.y;
  // The middle direction: between the corners seen furthest apart.
  const auto offset = [&](Point p) { return std::pair{double(p.x) - v.x, double(p.y) - v.y}; };
  double cx = 0, cy = 0;
  for (int k = 0; k < 4; ++k) {
    cx += offset(corners[k]).first;
    cy += offset(corners[k]).second;
  }
  double lo = 0, hi = 0, lx = 0, ly = 0, hx = 0, hy = 0;
  for (int k = 0; k < 4; ++k) {
    const auto [wx, wy] = offset(corners[k]);
    const double length = std::sqrt(wx * wx + wy * wy);
    if (!(length > 0)) return table;
    const double a = std::atan2(cx * wy - cy * wx, cx * wx + cy * wy);
    if (k == 0 || a < lo) lo = a, lx = wx / length, ly = wy / length;
    if (k == 0 || a > hi) hi = a, hx = wx / length, hy = wy / length;
  }
  if (hi - lo > 3) return table;  // the target nearly surrounds its vanishing point
  table.bx = lx + hx;
  table.by = ly + hy;
  const double bx = table.bx, by = table.by, nx = -by, ny = bx;
  const auto slope = [&](double wx, double wy) { return (nx * wx + ny * wy) / (bx * wx + by * wy); };
  double tMin = INFINITY, tMax = -INFINITY;
  for (int k = 0; k < 4; ++k) {
    const auto [wx, wy] = offset(corners[k]);
    if (!(bx * wx + by * wy > 0)) return table;
    tMin = std::min(tMin, slope(wx, wy));
    tMax = std::max(tMax, slope(wx, wy));
  }
  const auto [rx, ry] = offset(r);
  const double factor = 256 * size;
  // At node t: the signed angle from the reference ray, and the position.
  struct NODE {
    double t, theta, q;
  };
  const auto node = [&](double t) {
    const double wx = bx + t * nx, wy = by + t * ny;
    const double theta = std::atan2(rx * wy - ry * wx, rx * wx + ry * wy);
    return NODE{t, theta, 256 * (std::pow(MeasureOfAngle(std::fabs(theta)) / dAngle, dPower) * size)};
  };
  const double power = dPower, bend = std::fabs(dPower - 1);
  // The bound for the cell from a to b: the bound on the curve's second derivative, and the rest.
  const auto bound = [&](const NODE& a, const NODE& b, double cells) -> CELL_BOUND {
    if (!(a.theta * b.theta > 0)) return {};  // the reference ray crosses it
    const double thetaLo = std::min(std::fabs(a.theta), std::fabs(b.theta));
    const double thetaHi = std::max(std::fabs(a.theta), std::fabs(b.theta));
    const double cosHi = std::cos(thetaHi);
    if (!(cosHi > 1e-3)) return {};
    const double mLo = MeasureOfAngle(thetaLo), mHi = MeasureOfAngle(thetaHi);
    const double qHi = factor * std::pow(mHi / dAngle, dPower);
    // theta's slopes in t (theta = atan t less a constant), the measure's in theta (both grow
    // with theta), so the measure's in t.
    const double tAbsLo = a.t * b.t <= 0 ? 0 : std::min(std::fabs(a.t), std::fabs(b.t));
    const double tAbsHi = std::max(std::fabs(a.t), std::fabs(b.t));
    const double t1 = 1 / (1 + tAbsLo * tAbsLo), t2 = 2 * tAbsHi * t1 * t1;
    const double m1 = 0.5 * std::sqrt(1 + 1 / cosHi);
    const double m2 = std::sin(thetaHi) / (4 * cosHi * std::sqrt(cosHi) * std::sqrt(1 + cosHi));
    const double d1 = m1 * t1, d2 = m2 * t1 * t1 + m1 * t2;
    // The position's slopes: q = factor (m / dAngle)^power.
    const double slope1 = qHi * power * d1 / mLo;
    const double slope2 = qHi * power * (bend * (d1 / mLo) * (d1 / mLo) + d2 / mLo);
    // The exact rule: its cosine off by dCosineSlack, then the square root, the arc cosine, the
    // division, the power and the scaling.
    const double cosMLo = std::cos(mLo), cosMHi = std::cos(mHi);
    const double dg = dCosineSlack / cosMHi + kEps;
    if (!(dg < (1 - cosMLo) / 2)) return {};
    const double gHi = cosMLo + dg;
    const double dm = dg / std::sqrt(1 - gHi * gHi) + kEps * mHi;
    const double ruleSlack = power * (dm / mLo + 2 * kEps) * 1.01 + 4 * kEps;
    // The nodes: theta to a few units of rounding, the measure and power after it.
    const double nodeSlack = power * (8 * kEps * m1 / mLo + 6 * kEps) + 4 * kEps;
    // A sample's t: its offsets' products and sums, then the division.
    const double dt = 6 * kEps * (1 + tAbsHi) * (1 + tAbsHi);
    return {slope2, qHi * (ruleSlack + nodeSlack + 4 * kEps) + slope1 * dt + std::fabs(b.q - a.q) * (cells + 2) * kEps};
  };
  FillCells(table, tMin, tMax, node, bound);
  return table;
}

// One direction by distance: the fraction from edge near to edge far, power dPower, source side
// size. A sample's t is the exact rule's fraction itself.
SHAPE_TABLE DistanceTable(int near, int far, double dPower, double size) {
  SHAPE_TABLE table;
  table.near = near;
  table.far = far;
  if (dPower == 1) {
    table.linear = size;
    return table;
  }
  struct NODE {
    double t, q;
  };
  const auto node = [&](double t) { return NODE{t, 256 * (std::pow(t, dPower) * size)}; };
  const double factor = 256 * size, bend = std::fabs(dPower - 1);
  const auto bound = [&](const NODE& a, const NODE& b, double) -> CELL_BOUND {
    // q'' = factor power (power - 1) t^(power - 2), largest at one end.
    const double curve = std::max(std::pow(a.t, dPower - 2), std::pow(b.t, dPower - 2));
    return {bend == 0 ? 0 : factor * dPower * bend * curve, 8 * kEps * b.q};
  };
  FillCells(table, 0, 1, node, bound);
  return table;
}
}  // namespace

CShapeTransform::_TABLES_ CShapeTransform::FinalTables(const CTarnholtImage16* pSrc) const {
  const Point* p = m_Param.m_rgptCtrl;
  const double w = m_Param.m_nDstWidth, h = m_Param.m_nDstHeight;
  // The exact rule's law of cosines at a sample: its terms (the reference distance rD, the
  // sample's distances p from the vanishing point and q from the reference corner) rounded, it is
  // off by at most 10 eps (1 + (rD^2 + p^2 + q^2) / (2 rD p)); p and q taken at their extremes over
  // the destination.
  const auto cosineSlack = [&](Point v, double rD) {
    const double dx = std::max({0.0, -double(v.x), v.x - w}), dy = std::max({0.0, -double(v.y), v.y - h});
    const double pMin = std::sqrt(dx * dx + dy * dy);
    double pMax = 0, qMax = 0;
    for (const auto& [cx, cy] : {std::pair{0.0, 0.0}, {w, 0.0}, {0.0, h}, {w, h}}) {
      pMax = std::max(pMax, PointDistance(cx, cy, v));
      qMax = std::max(qMax, PointDistance(cx, cy, p[0]));
    }
    return 10 * kEps * (1 + (rD * rD + pMax * pMax + qMax * qMax) / (2 * rD * pMin));
  };
  _TABLES_ tables;
  if (m_bPerspectiveU) tables.logAngleU = std::log(m_dAngleU);
  if (m_bPerspectiveV) tables.logAngleV = std::log(m_dAngleV);
  const double sw = pSrc->m_nWidth, sh = pSrc->m_nHeight;
  tables.u = m_bPerspectiveU ? AngleTable(m_ptVanishU, p[0], p, m_dAngleU, m_dPowerU, sw,
                                          cosineSlack(m_ptVanishU, m_dVanishDistU))
                             : DistanceTable(3, 1, m_dPowerU, sw);
  if (!RowsAreLevel()) {
    tables.v = m_bPerspectiveV ? AngleTable(m_ptVanishV, p[0], p, m_dAngleV, m_dPowerV, sh,
                                            cosineSlack(m_ptVanishV, m_dVanishDistV))
                               : DistanceTable(0, 2, m_dPowerV, sh);
  }
  return tables;
}
