#include "RowBands.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "TarnholtNew.h"
#include "support/PoolScope.h"

namespace {

// Every row in exactly one band, bands starting on the row multiple, on the calling thread and
// on helpers, for a 16-bit image and for a bare size.
TEST(RunRowBands, CoversEveryRowOnce) {
  struct Case {
    uint32_t width, height;
    int rows, multiple, helpers;
  };
  const Case cases[] = {{7, 1, 0, 1, 0}, {3, 10, 1, 1, 0}, {5, 23, 4, 1, 3}, {2000, 700, 0, 8, 3}, {9, 3, 1, 1, 2}};
  for (const Case& c : cases) {
    PoolScope pool(c.helpers);
    CTarnholtImage16 image;
    ASSERT_TRUE(image.Create(c.width, c.height));
    for (bool sized : {false, true}) {
      std::mutex lock;
      std::vector<int> seen(c.height);
      const auto body = [&](int first, int last) {
        std::lock_guard<std::mutex> guard(lock);
        EXPECT_EQ(first % c.multiple, 0) << first;
        for (int y = first; y < last; ++y) ++seen[size_t(y)];
        return true;
      };
      const bool ok = sized ? RunRowBands(c.width, c.height, body, c.rows, c.multiple)
                            : RunRowBands(&image, body, c.rows, c.multiple);
      ASSERT_TRUE(ok) << c.width << "x" << c.height;
      EXPECT_EQ(seen, std::vector<int>(c.height, 1)) << c.width << "x" << c.height << (sized ? " by size" : "");
    }
  }
}

// A band that fails, and a band whose block memory is refused, fail the run; neither reads
// outside the picture (a bare size is laid out over a single pixel).
TEST(RunRowBands, FailuresFailTheRun) {
  PoolScope pool(0);
  EXPECT_FALSE(RunRowBands(4, 6, [](int first, int) { return first != 2; }, 2));
  TarnholtFailAllocationForTest(1);
  EXPECT_FALSE(RunRowBands(4, 6, [](int, int) { return true; }, 2));
  TarnholtFailAllocationForTest(0);
  EXPECT_TRUE(RunRowBands(4, 6, [](int, int) { return true; }, 2));
}

}  // namespace
