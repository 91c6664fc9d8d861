#include "ParallelFor.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "CPU.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers' runtime has it; GCC installs no header that declares it.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                        void (*)(const volatile void*));
#define VELMORA_ALLOCATION_HOOKS 1
#endif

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


// Runs work on a thread of its own and tells whether it ended within a time no working call
// comes near. Work that hangs is left behind, holding only state of its own, and fails the test.
bool EndsInTime(std::function<void()> work) {
  auto ended = std::make_shared<std::promise<void>>();
  std::future<void> end = ended->get_future();
  std::thread([work = std::move(work), ended] {
    work();
    ended->set_value();
  }).detach();
  return end.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
}

// Counts the calls of each index of [0, n).
struct Tally {
  explicit Tally(int n) : calls(size_t(n)) {}
  void Count(int first, int last) {
    for (int i = first; i < last; ++i) ++calls[size_t(i)];
  }
  bool EachOnce() const {
    return std::all_of(calls.begin(), calls.end(), [](const std::atomic<int>& c) { return c == 1; });
  }
  std::vector<std::atomic<int>> calls;
};

TEST(ParallelForThreads, ConcurrentCallersEachGetEveryIndexOnce) {
  struct Case { int count, threads, minChunk; } cases[] = {{1000, 8, 1}, {37, 16, 1}, {5000, 3, 100}, {64, 64, 1}};
  std::vector<std::thread> callers;
  std::atomic<int> failures = 0;
  for (const Case& c : cases)
    callers.emplace_back([&failures, c] {
      for (int round = 0; round < 200; ++round) {
        Tally tally(c.count);
        ParallelFor(0, c.count, c.threads, c.minChunk, [&](int first, int last) { tally.Count(first, last); });
        if (!tally.EachOnce()) ++failures;
      }
    });
  for (std::thread& caller : callers) caller.join();
  EXPECT_EQ(failures, 0);
}

// The workers stay: many calls run on no more threads than one per processor and the caller.
TEST(ParallelForThreads, CallsShareWorkers) {
  std::mutex lock;
  std::set<pid_t> threads;
  for (int call = 0; call < 50; ++call)
    ParallelFor(0, 8, 8, 1, [&](int, int) {
      std::lock_guard guard(lock);
      threads.insert(gettid());
    });
  EXPECT_LE(int(threads.size()), ProcessorCount() + 1);
}

// A call whose chunks hold every worker (and its caller) does not hold up another caller's call.
TEST(ParallelForThreads, CallFinishesWhileAnotherHoldsEveryWorker) {
  const int held = ProcessorCount() + 1;
  std::atomic<int> started = 0;
  std::atomic<bool> release = false;
  std::thread holder([&] {
    ParallelFor(0, held, held, 1, [&](int, int) {
      ++started;
      while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
  });
  while (started < held) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  auto tally = std::make_shared<Tally>(100);
  const bool ended = EndsInTime(
      [tally] { ParallelFor(0, 100, 8, 1, [&](int first, int last) { tally->Count(first, last); }); });
  release = true;
  holder.join();
  EXPECT_TRUE(ended);
  EXPECT_TRUE(tally->EachOnce());
}

// Every chunk, on a worker or on the caller, starts a call of its own; more outer chunks than
// workers, so inner calls find none free.
TEST(ParallelForThreads, CallFromInsideAChunk) {
  const int outer = ProcessorCount() + 2, inner = 50;
  auto tally = std::make_shared<Tally>(outer * inner);
  const bool ended = EndsInTime([tally, outer, inner] {
    ParallelFor(0, outer, outer, 1, [&](int first, int last) {
      for (int o = first; o < last; ++o)
        ParallelFor(0, inner, 8, 1, [&](int a, int b) { tally->Count(o * inner + a, o * inner + b); });
    });
  });
  ASSERT_TRUE(ended);
  EXPECT_TRUE(tally->EachOnce());
}

// A chunk's exception reaches the caller after every other chunk has run, from the caller's own
// chunk, a worker's, or the single chunk of a call too small to split.
TEST(ParallelForThreads, ThrowingChunkRethrownAfterTheOthers) {
  struct Case { int count, threads, throwAt; } cases[] = {{80, 8, 0}, {80, 8, 79}, {80, 8, 45}, {5, 1, 2}};
  for (const Case& c : cases) {
    Tally tally(c.count);
    bool thrown = false;
    try {
      ParallelFor(0, c.count, c.threads, 1, [&](int first, int last) {
        if (first <= c.throwAt && c.throwAt < last) {
          tally.Count(first, last);
          throw std::runtime_error("chunk failed");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        tally.Count(first, last);
      });
    } catch (const std::runtime_error&) {
      thrown = true;
    }
    EXPECT_TRUE(thrown) << c.throwAt;
    EXPECT_TRUE(tally.EachOnce()) << c.throwAt;
  }
}

// A copy forked while another thread's calls keep the workers busy runs calls of its own: the
// workers are not in it, and their lock or signal may have been held at the fork.
TEST(ParallelForThreads, AForkedCopyRunsItsOwnCalls) {
  // The pool is made before the first fork: ThreadSanitizer's call_once, unlike glibc's, leaves a
  // child forked during it waiting for a maker that is not in the child.
  ParallelFor(0, 2, 2, 1, [](int, int) {});
  std::atomic<bool> stop = false;
  std::thread busy([&] {
    while (!stop) ParallelFor(0, 64, 8, 1, [](int, int) {});
  });
  int hung = 0, failed = 0;
  for (int fork_ = 0; fork_ < 30; ++fork_) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      Tally tally(200);
      ParallelFor(0, 200, 8, 1, [&](int first, int last) { tally.Count(first, last); });
      _exit(tally.EachOnce() ? 0 : 1);
    }
    int status = 0;
    pid_t ended = 0;
    for (int wait = 0; wait < 500 && ended == 0; ++wait) {
      ended = waitpid(child, &status, WNOHANG);
      if (ended == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (ended == 0) {
      ++hung;
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      ++failed;
    }
  }
  stop = true;
  busy.join();
  EXPECT_EQ(hung, 0);
  EXPECT_EQ(failed, 0);
}

#ifdef VELMORA_ALLOCATION_HOOKS
thread_local int t_nAllocations = 0;
void CountAllocation(const volatile void*, size_t) { ++t_nAllocations; }
void IgnoreFree(const volatile void*) {}
#endif

// The fork of a library that runs a program at once (GLib's spawn of a helper) makes the copy's
// pool without the allocator: another thread may hold the allocator's lock at the fork, and
// AddressSanitizer's copy then waits for it for good. Counted through the sanitizers' hooks.
TEST(ParallelForThreads, AForkedCopyMakesItsPoolWithoutAllocating) {
#ifndef VELMORA_ALLOCATION_HOOKS
  GTEST_SKIP() << "the allocations are counted by a sanitizer's hooks";
#else
  ParallelFor(0, 2, 2, 1, [](int, int) {});
  static const bool hooked = __sanitizer_install_malloc_and_free_hooks(CountAllocation, IgnoreFree) != 0;
  ASSERT_TRUE(hooked);
  const int before = t_nAllocations;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(t_nAllocations == before ? 0 : 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the fork allocated";
#endif
}

}  // namespace
