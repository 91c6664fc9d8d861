#include "CrashTrace.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "ParallelFor.h"

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Kept from inlining and from being turned into a loop, so the stack really runs out: the
// recursion without end is the point.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winfinite-recursion"
[[gnu::noinline]] int Recurse(int depth) {
  volatile char frame[512];
  frame[0] = char(depth);
  return Recurse(depth + 1) + frame[0];
}
#pragma GCC diagnostic pop

// The pointer is volatile as well as what it points at: a compiler that saw it null could drop
// the store (GCC at -O1 does, once the function is inlined into the thread's body).
void Dereference() {
  volatile int* volatile nowhere = nullptr;
  *nowhere = 1;
}

[[gnu::noinline]] void AbortHere() { std::abort(); }

void DieOnThread() {
  std::thread([] {
    pthread_setname_np(pthread_self(), "crasher");
    Dereference();
  }).join();
}

// The second chunk runs on a worker of the pool, a thread the program starts, while the caller
// waits in the first; a worker whose stack ran out without an alternate one left no trace.
void OverflowOnAPoolWorker() {
  ParallelFor(0, 2, 2, 1, [](int first, int) {
    if (first == 1) std::exit(Recurse(0));
    std::this_thread::sleep_for(std::chrono::minutes(1));
  });
  std::_Exit(0);  // no worker took the chunk
}

class CrashTraceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/velmora-crash-XXXXXX";
    m_Dir = mkdtemp(tmpl);
    m_Log = m_Dir / "crash.log";
  }
  void TearDown() override { fs::remove_all(m_Dir); }

  fs::path m_Dir, m_Log;
};

// A sanitizer keeps SIGSEGV to itself: its own report is the trace there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitizerOwnsFaults = true;
#else
constexpr bool kSanitizerOwnsFaults = false;
#endif

struct CRASH_CASE {
  const char* szName;
  void (*pDie)();
  const char* szSignal;
  const char* szThread;
  const char* szFunction;  // the frame of ours the taken trace names, with its source line
  bool bFault;             // a memory fault (SIGSEGV), not a signal the program raises
};

}  // namespace

TEST_F(CrashTraceTest, AFatalSignalLeavesItsThreadAndBacktraceWithOurFunctionsAndLinesAndStillEndsTheRun) {
  const CRASH_CASE cases[] = {
      {"null pointer", Dereference, "SIGSEGV (signal 11)", nullptr, "Dereference()", true},
      {"abort", AbortHere, "SIGABRT (signal 6)", nullptr, "AbortHere()", false},
      {"stack overflow", [] { std::exit(Recurse(0)); }, "(signal 11)", nullptr, "Recurse(int)", true},
      {"another thread", DieOnThread, "SIGSEGV (signal 11)", "\"crasher\"", "Dereference()", true},
      {"stack overflow on a pool worker", OverflowOnAPoolWorker, "(signal 11)", nullptr, "Recurse(int)", true},
  };
  const fs::path kept = m_Dir / "crash.last.log";
  for (const CRASH_CASE& c : cases) {
    if (kSanitizerOwnsFaults && c.bFault) continue;
    SCOPED_TRACE(c.szName);
    fs::remove(m_Log);
    // The run ends as the signal (or a sanitizer's report of it) ends it: never as a success.
    EXPECT_EXIT(
        {
          if (!InstallCrashTrace(m_Log.string())) std::_Exit(0);
          c.pDie();
        },
        [](int status) { return status != 0; }, "");
    ASSERT_TRUE(TakeCrashTrace(m_Log.string(), kept.string()));
    const std::string log = ReadAll(kept);
    EXPECT_NE(log.find("Velmora stopped on "), std::string::npos) << log;
    EXPECT_NE(log.find(c.szSignal), std::string::npos) << log;
    if (c.szThread) {
      EXPECT_NE(log.find(c.szThread), std::string::npos) << log;
    }
    // backtrace_symbols_fd writes a line per frame, each with its address.
    EXPECT_GE(std::count(log.begin(), log.end(), '['), 3) << log;
    EXPECT_NE(log.find(std::string(c.szFunction) + " at "), std::string::npos) << log;
    EXPECT_NE(log.find("CrashTrace_test.cpp:"), std::string::npos) << log;
  }
}

// A trace left by another build of the program (rebuilt since) keeps its addresses: the file's
// debug information would name the wrong functions.
TEST_F(CrashTraceTest, AnotherBuildsFramesStayAddresses) {
  const std::string frame = "/no/such/velmora(+0x1234)[0x5555555a6234]";
  std::ofstream(m_Log) << "Velmora stopped on SIGSEGV (signal 11) at 1, process 2, thread 3 \"velmora\", pc 0x1\n"
                       << "program build 00ff load 0x555555554000 span 0x555555554000-0x555555600000 /no/such/velmora\n"
                       << frame << "\n\n";
  const fs::path kept = m_Dir / "crash.last.log";
  ASSERT_TRUE(TakeCrashTrace(m_Log.string(), kept.string()));
  const std::string log = ReadAll(kept);
  EXPECT_NE(log.find("rebuilt or moved since"), std::string::npos) << log;
  EXPECT_NE(log.find("\n" + frame + "\n"), std::string::npos) << log;
}

TEST_F(CrashTraceTest, OnlyALogThatHoldsATraceIsTaken) {
  const fs::path kept = m_Dir / "crash.last.log";
  EXPECT_FALSE(TakeCrashTrace(m_Log.string(), kept.string()));
  std::ofstream(m_Log).close();
  EXPECT_FALSE(TakeCrashTrace(m_Log.string(), kept.string()));
  EXPECT_TRUE(fs::exists(m_Log));
  std::ofstream(kept) << "an older trace";
  std::ofstream(m_Log) << "Velmora stopped on SIGSEGV";
  EXPECT_TRUE(TakeCrashTrace(m_Log.string(), kept.string()));
  EXPECT_FALSE(fs::exists(m_Log));
  EXPECT_EQ(ReadAll(kept), "Velmora stopped on SIGSEGV");
}
