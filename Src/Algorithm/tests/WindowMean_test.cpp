#include "WindowMean.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// Each place holds its sample and, once the means are made, the mean of its window, as the
// shake map keeps both in one pixel.
struct PLACE {
  int value = 0;
  uint64_t mean = 0;
};

TEST(WindowMeans, WindowsCutAtTheRightAndBottomAreTheMeansOfWhatIsLeft) {
  const struct {
    int w, h, n;
  } kCases[] = {
      {7, 5, 1},   // every window one place
      {7, 5, 3},   // cut in the last two columns and rows
      {7, 5, 5},   // as tall as the plane: every window cut at the bottom but the first row's
      {7, 5, 9},   // wider and taller than the plane
      {1, 6, 4},   // one column
      {6, 1, 4},   // one row
  };
  for (const auto& c : kCases) {
    std::vector<PLACE> plane(size_t(c.w * c.h));
    for (int i = 0; i < c.w * c.h; ++i) plane[size_t(i)].value = (i * 7919) % 251;
    const auto at = [&](int x, int y) -> PLACE& { return plane[size_t(y * c.w + x)]; };
    ASSERT_TRUE(WindowMeans(
        c.w, c.h, c.n, [&](int x, int y) { return at(x, y).value; },
        [&](int x, int y, uint64_t mean) { at(x, y).mean = mean; }));
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        int sum = 0, count = 0;
        for (int j = y; j < std::min(y + c.n, c.h); ++j)
          for (int i = x; i < std::min(x + c.n, c.w); ++i, ++count) sum += at(i, j).value;
        ASSERT_EQ(at(x, y).mean, uint64_t(sum / count)) << c.w << "x" << c.h << " n " << c.n << " at " << x << "," << y;
      }
  }
}

// Bands of rows, each starting its column sums at its own top, put the whole plane's means.
TEST(WindowMeans, BandsOfRowsPutTheMeansOfTheWholePlane) {
  constexpr int kW = 9, kH = 11;
  std::vector<int> values(size_t(kW * kH));
  for (int i = 0; i < kW * kH; ++i) values[size_t(i)] = (i * 7919) % 251;
  const auto sample = [&](int x, int y) { return values[size_t(y * kW + x)]; };
  for (int n : {1, 3, 4, 12}) {
    std::vector<uint64_t> whole(values.size()), banded(values.size(), ~uint64_t(0));
    ASSERT_TRUE(WindowMeans(kW, kH, n, sample, [&](int x, int y, uint64_t mean) { whole[size_t(y * kW + x)] = mean; }));
    for (int rows : {1, 2, 5}) {
      for (int first = 0; first < kH; first += rows) {
        ASSERT_TRUE(WindowMeans(
            kW, kH, n, sample, [&](int x, int y, uint64_t mean) { banded[size_t(y * kW + x)] = mean; }, first,
            std::min(first + rows, kH)));
      }
      EXPECT_EQ(banded, whole) << "n " << n << ", bands of " << rows;
    }
  }
}

TEST(WindowMeans, AWindowOfNoSideIsRefused) {
  bool bPut = false;
  EXPECT_FALSE(WindowMeans(3, 3, 0, [](int, int) { return 1; }, [&](int, int, uint64_t) { bPut = true; }));
  EXPECT_FALSE(bPut);
}

}  // namespace
