#pragma once
// Assertions for programming errors. Debug and test builds report the failed condition with
// its file, line and function; they never stop or change a run. Release builds drop them.

namespace tarnholt {
// Receives every failed assertion; tests install one to see them.
using AssertHandler = void (*)(const char* file, int line, const char* function, const char* condition);
void ReportAssert(const char* file, int line, const char* function, const char* condition);
// Returns the previous handler; null restores the default (a line on stderr).
AssertHandler SetAssertHandler(AssertHandler handler);
}  // namespace tarnholt

#ifdef NDEBUG
#define TARNHOLT_ASSERT(cond) ((void)0)
#else
#define TARNHOLT_ASSERT(cond) \
  ((cond) ? (void)0 : ::tarnholt::ReportAssert(__FILE__, __LINE__, __func__, #cond))
#endif
