#include "CrashTrace.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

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

void DieOnThread() {
  std::thread([] {
    pthread_setname_np(pthread_self(), "crasher");
    Dereference();
  }).join();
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
  bool bFault;  // a memory fault (SIGSEGV), not a signal the program raises
};

}  // namespace

TEST_F(CrashTraceTest, AFatalSignalLeavesItsThreadAndBacktraceInTheLogAndStillEndsTheRun) {
  const CRASH_CASE cases[] = {
      {"null pointer", Dereference, "SIGSEGV (signal 11)", nullptr, true},
      {"abort", [] { std::abort(); }, "SIGABRT (signal 6)", nullptr, false},
      {"stack overflow", [] { std::exit(Recurse(0)); }, "(signal 11)", nullptr, true},
      {"another thread", DieOnThread, "SIGSEGV (signal 11)", "\"crasher\"", true},
  };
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
    const std::string log = ReadAll(m_Log);
    EXPECT_NE(log.find("Velmora stopped on "), std::string::npos) << log;
    EXPECT_NE(log.find(c.szSignal), std::string::npos) << log;
    if (c.szThread) {
      EXPECT_NE(log.find(c.szThread), std::string::npos) << log;
    }
    // backtrace_symbols_fd writes a line per frame, each with its address.
    EXPECT_GE(std::count(log.begin(), log.end(), '['), 3) << log;
  }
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
