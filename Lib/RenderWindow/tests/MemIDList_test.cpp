/*
 * Checks a table that hands out an id for each registered address and later answers whether an id
 * or an address is still live. Each test makes its own CMemIDList, registers addresses of locals,
 * invalidates some ids and queries both ways. Dead entries are removed in batches, so several
 * tests work across that point.
 */
#include "MemIDList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>
#include <vector>

TEST(MemIDList, IdsStartAtOneAndAreNeverReused) {
  CMemIDList list;
  int objects[60];
  EXPECT_EQ(list.RegisterMemory(&objects[0]), 1u);
  EXPECT_EQ(list.RegisterMemory(&objects[1]), 2u);
  // Past a compaction the ids keep growing.
  std::vector<unsigned> ids;
  for (int i = 2; i < 60; ++i) ids.push_back(list.RegisterMemory(&objects[i]));
  // Ids 3 to 60 die here, more than the 50 that bring on a removal. The next id is still 61, so it
  // cannot come from the number of entries left.
  for (unsigned id : ids) list.InvalidMemory(id);
  list.InvalidMemory(1);
  EXPECT_EQ(list.RegisterMemory(&objects[0]), 61u);
}

TEST(MemIDList, UnknownIdsAndAddressesAreNotValid) {
  CMemIDList list;
  int a = 0, b = 0;
  const unsigned id = list.RegisterMemory(&a);
  EXPECT_TRUE(list.IsMemValid(id));
  EXPECT_TRUE(list.IsMemValid(static_cast<const void*>(&a)));
  // The suffix makes this an exact match for the id query; a plain 0 could also convert to a null
  // pointer.
  EXPECT_FALSE(list.IsMemValid(0u));
  EXPECT_FALSE(list.IsMemValid(id + 1));
  EXPECT_FALSE(list.IsMemValid(static_cast<const void*>(&b)));
  list.InvalidMemory(0);
  list.InvalidMemory(999);
  EXPECT_TRUE(list.IsMemValid(id));
  list.InvalidMemory(id);
  EXPECT_FALSE(list.IsMemValid(id));
  EXPECT_FALSE(list.IsMemValid(static_cast<const void*>(&a)));
}

TEST(MemIDList, FiftyInvalidationsAreDroppedTogetherAtTheNextOne) {
  CMemIDList list;
  int objects[53];
  std::vector<unsigned> ids;
  for (int& o : objects) ids.push_back(list.RegisterMemory(&o));
  for (int i = 0; i < 50; ++i) list.InvalidMemory(ids[size_t(i)]);
  // Invalid entries wait for the next invalidation.
  EXPECT_EQ(list.GetEntryCount(), 53u);
  for (int i = 0; i < 50; ++i) EXPECT_FALSE(list.IsMemValid(ids[size_t(i)]));
  // Unknown and repeated ids count for nothing.
  list.InvalidMemory(0);
  // The call with 0 matches no entry yet still sets off the removal: 53 entries less 50 dead ones.
  EXPECT_EQ(list.GetEntryCount(), 3u);
  list.InvalidMemory(ids[0]);
  list.InvalidMemory(ids[50]);
  EXPECT_EQ(list.GetEntryCount(), 3u);
  for (int i = 0; i <= 50; ++i) EXPECT_FALSE(list.IsMemValid(ids[size_t(i)]));
  EXPECT_TRUE(list.IsMemValid(ids[51]));
  EXPECT_TRUE(list.IsMemValid(static_cast<const void*>(&objects[52])));
}

TEST(MemIDList, AnAddressStaysAliveWhileAnyEntryForItIs) {
  CMemIDList list;
  int place = 0;
  const unsigned dead = list.RegisterMemory(&place);
  list.InvalidMemory(dead);
  // The dead entry for this address is still in the list, so the address query must look past it.
  const unsigned reborn = list.RegisterMemory(&place);
  EXPECT_TRUE(list.IsMemValid(static_cast<const void*>(&place)));
  EXPECT_FALSE(list.IsMemValid(dead));
  EXPECT_TRUE(list.IsMemValid(reborn));
  // Two live registrations of one address: it lives until both have gone.
  const unsigned twice = list.RegisterMemory(&place);
  list.InvalidMemory(reborn);
  EXPECT_TRUE(list.IsMemValid(static_cast<const void*>(&place)));
  list.InvalidMemory(twice);
  EXPECT_FALSE(list.IsMemValid(static_cast<const void*>(&place)));
}

TEST(MemIDList, ThreadsRegisteringAtOnceGetDistinctIds) {
  CMemIDList list;
  constexpr int kThreads = 4, kEach = 2000;
  std::vector<std::vector<unsigned>> got(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Each thread appends only to its own inner vector, and the outer one is sized beforehand, so
    // these need no lock.
    threads.emplace_back([&list, &got, t] {
      for (int i = 0; i < kEach; ++i) {
        const unsigned id = list.RegisterMemory(&got);
        got[size_t(t)].push_back(id);
        // Odd rounds kill 4000 ids in all, so removals run while other threads register.
        if (i % 2) list.InvalidMemory(id);
      }
    });
  }
  for (auto& t : threads) t.join();
  std::set<unsigned> all;
  for (const auto& ids : got) all.insert(ids.begin(), ids.end());
  EXPECT_EQ(all.size(), size_t(kThreads * kEach));
  EXPECT_EQ(*all.begin(), 1u);
  EXPECT_EQ(*all.rbegin(), unsigned(kThreads * kEach));
  for (const auto& ids : got) {
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
    EXPECT_TRUE(list.IsMemValid(ids[0]));
    EXPECT_FALSE(list.IsMemValid(ids[1]));
  }
}
