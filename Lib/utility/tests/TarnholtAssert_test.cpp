/*
 * Checks that a failed assertion reaches the installed handler and lets the function go on, and
 * that an NDEBUG build reports nothing.
 */
#include "TarnholtAssert.h"

#include <gtest/gtest.h>

#include <string>

namespace {
std::string g_seen;
void Record(const char* file, int line, const char* function, const char* condition) {
  // The comparison prints as 1 for a positive line number, so the expected text survives edits
  // that shift the lines.
  g_seen = std::string(file).substr(std::string(file).rfind('/') + 1) + ":" + std::to_string(line > 0) +
           ":" + function + ":" + condition;
}
int Guarded(int v) {
  TARNHOLT_ASSERT(v > 0);
  return v * 2;  // a failed assertion never changes the run
}
}  // namespace

TEST(Assert, ReportsFileFunctionAndConditionAndGoesOn) {
  auto previous = tarnholt::SetAssertHandler(Record);
  g_seen.clear();
  EXPECT_EQ(Guarded(3), 6);
  EXPECT_EQ(g_seen, "");
  EXPECT_EQ(Guarded(-2), -4);
#ifdef NDEBUG
  EXPECT_EQ(g_seen, "");
#else
  EXPECT_EQ(g_seen, "TarnholtAssert_test.cpp:1:Guarded:v > 0");
#endif
  tarnholt::SetAssertHandler(previous);
}
