/*
 * Brings up sockets, global data and the server thread in that order, each tried only after the
 * one before succeeded, and then either queues the uninstall event and leaves or runs the main
 * window and saves the settings behind it.
 */
#include "WindowsBrenvikApp.h"

#include <algorithm>

#include "PlatformServices.h"
#include "WindowsGlobalData.h"

namespace win {

namespace {
// Time for the server thread to start, and to send the uninstaller's event.
constexpr unsigned kServerStartMs = 50, kUninstallWaitMs = 3000;
}  // namespace

bool IsUninstallRun(const std::vector<std::wstring>& args) {
  return std::find(args.begin(), args.end(), L"/u") != args.end();
}

bool CBrenvikApp::InitInstance(const std::vector<std::wstring>& args) {
  if (!StartSockets()) {
    PlatformMessageBox(L"Windows sockets initialization failed.");
    return false;
  }
  if (!g_Data.Init()) {
    PlatformMessageBox(L"Init application data failed");
    return false;
  }
  if (!m_Server.Start()) return false;
  PlatformSleep(kServerStartMs);
  if (IsUninstallRun(args)) {
    m_Server.QueueUsageEvent(wxS("Register"), wxS("UnInstall"), 0);
    PlatformSleep(kUninstallWaitMs);
    return false;
  }
  m_Server.QueueUsageEvent(wxS("Register"), wxS("Run"), 0);
  // Blocks until the main window has closed, so the save below sees the global data as the window
  // left it. An empty function would throw here.
  m_RunMainWindow();
  g_Data.SaveConfig();
  g_Data.Free();
  return true;
}

}  // namespace win
