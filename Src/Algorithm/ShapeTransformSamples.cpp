// Where the final run's samples read, a run of a row at a time: the chords through the position
// tables, the tables themselves, and for the samples they leave open the series and the exact
// rule.
#include "ShapeTransform.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#ifdef __SSE2__
#include <immintrin.h>
#endif

#include "CPU.h"
#include "DoubleLanes.h"
#include "ShapeTransformFinal.h"

namespace {
// A table as the samples of one row read it.
struct SHAPE_ROW_TABLE {
  const SHAPE_CELL* cells = nullptr;
  const SHAPE_BLOCK* blocks = nullptr;
  double cellCount = 0, t0 = 0, scale = 0;
  bool bAngle = false;
  // By angle: n.w = nx (x - vx) + nRow and b.w = bx (x - vx) + bRow.
  double vx = 0, nx = 0, bx = 0, nRow = 0, bRow = 0;
  int near = 0, far = 0;
  double linear = 0;
};

SHAPE_ROW_TABLE TableRow(const SHAPE_TABLE& table, double y) {
  SHAPE_ROW_TABLE row;
  row.cells = table.cells.data();
  row.blocks = table.blocks.data();
  row.cellCount = double(table.cells.size());
  row.t0 = table.t0;
  row.scale = table.scale;
  row.bAngle = table.bAngle;
  const double dy = y - table.vy;
  row.vx = table.vx;
  row.nx = -table.by;
  row.bx = table.bx;
  row.nRow = table.bx * dy;
  row.bRow = table.by * dy;
  row.near = table.near;
  row.far = table.far;
  row.linear = table.linear;
  return row;
}

// The one number t a direction's position depends on at x (told: where it has one).
[[gnu::always_inline]] inline void TableParameter(const FINAL_ROW& row, const SHAPE_ROW_TABLE& table, const DV& x,
                                                  DV& t, IV& told) {
  if (table.bAngle) {
    const DV dx = x - table.vx;
    const DV across = table.nx * dx + table.nRow, along = table.bx * dx + table.bRow;
    told = along > 0;
    t = across / along;
  } else {
    DV near, far;
    EdgeDistance(row, table.near, x, near);
    EdgeDistance(row, table.far, x, far);
    t = near / (near + far);
    told = t == t;
  }
}

// The table's line at t and the bound of its cell, where told and t lies in the table (told then
// stays); the others read cell 0.
[[gnu::always_inline]] inline void TableLine(const SHAPE_ROW_TABLE& table, const DV& t, IV& told, DV& line, DV& e) {
  DV s = (t - table.t0) * table.scale;
  told &= (s >= 0) & (s < table.cellCount);
  s = told ? s : 0;
  DV whole = s;
  FloorV(whole);
  // Each lane's cell in one load, the four turned into vectors of their fields in registers
  // (lanes written one by one through memory would wait for the stores before the vector could
  // be read).
  static_assert(kLanes == 4 && sizeof(SHAPE_CELL) == sizeof(DV));
  using CV = int32_t __attribute__((vector_size(4 * kLanes)));
  const CV at = __builtin_convertvector(whole, CV);
  DV c0, c1, c2, c3;
  std::memcpy(&c0, table.cells + at[0], sizeof(DV));
  std::memcpy(&c1, table.cells + at[1], sizeof(DV));
  std::memcpy(&c2, table.cells + at[2], sizeof(DV));
  std::memcpy(&c3, table.cells + at[3], sizeof(DV));
  // The fields q, dq, e, curve: each pair of cells' first, then the halves.
  const DV low = __builtin_shufflevector(c0, c1, 0, 4, 2, 6), lowD = __builtin_shufflevector(c0, c1, 1, 5, 3, 7);
  const DV high = __builtin_shufflevector(c2, c3, 0, 4, 2, 6), highD = __builtin_shufflevector(c2, c3, 1, 5, 3, 7);
  const DV q = __builtin_shufflevector(low, high, 0, 1, 4, 5), dq = __builtin_shufflevector(lowD, highD, 0, 1, 4, 5);
  e = __builtin_shufflevector(low, high, 2, 3, 6, 7);
  line = q + (s - whole) * dq;
}

// The 256ths of one direction at x where its table tells them.
[[gnu::always_inline]] inline void TablePositions(const FINAL_ROW& row, const SHAPE_ROW_TABLE& table, const DV& x,
                                                  DV& pos, IV& told) {
  if (table.cellCount == 0 && table.linear == 0) {
    pos = DV{};
    told = IV{};
    return;
  }
  DV t;
  TableParameter(row, table, x, t, told);
  if (table.linear > 0) {
    pos = t * table.linear;
    pos *= 256;
    FloorV(pos);
    told &= (pos >= 0) & (pos < 2147483648.0);
    return;
  }
  DV line, e;
  TableLine(table, t, told, line, e);
  // The 256th is the line's whole part where the bound keeps it off both of the 256th's ends.
  pos = line;
  FloorV(pos);
  const DV part = line - pos;
  told &= (part >= e) & (part + e < 1) & (pos >= 0) & (pos < 2147483648.0);
}

// Where a row's samples go straight: a direction's position between x0 and x0 + kChordSpan taken
// from the line through its table positions at both ends, with a bound on how far the exact
// rule's position lies from that line. Along a row t is (alpha x + beta) / (gamma x + delta) in
// both kinds of direction, so with K = alpha delta - beta gamma and D the denominator, t' = K /
// D^2 and t'' = -2 gamma K / D^3, both largest in size where |D| is least, at an end. The
// position q(t(x)) leaves its chord by at most a span squared over 8 times q'' t'^2 + q' t''
// (q'' the cells' bound, q' their slope and what the curve adds within a cell); the table's ends
// are within a cell bound of the rule's, which is within one of the curve. Two groups of lanes.
// A whole run whose curve bends little takes spans of up to kLongestSpan, as long as the
// chords' distance from the curve stays within kLongBend: fewer ends read from the tables, for a
// few more samples left open.
constexpr uint32_t kChordSpan = 4, kLongestSpan = 32;
constexpr double kLongBend = 1.0 / 64;

// A table's line at one x of a row, and t's denominator, K and gamma there.
struct TABLE_POINT {
  double line, den, k, gamma;
  int64_t cell;
};

// The table's line at x; false where the table cannot tell it.
inline bool TablePoint(const FINAL_ROW& row, const SHAPE_ROW_TABLE& table, double x, TABLE_POINT& p) {
  double t;
  if (table.bAngle) {
    const double dx = x - table.vx, across = table.nx * dx + table.nRow, along = table.bx * dx + table.bRow;
    if (!(along > 0)) return false;
    t = across / along;
    p.den = along;
    const double k1 = table.nx * table.bRow, k2 = table.bx * table.nRow;
    p.k = std::fabs(k1 - k2) + 4 * kEps * (std::fabs(k1) + std::fabs(k2));
    p.gamma = table.bx;
  } else {
    const int n = table.near, f = table.far;
    const double near = (row.a[n] * x + row.by[n] + row.c[n]) * row.scale[n];
    const double far = (row.a[f] * x + row.by[f] + row.c[f]) * row.scale[f];
    const double slopeNear = row.a[n] * row.scale[n], slopeFar = row.a[f] * row.scale[f];
    p.den = near + far;
    t = near / p.den;
    const double k1 = slopeNear * far, k2 = slopeFar * near;
    p.k = std::fabs(k1 - k2) + 8 * kEps * (std::fabs(k1) + std::fabs(k2));
    p.gamma = slopeNear + slopeFar;
  }
  const double s = (t - table.t0) * table.scale;
  if (!(s >= 0 && s < table.cellCount)) return false;
  const double whole = std::floor(s);
  p.cell = int64_t(whole);
  const SHAPE_CELL& c = table.cells[p.cell];
  p.line = c.q + (s - whole) * c.dq;
  return true;
}

// The most spans a run has: its samples, two a pixel, are at most 2 CShapeTransform::kFinalRun.
constexpr uint32_t kMostSpans = 32;

// One direction's chords over a run of spans: the bound, taken once for the whole run, and the
// table's lines at the spans' ends; bound infinite where they cannot tell.
struct CHORD {
  double bound = INFINITY;
  double x0 = 0;
  uint32_t shift = 0;      // the span, 2^shift pixels
  double perPixel = 0;     // 1 / the span
  double ends[kMostSpans + kLanes];  // at x0, x0 + span, ...
  // The spans of count samples, two a pixel.
  uint32_t Spans(uint32_t count) const { return (count + (2u << shift) - 1) >> (shift + 1); }
};

// Whether any lane is set.
[[gnu::always_inline]] inline bool AnyLane(const IV& v) { return (v[0] | v[1] | v[2] | v[3]) != 0; }

// The chords of the spans of the samples from x0 on, count of them (a multiple of kLanes).
[[gnu::always_inline]] inline void StartChords(const FINAL_ROW& row, const SHAPE_ROW_TABLE& table, double x0,
                                               uint32_t count, CHORD& chord) {
  chord.bound = INFINITY;
  chord.shift = std::countr_zero(kChordSpan);
  const uint32_t spans = chord.Spans(count);
  if (spans > kMostSpans) return;
  TABLE_POINT a, b;
  const double x1 = x0 + double(spans * kChordSpan);
  if (!TablePoint(row, table, x0, a) || !TablePoint(row, table, x1, b) || !(a.den * b.den > 0)) return;
  // t goes one way between the ends: the cells between theirs are all it meets.
  SHAPE_BLOCK most;
  for (int64_t k = std::min(a.cell, b.cell) / kBlockCells; k <= std::max(a.cell, b.cell) / kBlockCells; ++k) {
    const SHAPE_BLOCK& c = table.blocks[k];
    most = {std::max(most.e, c.e), std::max(most.curve, c.curve), std::max(most.dq, c.dq)};
  }
  const double m = std::min(std::fabs(a.den), std::fabs(b.den)), k = std::max(a.k, b.k);
  const double t1 = k / (m * m), t2 = 2 * std::max(std::fabs(a.gamma), std::fabs(b.gamma)) * k / (m * m * m);
  const double slope = most.dq * table.scale + most.curve / table.scale;
  const double bend = most.curve * t1 * t1 + slope * t2;
  const auto distance = [&](uint32_t shift) { return 1.25 * (double(1u << (2 * shift)) / 8.0 * bend); };
  // Longer spans where they end where the shortest do.
  while ((1u << (chord.shift + 1)) <= kLongestSpan && (count / 2) % (1u << (chord.shift + 1)) == 0 &&
         distance(chord.shift + 1) <= kLongBend) {
    ++chord.shift;
  }
  const double bound = distance(chord.shift) + 3 * most.e + 32 * kEps * std::max(std::fabs(a.line), std::fabs(b.line));
  if (!(bound < 0.5)) return;
  const uint32_t span = 1u << chord.shift;
  chord.perPixel = 1.0 / span;
  DV steps;
  for (uint32_t i = 0; i < kLanes; ++i) steps[i] = double(i * span);
  for (uint32_t i = 0; i <= chord.Spans(count); i += kLanes) {
    const DV x = steps + (x0 + double(i * span));
    DV t, line, e;
    IV told;
    TableParameter(row, table, x, t, told);
    TableLine(table, t, told, line, e);
    Store(chord.ends + i, line);
    const IV needed = IV{0, 1, 2, 3} + int64_t(i) <= int64_t(chord.Spans(count));
    if (AnyLane(needed & ~told)) return;
  }
  chord.bound = bound;
  chord.x0 = x0;
}

// The 256ths of one direction at x, samples k on, from their span's chord; false unless it
// tells every lane.
[[gnu::always_inline]] inline bool ChordPositions(const CHORD& chord, uint32_t k, const DV& x, DV& pos, IV& told) {
  if (!(chord.bound < 0.5)) return false;
  const uint32_t span = k >> (chord.shift + 1);
  const double x0 = chord.x0 + double(span << chord.shift), at = chord.ends[span];
  const DV line = at + (x - x0) * ((chord.ends[span + 1] - at) * chord.perPixel);
  pos = line;
  FloorV(pos);
  const DV part = line - pos;
  told = (part >= chord.bound) & (part + chord.bound < 1) & (pos >= 0) & (pos < 2147483648.0);
  return (told[0] & told[1] & told[2] & told[3]) != 0;
}

// Whole 256ths q as HeldPosition holds them, the last pair of pixels of the side starting at
// first: a position past it keeps its 256th on that pair.
[[gnu::always_inline]] inline void HeldV(DV& q, double first) {
  DV pixel = q * (1.0 / 256);
  FloorV(pixel);
  const DV kept = (q - pixel * 256) + first;
  q = q >= first + 256 ? kept : q;
}

// Whole numbers below 2^32 held in doubles, as 32-bit integers; any other below 2^31 in size to
// the nearest (halves to even), in two's complement.
[[gnu::always_inline]] inline void StoreWhole(uint32_t* p, const DV& v) {
  using UV = uint32_t __attribute__((vector_size(8 * kLanes)));
  const UV bits = (UV)(v + kRound);
  const auto low = __builtin_shufflevector(bits, bits, 0, 2, 4, 6);
  std::memcpy(p, &low, sizeof(low));
}

// For each set of open lanes (a bit a lane), their indices in order.
constexpr auto kOpenLanes = [] {
  std::array<std::array<uint32_t, 4>, 16> lanes{};
  for (uint32_t set = 0; set < 16; ++set) {
    uint32_t n = 0;
    for (uint32_t l = 0; l < 4; ++l) {
      if (set >> l & 1) lanes[set][n++] = l;
    }
  }
  return lanes;
}();

// A run wholly inside the target whose chords hold all along it in both directions (or the rows'
// position stays fixed): each group of eight samples straight from its span's chord, a few
// integer adds. The chord is walked in fixed point, 2^-16 of a 256th, from the whole 256th at
// or below its span's start: the start and the step of a quarter pixel rounded to the nearest
// fixed step, every sum after them exact, so that the walk stays within (1 + 2 span) steps of
// the chord and that much more goes on the bound. A position is told where the walk less the
// bound and the walk plus it fall in one whole 256th: the chords' ends lie from one 256th up to
// under the last pair of pixels of each side, so no position is negative or needs holding. The
// samples the chords leave open go four at a time to tables(x, pu, pv, told), and those the
// tables leave open stay open (kOpen) and join opened. False when the run cannot go so.
template <class TABLES>
[[gnu::always_inline]] inline bool ChordRun(const CHORD& chordU, const CHORD* pChordV, double fixedV, uint32_t j0,
                                            uint32_t count, double firstU, double firstV, uint32_t* qx, uint32_t* qy,
                                            const TABLES& tables, IV& opened) {
  if (!(chordU.bound < 0.5) || (pChordV && !(pChordV->bound < 0.5)) || (!pChordV && !(fixedV < firstV + 256))) {
    return false;
  }
  constexpr double kFixed = 65536;
  constexpr uint32_t kGroup = 8;
  static_assert((2 * kChordSpan) % kGroup == 0, "a group lies in one span");
  using WV = int32_t __attribute__((vector_size(4 * kGroup)));
  // The group's samples, in quarter pixels from its first.
  const WV quarters = {0, 1, 4, 5, 8, 9, 12, 13}, lanes = {0, 1, 2, 3, 4, 5, 6, 7};
  // A chord's spans in fixed point, four at a time: each span's whole 256th, its start from that
  // and its step a quarter pixel, to the nearest (halves to even); and the bound with the walk's
  // own added. False unless every end lies in range (first, the side's last pair of pixels) and
  // each span's walk within 2^14 256ths of its whole start, far inside 32 bits in fixed point.
  // A chord walked group by group from them.
  struct SPANS {
    int32_t whole[kMostSpans + kLanes], at[kMostSpans + kLanes], quarter[kMostSpans + kLanes];
    int32_t bound;
    uint32_t shift;  // the chord's, here where no store of a sample can be taken to change it
  };
  const auto spansOf = [count](const CHORD& chord, double first, SPANS& spans) __attribute__((always_inline)) {
    const uint32_t n = chord.Spans(count);
    IV wrong = {};
    for (uint32_t i = 0; i < n; i += kLanes) {
      DV at, next;
      Load(at, chord.ends + i);
      Load(next, chord.ends + i + 1);
      DV whole = at;
      FloorV(whole);
      const DV reach = next - whole;
      const IV fits = (at >= 1) & (at < first + 255) & (next >= 1) & (next < first + 255) & (reach < 16384) &
                      (reach > -16384);
      wrong |= (IV{0, 1, 2, 3} + int64_t(i) < int64_t(n)) & ~fits;
      StoreWhole(reinterpret_cast<uint32_t*>(spans.whole + i), whole);
      StoreWhole(reinterpret_cast<uint32_t*>(spans.at + i), (at - whole) * kFixed);
      StoreWhole(reinterpret_cast<uint32_t*>(spans.quarter + i), (next - at) * (chord.perPixel * kFixed / 4));
    }
    spans.bound = int32_t(std::ceil(chord.bound * kFixed)) + 1 + 2 * int32_t(1u << chord.shift);
    spans.shift = chord.shift;
    return !AnyLane(wrong);
  };
  struct WALK {
    int32_t whole = 0;
    WV at = {}, step = {};
  };
  const auto chordAt = [&quarters](const SPANS& spans, uint32_t k, WALK& walk, WV& whole,
                                   WV& told) __attribute__((always_inline)) {
    if ((k & ((2u << spans.shift) - 1)) == 0) {
      const uint32_t span = k >> (spans.shift + 1);
      walk.whole = spans.whole[span];
      walk.at = spans.at[span] + quarters * spans.quarter[span];
      walk.step = WV{} + spans.quarter[span] * int32_t(kGroup / 2 * 4);
    }
    whole = (walk.at - spans.bound) >> 16;
    told = whole == (walk.at + spans.bound) >> 16;
    whole += walk.whole;
    walk.at += walk.step;
  };
  // The lanes of four told samples as a set of bits.
  using HV = int32_t __attribute__((vector_size(16)));
  const auto toldSet = [](const WV& told, int half) __attribute__((always_inline)) {
    const HV four =
        half ? __builtin_shufflevector(told, told, 4, 5, 6, 7) : __builtin_shufflevector(told, told, 0, 1, 2, 3);
    return uint32_t(_mm_movemask_ps(reinterpret_cast<__m128>(four)));
  };
  const WV fixed = WV{} + int32_t(pChordV ? 0 : fixedV), open = WV{} + int32_t(CFinalPixel::kOpen);
  uint32_t left[kRunSamples + kGroup];
  uint32_t nLeft = 0;
  SPANS spansU, spansV;
  if (!spansOf(chordU, firstU, spansU) || (pChordV && !spansOf(*pChordV, firstV, spansV))) return false;
  WALK walkU, walkV;
  // The walk with or without a chord across, each its own loop.
  const auto walkChords = [&](auto bothChords) __attribute__((always_inline)) {
    HV firstHalf = {}, secondHalf = HV{} + 4;  // the first sample of each half of the group
    for (uint32_t k = 0; k < count; k += kGroup) {
      WV pu, pv = fixed, told;
      chordAt(spansU, k, walkU, pu, told);
      if constexpr (decltype(bothChords)::value) {
        WV toldV;
        chordAt(spansV, k, walkV, pv, toldV);
        told &= toldV;
      }
      // Samples past the count (its last group of eight may end half-way) are no one's.
      if (k + kGroup > count) told |= lanes >= int32_t(count - k);
      // Without a branch: which groups leave lanes open follows no pattern. Each half's open
      // lanes go to the front of one store, and the count moves on by them.
      for (int half = 0; half < 2; ++half) {
        const uint32_t openLanes = ~toldSet(told, half) & 15;
        HV at;
        std::memcpy(&at, kOpenLanes[openLanes].data(), sizeof(at));
        at += half ? secondHalf : firstHalf;
        std::memcpy(left + nLeft, &at, sizeof(at));
        nLeft += uint32_t(std::popcount(openLanes));
      }
      firstHalf += int32_t(kGroup);
      secondHalf += int32_t(kGroup);
      pu = told ? pu : open;
      std::memcpy(qx + k, &pu, sizeof(pu));
      std::memcpy(qy + k, &pv, sizeof(pv));
    }
  };
  if (pChordV) {
    walkChords(std::true_type{});
  } else {
    walkChords(std::false_type{});
  }
  // Past the last open sample the lanes repeat it, and write what it writes.
  for (uint32_t i = nLeft; i < nLeft + kLanes && nLeft > 0; ++i) left[i] = left[nLeft - 1];
  const DV openV = DV{} + CFinalPixel::kOpen;
  for (uint32_t i = 0; i < nLeft; i += kLanes) {
    HV at;
    std::memcpy(&at, left + i, sizeof(at));
    const DV x = (__builtin_convertvector(at >> 1, DV) + double(j0)) + __builtin_convertvector(at & 1, DV) * 0.25;
    DV pu, pv;
    IV told;
    tables(x, pu, pv, told);
    uint32_t u[kLanes], v[kLanes];
    StoreWhole(u, told ? pu : openV);
    StoreWhole(v, told ? pv : DV{});
    for (uint32_t l = 0; l < kLanes; ++l) {
      qx[at[l]] = u[l];
      qy[at[l]] = v[l];
    }
    opened |= ~told;
  }
  return true;
}

// Samples k = 0 .. count - 1 (count a multiple of kLanes) at x = j0 + k / 2, plus a quarter for
// odd k: where the tables tell them, each direction's source position in 256ths as
// HeldPosition holds them (the last pairs of pixels starting at firstU and firstV); else in qx
// CFinalPixel::kOutside for a sample outside the target, kOpen for one inside. WHOLE: every one
// is inside. True when any sample is open.
template <bool WHOLE>
[[gnu::always_inline]] inline bool TableSamplesOf(const FINAL_ROW& row, const SHAPE_ROW_TABLE& u,
                                                  const SHAPE_ROW_TABLE& v, uint32_t j0, uint32_t count, double firstU,
                                                  double firstV, uint32_t* qx, uint32_t* qy) {
  DV offsets;
  for (uint32_t i = 0; i < kLanes; ++i) offsets[i] = i / 2 + (i % 2 ? 0.25 : 0.0);
  const DV outside = DV{} + CFinalPixel::kOutside, open = DV{} + CFinalPixel::kOpen;
  // A whole run inside goes by chords where the tables have cells, span by span.
  const bool fixedV = !std::isnan(row.v.fixed);
  const bool chordsU = WHOLE && u.cellCount > 0, chordsV = WHOLE && v.cellCount > 0 && !fixedV;
  CHORD chordU, chordV;
  if (chordsU) StartChords(row, u, j0, count, chordU);
  if (chordsV) StartChords(row, v, j0, count, chordV);
  // Both directions' positions at x held, samples k on, from their span's chords where they tell
  // (k below kRunSamples) or else the tables; told where both tell.
  const auto positions = [&](const DV& x, uint32_t k, DV& pu, DV& pv, IV& told) __attribute__((always_inline)) {
    pv = DV{} + row.v.fixed;
    IV toldU, toldV = ~IV{};
    const bool chords = k < kRunSamples;
    if (!chords || !chordsU || !ChordPositions(chordU, k, x, pu, toldU)) {
      TablePositions(row, u, x, pu, toldU);
    }
    if (!fixedV && (!chords || !chordsV || !ChordPositions(chordV, k, x, pv, toldV))) {
      TablePositions(row, v, x, pv, toldV);
    }
    HeldV(pu, firstU);
    HeldV(pv, firstV);
    told = toldU & toldV;
  };
  IV opened = IV{};
  const auto tables = [&](const DV& x, DV& pu, DV& pv, IV& told) __attribute__((always_inline)) {
    positions(x, kRunSamples, pu, pv, told);
  };
  if (chordsU && (chordsV || fixedV) &&
      ChordRun(chordU, chordsV ? &chordV : nullptr, row.v.fixed, j0, count, firstU, firstV, qx, qy, tables, opened)) {
    return (opened[0] | opened[1] | opened[2] | opened[3]) != 0;
  }
  for (uint32_t k = 0; k < count; k += kLanes) {
    const DV x = offsets + double(j0 + k / 2);
    IV inside = ~IV{};
    if (!WHOLE) {
      DV d[4];
      for (int e = 0; e < 4; ++e) EdgeDistance(row, e, x, d[e]);
      inside = ~((d[0] * d[2] < 0) | (d[3] * d[1] < 0));
    }
    DV pu, pv;
    IV told;
    positions(x, k, pu, pv, told);
    told &= inside;
    opened |= inside & ~told;
    StoreWhole(qx + k, told ? pu : (inside ? open : outside));
    StoreWhole(qy + k, told ? pv : 0);
  }
  return (opened[0] | opened[1] | opened[2] | opened[3]) != 0;
}

VELMORA_AVX2_CLONES bool TableSamples(const FINAL_ROW& row, const SHAPE_ROW_TABLE& u, const SHAPE_ROW_TABLE& v,
                                      uint32_t j0, uint32_t count, double firstU, double firstV, uint32_t* qx,
                                      uint32_t* qy) {
  // The edge distances are linear along the row and exact up to their scaling, which keeps their
  // signs: where each has one sign at both ends of the samples, it has it between them.
  const double last = j0 + (count - 1) / 2 + 0.25;
  const DV ends = {double(j0), last, double(j0), last};
  DV d[4];
  bool whole = true;
  for (int e = 0; e < 4; ++e) {
    EdgeDistance(row, e, ends, d[e]);
    whole &= d[e][0] * d[e][1] > 0;
  }
  whole &= d[0][0] * d[2][0] > 0 && d[3][0] * d[1][0] > 0;
  // Beyond a pair of opposite edges all along: every sample transparent.
  const auto beyond = [&](int a, int b) {
    return d[a][0] * d[a][1] > 0 && d[b][0] * d[b][1] > 0 && d[a][0] * d[b][0] < 0;
  };
  if (beyond(0, 2) || beyond(3, 1)) {
    std::fill(qx, qx + count, CFinalPixel::kOutside);
    return false;
  }
  return whole ? TableSamplesOf<true>(row, u, v, j0, count, firstU, firstV, qx, qy)
               : TableSamplesOf<false>(row, u, v, j0, count, firstU, firstV, qx, qy);
}
}  // namespace

