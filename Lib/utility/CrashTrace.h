#pragma once
// What a run that dies on a fatal signal leaves behind: the signal, the thread and its
// backtrace, appended to a log that the next start finds and resolves to function names and
// source lines.
#include <string>

// Opens the log now (a signal handler may not) and catches SIGSEGV, SIGBUS, SIGILL, SIGFPE and
// SIGABRT on every thread, with an alternate stack for the calling thread so that its stack
// overflow is traced too. After the trace the signal goes on to the handler that was there
// before (a sanitizer's) or takes its default course, so the run still ends as it would have.
// A sanitizer keeps SIGSEGV to itself, so there its report is the only trace of a fault.
// Called again, the trace goes to the new log from then on. False when the log cannot be opened
// or the handlers cannot be set.
bool InstallCrashTrace(const std::string& logPath);
// The trace a stopped run left: when the log holds one, it is moved to keptPath (replacing an
// older one there) and true is returned; an empty or missing log gives false and stays. The
// kept trace's frames in this program get their function and source line (by addr2line over
// the program's own debug information) when the trace was left by this very build of it.
bool TakeCrashTrace(const std::string& logPath, const std::string& keptPath);

// Gives the calling thread an alternate signal stack for as long as it lives, so that a stack
// overflow on it leaves a trace as well: every thread the program starts makes one first. A
// thread that has one already (a sanitizer's) keeps it.
class CThreadSignalStack {
 public:
  CThreadSignalStack();
  ~CThreadSignalStack();
  CThreadSignalStack(const CThreadSignalStack&) = delete;
  CThreadSignalStack& operator=(const CThreadSignalStack&) = delete;

 private:
  void* m_pStack = nullptr;  // ours, mapped; null when the thread kept the one it had
};
