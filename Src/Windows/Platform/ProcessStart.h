#pragma once
// Starting a helper program, as the front end's shell call does on Windows (where the helper's
// manifest asks the user for raised rights). Here the program is spawned with an argument
// array and no shell, and never with raised rights; the Windows parameter line is still made,
// so that its limit holds alike. Tests put a recorder in the program's place.
#include <functional>
#include <string>
#include <vector>

namespace win {

// The longest parameter line the shell call takes.
constexpr size_t kMaxParameters = 2048;
// What starting returns when the program could not be started.
constexpr int kNotStarted = -1;

// The Windows parameter line of args: each in double quotes, separated by one blank; "" when
// an argument holds a double quote (it could not be read back) or the line is longer than
// kMaxParameters.
std::string QuotedParameters(const std::vector<std::string>& args);

using PROCESS_RUNNER = std::function<int(const std::string& program, const std::vector<std::string>& args)>;
// Test hook: runs in place of the program; empty starts it.
PROCESS_RUNNER& ProcessStartHook();

// Starts program with args and waits for its end: its exit code, or kNotStarted when it did not
// start, was ended by a signal, or its arguments do not make a parameter line. Blocks: call it
// off the user-interface thread.
int RunProgramAndWait(const std::string& program, const std::vector<std::string>& args);

}  // namespace win
