/*
 * Passes each failed assertion to one process-wide handler, held in an atomic so that one thread
 * may swap it while another reports.
 */
#include "TarnholtAssert.h"

#include <atomic>
#include <cstdio>

namespace tarnholt {
namespace {
void DefaultHandler(const char* file, int line, const char* function, const char* condition) {
  std::fprintf(stderr, "%s:%d: %s: assertion '%s' failed\n", file, line, function, condition);
}
std::atomic<AssertHandler> g_handler{DefaultHandler};
}  // namespace

void ReportAssert(const char* file, int line, const char* function, const char* condition) {
  g_handler.load()(file, line, function, condition);
}

AssertHandler SetAssertHandler(AssertHandler handler) {
  // Null is never stored, so ReportAssert can call what it loads without a check.
  return g_handler.exchange(handler ? handler : DefaultHandler);
}
}  // namespace tarnholt
