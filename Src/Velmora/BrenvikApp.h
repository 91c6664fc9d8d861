#pragma once
// The application object and the start of the program: the command line with its start
// modes, the global data, the instance lock, the main window in its two start-up stages, and
// at the end of the run the settings written and the run's temporary files removed.
#include <memory>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/cmdline.h>

class CBrenvikDlg;

// What the command line asks of the start.
struct START_ARGS {
  long nMode = 0;         // 0 normal, 1 to 5 the plug-in modes, 10 a file without a plug-in mode
  wxString strInputFile;  // the named file, absolute and normalised; empty when none
  wxString strOpenFile;   // the file the second start-up stage opens; empty when none
};

extern const wxCmdLineEntryDesc g_cmdLineDesc[];

// The start from a command line parsed against g_cmdLineDesc; false when the program ends
// without a word (a plug-in mode without a file, or one out of range).
bool StartArgsFromParser(const wxCmdLineParser& parser, START_ARGS* args);

enum class CommandLineResult { Start, Help, Error, Refused };
// The whole command line, read before the toolkit opens the display, so that the usage works
// without one. Help and Error leave the usage text (with the error) in message.
CommandLineResult ParseCommandLine(int argc, wxChar** argv, START_ARGS* args, wxString* message);

// The process arguments as wide strings. A byte sequence that is not UTF-8 survives: it is
// mapped to private-use characters that the file-name conversion turns back into the bytes.
std::vector<wxString> ArgumentsFromBytes(int argc, char** argv);

// What the program installs before its window: the application services, the message and
// input boxes, the brush dialog, and the toolkit's own message box for failures shown before
// any window of ours.
void InstallProgramHooks();

// The per-user instance lock: an flock on ".Velmora.lock" in the data folder, held through an
// open descriptor for the program's lifetime. The kernel lets it go however the program ends,
// so a lock that nobody holds is stale whatever process id the file still names.
class CInstanceLock {
 public:
  static constexpr const char* kFileName = ".Velmora.lock";

  CInstanceLock() = default;
  ~CInstanceLock();
  CInstanceLock(const CInstanceLock&) = delete;
  CInstanceLock& operator=(const CInstanceLock&) = delete;

  // Takes the lock in folder; false when another running copy holds it or there is no file.
  bool Acquire(const std::string& folder);

 private:
  int m_fd = -1;
};

// What OnInit does after the command line: the global data, the instance lock and the run's
// folder, then the main window created, through its first stage and shown. Null when the start
// failed. Display tests start the program through it as the program starts itself.
CBrenvikDlg* StartMainWindow(const START_ARGS& args, std::unique_ptr<CInstanceLock>* lock);

// The end of a run, after the event loop: "config.dat" written, the run's temporary files gone
// (kept, with its run folder, when a forced end left work for the next start to offer).
void EndOfRun();

class CBrenvikApp : public wxApp {
 public:
  void OnInitCmdLine(wxCmdLineParser& parser) override;
  bool OnCmdLineParsed(wxCmdLineParser& parser) override;
  bool OnInit() override;
  void OnEventLoopEnter(wxEventLoopBase* loop) override;
  int OnExit() override;

  // Made once the global data has its per-user folder; whether this copy holds the lock
  // decides where its temporary files go (Folders.h: run folders) and who clears the private
  // temporary folder.
  std::unique_ptr<CInstanceLock> m_InstanceLock;
  long m_nMode = 0;
  wxString m_strInputFile;
  wxString m_strOpenFile;
};
