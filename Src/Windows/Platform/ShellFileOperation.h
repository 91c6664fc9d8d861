#pragma once
// The shell's copy and move of files and folders into a folder, with its question about each
// file already there. User-interface thread.
#include <functional>
#include <string>
#include <vector>

namespace win {

constexpr unsigned kFoMove = 1, kFoCopy = 2;
// What the operation returns: 0 when every item went, else this.
constexpr int kShellOperationIncomplete = 0x75;

// Asked for each file already at its target: true replaces it. Tests answer it; left empty,
// the platform's message box asks, and anything but Yes keeps the file.
std::function<bool(const std::string& source, const std::string& target)>& ShellReplaceQuestion();

int ShellFileOperation(unsigned operation, const std::vector<std::string>& sources, const std::string& folder);

}  // namespace win
