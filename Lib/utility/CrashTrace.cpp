#include "CrashTrace.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

namespace {

struct FATAL_SIGNAL {
  int nSignal;
  const char* szName;
};
constexpr FATAL_SIGNAL kSignals[] = {{SIGSEGV, "SIGSEGV"}, {SIGBUS, "SIGBUS"}, {SIGILL, "SIGILL"},
                                     {SIGFPE, "SIGFPE"},   {SIGABRT, "SIGABRT"}};

// Written once by InstallCrashTrace before any handler is set, read only by the handler.
int g_nLogFd = -1;
struct sigaction g_Previous[std::size(kSignals)];
// The first thread to die writes the trace; another that dies meanwhile goes straight on.
std::atomic<bool> g_bTracing{false};

// Only write(2) from here on: nothing that allocates or locks.
void Put(const char* text) {
  size_t left = std::strlen(text);
  while (left > 0) {
    const ssize_t n = write(g_nLogFd, text, left);
    if (n <= 0) return;
    text += n;
    left -= size_t(n);
  }
}

void PutNumber(unsigned long long value, unsigned base = 10) {
  char digits[24];
  char* p = std::end(digits);
  *--p = '\0';
  do {
    *--p = "0123456789abcdef"[value % base];
    value /= base;
  } while (value != 0);
  if (base == 16) Put("0x");
  Put(p);
}

void WriteTrace(int sig, const siginfo_t* info) {
  const char* name = "signal";
  for (const FATAL_SIGNAL& s : kSignals) {
    if (s.nSignal == sig) name = s.szName;
  }
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  char thread[17] = {};
  prctl(PR_GET_NAME, thread, 0, 0, 0);
  Put("Velmora stopped on ");
  Put(name);
  Put(" (signal ");
  PutNumber(unsigned(sig));
  Put(") at ");
  PutNumber(static_cast<unsigned long long>(now.tv_sec));
  Put(", process ");
  PutNumber(unsigned(getpid()));
  Put(", thread ");
  PutNumber(unsigned(syscall(SYS_gettid)));
  Put(" \"");
  Put(thread);
  Put("\"");
  if (info && sig != SIGABRT) {
    Put(", address ");
    PutNumber(reinterpret_cast<unsigned long long>(info->si_addr), 16);
  }
  Put("\n");
  void* frames[64];
  const int count = backtrace(frames, int(std::size(frames)));
  backtrace_symbols_fd(frames, count, g_nLogFd);
  Put("\n");
  fsync(g_nLogFd);
}

void OnFatalSignal(int sig, siginfo_t* info, void* context) {
  if (!g_bTracing.exchange(true)) WriteTrace(sig, info);
  for (size_t i = 0; i < std::size(kSignals); ++i) {
    if (kSignals[i].nSignal != sig) continue;
    const struct sigaction& before = g_Previous[i];
    if (before.sa_flags & SA_SIGINFO) {
      if (before.sa_sigaction) {
        before.sa_sigaction(sig, info, context);
        return;
      }
    } else if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
      before.sa_handler(sig);
      return;
    }
  }
  // Delivered again with the default action once this handler returns: the run ends as the
  // signal would have ended it, core dump included.
  signal(sig, SIG_DFL);
  raise(sig);
}

}  // namespace

bool InstallCrashTrace(const std::string& logPath) {
  const int fd = open(logPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  if (g_nLogFd >= 0) {
    // Set up already: the handlers' descriptor now names the new log, in one step.
    const bool moved = dup3(fd, g_nLogFd, O_CLOEXEC) >= 0;
    close(fd);
    return moved;
  }
  g_nLogFd = fd;
  // The first backtrace loads the unwinder, which allocates: not in the handler.
  void* frame;
  backtrace(&frame, 1);
  // Big enough for the trace itself and for a sanitizer's handler that runs after it.
  static std::vector<char> altStack(size_t(SIGSTKSZ) * 8 + 65536);
  stack_t stack{};
  stack.ss_sp = altStack.data();
  stack.ss_size = altStack.size();
  sigaltstack(&stack, nullptr);
  struct sigaction action{};
  action.sa_sigaction = OnFatalSignal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < std::size(kSignals); ++i) {
    if (sigaction(kSignals[i].nSignal, &action, &g_Previous[i]) != 0) return false;
  }
  return true;
}

bool TakeCrashTrace(const std::string& logPath, const std::string& keptPath) {
  struct stat st{};
  if (lstat(logPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) return false;
  return rename(logPath.c_str(), keptPath.c_str()) == 0;
}
