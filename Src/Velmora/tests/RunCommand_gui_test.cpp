// The program itself, started from a copy of the program folder as `tools/dev run` starts it:
// it gets through its start-up; and a second copy started meanwhile runs without the instance
// lock, leaving the recovery, the status file and the old temporary files to the first. The
// program's picture is written to VELMORA_RUN_PNG when that is set.
#include "StartUpTestSupport.h"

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
    Pump([] { return false; }, 2s);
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
  ASSERT_TRUE(WaitForLine(secondLog, "Tools Init OK", program));
  EXPECT_TRUE(HasLine(ReadLog(secondLog), "Another copy holds the instance lock: no recovery, no clean-up"));
  EXPECT_TRUE(fs::exists(old));
  // It offered no recovery of the first copy's documents and wrote no status of its own.
  EXPECT_EQ(ReadAll(status), listed);
}
}  // namespace
