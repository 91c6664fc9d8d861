#pragma once
// What the start-up's display tests share: the folder roots of the global data in a temporary
// folder (DataTestSupport.h), a copy of the program folder whose string table names a log, the
// program's hooks with the toolkit's message box answered by the test, and the log read back.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cwchar>
#include <string>
#include <vector>

#include <wx/filefn.h>

#include "../../GlobalData/tests/DataTestSupport.h"
#include "Application.h"
#include "BrenvikApp.h"
#include "BrenvikDlg.h"
#include "GlobalData.h"
#include "GuiTestSupport.h"
#include "RenderWindowHooks.h"
#include "SAlbumPage.h"
#include "TestPaths.h"
#include "WideString.h"

extern char** environ;

// A copy of the program folder made for a test, its string tables (the default one and each
// skin's) naming the log at logPath.
inline void CopyProgramFolder(const std::string& to, const std::string& logPath) {
  fs::copy(ProgramDir(), to, fs::copy_options::recursive);
  for (const auto& folder : fs::directory_iterator(to)) {
    const std::string name = folder.path().filename().string();
    if (name != "basic" && name.rfind("basic.", 0) != 0) continue;
    if (!fs::exists(folder.path() / "resource.txt")) continue;
    std::ofstream(folder.path() / "resource.txt", std::ios::app) << "\n\"logpath\"=\"" << logPath << "\"\n";
  }
}

// The lines of a log, without their time stamps.
inline std::vector<std::string> ReadLog(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t space = line.find(' ');
    lines.push_back(space == std::string::npos ? line : line.substr(space + 1));
  }
  return lines;
}

inline bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Whether want appears in lines in this order (other lines between them).
inline bool InOrder(const std::vector<std::string>& lines, const std::vector<std::string>& want) {
  auto at = lines.begin();
  for (const std::string& w : want) {
    at = std::find(at, lines.end(), w);
    if (at == lines.end()) return false;
    ++at;
  }
  return true;
}

class StartUpTest : public DataFoldersTest {
 protected:
  void SetUp() override {
    DataFoldersTest::SetUp();
    m_SavedHooks = RenderWindowHooks();
    m_SavedFreeSpace = FreeTempSpaceQuery();
    InstallProgramHooks();
    ToolkitMessageBoxHook() = [this](const wxString& text) { m_boxes.push_back(text); };
    // Whatever the machine has: the limit is tested on its own.
    FreeTempSpaceQuery() = [] { return 1ull << 40; };
    m_program = m_root + "/program";
    m_log = m_root + "/velmora.log";
    CopyProgramFolder(m_program, m_log);
    const std::wstring folder = Utf8ToWide(m_program);
    RenderWindowHooks().InitApp = [folder](const wchar_t* skin) { return g_App.Init(skin, folder.c_str()); };
  }
  void TearDown() override {
    CloseWindow();
    m_lock.reset();
    RenderWindowHooks() = m_SavedHooks;
    FreeTempSpaceQuery() = m_SavedFreeSpace;
    DataFoldersTest::TearDown();
  }
  CBrenvikDlg* Start(long mode, const std::string& input = "", bool open = false) {
    START_ARGS args;
    args.nMode = mode;
    args.strInputFile = wxString::FromUTF8(input);
    if (open) args.strOpenFile = args.strInputFile;
    m_pWnd = StartMainWindow(args, &m_lock);
    return m_pWnd;
  }
  // The program started in its album, which shows folder; nullptr when either fails.
  CSAlbumPage* StartInAlbum(const std::string& folder) {
    if (!Start(0) || !LogHas("Tools Init OK") || !m_pWnd->m_pAlbumPage) return nullptr;
    CSAlbumPage* page = m_pWnd->m_pAlbumPage;
    return page->m_FolderPage.GotoPathAsString(wxString::FromUTF8(folder)) ? page : nullptr;
  }
  bool LogHas(const std::string& line) {
    return Pump([&] { return HasLine(ReadLog(m_log), line) || wxTopLevelWindows.IsEmpty(); }) &&
           HasLine(ReadLog(m_log), line);
  }
  void CloseWindow() {
    if (!wxTopLevelWindows.IsEmpty() && m_pWnd) m_pWnd->Close(true);
    Pump([] { return wxTopLevelWindows.IsEmpty(); });
    m_pWnd = nullptr;
  }
  // The window under a name of its own made the X server's active one, so that keys typed
  // with the X test tools reach it.
  bool TakeKeyboard(const std::string& name) {
    const std::string title = name + " " + std::to_string(getpid());
    m_pWnd->SetTitle(title);
    // The name reaches the X server once the toolkit's events have run.
    const std::string find = "xdotool search --limit 1 --name '^" + title + "$' ";
    return Pump([&] { return RunTool(find); }) &&
           (RunTool(find + "windowactivate --sync") || RunTool(find + "windowfocus --sync")) &&
           Pump([&] { return m_pWnd->IsActivatedWindow(); });
  }
  // The program's own folder, where the manual ships, is the test's copy of it.
  void UseProgramCopy() {
    const std::wstring folder = Utf8ToWide(m_program);
    std::wcsncpy(g_Data.m_szProgramFolder, folder.c_str(), std::size(g_Data.m_szProgramFolder) - 1);
  }
  bool WindowGone() {
    return Pump([] { return wxTopLevelWindows.IsEmpty(); });
  }

  CRenderWindowHooks m_SavedHooks;
  std::function<unsigned long long()> m_SavedFreeSpace;
  std::unique_ptr<CInstanceLock> m_lock;
  std::string m_program, m_log;
  CBrenvikDlg* m_pWnd = nullptr;
};

// The program started from a program folder as `tools/dev run` starts it, in the test's
// environment; ended by its process id.
class CProgramProcess {
 public:
  bool Start(const std::string& folder, const std::vector<std::string>& files = {}) {
    std::vector<std::string> args = {"bash", SourceDir() + "/tools/dev", "start", folder};
    args.insert(args.end(), files.begin(), files.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return posix_spawnp(&m_nPid, "bash", nullptr, nullptr, argv.data(), environ) == 0;
  }
  // Reaps the program once it has ended, keeping how it ended.
  bool Running() {
    if (m_nPid <= 0 || m_bEnded) return false;
    if (waitpid(m_nPid, &m_nStatus, WNOHANG) == m_nPid) m_bEnded = true;
    return !m_bEnded;
  }
  // The exit code once the program has ended by itself within the limit; -1 otherwise (still
  // running, or ended by a signal).
  int WaitForExit(std::chrono::milliseconds limit) {
    if (!Pump([this] { return !Running(); }, limit)) return -1;
    return m_bEnded && WIFEXITED(m_nStatus) ? WEXITSTATUS(m_nStatus) : -1;
  }
  ~CProgramProcess() {
    if (!Running()) return;
    kill(m_nPid, SIGTERM);
    waitpid(m_nPid, nullptr, 0);
  }
  pid_t m_nPid = -1;
  int m_nStatus = 0;
  bool m_bEnded = false;
};

// Whether the temporary folder's disk has the 1 GiB a real start needs.
inline bool EnoughDiskForAStart(const std::string& folder) {
  wxLongLong free = 0;
  return wxGetDiskSpace(wxString::FromUTF8(folder), nullptr, &free) && free >= wxLongLong(1ll << 30);
}
