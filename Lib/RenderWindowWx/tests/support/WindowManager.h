#pragma once
// openbox on the test's display while it lives, with its settings in a folder of its own: the
// display tests that need a window manager (moves, maximising, activation) start one.
#include <sys/types.h>

#include <filesystem>

class CWindowManager {
 public:
  // Starts it and waits until it has announced itself on the root window.
  bool Start();
  ~CWindowManager();

 private:
  std::filesystem::path m_Home;
  pid_t m_nPid = -1;
};
