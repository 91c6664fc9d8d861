/*
 * Checks the mask operations against slow reference versions that follow each definition pixel by
 * pixel, and against shapes drawn by hand. Masks are held as Plane values; Load copies one into a
 * CChannel8, an Operation runs on it, and Result turns the destination back into a Plane for
 * comparison. An operation can finish with a black mask or with a freed destination; the two are
 * kept apart throughout, the freed one being a Plane of size 0 by 0. The later tests cover extreme
 * radii, masks without memory and failing allocations.
 */
#include "ChannelOP.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>

#include "GaussBlur.h"
#include "TarnholtNew.h"

namespace {

// A mask as plain bytes, for references and expectations.
struct Plane {
  int w = 0, h = 0;
  std::vector<uint8_t> v;
  uint8_t at(int x, int y) const { return v[size_t(y * w + x)]; }
  bool operator==(const Plane&) const = default;
};

// Calls value row by row, left to right. RandomMask draws its numbers in that order, so changing
// the loops would change the masks. Values are cut to 8 bits.
Plane Make(int w, int h, const std::function<int(int, int)>& value) {
  Plane p{w, h, std::vector<uint8_t>(size_t(w * h))};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p.v[size_t(y * w + x)] = uint8_t(value(x, y));
  return p;
}

// A failed ASSERT in here returns from Load only; the calling test goes on.
void Load(const Plane& p, CChannel8& mask) {
  ASSERT_TRUE(mask.Create(uint32_t(p.w), uint32_t(p.h)));
  std::copy(p.v.begin(), p.v.end(), mask.m_pBuffer);
}

// Needs a mask with memory. For a destination that may have been freed, use Result.
Plane Read(const CChannel8& mask) {
  return Plane{int(mask.m_nWidth), int(mask.m_nHeight),
               std::vector<uint8_t>(mask.m_pBuffer, mask.m_pBuffer + mask.m_nTotalPixel)};
}

// Random masks of the kinds the program meets: noise with runs of 0 and 255, grey noise
// without either extreme (where a missed sample shows), and blobs that leave an empty margin
// so that the bounding box is not the whole mask.
enum class Kind { Runs, Grey, Margin };
// The seed is a copy, so the same arguments give the same mask on each run.
Plane RandomMask(int w, int h, uint32_t seed, Kind kind) {
  auto next = [&seed] {
    // A linear congruential step modulo 2 to the 32. Its lowest bits repeat after short periods,
    // so the lowest eight are dropped.
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  return Make(w, h, [&](int x, int y) {
    if (kind == Kind::Grey) return int(next() % 254) + 1;
    if (kind == Kind::Margin && (x < 3 || y < 2 || x >= w - 4 || y >= h - 3)) return 0;
    const uint32_t r = next() % 8;
    // Of eight draws three give 0, two give 255 and three a random value.
    return r < 3 ? 0 : r < 5 ? 255 : int(next() % 256);
  });
}

// The operations straight from their definitions.
struct Box {
  int left, top, right, bottom;  // right and bottom exclusive
  bool empty() const { return right <= left; }
};
Box BruteBoundary(const Plane& p) {
  // Starts inside out, so the first non-zero pixel sets all four sides. If there is none, left
  // stays at the width and right at 0, which empty() recognises.
  Box b{p.w, p.h, 0, 0};
  for (int y = 0; y < p.h; ++y)
    for (int x = 0; x < p.w; ++x)
      if (p.at(x, y))
        b = {std::min(b.left, x), std::min(b.top, y), std::max(b.right, x + 1), std::max(b.bottom, y + 1)};
  return b;
}

// Takes the largest or smallest value within distance r. Positions outside the mask are skipped,
// not read as 0, so a shrink does not eat in from the mask's border. With r = 1 the diagonal
// neighbour at 1.41 is out of reach.
uint8_t DiscExtreme(const Plane& p, int x, int y, int r, bool max) {
  int best = max ? 0 : 255;
  for (int yy = y - r; yy <= y + r; ++yy)
    for (int xx = x - r; xx <= x + r; ++xx)
      if (xx >= 0 && yy >= 0 && xx < p.w && yy < p.h &&
          std::sqrt(double((x - xx) * (x - xx) + (y - yy) * (y - yy))) <= r)
        best = max ? std::max<int>(best, p.at(xx, yy)) : std::min<int>(best, p.at(xx, yy));
  return uint8_t(best);
}

Plane RefExpand(const Plane& p, int r) {
  const Box b = BruteBoundary(p);
  return Make(p.w, p.h, [&](int x, int y) {
    // Only the bounding box grown by r can change, and a pixel at 255 cannot rise further; the
    // rest is copied.
    const bool marked = x >= b.left - r && x < b.right + r && y >= b.top - r && y < b.bottom + r && p.at(x, y) < 255;
    return !b.empty() && marked ? DiscExtreme(p, x, y, r, true) : p.at(x, y);
  });
}

// Empty planes stand for a freed destination.
Plane RefShrink(const Plane& p, int r, bool freeIfEmpty) {
  const Box b = BruteBoundary(p);
  // A box narrower or lower than 2 * r gives a black mask at once, and that early result is not
  // freed even with freeIfEmpty. With r = 3 a bar 5 wide ends here, while one 6 wide goes on to
  // the scan.
  if (b.empty() || b.right - b.left < 2 * r || b.bottom - b.top < 2 * r)
    return Make(p.w, p.h, [](int, int) { return 0; });
  Plane out = Make(p.w, p.h, [&](int x, int y) {
    const bool marked = x >= b.left && x < b.right && y >= b.top && y < b.bottom && p.at(x, y) != 0;
    return marked ? DiscExtreme(p, x, y, r, false) : 0;
  });
  if (freeIfEmpty && std::all_of(out.v.begin(), out.v.end(), [](uint8_t v) { return v == 0; })) return Plane{};
  return out;
}

// Each pass takes the extreme of the 3 by 3 neighbourhood, so r passes reach a square of 2 * r + 1
// a side, corners included, where the disc operations would stay round.
Plane RefQuick(const Plane& p, int r, bool max) {
  Plane out = p;
  for (int pass = 0; pass < r; ++pass) {
    // A pass must read the finished pass before it; reading the plane being written would let a
    // value travel further than one pixel.
    const Plane tmp = out;
    out = Make(p.w, p.h, [&](int x, int y) {
      int best = tmp.at(x, y);
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          if (x + dx >= 0 && y + dy >= 0 && x + dx < p.w && y + dy < p.h)
            best = max ? std::max<int>(best, tmp.at(x + dx, y + dy)) : std::min<int>(best, tmp.at(x + dx, y + dy));
      return best;
    });
  }
  return out;
}

Plane RefEdge(const Plane& p, int width) {
  // An odd width gives the larger half to the inside: width 3 expands by 1 and shrinks by 2, and
  // width 1 leaves the outer mask as it is.
  const int a = width / 2, b = width - a;
  const Plane outer = a ? RefExpand(p, a) : p;
  Plane inner = b ? RefShrink(p, b, true) : p;
  // A freed shrink counts as black, so the difference is then the whole outer mask.
  if (inner.v.empty()) inner = Make(p.w, p.h, [](int, int) { return 0; });
  Plane out = Make(p.w, p.h, [&](int x, int y) { return std::abs(outer.at(x, y) - inner.at(x, y)); });
  if (std::all_of(out.v.begin(), out.v.end(), [](uint8_t v) { return v == 0; })) return Plane{};
  return out;
}

// The result of an operation, an empty plane when it freed the destination.
Plane Result(const CChannel8& dst) { return dst.m_pBuffer ? Read(dst) : Plane{}; }

using Operation = std::function<bool(CChannel8*, CChannel8*)>;
Operation ExpandBy(int r) {
  // The radius is captured by value because the returned function outlives this call.
  return [r](CChannel8* a, CChannel8* b) { return CChannelOP::Expand(a, b, r); };
}
Operation ShrinkBy(int r, bool freeIfEmpty) {
  return [=](CChannel8* a, CChannel8* b) { return CChannelOP::Shrink(a, b, r, freeIfEmpty); };
}
Operation EdgeOf(int width) {
  return [width](CChannel8* a, CChannel8* b) { return CChannelOP::Edge(a, b, width); };
}
Operation QuickExpandBy(int r) {
  return [r](CChannel8* a, CChannel8* b) { return CChannelOP::QuickExpand(a, b, r); };
}
Operation QuickShrinkBy(int r) {
  return [r](CChannel8* a, CChannel8* b) { return CChannelOP::QuickShrink(a, b, r); };
}

struct Shape {
  int w, h;
  Kind kind;
};
// The tall ones run past the operations' blocks of output rows.
const Shape kShapes[] = {{1, 1, Kind::Runs},    {1, 12, Kind::Grey},  {12, 1, Kind::Grey},    {5, 4, Kind::Grey},
                         {5, 4, Kind::Runs},    {17, 13, Kind::Runs}, {14, 11, Kind::Grey},   {23, 19, Kind::Margin},
                         {40, 9, Kind::Margin}, {5, 600, Kind::Runs}, {11, 530, Kind::Margin}};

TEST(ChannelOPTest, DiscAndSquareOperationsMatchTheirDefinitions) {
  uint32_t seed = 1;
  for (const Shape& s : kShapes) {
    const Plane mask = RandomMask(s.w, s.h, seed++, s.kind);
    CChannel8 src;
    Load(mask, src);
    for (int r = 1; r <= 5; ++r) {
      struct Row {
        const char* name;
        Operation op;
        Plane expected;
      };
      // Both Edge rows are needed: a width of r covers odd and even splits, and 2 * r makes both
      // halves use the full radius.
      const Row rows[] = {
          {"Expand", ExpandBy(r), RefExpand(mask, r)},
          {"Shrink", ShrinkBy(r, false), RefShrink(mask, r, false)},
          {"Shrink freeing", ShrinkBy(r, true), RefShrink(mask, r, true)},
          {"QuickExpand", QuickExpandBy(r), RefQuick(mask, r, true)},
          {"QuickShrink", QuickShrinkBy(r), RefQuick(mask, r, false)},
          {"Edge", EdgeOf(r), RefEdge(mask, r)},
          {"Edge of twice the width", EdgeOf(2 * r), RefEdge(mask, 2 * r)},
      };
      for (const Row& row : rows) {
        CChannel8 dst;
        ASSERT_TRUE(row.op(&src, &dst)) << row.name;
        ASSERT_EQ(Result(dst), row.expected) << row.name << " r=" << r << " on " << s.w << "x" << s.h;
        ASSERT_EQ(Read(src), mask) << row.name << " changed its source";
        // One plane as source and destination reads the original throughout.
        CChannel8 same;
        Load(mask, same);
        ASSERT_TRUE(row.op(&same, &same)) << row.name;
        ASSERT_EQ(Result(same), row.expected) << row.name << " in place, r=" << r;
      }
    }
  }
}

// Masks painted as rectangles of one value each, later ones over earlier ones.
struct PaintedRect {
  int x, y, w, h, value;
};
// Later rectangles win, so a value of 0 punches a hole. The expected edge outlines are drawn that
// way.
Plane Painted(int w, int h, std::vector<PaintedRect> fills) {
  return Make(w, h, [&](int x, int y) {
    int v = 0;
    for (const PaintedRect& f : fills)
      if (x >= f.x && x < f.x + f.w && y >= f.y && y < f.y + f.h) v = f.value;
    return v;
  });
}

TEST(ChannelOPTest, EdgeCasesOfTheSizeAndFreeingRules) {
  const Plane empty = Painted(10, 10, {});
  const Plane full = Painted(8, 8, {{0, 0, 8, 8, 255}});
  const Plane full7 = Painted(7, 7, {{0, 0, 7, 7, 255}});
  const Plane dot = Painted(9, 9, {{4, 4, 1, 1, 100}});
  // At radius 3 these widths lie on either side of 2 * r = 6: below it, exactly on it, and one
  // above.
  const Plane bar5 = Painted(20, 24, {{5, 4, 5, 16, 255}});
  const Plane bar6 = Painted(20, 24, {{5, 4, 6, 16, 255}});
  const Plane bar7 = Painted(20, 24, {{5, 4, 7, 16, 255}});
  const Plane white = Painted(9, 9, {{4, 4, 1, 1, 255}});
  struct Case {
    const char* name;
    // Holds references, so the planes above have to outlive the table; the expected planes are
    // held by value.
    const Plane& src;
    Operation op;
    Plane expected;  // empty: the destination is freed
  };
  const Plane zero10 = Painted(10, 10, {}), zero7 = Painted(7, 7, {}), zero9 = Painted(9, 9, {});
  const Plane zeroBar = Painted(20, 24, {});
  // The bar 7 wide and 16 high, shrunk by 3 on each side, leaves 7 - 6 = 1 by 16 - 6 = 10 pixels
  // at 8, 7. The full mask 8 wide survives radius 4 because 8 is not below 8. The INT_MAX rows are
  // drawn by hand and not taken from the references, since 2 * r no longer fits an int there.
  const Case cases[] = {
      {"Expand of an empty mask", empty, ExpandBy(2), zero10},
      {"Shrink of an empty mask keeps memory", empty, ShrinkBy(2, true), zero10},
      {"Edge of an empty mask", empty, EdgeOf(3), Plane{}},
      {"Expand of a full mask", full, ExpandBy(3), full},
      {"Shrink of a full mask 2r wide", full, ShrinkBy(4, true), full},
      {"Shrink of a full mask below 2r", full7, ShrinkBy(4, true), zero7},
      {"Edge of a full mask", full, EdgeOf(3), Plane{}},
      {"Expand of one pixel reaches no diagonal", dot, ExpandBy(1),
       Painted(9, 9, {{3, 4, 3, 1, 100}, {4, 3, 1, 3, 100}})},
      {"Shrink of one pixel is the early result", dot, ShrinkBy(1, true), zero9},
      {"Shrink of a bar 5 wide is the early result", bar5, ShrinkBy(3, true), zeroBar},
      {"Shrink of a bar 6 wide vanishes", bar6, ShrinkBy(3, true), Plane{}},
      {"Shrink of a bar 6 wide without the flag", bar6, ShrinkBy(3, false), zeroBar},
      {"Shrink of a bar 7 wide leaves its centre", bar7, ShrinkBy(3, true), Painted(20, 24, {{8, 7, 1, 10, 255}})},
      {"Edge of width 1 is the mask less its shrink", bar7, EdgeOf(1),
       Painted(20, 24, {{5, 4, 7, 16, 255}, {6, 5, 5, 14, 0}})},
      {"Edge of width 3 expands by 1 and shrinks by 2", bar7, EdgeOf(3),
       Painted(20, 24, {{5, 3, 7, 18, 255}, {4, 4, 9, 16, 255}, {7, 6, 3, 12, 0}})},
      {"QuickExpand of one pixel is a square", white, QuickExpandBy(2), Painted(9, 9, {{2, 2, 5, 5, 255}})},
      {"QuickShrink keeps the mask border", full7, QuickShrinkBy(5), full7},
      {"Expand far past the mask", dot, ExpandBy(INT_MAX), Painted(9, 9, {{0, 0, 9, 9, 100}})},
      {"Shrink far past the mask", full, ShrinkBy(INT_MAX, true), Painted(8, 8, {})},
      {"QuickExpand far past the mask", white, QuickExpandBy(INT_MAX), Painted(9, 9, {{0, 0, 9, 9, 255}})},
      {"Edge far past the mask", full7, EdgeOf(INT_MAX), full7},
  };
  for (const Case& c : cases) {
    CChannel8 src, dst;
    Load(c.src, src);
    ASSERT_TRUE(c.op(&src, &dst)) << c.name;
    EXPECT_EQ(Result(dst), c.expected) << c.name;
  }
}

TEST(ChannelOPTest, FeatherIsTheSharedBlurOfTheMaskAtTheGivenRadius) {
  const Plane mask = Painted(40, 30, {{8, 6, 20, 15, 255}, {12, 9, 4, 4, 90}});
  CChannel8 src;
  Load(mask, src);
  // Runs from a radius too small to change anything to one that spreads over much of the mask.
  for (double radius : {0.05, 1.5, 4.0, 12.0}) {
    CChannel8 expected, dst;
    CGaussBlur blur;
    ASSERT_TRUE(blur.GaussBlurMask(&src, &expected, radius));
    ASSERT_TRUE(CChannelOP::Feather(&src, &dst, radius)) << radius;
    EXPECT_EQ(Read(dst), Read(expected)) << radius;
    CChannel8 same;
    Load(mask, same);
    ASSERT_TRUE(CChannelOP::Feather(&same, &same, radius)) << radius;
    EXPECT_EQ(Read(same), Read(expected)) << radius << " in place";
  }
  // Ties the smallest radius to a fixed expectation: comparing with the blur alone would not show
  // that it is a plain copy.
  CChannel8 copy;
  ASSERT_TRUE(CChannelOP::Feather(&src, &copy, 0.05));
  EXPECT_EQ(Read(copy), mask);
}

TEST(ChannelOPTest, AMaskWithoutMemoryCountsAsEmpty) {
  // After Free the mask still has its 6 by 4 size but no buffer. Results must come out at that
  // size, black, apart from Edge, which frees its destination as it does for any empty mask.
  CChannel8 freed;
  ASSERT_TRUE(freed.Create(6, 4));
  freed.Free();
  const Plane zero = Painted(6, 4, {});
  struct Case {
    const char* name;
    Operation op;
    Plane expected;
  };
  const Case cases[] = {
      {"Feather", [](CChannel8* a, CChannel8* b) { return CChannelOP::Feather(a, b, 3.0); }, zero},
      {"Expand", ExpandBy(2), zero},
      {"Shrink", ShrinkBy(1, true), zero},
      {"Edge", EdgeOf(1), Plane{}},
      {"QuickExpand", QuickExpandBy(1), zero},
      {"QuickShrink", QuickShrinkBy(1), zero},
  };
  for (const Case& c : cases) {
    CChannel8 dst;
    ASSERT_TRUE(c.op(&freed, &dst)) << c.name;
    EXPECT_EQ(Result(dst), c.expected) << c.name;
  }
  // The inside-out box written as position and extent: left 6 and right 0 give a width of -6.
  EXPECT_EQ(CChannelOP::GetMaskBoundary(&freed), Rect(6, 4, -6, -4));
}

TEST(ChannelOPTest, BoundaryIsTheExactBoxOfNonzeroPixels) {
  struct Case {
    const char* name;
    Plane mask;
    Rect expected;
  };
  // The scattered pixels span columns 2 to 7 and rows 1 to 6, so both extents are 6: the last
  // column and row count as inside. The values of 1 show that there is no threshold.
  const Case cases[] = {
      {"empty", Painted(7, 5, {}), Rect(7, 5, -7, -5)},
      {"one pixel", Painted(7, 5, {{3, 2, 1, 1, 1}}), Rect(3, 2, 1, 1)},
      {"top-left and bottom-right corners", Painted(7, 5, {{0, 0, 1, 1, 9}, {6, 4, 1, 1, 9}}), Rect(0, 0, 7, 5)},
      {"scattered", Painted(9, 8, {{5, 1, 1, 1, 3}, {2, 6, 1, 1, 200}, {7, 3, 1, 1, 1}}), Rect(2, 1, 6, 6)},
      {"one row", Painted(9, 3, {{1, 1, 4, 1, 255}}), Rect(1, 1, 4, 1)},
  };
  for (const Case& c : cases) {
    CChannel8 mask;
    Load(c.mask, mask);
    EXPECT_EQ(CChannelOP::GetMaskBoundary(&mask), c.expected) << c.name;
  }
}

TEST(ChannelOPTest, APlaneThatCannotBeCreatedFailsTheOperation) {
  // The nth allocation fails for n = 1, 2, ... until the operation needs no more than n - 1:
  // every earlier run must report failure, and the first success must be the true result.
  const Plane mask = RandomMask(30, 20, 5, Kind::Margin);
  struct Case {
    const char* name;
    Operation op;
    Plane expected;
  };
  const Case cases[] = {
      {"Expand", ExpandBy(3), RefExpand(mask, 3)},
      {"Shrink", ShrinkBy(2, true), RefShrink(mask, 2, true)},
      {"Edge", EdgeOf(4), RefEdge(mask, 4)},
      {"QuickExpand", QuickExpandBy(2), RefQuick(mask, 2, true)},
      {"QuickShrink", QuickShrinkBy(2), RefQuick(mask, 2, false)},
  };
  for (const Case& c : cases) {
    int failures = 0;
    // Has no upper bound; it ends when nth exceeds the number of allocations the operation makes
    // and the run succeeds.
    for (int nth = 1;; ++nth) {
      CChannel8 src, dst;
      Load(mask, src);
      // Set after Load, so that the source's own allocation is not the one that fails.
      TarnholtFailAllocationForTest(nth);
      const bool ok = c.op(&src, &dst);
      // Switched off before anything else allocates, otherwise a later plane could be hit instead.
      TarnholtFailAllocationForTest(0);
      // The source must be intact after a failed run as well as after a good one.
      ASSERT_EQ(Read(src), mask) << c.name;
      if (!ok) {
        ++failures;
        continue;
      }
      EXPECT_EQ(Result(dst), c.expected) << c.name << " with allocation " << nth << " failing";
      break;
    }
    // Without one failure the hook would not have been reached, and the loop would have proved
    // nothing.
    EXPECT_GT(failures, 0) << c.name;
  }
}

}  // namespace
