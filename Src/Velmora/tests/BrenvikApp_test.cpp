// The command line: every start mode and every way the program ends before it starts, parsed
// without a display, and the program itself printing its usage with no display at all; the
// instance lock; the desktop entry that starts it.
#include "BrenvikApp.h"
#include "ImageCodec.h"
#include "RAW.h"
#include "TestPaths.h"
#include "WideString.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <wx/arrstr.h>
#include <wx/filename.h>

namespace {
struct PARSED {
  CommandLineResult result;
  START_ARGS args;
  wxString message;
};

PARSED Parse(std::vector<wxString> args) {
  args.insert(args.begin(), "velmora");
  std::vector<wxChar*> argv;
  for (wxString& a : args) argv.push_back(const_cast<wxChar*>(a.wc_str()));
  argv.push_back(nullptr);
  PARSED p;
  p.result = ParseCommandLine(int(args.size()), argv.data(), &p.args, &p.message);
  return p;
}

TEST(CommandLine, EachArgumentListGivesItsModeAndFiles) {
  const wxString file = "/photos/a.jpg";
  const struct {
    std::vector<wxString> args;
    long mode;
    bool input;  // the file is the input file
    bool open;   // and the second stage opens it
  } cases[] = {
      {{}, 0, false, false},
      {{file}, 10, true, false},
      {{"-o", file}, 10, true, true},
      {{file, "-o"}, 10, true, true},
      {{"-o"}, 0, false, false},
      {{"-i", "0", file}, 1, true, false},
      {{"-i", "1", file}, 2, true, false},
      {{"-i", "2", file}, 3, true, false},
      {{"-i", "3", file}, 4, true, false},
      {{"-i", "4", "-o", file}, 5, true, true},
  };
  for (const auto& c : cases) {
    const PARSED p = Parse(c.args);
    SCOPED_TRACE(wxJoin(wxArrayString(c.args.size(), c.args.data()), ' ').ToStdString());
    ASSERT_EQ(p.result, CommandLineResult::Start);
    EXPECT_EQ(p.args.nMode, c.mode);
    EXPECT_EQ(p.args.strInputFile, c.input ? file : wxString());
    EXPECT_EQ(p.args.strOpenFile, c.open ? file : wxString());
    EXPECT_TRUE(p.message.empty());
  }
}

TEST(CommandLine, PluginModesOutOfRangeOrWithoutAFileEndSilently) {
  for (const std::vector<wxString>& args : std::vector<std::vector<wxString>>{
           {"-i", "5", "/a.jpg"}, {"-i", "-1", "/a.jpg"}, {"-i", "0"}, {"-o", "-i", "2"}}) {
    const PARSED p = Parse(args);
    EXPECT_EQ(p.result, CommandLineResult::Refused) << args[1];
    EXPECT_TRUE(p.message.empty());
  }
}

TEST(CommandLine, BadArgumentsPrintTheUsageWithTheError) {
  const struct {
    std::vector<wxString> args;
    const char* error;
  } cases[] = {
      {{"/a.jpg", "/b.jpg"}, "Unexpected parameter '/b.jpg'"},
      {{"-x"}, "Unknown option 'x'"},
      {{"-i", "x", "/a.jpg"}, "'x' is not a correct numeric value for option 'i'"},
      {{"-i"}, "Option 'i' requires a value"},
  };
  for (const auto& c : cases) {
    const PARSED p = Parse(c.args);
    EXPECT_EQ(p.result, CommandLineResult::Error) << c.error;
    EXPECT_NE(p.message.find("plugin mode(1 to 5)"), wxString::npos) << p.message;
    EXPECT_NE(p.message.find(c.error), wxString::npos) << p.message;
  }
  const PARSED help = Parse({"--help"});
  EXPECT_EQ(help.result, CommandLineResult::Help);
  EXPECT_NE(help.message.find("displays help on the command line parameters"), wxString::npos);
}

TEST(CommandLine, TheFileBecomesAnAbsoluteNormalisedPath) {
  const wxString cwd = wxFileName::GetCwd();
  EXPECT_EQ(Parse({"pics/../a.jpg"}).args.strInputFile, cwd + "/a.jpg");
  EXPECT_EQ(Parse({"/x/./y/../b.jpg"}).args.strInputFile, "/x/b.jpg");
  EXPECT_EQ(Parse({"~/c.jpg"}).args.strInputFile, wxFileName::GetHomeDir() + "/c.jpg");
  // A name is taken as written: no variables expanded, no case folded.
  EXPECT_EQ(Parse({"/p/$HOME/D.JPG"}).args.strInputFile, "/p/$HOME/D.JPG");
}

TEST(CommandLine, ANameThatIsNotUtf8ComesThroughAsItsBytes) {
  char arg0[] = "velmora", arg1[] = "/photos/caf\xe9.jpg";
  char* argv[] = {arg0, arg1};
  const std::vector<wxString> args = ArgumentsFromBytes(2, argv);
  const PARSED p = Parse({args[1]});
  ASSERT_EQ(p.result, CommandLineResult::Start);
  EXPECT_EQ(p.args.nMode, 10);
  const wxMBConvUTF8 conv(wxMBConvUTF8::MAP_INVALID_UTF8_TO_PUA);
  EXPECT_STREQ(p.args.strInputFile.mb_str(conv).data(), arg1);
}

// The desktop entry (desktop/velmora.desktop): its key's value, "" when it has none.
std::string DesktopEntryValue(const std::string& key) {
  std::ifstream in(SourceDir() + "/desktop/velmora.desktop");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  return "";
}

// A file the file manager hands over opens in an edit page; started from the menu, with no
// file, the program starts plain.
TEST(DesktopEntry, ItsCommandOpensTheFileItIsGiven) {
  const wxString file = "/photos/a.jpg";
  const wxArrayString words = wxSplit(wxString::FromUTF8(DesktopEntryValue("Exec")), ' ');
  std::vector<wxString> args(words.begin(), words.end());
  ASSERT_GE(args.size(), 2u);
  EXPECT_EQ(args.front(), "velmora");
  args.erase(args.begin());
  std::vector<wxString> fromMenu;
  for (wxString& a : args) {
    if (a != "%f") fromMenu.push_back(a);
    a.Replace("%f", file);
  }
  const PARSED opened = Parse(args);
  ASSERT_EQ(opened.result, CommandLineResult::Start);
  EXPECT_EQ(opened.args.strOpenFile, file);
  const PARSED plain = Parse(fromMenu);
  ASSERT_EQ(plain.result, CommandLineResult::Start);
  EXPECT_EQ(plain.args.nMode, 0);
  EXPECT_TRUE(plain.args.strOpenFile.empty());
}

// Every file name the program opens as a photo, as the shared MIME database names its type, is
// in the entry's list, and every type listed but the project's is one the program opens: the
// database's globs against the program's own classifier, so neither list is copied here.
TEST(DesktopEntry, ItListsTheTypeOfEveryPhotoTheProgramOpens) {
  std::ifstream globs("/usr/share/mime/globs2");
  if (!globs) GTEST_SKIP() << "no shared MIME database";
  std::set<std::string> listed;
  for (const wxString& type : wxSplit(wxString::FromUTF8(DesktopEntryValue("MimeType")), ';'))
    if (!type.empty()) listed.insert(type.utf8_string());
  std::set<std::string> opened;
  for (std::string line; std::getline(globs, line);) {
    // weight:type:glob[:flags], a plain "*.ext" glob only.
    const size_t first = line.find(':'), second = line.find(':', first + 1);
    if (line.empty() || line[0] == '#' || second == std::string::npos) continue;
    const std::string type = line.substr(first + 1, second - first - 1), glob = line.substr(second + 1);
    if (glob.rfind("*.", 0) != 0 || glob.find_first_of("*?[:", 2) != std::string::npos) continue;
    const std::string name = "photo" + glob.substr(1);
    const int kind = CImageCodec::GetImageType(Utf8ToWide(name).c_str());
    if (kind <= 0 || (kind == IMAGE_TYPE_RAW && !CRAW::IsFileSupported(name.c_str()))) continue;
    opened.insert(type);
    EXPECT_TRUE(listed.count(type)) << name << " (" << type << ") opens but is not listed";
  }
  listed.erase("application/x-velmora-project");
  for (const std::string& type : listed) EXPECT_TRUE(opened.count(type)) << type << " is listed but never opens";
}

// The program's own run, with no display to open: what it prints and how it ends.
struct RUN {
  int status = -1;
  std::string out, err;
};

RUN RunProgram(const std::string& args) {
  const std::string err = ::testing::TempDir() + "velmora-stderr-" + std::to_string(getpid());
  const std::string command =
      "env -u DISPLAY -u WAYLAND_DISPLAY " + ProgramDir() + "/velmora " + args + " 2>" + err;
  RUN run;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buf[512];
  while (size_t n = fread(buf, 1, sizeof buf, pipe)) run.out.append(buf, n);
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (FILE* f = fopen(err.c_str(), "r")) {
    while (size_t n = fread(buf, 1, sizeof buf, f)) run.err.append(buf, n);
    fclose(f);
  }
  std::remove(err.c_str());
  return run;
}

TEST(CommandLine, TheProgramPrintsItsUsageWithoutADisplay) {
  const RUN help = RunProgram("-h");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Usage: velmora [-h] [-o] [-i <num>] [input file]"), std::string::npos) << help.out;
  const RUN error = RunProgram("a.jpg b.jpg");
  EXPECT_EQ(error.status, 1);
  EXPECT_NE(error.err.find("Unexpected parameter 'b.jpg'"), std::string::npos) << error.err;
  const RUN silent = RunProgram("-i 5 a.jpg");
  EXPECT_EQ(silent.status, 1);
  EXPECT_EQ(silent.out + silent.err, "");
}
}  // namespace

