// Kept out of the support header, as ScreenAt.cpp is: Xlib's macros would reach every display
// test.
#include "WindowManager.h"

// Before Xlib, whose macros (None, Bool, ...) break the test headers.
#include "GuiTestSupport.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {
// A window manager that follows the standard announces itself on the root window.
bool WindowManagerRunning() {
  Display* const display = XOpenDisplay(nullptr);
  if (!display) return false;
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  const bool found = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                                        &format, &count, &after, &data) == Success &&
                     count == 1;
  if (data) XFree(data);
  XCloseDisplay(display);
  return found;
}
}  // namespace

bool CWindowManager::Start() {
  m_Home = std::filesystem::path(::testing::TempDir()) / ("openbox-" + std::to_string(getpid()));
  std::filesystem::create_directories(m_Home);
  // The mark a window manager that ran before may have left.
  if (Display* const display = XOpenDisplay(nullptr)) {
    XDeleteProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False));
    XCloseDisplay(display);
  }
  m_nPid = fork();
  if (m_nPid == 0) {
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"}) {
      setenv(name, m_Home.c_str(), 1);
    }
    execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
    _exit(127);
  }
  return m_nPid > 0 && Pump([] { return WindowManagerRunning(); }, std::chrono::seconds(10));
}

CWindowManager::~CWindowManager() {
  if (m_nPid <= 0) return;
  kill(m_nPid, SIGTERM);
  waitpid(m_nPid, nullptr, 0);
  std::error_code ignored;
  std::filesystem::remove_all(m_Home, ignored);
}
