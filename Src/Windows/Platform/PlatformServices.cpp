#include "PlatformServices.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <wx/log.h>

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

int ShellOpen(const std::string& file) {
  if (const auto& hook = PlatformHooks().ShellOpen) return hook(file);
  struct stat st;
  if (stat(file.c_str(), &st) != 0) return kShellFileNotFound;
  // The path is one argument and no shell reads it, so no character in it can start anything.
  char program[] = "xdg-open";
  std::string path = file;
  char* argv[] = {program, path.data(), nullptr};
  pid_t pid;
  if (posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0) return kShellNoAssociation;
  // xdg-open may stay until the viewer closes; only its exit status is collected.
  std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
  return kShellOpenOk;
}

void PlatformSleep(unsigned milliseconds) {
  if (const auto& hook = PlatformHooks().Sleep) return hook(milliseconds);
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace win
