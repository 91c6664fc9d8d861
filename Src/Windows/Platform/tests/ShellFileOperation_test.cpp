// The shell's copy and move: its question for each file already there, and the platform's
// message box as the question when none is set.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "ShellFileOperation.h"
#include "support/WindowsTestSupport.h"

using namespace win;

// ShellReplaceQuestion() outlives a single test, so the fixture clears it after each one; the
// files themselves lie under m_root, which the base fixture removes.
class ShellFileOperationTest : public WindowsPlatformTest {
 protected:
  void TearDown() override {
    // A question set by a test can hold references to that test's locals, which are gone by now,
    // so it must not stay for a later test.
    ShellReplaceQuestion() = nullptr;
    WindowsPlatformTest::TearDown();
  }
  std::string File(const std::string& name, const std::string& text) {
    const std::string path = m_root + "/" + name;
    fs::create_directories(fs::path(path).parent_path());
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // path is returned.
    std::ofstream(path) << text;
    return path;
  }
  std::string Read(const std::string& name) {
    std::ifstream in(m_root + "/" + name);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

// The answer is yes for a and no for b: one refusal makes the whole result incomplete, yet a is
// still replaced.
TEST_F(ShellFileOperationTest, AsksBeforeReplacingAndKeepsWhatTheAnswerKeeps) {
  const std::string a = File("from/a.jpg", "new a"), b = File("from/b.jpg", "new b");
  File("to/a.jpg", "old a");
  File("to/b.jpg", "old b");
  std::vector<std::string> asked;
  ShellReplaceQuestion() = [&](const std::string& source, const std::string& target) {
    asked.push_back(target);
    return source == a;
  };
  EXPECT_EQ(ShellFileOperation(kFoCopy, {a, b}, m_root + "/to"), kShellOperationIncomplete);
  EXPECT_EQ(asked, (std::vector<std::string>{m_root + "/to/a.jpg", m_root + "/to/b.jpg"}));
  EXPECT_EQ(Read("to/a.jpg"), "new a");
  EXPECT_EQ(Read("to/b.jpg"), "old b");
  EXPECT_TRUE(fs::exists(b));
}

// The base fixture's message box answers kIdOk, which counts as a refusal; an answer of 6 then
// lets the same move through.
TEST_F(ShellFileOperationTest, WithoutAQuestionTheMessageBoxAsksAndOnlyYesReplaces) {
  const std::string a = File("from/a.jpg", "new a");
  File("to/a.jpg", "old a");
  EXPECT_EQ(ShellFileOperation(kFoMove, {a}, m_root + "/to"), kShellOperationIncomplete);
  ASSERT_EQ(m_platformBoxes.size(), 1u);
  EXPECT_NE(m_platformBoxes[0].find(L"to/a.jpg"), std::wstring::npos);
  EXPECT_EQ(Read("to/a.jpg"), "old a");
  EXPECT_TRUE(fs::exists(a)) << "a move that was declined leaves the source";
  PlatformHooks().MessageBox = [](const std::wstring&, unsigned) { return 6; };
  EXPECT_EQ(ShellFileOperation(kFoMove, {a}, m_root + "/to"), 0);
  EXPECT_EQ(Read("to/a.jpg"), "new a");
  EXPECT_FALSE(fs::exists(a));
}
