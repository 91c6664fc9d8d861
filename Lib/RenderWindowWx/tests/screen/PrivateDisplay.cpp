// The display tests' own X server, kept out of the support header as WindowManager.cpp is.
#include "GuiTestSupport.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {
pid_t g_nServer = -1;
std::filesystem::path g_Home;
}  // namespace

bool StartPrivateDisplay() {
  int ready[2];
  if (pipe(ready) != 0) return false;
  const pid_t parent = getpid();
  g_nServer = fork();
  if (g_nServer == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(1);
    close(ready[0]);
    // Xvfb takes the first free display number and writes it down once it accepts clients.
    const std::string fd = std::to_string(ready[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x1000x24", "-nolisten", "tcp",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  close(ready[1]);
  std::string number;
  char c;
  while (g_nServer > 0 && read(ready[0], &c, 1) == 1 && c != '\n') number += c;
  close(ready[0]);
  if (number.empty()) return false;
  setenv("DISPLAY", (":" + number).c_str(), 1);
  g_Home = std::filesystem::path(::testing::TempDir()) / ("display-home-" + std::to_string(getpid()));
  std::filesystem::create_directories(g_Home);
  for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"}) {
    setenv(name, g_Home.c_str(), 1);
  }
  // No accessibility bridge: it would reach for the desktop's message bus, and what it keeps
  // from that start is never freed, a leak every display test would report.
  setenv("NO_AT_BRIDGE", "1", 1);
  return true;
}

void StopPrivateDisplay() {
  if (g_nServer <= 0) return;
  kill(g_nServer, SIGTERM);
  waitpid(g_nServer, nullptr, 0);
  g_nServer = -1;
  std::error_code ignored;
  std::filesystem::remove_all(g_Home, ignored);
}
