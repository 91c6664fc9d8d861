// The program itself, started from a copy of the program folder as `tools/dev run` starts it:
// it gets through its start-up; a second copy started meanwhile runs without the instance
// lock, leaving the first copy's status file and old temporary files alone; and each copy's work
// comes back after its own crash. The program's picture is written to VELMORA_RUN_PNG when that
// is set.
#include "StartUpTestSupport.h"

#include "BVHistory.h"
#include "DialogSprite.h"
#include "Folders.h"
#include "SEditPage.h"
#include "StatusFile.h"
#include "support/EditPageHarness.h"

#include <sys/stat.h>
#include <utime.h>

namespace {
using namespace std::chrono_literals;

class RunCommandTest : public StartUpTest {
 protected:
  void SetUp() override {
    StartUpTest::SetUp();
    if (!EnoughDiskForAStart(m_root)) GTEST_SKIP() << "less than 1 GiB free under " << m_root;
  }
  // The log of a program copy, once it holds the line or the time is up.
  static bool WaitForLine(const std::string& log, const std::string& line, CProgramProcess& process) {
    return Pump([&] { return HasLine(ReadLog(log), line) || !process.Running(); }, 30s) &&
           HasLine(ReadLog(log), line);
  }
};

TEST_F(RunCommandTest, TheRunCommandStartsTheProgramOnTheSamplePhoto) {
  CProgramProcess program;
  ASSERT_TRUE(program.Start(m_program));
  ASSERT_TRUE(WaitForLine(m_log, "Tools Init OK", program));
  EXPECT_TRUE(program.Running());
  const std::vector<std::string> log = ReadLog(m_log);
  EXPECT_TRUE(InOrder(log, {"Main Window inited, childs created.", "Album Init OK", "Image Core Init OK",
                            "Menu Init OK", "Tools Init OK"}));
  if (const char* png = std::getenv("VELMORA_RUN_PNG")) {
    Pause(2s);
    EXPECT_TRUE(RunTool(std::string("import -window root ") + png));
  }
}

TEST_F(RunCommandTest, ASecondCopyStartedMeanwhileDoesNotHoldTheLock) {
  ASSERT_TRUE(Start(0));
  ASSERT_TRUE(LogHas("Tools Init OK"));
  EXPECT_TRUE(m_pWnd->m_bInstanceLockHolder);
  // A history an interrupted run left two days ago: the lock holder's to recover or clear.
  const std::string old = TempFolder() + "/his1.bvtmp";
  WriteAll(old, "x");
  const struct utimbuf stamp = {time(nullptr) - 3 * 86400, time(nullptr) - 3 * 86400};
  ASSERT_EQ(utime(old.c_str(), &stamp), 0);
  // The first copy's status file, listing the photo it has open.
  ASSERT_TRUE(m_pWnd->DevelopFile(Utf8ToWide(m_program + "/samples/sample.jpg").c_str(), 0, nullptr, 0));
  const std::string status = TempFolder() + "/BVStatus.flg";
  const std::string listed = ReadAll(status);
  ASSERT_FALSE(listed.empty());

  const std::string second = m_root + "/second", secondLog = m_root + "/second.log";
  CopyProgramFolder(second, secondLog);
  CProgramProcess program;
  ASSERT_TRUE(program.Start(second));
  // Written after the tools are made, as the start decides what to clear.
  EXPECT_TRUE(WaitForLine(secondLog, "Another copy holds the instance lock: its files stay", program));
  EXPECT_TRUE(fs::exists(old));
  // It offered no recovery of the first copy's documents and wrote no status of its own.
  EXPECT_EQ(ReadAll(status), listed);
}

// Two copies with one home, each killed in turn: the first (the lock holder) on one photo, this
// one (a second copy) on another photo, edited. Neither start touched the other's files, and the
// next start offers both documents with one question and brings both back.
TEST_F(RunCommandTest, EachCopysWorkComesBackAfterItsOwnCrash) {
  const std::string a = m_root + "/a.jpg", b = m_root + "/b.jpg";
  fs::copy_file(m_program + "/samples/sample.jpg", a);
  fs::copy_file(m_program + "/samples/sample.jpg", b);
  const std::string first = m_root + "/first", firstLog = m_root + "/first.log";
  CopyProgramFolder(first, firstLog);
  CProgramProcess program;
  ASSERT_TRUE(program.Start(first, {b}));
  ASSERT_TRUE(WaitForLine(firstLog, "Edit page ready", program));
  const std::string holderStatus = TempFolder() + "/" + kStatusFileName;
  ASSERT_TRUE(Pump([&] { return fs::exists(holderStatus); }, 30s));
  const std::string listed = ReadAll(holderStatus);

  std::vector<std::wstring> asked;
  RenderWindowHooks().MessageBox = [&](const std::wstring& text, MessageIcon, MessageButtons, bool) {
    asked.push_back(text);
    return int(CDialogSprite::kIdYes);
  };
  ASSERT_TRUE(Start(0));
  ASSERT_TRUE(LogHas("Tools Init OK"));
  EXPECT_FALSE(m_pWnd->m_bInstanceLockHolder);
  CSEditPage* page = m_pWnd->DevelopFile(Utf8ToWide(a).c_str(), 0, nullptr, 0);
  ASSERT_TRUE(page);
  ASSERT_TRUE(EditFirstPixel(page));
  // Listed where no other copy writes, and the first copy's list as it was.
  const std::string ownStatus = RunTempFolder() + "/" + kStatusFileName;
  EXPECT_NE(ownStatus, holderStatus);
  EXPECT_TRUE(fs::exists(ownStatus));
  EXPECT_EQ(ReadAll(holderStatus), listed);
  EXPECT_TRUE(asked.empty());

  // Both killed: the first by the signal, this one as a crash leaves it, its run folder in place
  // and its lock free.
  ASSERT_EQ(kill(program.m_nPid, SIGKILL), 0);
  ASSERT_TRUE(Pump([&] { return !program.Running(); }, 30s));
  const std::string ownFolder = RunTempFolder();
  CloseWindow();
  m_lock.reset();
  ReleaseRunFolder(true);
  ASSERT_TRUE(fs::exists(ownStatus));

  fs::remove(m_log);
  ASSERT_TRUE(Start(0));
  ASSERT_TRUE(LogHas("Tools Init OK"));
  EXPECT_TRUE(m_pWnd->m_bInstanceLockHolder);
  EXPECT_EQ(asked, std::vector<std::wstring>{Str(L"crashfound")});
  std::vector<std::wstring> names;
  for (CSEditPage* recovered : m_pWnd->EditPages()) {
    names.push_back(recovered->GetName());
    if (names.back() != L"a.jpg") continue;
    if (recovered->m_Doc.GetLayerCount() == 0) {
      ASSERT_TRUE(recovered->RecoverMemory());
      recovered->AwaitDocument();
    }
    EXPECT_EQ(recovered->m_Doc.GetLayer(0)->m_Bmp.GetBuffer(0, 0)->g, 2);
  }
  EXPECT_EQ(names, (std::vector<std::wstring>{L"b.jpg", L"a.jpg"}));
  // The second copy's folder went once its work was back.
  EXPECT_FALSE(fs::exists(ownFolder));
}
}  // namespace
