#include "BrenvikApp.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/msgout.h>
#include <wx/strconv.h>

#include "Application.h"
#include "BrenvikDlg.h"
#include "BrushDlg.h"
#include "CrashTrace.h"
#include "DialogSprite.h"
#include "Folders.h"
#include "GlobalData.h"
#include "StatusFile.h"
#include "ToolkitChoosers.h"
#include "WideString.h"

// The texts are printed as they stand: "-i" takes 0 to 4 although it says 1 to 5.
const wxCmdLineEntryDesc g_cmdLineDesc[] = {
    {wxCMD_LINE_SWITCH, "h", "help", "displays help on the command line parameters", wxCMD_LINE_VAL_NONE,
     wxCMD_LINE_OPTION_HELP},
    {wxCMD_LINE_SWITCH, "o", nullptr, "open mode", wxCMD_LINE_VAL_NONE, wxCMD_LINE_PARAM_OPTIONAL},
    {wxCMD_LINE_OPTION, "i", nullptr, "plugin mode(1 to 5)", wxCMD_LINE_VAL_NUMBER, wxCMD_LINE_PARAM_OPTIONAL},
    {wxCMD_LINE_PARAM, nullptr, nullptr, "input file", wxCMD_LINE_VAL_STRING, wxCMD_LINE_PARAM_OPTIONAL},
    wxCMD_LINE_DESC_END,
};

namespace {
constexpr long kModeOpenFile = 10;

// Keeps what the parser prints, for the caller to print where it wants.
class CCapturedOutput : public wxMessageOutput {
 public:
  void Output(const wxString& text) override { m_strText += text; }
  wxString m_strText;
};

// The file name conversion GTK sets up for the toolkit: UTF-8, with bytes that are not UTF-8
// kept as private-use characters.
wxMBConv& ArgumentConv() {
  static wxMBConvUTF8 conv(wxMBConvUTF8::MAP_INVALID_UTF8_TO_PUA);
  return conv;
}
}  // namespace

bool StartArgsFromParser(const wxCmdLineParser& parser, START_ARGS* args) {
  *args = START_ARGS();
  long plugin = 0;
  const bool hasPlugin = parser.Found("i", &plugin);
  const bool open = parser.Found("o");
  if (hasPlugin) {
    args->nMode = plugin + 1;
    if (parser.GetParamCount() == 0 || args->nMode < 1 || args->nMode > 5) return false;
  }
  if (parser.GetParamCount() > 0) {
    wxFileName name(parser.GetParam(0));
    // No environment variables expanded and no case folded: file names are taken as written.
    name.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_TILDE | wxPATH_NORM_ABSOLUTE | wxPATH_NORM_LONG);
    args->strInputFile = name.GetFullPath();
    if (!hasPlugin) args->nMode = kModeOpenFile;
  }
  if (open) args->strOpenFile = args->strInputFile;
  return true;
}

CommandLineResult ParseCommandLine(int argc, wxChar** argv, START_ARGS* args, wxString* message) {
  wxCmdLineParser parser(g_cmdLineDesc, argc, argv);
  CCapturedOutput captured;
  wxMessageOutput* const previous = wxMessageOutput::Set(&captured);
  const int parsed = parser.Parse(true);
  wxMessageOutput::Set(previous);
  *message = captured.m_strText;
  if (parsed < 0) return CommandLineResult::Help;
  if (parsed > 0) return CommandLineResult::Error;
  return StartArgsFromParser(parser, args) ? CommandLineResult::Start : CommandLineResult::Refused;
}

std::vector<wxString> ArgumentsFromBytes(int argc, char** argv) {
  std::vector<wxString> args;
  for (int i = 0; i < argc; ++i) args.emplace_back(argv[i], ArgumentConv());
  return args;
}