namespace {
// The lock is whoever holds the flock: a file naming a process that lives (as a crashed run's
// file may, once its id is reused) is no lock, and a copy that holds it keeps the others out
// until it lets go.
TEST(InstanceLock, TheFlockDecidesNotTheProcessIdInTheFile) {
  char folder[] = "/tmp/velmora-lock-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string path = std::string(folder) + "/" + CInstanceLock::kFileName;
  FILE* stale = std::fopen(path.c_str(), "w");
  ASSERT_NE(stale, nullptr);
  std::fprintf(stale, "%d\n", int(getppid()));
  std::fclose(stale);
  {
    CInstanceLock first, second;
    EXPECT_TRUE(first.Acquire(folder));
    EXPECT_FALSE(second.Acquire(folder));
    // In another process, as a second copy of the program would try it.
    const pid_t child = fork();
    if (child == 0) _exit(CInstanceLock().Acquire(folder) ? 1 : 0);
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  // A copy killed right after an edit, not yet reaped by whoever started it: its process id
  // still answers, but its lock went with it, and the next start recovers at once.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t killed = fork();
  if (killed == 0) {
    CInstanceLock held;
    const char answer = held.Acquire(folder) ? 'y' : 'n';
    if (write(ready[1], &answer, 1) != 1) _exit(2);
    pause();
    _exit(0);
  }
  char answer = 0;
  ASSERT_EQ(read(ready[0], &answer, 1), 1);
  EXPECT_EQ(answer, 'y');
  EXPECT_FALSE(CInstanceLock().Acquire(folder));
  kill(killed, SIGKILL);
  siginfo_t info;
  ASSERT_EQ(waitid(P_PID, id_t(killed), &info, WEXITED | WNOWAIT), 0);  // a zombie now
  EXPECT_EQ(kill(killed, 0), 0);
  CInstanceLock after;
  EXPECT_TRUE(after.Acquire(folder));
  waitpid(killed, nullptr, 0);
  close(ready[0]);
  close(ready[1]);
  unlink(path.c_str());
  rmdir(folder);
}
}  // namespace
