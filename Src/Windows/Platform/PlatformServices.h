#pragma once
// The small Windows services the front end calls besides the registry and imaging: the
// application-data folder, the running module, the platform's message box, opening a file with
// its associated program, opening a web address and sleeping. Each goes through a hook that tests set; a hook left
// empty gets the Linux behaviour. Socket start-up, common controls, OLE and control containment
// need nothing on Linux.
#include <functional>
#include <string>

namespace win {

struct CPlatformHooks {
  // The user's roaming application-data folder (created when missing); "" when there is none.
  std::function<std::string()> AppDataFolder;
  // The full path of the running program.
  std::function<std::string()> ModuleFileName;
  // The per-machine registry hive that an installation provides.
  std::function<std::string()> MachineHiveFile;
  // The platform's own message box; returns the button chosen.
  std::function<int(const std::wstring& text, unsigned style)> MessageBox;
  // Opens a file with the program associated with it; returns what the shell's "open" returns.
  std::function<int(const std::string& file)> ShellOpen;
  // Opens a web address in the user's browser; returns what the shell's "open" returns.
  std::function<int(const std::string& address)> OpenBrowser;
  std::function<void(unsigned milliseconds)> Sleep;
};

// The one set of hooks. Set them before any thread of the front end starts.
CPlatformHooks& PlatformHooks();

// Default: $XDG_DATA_HOME (default ~/.local/share), created 0700.
std::string AppDataFolder();
// Default: ProgramFile() of the utility folders.
std::string ModuleFileName();
// Default: "HKEY_LOCAL_MACHINE.hive" in the shared settings folder; never written by us.
std::string MachineHiveFile();

// Message-box styles and answers as the platform numbers them.
constexpr unsigned kMbOk = 0;
constexpr int kIdOk = 1;
// Default: the text goes to the toolkit's log and the answer is OK.
int PlatformMessageBox(const std::wstring& text, unsigned style = kMbOk);

// What opening a file returns: above 32 is success.
constexpr int kShellOpenOk = 42;
constexpr int kShellFileNotFound = 2;
constexpr int kShellNoAssociation = 31;
// Default: xdg-open started without a shell, with the path as its one argument, not waited for.
// A missing file gives kShellFileNotFound, no xdg-open kShellNoAssociation.
int ShellOpen(const std::string& file);
// True for an http:// or https:// address with something after the scheme and no control
// character; nothing else is
// handed to the browser, so a peer's text cannot name a program or a local file.
bool IsWebAddress(const std::string& address);
// Default: an address that is not a web address gives kShellFileNotFound; otherwise xdg-open
// as for ShellOpen.
int OpenBrowser(const std::string& address);

void PlatformSleep(unsigned milliseconds);

// POSIX sockets need no start-up; the check stays for the caller's failure path.
inline bool StartSockets() { return true; }

}  // namespace win