void InstallProgramHooks() {
  InstallApplicationHooks();
  InstallDialogHooks();
  InstallBrushDialog();
  // The file, folder and colour questions of every page and dialog go to the toolkit's choosers.
  InstallToolkitChoosers();
  ToolkitMessageBoxHook() = [](const wxString& text) { wxMessageBox(text, "Velmora", wxOK | wxICON_ERROR | wxCENTRE); };
}

CInstanceLock::~CInstanceLock() {
  if (m_fd >= 0) close(m_fd);
}

bool CInstanceLock::Acquire(const std::string& folder) {
  if (m_fd >= 0) return true;
  const std::string path = folder + "/" + kFileName;
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return false;
  }
  // The process id is for a person reading the file; the lock itself is the flock.
  const std::string pid = std::to_string(getpid()) + "\n";
  if (ftruncate(fd, 0) == 0 && write(fd, pid.data(), pid.size()) < 0) {
    // Nothing depends on the text.
  }
  m_fd = fd;
  return true;
}

CBrenvikDlg* StartMainWindow(const START_ARGS& args, std::unique_ptr<CInstanceLock>* lock) {
  if (!g_Data.Init()) {
    ToolkitMessageBoxHook()("Init application data failed");
    return nullptr;
  }
  // The lock sits in the per-user data folder, which Init has made.
  *lock = std::make_unique<CInstanceLock>();
  const bool lockHolder = (*lock)->Acquire(WideToUtf8(g_Data.m_szDataFolder));
  // Any other copy keeps its files, status file among them, in a run folder of its own, so
  // that its work is recoverable after its own crash and no other start touches it.
  if (!ClaimRunFolder(!lockHolder)) {
    ToolkitMessageBoxHook()("Init application data failed");
    return nullptr;
  }
  auto* wnd = new CBrenvikDlg(int(args.nMode), args.strInputFile, args.strOpenFile, nullptr);
  wnd->m_bInstanceLockHolder = lockHolder;
  // A fatal signal leaves its trace beside the status file. Only the lock holder takes the last
  // run's, as it alone offers the recovery that names it.
  const std::string temp = RunTempFolder();
  if (!temp.empty()) {
    const std::string log = temp + "/" + kCrashLogName, kept = temp + "/" + kLastCrashLogName;
    if (lockHolder && TakeCrashTrace(log, kept)) wnd->m_strLastCrashTrace = kept;
    InstallCrashTrace(log);
  }
  if (!wnd->Create()) {
    wnd->Destroy();
    return nullptr;
  }
  // A first stage that failed has asked for a forced close already; the window shows and goes.
  wnd->OnInitDialog();
  wnd->Show();
  return wnd;
}

void EndOfRun() {
  g_Data.SaveConfig();
  g_Data.Free();
  ReleaseRunFolder(g_Data.m_bKeepTempFiles);
}

void CBrenvikApp::OnInitCmdLine(wxCmdLineParser& parser) { parser.SetDesc(g_cmdLineDesc); }

bool CBrenvikApp::OnCmdLineParsed(wxCmdLineParser& parser) {
  START_ARGS args;
  if (!StartArgsFromParser(parser, &args)) return false;
  m_nMode = args.nMode;
  m_strInputFile = args.strInputFile;
  m_strOpenFile = args.strOpenFile;
  return true;
}

bool CBrenvikApp::OnInit() {
  if (!wxApp::OnInit()) return false;
  SetAppName("Velmora");
  InstallProgramHooks();
  START_ARGS args;
  args.nMode = m_nMode;
  args.strInputFile = m_strInputFile;
  args.strOpenFile = m_strOpenFile;
  return StartMainWindow(args, &m_InstanceLock) != nullptr;
}

void CBrenvikApp::OnEventLoopEnter(wxEventLoopBase* loop) {
  if (auto* wnd = dynamic_cast<CBrenvikDlg*>(g_pMainWindow)) wnd->OnEventLoopEnter(loop);
}

int CBrenvikApp::OnExit() {
  EndOfRun();
  return 0;
}
