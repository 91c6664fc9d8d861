/*
 * Gives the front end its folders, message box, file and web opening, and sleep. Most calls look
 * first in one shared set of hooks and fall back to the Linux behaviour when theirs is empty.
 * ShellOpen and OpenBrowser check their target in their own way, then meet in SpawnOpen, which
 * starts xdg-open and leaves a detached thread to collect it.
 */
#include "PlatformServices.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include <chrono>
#include <thread>

#include <wx/log.h>

#include "CrashTrace.h"
#include "Folders.h"
#include "WideString.h"

extern char** environ;

namespace win {

CPlatformHooks& PlatformHooks() {
  static CPlatformHooks hooks;
  return hooks;
}

std::string AppDataFolder() {
  if (const auto& hook = PlatformHooks().AppDataFolder) return hook();
  const std::string folder = DataHomeFolder();
  // A folder that cannot be made gives "" too, so callers have a single failure to test for.
  return !folder.empty() && MakeFolders(folder, 0700) ? folder : std::string();
}

std::string ModuleFileName() {
  if (const auto& hook = PlatformHooks().ModuleFileName) return hook();
  return ProgramFile();
}

std::string MachineHiveFile() {
  if (const auto& hook = PlatformHooks().MachineHiveFile) return hook();
  return SharedConfigFolder() + "/HKEY_LOCAL_MACHINE.hive";
}

int PlatformMessageBox(const std::wstring& text, unsigned style) {
  if (const auto& hook = PlatformHooks().MessageBox) return hook(text, style);
  wxLogError("%s", wxString(text));
  return kIdOk;
}

namespace {
// The path or address is one argument and no shell reads it, so no character in it can start
// anything.
int SpawnOpen(const std::string& target) {
  char program[] = "xdg-open";
  // argv needs writable characters, which a const string does not give, hence the copy.
  std::string path = target;
  char* argv[] = {program, path.data(), nullptr};
  pid_t pid;
  if (posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0) return kShellNoAssociation;
  // xdg-open may stay until the viewer closes; only its exit status is collected.
  std::thread([pid] {
    const CThreadSignalStack signalStack;
    // Without this wait each finished xdg-open would stay behind as a zombie process.
    waitpid(pid, nullptr, 0);
  }).detach();
  // Success means that xdg-open was started, not that a viewer showed the target.
  return kShellOpenOk;
}
}  // namespace

int ShellOpen(const std::string& file) {
  if (const auto& hook = PlatformHooks().ShellOpen) return hook(file);
  struct stat st;
  if (stat(file.c_str(), &st) != 0) return kShellFileNotFound;
  return SpawnOpen(file);
}

bool IsWebAddress(const std::string& address) {
  // The cast keeps UTF-8 bytes from 0x80 up out of the control range; as signed chars they would
  // be negative and so below 0x20.
  if (std::any_of(address.begin(), address.end(), [](char c) { return (unsigned char)c < 0x20 || c == 0x7f; })) {
    return false;
  }
  for (const char* scheme : {"http://", "https://"}) {
    const size_t n = std::strlen(scheme);
    if (address.size() > n && strncasecmp(address.c_str(), scheme, n) == 0) return true;
  }
  return false;
}

int OpenBrowser(const std::string& address) {
  // Checked ahead of the hook, so a hook is held to web addresses as well.
  if (!IsWebAddress(address)) return kShellFileNotFound;
  if (const auto& hook = PlatformHooks().OpenBrowser) return hook(address);
  return SpawnOpen(address);
}

void PlatformSleep(unsigned milliseconds) {
  if (const auto& hook = PlatformHooks().Sleep) return hook(milliseconds);
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace win
