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

// Values drawn by a block continue the sequence where single draws left it, and single draws
// go on after the block.
TEST(Random, ABlockOfDrawsIsTheSequenceOfSingleDraws) {
  TarnholtSeed(9);
  std::vector<int> single;
  for (int i = 0; i < 7; ++i) single.push_back(TarnholtRand());
  TarnholtSeed(9);
  std::vector<int> mixed(1, TarnholtRand());
  mixed.resize(6);
  TarnholtRandDraws(mixed.data() + 1, 5);
  TarnholtRandDraws(nullptr, 0);
  mixed.push_back(TarnholtRand());
  EXPECT_EQ(mixed, single);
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

// A generator object draws the process-wide sequence for the same seed, and neither it nor a
// reseed of another object moves the process-wide one.
TEST(Random, GeneratorObjectsAreIndependent) {
  TarnholtSeed(42);
  std::vector<int> shared;
  for (int i = 0; i < 5; ++i) shared.push_back(TarnholtRand());
  TarnholtSeed(42);
  CTarnholtRandom own(42), other(5);
  for (int v : shared) {
    other.Seed(9);
    other.Rand();
    EXPECT_EQ(own.Rand(), v);
    EXPECT_EQ(TarnholtRand(), v);
  }
}

TEST(Random, PartSeedsDependOnRunAndPartOnly) {
  EXPECT_EQ(CTarnholtRandom::PartSeed(7, 120), CTarnholtRandom::PartSeed(7, 120));
  EXPECT_NE(CTarnholtRandom::PartSeed(7, 120), CTarnholtRandom::PartSeed(7, 121));
  EXPECT_NE(CTarnholtRandom::PartSeed(7, 120), CTarnholtRandom::PartSeed(8, 120));
  EXPECT_NE(CTarnholtRandom::PartSeed(7, -1), CTarnholtRandom::PartSeed(7, 1));
}
