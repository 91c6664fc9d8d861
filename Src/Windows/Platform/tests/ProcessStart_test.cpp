// Starting a helper program: the Windows parameter line and its limits, and a real start with
// an argument array that waits for the exit code.
#include "ProcessStart.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ProcessStart, TheParameterLineQuotesEachArgument) {
  const std::string longest(win::kMaxParameters - 2, 'x');
  const struct {
    std::vector<std::string> args;
    std::string line;
  } kCases[] = {
      {{"C:\\a b\\Portrait.bvscm", "C:\\Velmora\\Schemes\\Portrait.bvscm"},
       "\"C:\\a b\\Portrait.bvscm\" \"C:\\Velmora\\Schemes\\Portrait.bvscm\""},
      {{"one"}, "\"one\""},
      {{}, ""},
      {{"a\"b", "c"}, ""},
      {{longest}, "\"" + longest + "\""},
      {{longest + "x"}, ""},
  };
  for (const auto& c : kCases) EXPECT_EQ(win::QuotedParameters(c.args), c.line) << c.line;
}

TEST(ProcessStart, RunsWithoutAShellAndReturnsTheExitCode) {
  win::ProcessStartHook() = nullptr;
  EXPECT_EQ(win::RunProgramAndWait("/bin/sh", {"-c", "exit 3"}), 3);
  // A word a shell would act on is a plain argument here.
  EXPECT_EQ(win::RunProgramAndWait("/bin/test", {"x; exit 5", "=", "x; exit 5"}), 0);
  EXPECT_EQ(win::RunProgramAndWait("/nonexistent/elevara", {"a", "b"}), win::kNotStarted);
  // Arguments that make no parameter line start nothing.
  int runs = 0;
  win::ProcessStartHook() = [&runs](const std::string&, const std::vector<std::string>&) { return ++runs, 0; };
  EXPECT_EQ(win::RunProgramAndWait("/bin/true", {"a\"b"}), win::kNotStarted);
  EXPECT_EQ(runs, 0);
  win::ProcessStartHook() = nullptr;
}

}  // namespace
