#include "TarnholtRandom.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

TEST(Random, SeedRepeatsTheSequence) {
  TarnholtSeed(42);
  std::vector<int> first;
  for (int i = 0; i < 5; ++i) first.push_back(TarnholtRand());
  TarnholtSeed(42);
  for (int v : first) EXPECT_EQ(TarnholtRand(), v);
  for (int v : first) {
    EXPECT_GE(v, 0);
    EXPECT_LE(v, TARNHOLT_RAND_MAX);
  }
}

TEST(Random, ManyThreadsDrawTheSameValuesAsOne) {
  TarnholtSeed(7);
  long long serialSum = 0;
  for (int i = 0; i < 4000; ++i) serialSum += TarnholtRand();
  TarnholtSeed(7);
  std::vector<std::thread> threads;
  std::vector<long long> sums(4);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&sums, t] {
      for (int i = 0; i < 1000; ++i) sums[t] += TarnholtRand();
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(sums[0] + sums[1] + sums[2] + sums[3], serialSum);
}
