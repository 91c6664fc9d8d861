#include "ShapeTransform.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "CPU.h"
#include "DoubleLanes.h"
#include "FixedBilinear.h"
#include "RowBands.h"

// Plain square roots: hypot's care for overflow costs several times as much, and no distance
// of pixel coordinates comes near it.
double PointDistance(Point a, Point b) { return PointDistance(double(a.x), double(a.y), b); }

double PointDistance(double x, double y, Point p) {
  const double dx = x - p.x, dy = y - p.y;
  return std::sqrt(dx * dx + dy * dy);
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

// A power for previews, in single precision (six to seven digits): a third of the cost.
double PreviewPow(double x, double power) { return double(std::pow(float(x), float(power))); }

// Writes w pixels, each sample over s of them. The preview's hundreds of megabytes are read
// again only when the view composes them: stored past the caches, they are not first read in.
void ExpandSamples(CPixel16* out, uint32_t w, uint32_t s, const CPixel16* samples) {
  static_assert(sizeof(CPixel16) == sizeof(long long));
  for (uint32_t j = 0; j < w; ++samples) {
    long long bits;
    std::memcpy(&bits, samples, sizeof(bits));
    for (const uint32_t end = std::min(j + s, w); j < end; ++j) {
#ifdef __SSE2__
      _mm_stream_si64(reinterpret_cast<long long*>(out + j), bits);
#else
      std::memcpy(out + j, &bits, sizeof(bits));
#endif
    }
  }
}

// The streamed stores reach memory before anyone reads the rows.
void FinishExpanding() {
#ifdef __SSE2__
  _mm_sfence();
#endif
}

// Saturates to the range the integer pixel reads can take.
int PixelIndex(double v) { return std::isfinite(v) ? int(std::clamp(v, -1e9, 1e9)) : INT_MIN / 2; }

// The final run's source positions, four at a time: the arc cosine and the power of the exact
// ones approximated by series, each with a bound on its error far above that of the series and
// of the library's own functions. A bilinear read sees a position only through its whole 256ths
// of a pixel, so where the bound keeps a position inside one 256th that 256th is the position
// the exact functions give; elsewhere (rarely) the exact functions run.

// ln 2 in two parts, the first short enough that its product with an exponent is exact.
constexpr double kLn2Hi = 6.93147180369123816490e-01, kLn2Lo = 1.90821492927058770002e-10;

// asin z = z (1 + c1 z^2 + c2 z^4 + ...), c_n = (2n)! / (4^n (n!)^2 (2n + 1)); for z^2 <= 1/4
// the terms left out add under 1e-13 of the sum.
constexpr std::array<double, 18> kAsin = [] {
  std::array<double, 18> c{};
  double central = 1;  // (2n)! / (4^n (n!)^2)
  for (size_t n = 0; n < c.size(); ++n) {
    c[n] = central / double(2 * n + 1);
    central *= double(2 * n + 1) / double(2 * n + 2);
  }
  return c;
}();
// e^r = 1 + r + r^2 / 2! + ... through r^13 / 13!: for |r| <= ln 2 / 2 under 1e-17 left out.
constexpr std::array<double, 14> kExp = [] {
  std::array<double, 14> c{};
  double factorial = 1;
  for (size_t n = 0; n < c.size(); ++n) {
    if (n > 0) factorial *= double(n);
    c[n] = 1 / factorial;
  }
  return c;
}();
// atanh s / s = 1 + s^2 / 3 + s^4 / 5 + ... through s^16 / 17.
constexpr std::array<double, 9> kAtanh = [] {
  std::array<double, 9> c{};
  for (size_t n = 0; n < c.size(); ++n) c[n] = 1 / double(2 * n + 1);
  return c;
}();

// c[0] + c[1] x + c[2] x^2 + ...: four chains of steps in x^4, one for each remainder of the
// power, joined at the end, so that the steps of one chain overlap those of the others instead
// of each waiting on the last.
template <size_t N>
[[gnu::always_inline]] inline void Series(DV& sum, const DV& x, const std::array<double, N>& c) {
  constexpr size_t kWays = 4, kSteps = (N + kWays - 1) / kWays;
  const DV x2 = x * x, x4 = x2 * x2;
  DV part[kWays] = {};
#pragma GCC unroll 8
  for (size_t step = 0; step < kSteps; ++step) {
#pragma GCC unroll 4
    for (size_t j = 0; j < kWays; ++j) {
      const size_t n = (kSteps - 1 - step) * kWays + j;
      part[j] = part[j] * x4 + (n < N ? c[n] : 0.0);
    }
  }
  sum = (part[0] + x * part[1]) + x2 * (part[2] + x * part[3]);
}

// arc cosine of r in 0 .. 1 (not 1 itself): pi / 2 - asin r up to a half, 2 asin sqrt((1 - r) / 2)
// above, the series' argument at most a half either way.
[[gnu::always_inline]] inline void AcosV(DV& r) {
  const IV high = r > 0.5;
  const DV z2 = high ? (1 - r) * 0.5 : r * r;
  DV root = z2, sum;
  SqrtV(root);
  Series(sum, z2, kAsin);
  const DV a = (high ? root : r) * sum;
  r = high ? a + a : 1.57079632679489661923 - a;
}

// ln f for positive normal f: f = m 2^e with m from sqrt(1/2) to sqrt(2), ln m = 2 atanh s with
// s = (m - 1) / (m + 1), |s| <= 0.172.
[[gnu::always_inline]] inline void LogV(DV& f) {
  const IV bits = (IV)f;
  IV e = (bits >> 52) - 1023;
  DV m = (DV)((bits & 0x000FFFFFFFFFFFFF) | 0x3FF0000000000000);
  const IV over = m > 1.41421356237309504880;
  m = over ? m * 0.5 : m;
  e -= over;
  const DV de = (DV)(e + kRoundBits) - kRound;
  const DV s = (m - 1) / (m + 1);
  DV sum;
  Series(sum, s * s, kAtanh);
  f = de * kLn2Hi + (de * kLn2Lo + 2 * s * sum);
}

// e^t for t from -700 to 700: 2^k e^r with k the integer nearest t / ln 2.
[[gnu::always_inline]] inline void ExpV(DV& t) {
  DV k = t * 1.44269504088896340736 + kRound;
  const IV n = (IV)k - kRoundBits;
  k -= kRound;
  const DV r = (t - k * kLn2Hi) - k * kLn2Lo;
  DV sum;
  Series(sum, r, kExp);
  t = sum * (DV)((n + 1023) << 52);
}

// What the final run's samples along one row need, as plain numbers.
struct FINAL_ROW {
  double a[4], by[4], c[4], scale[4];  // the edge lines top, right, bottom, left
  struct AXIS {
    bool bAngle;                      // by the angle measure about a vanishing point, else by distance
    int near, far;                    // the edges its fraction by distance runs from and to
    double vx, vy2, rx, ry2, refDist;  // the vanishing point, the reference corner: x, squared row offset
    double logAngle, power, size;      // ln of the angle span, the power, the source's side
    double fixed;                      // the position (in 256ths) all along the row, or NaN where it changes
  } u, v;
};

// The samples' g (the root of the angle measure, or by distance the fraction itself), as
// CShapeTransform::EdgeRoot and EdgeFraction compute them, operation by operation.
[[gnu::always_inline]] inline void MeasureV(const FINAL_ROW::AXIS& axis, const DV& x, const DV* d, DV& g) {
  if (!axis.bAngle) {
    g = d[axis.near] / (d[axis.near] + d[axis.far]);
    g = g - g == 0 ? g : 0;  // finite
    return;
  }
  DV p = x - axis.vx, q = x - axis.rx;
  p = p * p + axis.vy2;
  q = q * q + axis.ry2;
  SqrtV(p);
  SqrtV(q);
  g = (axis.refDist * axis.refDist + p * p - q * q) / (2 * axis.refDist * p);
  g = g < 0 ? 0 : (1 < g ? 1 : g);
  SqrtV(g);
}

// The source position size fraction^power of count samples' g (count a multiple of kLanes) as a
// count of whole 256ths of a pixel (below 2^31), or NaN where the approximation cannot tell the
// 256th. Stage by stage over all the samples, so that the stages' long chains of dependent
// steps overlap from one group of lanes to the next.
[[gnu::always_inline]] inline void Positions(const FINAL_ROW::AXIS& axis, const double* g, uint32_t count,
                                             double* pos) {
  // Where the approximation holds at all.
  const auto usable = [&](const DV& v, IV& ok) { ok = axis.bAngle ? (v >= 0) & (v < 1) : (v > 1e-300) & (v <= 1); };
  for (uint32_t k = 0; k < count; k += kLanes) {
    DV f;
    IV ok;
    Load(f, g + k);
    usable(f, ok);
    f = ok ? f : 0.5;
    if (axis.bAngle) AcosV(f);
    LogV(f);
    Store(pos + k, (f - axis.logAngle) * axis.power);
  }
  const double margin = 1e-11 * (1 + std::fabs(axis.power));
  for (uint32_t k = 0; k < count; k += kLanes) {
    DV v, t;
    Load(v, g + k);
    Load(t, pos + k);
    IV ok;
    usable(v, ok);
    ok &= (t >= -700) & (t <= 700);
    t = ok ? t : 0;
    DV s = t;
    ExpV(s);
    s *= axis.size * 256;
    const DV slack = margin + 1e-14 * (t < 0 ? -t : t);
    DV lo = s * (1 - slack), hi = s * (1 + slack);
    FloorV(lo);
    FloorV(hi);
    ok &= (s < 2147483648.0) & (lo == hi);
    Store(pos + k, ok ? lo : std::numeric_limits<double>::quiet_NaN());
  }
}

// Samples k = 0 .. count - 1 (count a multiple of kLanes) at x = j0 + k / 2, plus a quarter for
// odd k: whether each is inside the target (all bits set), each direction's g and source position.
VELMORA_AVX2_CLONES void RowSamples(const FINAL_ROW& row, uint32_t j0, uint32_t count, int64_t* in, double* gU,
                                    double* gV, double* posU, double* posV) {
  DV offsets;
  for (uint32_t i = 0; i < kLanes; ++i) offsets[i] = i / 2 + (i % 2 ? 0.25 : 0.0);
  for (uint32_t k = 0; k < count; k += kLanes) {
    const double x0 = j0 + k / 2;
    const DV x = offsets + x0;
    DV d[4];
    for (int e = 0; e < 4; ++e) d[e] = (row.a[e] * x + row.by[e] + row.c[e]) * row.scale[e];
    const IV inside = ~((d[0] * d[2] < 0) | (d[3] * d[1] < 0));
    DV u, v = DV{} + 0.5;
    MeasureV(row.u, x, d, u);
    if (std::isnan(row.v.fixed)) MeasureV(row.v, x, d, v);
    std::memcpy(in + k, &inside, sizeof(inside));
    Store(gU + k, inside ? u : 0.5);
    Store(gV + k, inside ? v : 0.5);
  }
  Positions(row.u, gU, count, posU);
  if (std::isnan(row.v.fixed)) {
    Positions(row.v, gV, count, posV);
  } else {
    std::fill(posV, posV + count, row.v.fixed);
  }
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
  int ix = PixelIndex(sx), iy = PixelIndex(sy);
  const uint32_t fx = std::isfinite(sx) ? uint32_t(std::clamp(256 * (sx - ix), 0.0, 255.0)) : 0;
  const uint32_t fy = std::isfinite(sy) ? uint32_t(std::clamp(256 * (sy - iy), 0.0, 255.0)) : 0;
  // A source one pixel wide (or high) uses its single column (row) for both neighbours.
  ix = std::clamp(ix, 0, std::max(w - 2, 0));
  iy = std::clamp(iy, 0, std::max(h - 2, 0));
  const uint32_t ix2 = uint32_t(std::min(ix + 1, w - 1)), iy2 = uint32_t(std::min(iy + 1, h - 1));
  const CPixel16 p00 = pSrc->GetPixel(uint32_t(ix), uint32_t(iy)), p10 = pSrc->GetPixel(ix2, uint32_t(iy));
  const CPixel16 p01 = pSrc->GetPixel(uint32_t(ix), iy2), p11 = pSrc->GetPixel(ix2, iy2);
  return FixedBilinear(p00, p10, p01, p11, fx, fy);
}

void CShapeTransform::FinalSamples(uint32_t j0, uint32_t n, const _ROW_& row, const CTarnholtImage16* pSrc,
                                   CPixel16* out) const {
  const int w = int(pSrc->m_nWidth), h = int(pSrc->m_nHeight);
  FINAL_ROW geometry;
  for (int e = 0; e < 4; ++e) {
    geometry.a[e] = m_rgLine[e].a;
    geometry.by[e] = row.by[e];
    geometry.c[e] = m_rgLine[e].c;
    geometry.scale[e] = m_rgdLineScale[e];
  }
  const auto axis = [](bool bAngle, int near, int far, const _VANISH_& vanish, double angle, double power, int size) {
    return FINAL_ROW::AXIS{bAngle, near, far, double(vanish.pt.x), vanish.dy2, double(vanish.ref.x), vanish.dRefDy2,
                           vanish.dRefDist, bAngle ? std::log(angle) : 0, power, double(size),
                           std::numeric_limits<double>::quiet_NaN()};
  };
  geometry.u = axis(m_bPerspectiveU, 3, 1, row.u, m_dAngleU, m_dPowerU, w);
  geometry.v = axis(m_bPerspectiveV, 0, 2, row.v, m_dAngleV, m_dPowerV, h);
  // Rows by distance between horizontal edges: one fraction all along the row.
  if (!m_bPerspectiveV && m_rgLine[0].a == 0 && m_rgLine[2].a == 0) {
    const double fraction = EdgeFraction(false, 0, 0, LineDistance(0, 0, row), LineDistance(2, 0, row));
    const double sy = Power(fraction, m_dPowerV, row.lastV) * h;
    // In 256ths as the positions are, where a 256th says all of it (Bilinear's conversions).
    if (sy >= 0 && sy < 8388608) geometry.v.fixed = std::floor(sy * 256);
  }
  // The samples past 2 n fill the last group of lanes.
  constexpr uint32_t kMost = 2 * kFinalRun;
  static_assert(kMost % kLanes == 0);
  int64_t in[kMost];
  double gU[kMost], gV[kMost], posU[kMost], posV[kMost];
  const uint32_t count = 2 * n;
  RowSamples(geometry, j0, (count + kLanes - 1) / kLanes * kLanes, in, gU, gV, posU, posV);
  // A position the approximation left open: the exact fraction, then its power.
  const auto exact = [](bool bAngle, double g, double dAngle, double dPower, _POWER_& last) {
    return Power(bAngle ? EdgeFraction(true, std::acos(g), dAngle, 0, 0) : g, dPower, last);
  };
  // Bilinear's read at positions in whole 256ths, without its conversions.
  const uint32_t lastX = uint32_t(std::max(w - 2, 0)), lastY = uint32_t(std::max(h - 2, 0));
  const auto read = [&](uint32_t qx, uint32_t qy) {
    const uint32_t ix = std::min(qx >> 8, lastX), iy = std::min(qy >> 8, lastY);
    const uint32_t ix2 = std::min(ix + 1, uint32_t(w - 1));
    const CPixel16 *top = pSrc->GetBuffer(0, iy), *bottom = pSrc->GetBuffer(0, std::min(iy + 1, uint32_t(h - 1)));
    return FixedBilinear(top[ix], top[ix2], bottom[ix], bottom[ix2], qx & 255, qy & 255);
  };
  for (uint32_t k = 0; k < count; ++k) {
    if (!in[k]) {
      out[k] = CPixel16(0, 0, 0, 0);
      continue;
    }
    const bool openU = std::isnan(posU[k]), openV = std::isnan(posV[k]);
    if (!openU && !openV) {
      out[k] = read(uint32_t(posU[k]), uint32_t(posV[k]));
      continue;
    }
    const double sx = openU ? exact(m_bPerspectiveU, gU[k], m_dAngleU, m_dPowerU, row.lastU) * w : posU[k] / 256;
    const double sy = openV ? exact(m_bPerspectiveV, gV[k], m_dAngleV, m_dPowerV, row.lastV) * h : posV[k] / 256;
    out[k] = Bilinear(sx, sy, pSrc);
  }
}

void CShapeTransform::NodeRow(double y, uint32_t n, uint32_t s, _NODE_* nodes) const {
  const _ROW_ row = RowAt(y);
  for (uint32_t j = 0;; ++j) {
    const uint32_t k = std::min(j * kPreviewRun, n - 1);
    nodes[j].in = Fractions(double(k) * s, row, &nodes[j].fu, &nodes[j].fv);
    if (k == n - 1) return;
  }
}

void CShapeTransform::PreviewSamples(CPixel16* out, int64_t* where, uint32_t n, uint32_t s, const _ROW_& row,
                                     const _NODE_* pAbove, const _NODE_* pBelow, double tRow,
                                     const CTarnholtImage16* pSrc) const {
  const int sw = int(pSrc->m_nWidth), sh = int(pSrc->m_nHeight);
  // First where each sample reads (-1: transparent), then the reads, fetched ahead: the
  // samples of a row lie along a curve across many source rows.
  const auto put = [&](uint32_t k, double sx, double sy) {
    const int ix = PixelIndex(sx + 0.5), iy = PixelIndex(sy + 0.5);
    where[k] = pSrc->IsInside(ix, iy) ? int64_t(iy) * sw + ix : -1;
  };
  struct NODE {
    bool in;
    double fu, fv, sx, sy;
  };
  const auto node = [&](uint32_t k) {
    NODE a{};
    const double x = double(k) * s;
    const uint32_t j = k == n - 1 ? (n - 1 + kPreviewRun - 1) / kPreviewRun : k / kPreviewRun;
    if (pAbove && pAbove[j].in && pBelow[j].in) {
      a.in = Fractions(x, row, nullptr, nullptr);
      a.fu = pAbove[j].fu + (pBelow[j].fu - pAbove[j].fu) * tRow;
      a.fv = pAbove[j].fv + (pBelow[j].fv - pAbove[j].fv) * tRow;
    } else {
      a.in = Fractions(x, row, &a.fu, &a.fv);
    }
    if (a.in) {
      a.sx = PreviewPow(a.fu, m_dPowerU) * sw;
      a.sy = PreviewPow(a.fv, m_dPowerV) * sh;
      put(k, a.sx, a.sy);
    } else {
      where[k] = -1;
    }
    return a;
  };
  // Whether a source coordinate g = size f^power may go straight from one node to the next: the
  // chord's distance from the curve, at most d^2 / 8 |g''| with g'' = power (power - 1) g / f^2
  // largest at the smaller f (power below 2) or the larger, stays under 1/32 of a pixel.
  const auto straight = [](double f0, double f1, double g0, double g1, double power) {
    const bool low = power < 2;
    const double f = (f0 < f1) == low ? f0 : f1, g = (f0 < f1) == low ? g0 : g1, d = f1 - f0;
    return f > 0 && d * d / 8 * std::fabs(power * (power - 1)) * g < f * f / 32;
  };
  // Nodes every kPreviewRun samples take the exact fractions (or, on rows between two node
  // rows, those interpolated down from them); the samples between two nodes inside the target
  // interpolate the fractions, or the coordinates themselves where those are straight enough.
  // Every sample is still tested against the edges exactly.
  NODE a = node(0);
  for (uint32_t k0 = 0; k0 + 1 < n;) {
    const uint32_t k1 = std::min(k0 + kPreviewRun, n - 1);
    const NODE b = node(k1);
    const bool both = a.in && b.in;
    const bool lineX = both && straight(a.fu, b.fu, a.sx, b.sx, m_dPowerU);
    const bool lineY = both && straight(a.fv, b.fv, a.sy, b.sy, m_dPowerV);
    const double span = 1.0 / (k1 - k0);
    for (uint32_t k = k0 + 1; k < k1; ++k) {
      const double x = double(k) * s;
      double fu, fv;
      if (!both) {
        if (Fractions(x, row, &fu, &fv)) {
          put(k, PreviewPow(fu, m_dPowerU) * sw, PreviewPow(fv, m_dPowerV) * sh);
        } else {
          where[k] = -1;
        }
        continue;
      }
      if (!Fractions(x, row, nullptr, nullptr)) {
        where[k] = -1;
        continue;
      }
      const double t = (k - k0) * span;
      const double sx = lineX ? a.sx + (b.sx - a.sx) * t : PreviewPow(a.fu + (b.fu - a.fu) * t, m_dPowerU) * sw;
      const double sy = lineY ? a.sy + (b.sy - a.sy) * t : PreviewPow(a.fv + (b.fv - a.fv) * t, m_dPowerV) * sh;
      put(k, sx, sy);
    }
    k0 = k1;
    a = b;
  }
  constexpr uint32_t kAhead = 16;
  for (uint32_t k = 0; k < n; ++k) {
    if (k + kAhead < n && where[k + kAhead] >= 0) __builtin_prefetch(pSrc->m_pBuffer + where[k + kAhead]);
    out[k] = where[k] >= 0 ? pSrc->m_pBuffer[where[k]] : CPixel16(0, 0, 0, 0);
  }
}

bool CShapeTransform::GetFinalResult(CTarnholtImage16* pSrc, CTarnholtImage16* pDst) {
  const uint32_t s = std::max<uint32_t>(m_Param.m_nStep, 1);
  const uint32_t w = pDst->m_nWidth, h = pDst->m_nHeight;
  std::atomic<uint32_t> rowsDone{0};
  if (s > 1) {
    // Every block row is its own: a band that starts inside one samples that block row itself.
    const uint32_t n = (w + s - 1) / s;  // samples a row, at x = 0, s, 2 s, ...
    const uint32_t rows = (h + s - 1) / s;  // sample rows
    const uint32_t nodes = (n - 1 + kPreviewRun - 1) / kPreviewRun + 1;
    return RunRowBands(pDst, [&](int first, int last) {
      std::vector<CPixel16> samples(n);
      std::vector<int64_t> where(n);
      // The node rows around the current one, by sample row; every band makes its own.
      std::vector<_NODE_> above(nodes), below(nodes);
      uint32_t aboveRow = UINT32_MAX, belowRow = UINT32_MAX;
      for (uint32_t i = uint32_t(first); i < uint32_t(last);) {
        const uint32_t top = i - i % s, end = std::min(top + s, uint32_t(last));
        const uint32_t r = top / s, rA = r - r % kPreviewRun, rB = std::min(rA + kPreviewRun, rows - 1);
        if (r == rA) {
          PreviewSamples(samples.data(), where.data(), n, s, RowAt(top), nullptr, nullptr, 0, pSrc);
        } else {
          if (aboveRow != rA) {
            if (belowRow == rA) {
              above.swap(below);
              belowRow = UINT32_MAX;
            } else {
              NodeRow(double(rA) * s, n, s, above.data());
            }
            aboveRow = rA;
          }
          if (belowRow != rB) {
            NodeRow(double(rB) * s, n, s, below.data());
            belowRow = rB;
          }
          PreviewSamples(samples.data(), where.data(), n, s, RowAt(top), above.data(), below.data(),
                         double(r - rA) / (rB - rA), pSrc);
        }
        for (; i < end; ++i) ExpandSamples(pDst->GetBuffer(0, i), w, s, samples.data());
      }
      FinishExpanding();
      return true;
    });
  }
  return RunRowBands(pDst, [&](int first, int last) {
    for (uint32_t i = uint32_t(first); i < uint32_t(last); ++i) {
      CPixel16* out = pDst->GetBuffer(0, i);
      const double y = i;
      const _ROW_ row = RowAt(y);
      const _ROW_ below = RowAt(y + 0.25);
      CPixel16 upper[2 * kFinalRun], lower[2 * kFinalRun];
      for (uint32_t j0 = 0; j0 < w; j0 += kFinalRun) {
        const uint32_t n = std::min(kFinalRun, w - j0);
        FinalSamples(j0, n, row, pSrc, upper);
        FinalSamples(j0, n, below, pSrc, lower);
        for (uint32_t k = 0; k < n; ++k) {
          const CPixel16 q[4] = {upper[2 * k], upper[2 * k + 1], lower[2 * k], lower[2 * k + 1]};
          out[j0 + k] = CPixel16(uint16_t((q[0].r + q[1].r + q[2].r + q[3].r) >> 2),
                                 uint16_t((q[0].g + q[1].g + q[2].g + q[3].g) >> 2),
                                 uint16_t((q[0].b + q[1].b + q[2].b + q[3].b) >> 2),
                                 uint16_t((q[0].a + q[1].a + q[2].a + q[3].a) >> 2));
        }
      }
      const uint32_t done = rowsDone.fetch_add(1) + 1;
      if (done % 100 == 0) SetProgress(int(uint64_t(done) * 100 / h));
    }
    return true;
  });
}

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
