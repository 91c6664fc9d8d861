/*
 * Runs a helper program and waits for its exit code. RunProgramAndWait first applies the limits of
 * QuotedParameters, then passes the call to the hook if one is set, else spawns the program
 * itself.
 */
#include "ProcessStart.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

extern char** environ;

namespace win {

std::string QuotedParameters(const std::vector<std::string>& args) {
  std::string line;
  for (const std::string& arg : args) {
    if (arg.find('"') != std::string::npos) return {};
    if (!line.empty()) line += ' ';
    line += '"' + arg + '"';
  }
  return line.size() > kMaxParameters ? std::string() : line;
}

PROCESS_RUNNER& ProcessStartHook() {
  static PROCESS_RUNNER hook;
  return hook;
}

int RunProgramAndWait(const std::string& program, const std::vector<std::string>& args) {
  // An empty line means refusal only when there are arguments; having none is valid.
  if (!args.empty() && QuotedParameters(args).empty()) return kNotStarted;
  if (const PROCESS_RUNNER& hook = ProcessStartHook()) return hook(program, args);
  std::vector<std::string> words = args;
  std::string file = program;
  std::vector<char*> argv{file.data()};
  // argv points into words and file, so neither may change before the spawn.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  // No shell reads the arguments: a character in a path cannot start anything.
  pid_t pid;
  if (posix_spawn(&pid, file.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return kNotStarted;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    // A signal handler can interrupt the wait while the program still runs; only then is it
    // repeated.
    if (errno != EINTR) return kNotStarted;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : kNotStarted;
}

}  // namespace win