void CShapeTransform::FinalSamples(uint32_t j0, uint32_t n, const _ROW_& row, const _TABLES_& tables,
                                   const CTarnholtImage16* pSrc, uint32_t* qx, uint32_t* qy) const {
  const int w = int(pSrc->m_nWidth), h = int(pSrc->m_nHeight);
  FINAL_ROW geometry;
  for (int e = 0; e < 4; ++e) {
    geometry.a[e] = m_rgLine[e].a;
    geometry.by[e] = row.by[e];
    geometry.c[e] = m_rgLine[e].c;
    geometry.scale[e] = m_rgdLineScale[e];
  }
  const auto axis = [](bool bAngle, int near, int far, const _VANISH_& vanish, double logAngle, double power,
                       int size) {
    return FINAL_ROW::AXIS{bAngle, near, far, double(vanish.pt.x), vanish.dy2, double(vanish.ref.x), vanish.dRefDy2,
                           vanish.dRefDist, logAngle, power, double(size), std::numeric_limits<double>::quiet_NaN()};
  };
  geometry.u = axis(m_bPerspectiveU, 3, 1, row.u, tables.logAngleU, m_dPowerU, w);
  geometry.v = axis(m_bPerspectiveV, 0, 2, row.v, tables.logAngleV, m_dPowerV, h);
  // Rows by distance between horizontal edges: one fraction all along the row.
  if (RowsAreLevel()) {
    const double fraction = EdgeFraction(false, 0, 0, LineDistance(0, 0, row), LineDistance(2, 0, row));
    const double sy = Power(fraction, m_dPowerV, row.lastV) * h;
    // In 256ths as the positions are, where a 256th says all of it (Bilinear's conversions).
    if (sy >= 0 && sy < 8388608) geometry.v.fixed = std::floor(sy * 256);
  }
  // The samples past 2 n fill the last group of lanes.
  constexpr uint32_t kMost = 2 * kFinalRun;
  static_assert(kMost % kLanes == 0 && kMost == kRunSamples);
  const uint32_t count = 2 * n;
  if (!TableSamples(geometry, TableRow(tables.u, row.y), TableRow(tables.v, row.y), j0,
                    (count + kLanes - 1) / kLanes * kLanes, std::max(w - 2, 0) * 256, std::max(h - 2, 0) * 256, qx,
                    qy)) {
    return;
  }
  // The samples inside that the tables left open: by series, then where the series' bound
  // leaves a 256th open, the exact fraction and its power.
  uint32_t open[kMost];
  double xs[kMost], gU[kMost], gV[kMost], seriesU[kMost], seriesV[kMost];
  uint32_t opened = 0;
  // Four samples to a test: open ones are few.
  for (uint32_t k0 = 0; k0 < count; k0 += 4) {
    const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(qx + k0));
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(four, _mm_set1_epi32(int32_t(CFinalPixel::kOpen)))) == 0) continue;
    for (uint32_t k = k0; k < std::min(k0 + 4, count); ++k) {
      if (qx[k] != CFinalPixel::kOpen) continue;
      open[opened] = k;
      xs[opened++] = j0 + k / 2 + (k % 2 ? 0.25 : 0.0);
    }
  }
  if (opened > 0) {
    const uint32_t padded = (opened + kLanes - 1) / kLanes * kLanes;
    std::fill(xs + opened, xs + padded, xs[opened - 1]);
    SeriesSamples(geometry, xs, padded, gU, gV, seriesU, seriesV);
    const auto exact = [](bool bAngle, double g, double dAngle, double dPower, _POWER_& last) {
      return Power(bAngle ? EdgeFraction(true, std::acos(g), dAngle, 0, 0) : g, dPower, last);
    };
    // The series' whole 256ths divided by 256 are exact, and hold as Bilinear's positions do.
    for (uint32_t i = 0; i < opened; ++i) {
      const uint32_t k = open[i];
      const bool openU = std::isnan(seriesU[i]), openV = std::isnan(seriesV[i]);
      const double sx = openU ? exact(m_bPerspectiveU, gU[i], m_dAngleU, m_dPowerU, row.lastU) * w : seriesU[i] / 256;
      const double sy = openV ? exact(m_bPerspectiveV, gV[i], m_dAngleV, m_dPowerV, row.lastV) * h : seriesV[i] / 256;
      qx[k] = HeldPosition(sx, w);
      qy[k] = HeldPosition(sy, h);
    }
  }
}
