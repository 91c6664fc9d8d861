#include "LocalMaxLayer.h"

#include <gtest/gtest.h>

#include <vector>

#include "GradientCheck.h"

namespace {

using Values = std::vector<float>;

void Fill(CNNImage* t, int w, int h, int d, const Values& v) {
  ASSERT_TRUE(t->Create(w, h, d));
  ASSERT_EQ(v.size(), size_t(w * h * d));
  std::copy(v.begin(), v.end(), t->m_pData);
}

Values Of(const CNNImage& t) { return Values(t.m_pData, t.m_pData + t.m_nSize / 4); }

// Two channels per pixel: (mean channel, maximum channel).
Values Interleave(const Values& c0, const Values& c1) {
  Values v;
  for (size_t i = 0; i < c0.size(); ++i) v.insert(v.end(), {c0[i], c1[i]});
  return v;
}

TEST(LocalMaxLayer, ForwardTakesMeansAndMaxima) {
  const Values grid = {1, 2, 3, 4,  5, 6, 7, 8,  9, 10, 11, 12,  13, 14, 15, 16};
  struct Case { const char* what; int n, w, h; Values c0, c1, out; std::vector<int> codes; } cases[] = {
      {"a 1 x 1 window copies", 1, 2, 2, {1, 2, 3, 4}, {-1, 0, 5, 2},
       Interleave({1, 2, 3, 4}, {-1, 0, 5, 2}), {0, 0, 0, 0, 0, 0, 0, 0}},
      {"3 x 3 windows", 3, 4, 4, grid, {0, 0, 9, 0,  0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 7},
       Interleave({6, 7, 10, 11}, {9, 9, 0, 7}), {0, 2, 0, 1, 0, 0, 0, 8}},
      // The first of equal maxima wins; windows far below any start value still find theirs.
      {"ties and very low values", 2, 3, 2, {0, 0, 0, 0, 0, 0}, {-3000, -2000, -2000, -5000, -2500, -4000},
       Interleave({0, 0}, {-2000, -2000}), {0, 1, 0, 0}},
  };
  for (const Case& c : cases) {
    CLocalMaxLayer layer;
    ASSERT_TRUE(layer.Create(c.n));
    CNNImage in;
    Fill(&in, c.w, c.h, 2, Interleave(c.c0, c.c1));
    ASSERT_TRUE(layer.Forward(&in)) << c.what;
    EXPECT_EQ(layer.m_output.m_nWidth, c.w - c.n + 1) << c.what;
    EXPECT_EQ(layer.m_output.m_nHeight, c.h - c.n + 1) << c.what;
    EXPECT_EQ(Of(layer.m_output), c.out) << c.what;
    for (size_t i = 0; i < c.codes.size(); ++i) EXPECT_EQ(layer.m_position.m_pData[i], c.codes[i]) << c.what << " " << i;
  }
  CLocalMaxLayer layer;
  ASSERT_TRUE(layer.Create(3));
  CNNImage narrow;
  ASSERT_TRUE(narrow.Create(2, 5, 1));
  EXPECT_FALSE(layer.Forward(&narrow));
  for (int n : {0, 9, -1}) EXPECT_FALSE(layer.Create(n)) << n;
  EXPECT_EQ(layer.m_nWindowSize, 3);
}

// Backward into a map with a border of 1 holding zeros: each value reached ends as the mean
// of what reached it (channel 0 from every window over it, channel 1 from the windows whose
// maximum it was); the rest keeps its zeros.
TEST(LocalMaxLayer, BackwardAveragesOverTheWindowsThatReachEachValue) {
  struct Case { const char* what; int n, w, h; Values c1, sens, back; } cases[] = {
      {"a 1 x 1 window copies back", 1, 2, 1, {3, 4}, Interleave({0.5f, -1}, {2, 3}), Interleave({0.5f, -1}, {2, 3})},
      {"one 2 x 2 window", 2, 2, 2, {0, 1, 7, 2}, Interleave({8}, {4}), Interleave({8, 8, 8, 8}, {0, 0, 4, 0})},
      // Both windows of a 3 x 2 input pick the middle top value; the mean channel's middle
      // column is reached twice.
      {"two windows, one maximum", 2, 3, 2, {0, 9, 0, 1, 2, 3}, Interleave({2, 4}, {1, 5}),
       Interleave({2, 3, 4, 2, 3, 4}, {0, 3, 0, 0, 0, 0})},
  };
  for (const Case& c : cases) {
    CLocalMaxLayer layer;
    ASSERT_TRUE(layer.Create(c.n));
    CNNImage in, map;
    Fill(&in, c.w, c.h, 2, Interleave(Values(c.c1.size(), 0), c.c1));
    ASSERT_TRUE(layer.Forward(&in)) << c.what;
    Fill(&layer.m_sensmap, c.w - c.n + 1, c.h - c.n + 1, 2, c.sens);
    ASSERT_TRUE(map.Create(c.w + 2, c.h + 2, 2));
    map.Clear();
    ASSERT_TRUE(layer.ReverseRun(&map, 1)) << c.what;
    Values interior, border;
    for (int y = 0; y < c.h + 2; ++y) {
      for (int x = 0; x < c.w + 2; ++x) {
        const bool inside = x >= 1 && y >= 1 && x <= c.w && y <= c.h;
        (inside ? interior : border).insert((inside ? interior : border).end(), map.GetBuffer(x, y), map.GetBuffer(x, y) + 2);
      }
    }
    EXPECT_EQ(interior, c.back) << c.what;
    EXPECT_EQ(border, Values(border.size(), 0)) << c.what;
  }
  // A map that is not the input's size is refused.
  CLocalMaxLayer layer;
  ASSERT_TRUE(layer.Create(2));
  CNNImage in, wrong;
  ASSERT_TRUE(in.Create(3, 3, 1));
  in.Clear();
  ASSERT_TRUE(layer.Forward(&in));
  ASSERT_TRUE(layer.m_sensmap.Create(2, 2, 1));
  ASSERT_TRUE(wrong.Create(4, 3, 1));
  EXPECT_FALSE(layer.ReverseRun(&wrong, 0));
}

TEST(LocalMaxLayer, RecordIsTheWindowSize) {
  struct Case { uint8_t byte; bool ok; } cases[] = {{1, true}, {5, true}, {8, true}, {0, false}, {9, false}, {255, false}};
  for (const Case& c : cases) {
    CLocalMaxLayer layer;
    CNNArchive in(&c.byte, 1);
    EXPECT_EQ(layer.Serialize(&in), c.ok) << int(c.byte);
    if (!c.ok) continue;
    CLocalMaxLayer copy;
    ASSERT_TRUE(copy.DuplicateFrom(&layer));
    CNNArchive out;
    ASSERT_TRUE(copy.Serialize(&out));
    EXPECT_EQ(out.Written(), std::vector<uint8_t>{c.byte});
  }
  CLocalMaxLayer unmade;
  CNNArchive out;
  EXPECT_FALSE(unmade.Serialize(&out));
}

}  // namespace
