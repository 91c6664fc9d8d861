// The final run's source positions, four at a time: the arc cosine and the power of the exact
// ones approximated by series, each with a bound on its error far above that of the series and
// of the library's own functions. A bilinear read sees a position only through its whole 256ths
// of a pixel, so where the bound keeps a position inside one 256th that 256th is the position
// the exact functions give; elsewhere (rarely) the exact functions run.
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "CPU.h"
#include "DoubleLanes.h"
#include "ShapeTransformFinal.h"

namespace {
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
}  // namespace

VELMORA_AVX2_CLONES void SeriesSamples(const FINAL_ROW& row, const double* xs, uint32_t count, double* gU,
                                       double* gV, double* posU, double* posV) {
  for (uint32_t k = 0; k < count; k += kLanes) {
    DV x;
    Load(x, xs + k);
    DV d[4];
    for (int e = 0; e < 4; ++e) EdgeDistance(row, e, x, d[e]);
    DV u, v = DV{} + 0.5;
    MeasureV(row.u, x, d, u);
    if (std::isnan(row.v.fixed)) MeasureV(row.v, x, d, v);
    Store(gU + k, u);
    Store(gV + k, v);
  }
  Positions(row.u, gU, count, posU);
  if (std::isnan(row.v.fixed)) {
    Positions(row.v, gV, count, posV);
  } else {
    std::fill(posV, posV + count, row.v.fixed);
  }
}
