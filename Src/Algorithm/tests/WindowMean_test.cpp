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

TEST(WindowMeans, AWindowOfNoSideIsRefused) {
  bool bPut = false;
  EXPECT_FALSE(WindowMeans(3, 3, 0, [](int, int) { return 1; }, [&](int, int, uint64_t) { bPut = true; }));
  EXPECT_FALSE(bPut);
}

}  // namespace
