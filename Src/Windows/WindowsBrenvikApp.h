#pragma once
// The Windows front end's application object: prepares the platform, the global data and the
// server thread, sends the uninstaller's event or runs the main window, and cleans up after it.
#include <functional>
#include <string>
#include <vector>

#include "ServerThreadLink.h"

namespace win {

class CBrenvikApp {
 public:
  // runMainWindow constructs the main window, runs it modally and destroys it again.
  CBrenvikApp(CServerThreadLink& server, std::function<void()> runMainWindow)
      : m_Server(server), m_RunMainWindow(std::move(runMainWindow)) {}

  // The program's arguments without its own name. True after the main window has closed; false
  // when the start failed or the uninstall event was sent.
  bool InitInstance(const std::vector<std::wstring>& args);

 private:
  CServerThreadLink& m_Server;
  std::function<void()> m_RunMainWindow;
};

// The uninstaller starts us with "/u" as an argument of its own; a path or word that merely
// holds it ("/usr/x.jpg") does not count, nor does "/U".
bool IsUninstallRun(const std::vector<std::wstring>& args);

}  // namespace win
