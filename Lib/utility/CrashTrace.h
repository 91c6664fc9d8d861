#pragma once
// What a run that dies on a fatal signal leaves behind: the signal, the thread and its
// backtrace, appended to a log that the next start finds.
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
// older one there) and true is returned; an empty or missing log gives false and stays.
bool TakeCrashTrace(const std::string& logPath, const std::string& keptPath);
