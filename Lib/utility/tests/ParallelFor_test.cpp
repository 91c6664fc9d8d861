#include "ParallelFor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

TEST(ParallelFor, EveryIndexOnceInContiguousChunks) {
  struct Case { int begin, end, threads, minChunk, maxChunks; } cases[] = {
      {0, 100, 4, 1, 4}, {5, 8, 8, 1, 3}, {0, 100, 8, 40, 2}, {0, 10, 1, 1, 1}, {0, 7, 0, 0, 1}, {3, 3, 4, 1, 0},
      {10, 5, 4, 1, 0},
  };
  for (const Case& c : cases) {
    std::mutex lock;
    std::vector<std::pair<int, int>> chunks;
    std::vector<std::thread::id> threads;
    ParallelFor(c.begin, c.end, c.threads, c.minChunk, [&](int first, int last) {
      std::lock_guard<std::mutex> guard(lock);
      chunks.push_back({first, last});
      threads.push_back(std::this_thread::get_id());
    });
    std::sort(chunks.begin(), chunks.end());
    EXPECT_EQ(int(chunks.size()), c.maxChunks) << c.begin << ".." << c.end;
    int next = c.begin;
    for (auto [first, last] : chunks) {
      EXPECT_EQ(first, next);
      EXPECT_LT(first, last);
      next = last;
    }
    if (!chunks.empty()) {
      EXPECT_EQ(next, c.end);
      // The calling thread always takes a share.
      EXPECT_NE(std::find(threads.begin(), threads.end(), std::this_thread::get_id()), threads.end());
    }
  }
}

}  // namespace
