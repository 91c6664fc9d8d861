// The Windows scheme recorder's save: the per-user copy, Elevara started with the two paths as
// an argument array off the user-interface thread, and what the user hears when the copy or
// the install fails.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "../Platform/tests/support/WindowsTestSupport.h"
#include "Application.h"
#include "DialogSprite.h"
#include "FakeRenderWindow.h"
#include "MessageSprite.h"
#include "ProcessStart.h"
#include "RenderWindowHooks.h"
#include "TestPaths.h"
#include "WideString.h"
#include "WindowsGlobalData.h"
#include "WindowsMakeBatchDlg.h"

namespace {

// The recorder's window, passing its messages to the save.
class COwner : public CMessageSprite {
 public:
  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override {
    // The save sees a message before the base class does and does not consume it. m_pSave is null
    // until SetUp sets it, so messages sent while the window is created pass it by.
    if (pMes && m_pSave) m_pSave->OnMessage(*pMes);
    return CMessageSprite::ProcessMessage(pMes);
  }
  win::CMakeBatchDlg* m_pSave = nullptr;
};

// Drives OnSave with the name question, the message boxes and the process start replaced by
// recording hooks. The install runs on its own thread and its result comes back as a window
// message, so a box about a failure appears only after the thread has ended and m_wnd has
// delivered its messages; Save does both in that order.
class WindowsMakeBatchDlgTest : public WindowsPlatformTest {
 protected:
  void SetUp() override {
    g_App.m_StringTab.Clear();
    ASSERT_TRUE(g_App.m_StringTab.LoadResFile(ProgramDir() + "/basic/resource.txt"));
    g_App.m_StringTab.Sort();
    WindowsPlatformTest::SetUp();
    m_data = m_root + "/data/Brenvik/";
    m_program = m_root + "/program/";
    fs::create_directories(m_data);
    fs::create_directories(m_program + "Schemes");
    std::wcscpy(win::g_Data.m_szDataFolder, Utf8ToWide(m_data).c_str());
    std::wcscpy(win::g_Data.m_szProgramFolder, Utf8ToWide(m_program).c_str());
    m_SavedHooks = RenderWindowHooks();
    RenderWindowHooks().MessageBox = [this](const std::wstring& text, MessageIcon icon, MessageButtons, bool) {
      m_boxes.push_back({text, icon});
      return CDialogSprite::kIdOK;
    };
    RenderWindowHooks().GetStringFromUser = [this](wchar_t* buffer, int maxLen, const wchar_t* title, const wchar_t*,
                                                   Point, bool fileName) {
      ++m_asked;
      EXPECT_STREQ(title, Str(L"dlgSavessheme"));
      EXPECT_EQ(maxLen, win::CMakeBatchDlg::kMaxSchemeName);
      EXPECT_TRUE(fileName);
      // An empty m_typed plays the user who cancels: the buffer stays untouched and the hook
      // returns false.
      if (m_typed.empty()) return false;
      std::wcscpy(buffer, m_typed.c_str());
      return true;
    };
    win::ProcessStartHook() = [this](const std::string& program, const std::vector<std::string>& args) {
      // Runs on the install thread without a lock, so the tests read m_started and change
      // m_exitCode only when WaitForInstall has returned.
      m_started.push_back({program, args, std::this_thread::get_id()});
      return m_exitCode;
    };
    ASSERT_TRUE(m_owner.Create(nullptr, &m_wnd, 7, Rect(0, 0, 10, 10), 1));
    m_owner.m_pSave = &m_save;
    m_save.m_pOwner = &m_owner;
    m_save.m_scheme.m_rgSteps.push_back(AUTO_STEP::Make(13, "\x01", 1));
    m_save.m_scheme.m_rgSteps.push_back(AUTO_STEP::Make(4, nullptr, 0));
  }
  void TearDown() override {
    // Comes first, because an install still running would call the hook that the next line
    // removes, and that hook writes into this fixture.
    m_save.WaitForInstall();
    win::ProcessStartHook() = nullptr;
    RenderWindowHooks() = m_SavedHooks;
    WindowsPlatformTest::TearDown();
  }
  // The save as the user makes it, and what the install then reports.
  void Save(const std::wstring& name) {
    m_typed = name;
    m_save.OnSave();
    // Also returns when no install was started, as after a cancelled or refused name. Delivering
    // before this wait could miss the result.
    m_save.WaitForInstall();
    m_wnd.DeliverAll();
  }
  static std::vector<uint8_t> Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  // The records of the two steps: kind 13 with one byte, kind 4 with none.
  static std::vector<uint8_t> Records() {
    // Each record is a 4-byte length, a 2-byte kind, a 4-byte data size and the data, low byte
    // first. The length leaves itself out: 2 + 4 + 1 is 7 for kind 13, and 2 + 4 + 0 is 6 for kind
    // 4, which makes 21 bytes in all.
    return {7, 0, 0, 0, 13, 0, 1, 0, 0, 0, 1, 6, 0, 0, 0, 4, 0, 0, 0, 0, 0};
  }

  struct Box {
    std::wstring text;
    MessageIcon icon;
    bool operator==(const Box&) const = default;
  };
  struct Start {
    std::string program;
    std::vector<std::string> args;
    std::thread::id thread;
  };
  CFakeRenderWindow m_wnd;
  COwner m_owner;
  win::CMakeBatchDlg m_save;
  CRenderWindowHooks m_SavedHooks;
  std::string m_data, m_program;
  std::wstring m_typed;
  int m_asked = 0;
  int m_exitCode = 0;
  std::vector<Box> m_boxes;
  std::vector<Start> m_started;
};

TEST_F(WindowsMakeBatchDlgTest, SavingPortraitWritesTheUsersCopyAndStartsElevaraOnBothPaths) {
  Save(L"Portrait");
  EXPECT_EQ(Read(m_data + "Portrait.bvscm"), Records());
  ASSERT_EQ(m_started.size(), 1u);
  const Start& start = m_started[0];
  EXPECT_EQ(start.program, m_program + "elevara");
  const std::vector<std::string> args = {m_data + "Portrait.bvscm", m_program + "Schemes/Portrait.bvscm"};
  EXPECT_EQ(start.args, args);
  // An install on the calling thread would block the window until Elevara ended.
  EXPECT_NE(start.thread, std::this_thread::get_id());
  // The hook receives the paths as separate arguments; this is the form for a single command line,
  // each path in quotes so that a space cannot split it.
  EXPECT_EQ(win::QuotedParameters(start.args),
            "\"" + m_data + "Portrait.bvscm\" \"" + m_program + "Schemes/Portrait.bvscm\"");
  EXPECT_TRUE(m_boxes.empty());
  // Nothing was copied here: that is Elevara's.
  EXPECT_TRUE(fs::is_empty(m_program + "Schemes"));
}

TEST_F(WindowsMakeBatchDlgTest, AFailedInstallKeepsTheUsersCopyAndIsTold) {
  // A process that never started and one that ended with code 1 are told alike. The second round
  // saves under the same name, so an existing copy is no obstacle.
  for (const int code : {win::kNotStarted, 1}) {
    m_boxes.clear();
    m_exitCode = code;
    Save(L"Portrait");
    EXPECT_EQ(Read(m_data + "Portrait.bvscm"), Records()) << code;
    EXPECT_EQ(m_boxes, (std::vector<Box>{{Str(L"cannotopensave"), MessageIcon::Notice}})) << code;
  }
}

TEST_F(WindowsMakeBatchDlgTest, WhatStopsBeforeElevaraStarts) {
  // A nested scheme is refused before the name is asked.
  m_save.m_scheme.m_rgSteps.push_back(AUTO_STEP::Make(CAutoSchemeSteps::KIND_NESTED, "a\0\0\0\0\0\0\0", 8));
  Save(L"Portrait");
  // A name was ready in m_typed, so a count of 0 shows that the check comes before the question.
  EXPECT_EQ(m_asked, 0);
  EXPECT_EQ(m_boxes, (std::vector<Box>{{Str(L"SchemecannotcontainsScheme"), MessageIcon::Error}}));
  // Taken off again, or the saves below would all stop at this check and never reach the name.
  m_save.m_scheme.m_rgSteps.pop_back();

  // Cancel stops quietly; a name that is no file name, or a copy that cannot be written, is told.
  const struct {
    const wchar_t* name;
    bool told;
  } kCases[] = {{L"", false}, {L"..", true}, {L"a/b", true}, {L"Portrait", true}};
  // With the data folder gone even the good name "Portrait" fails, this time at writing the copy,
  // while ".." and "a/b" are no file names.
  fs::remove_all(m_data);
  for (const auto& c : kCases) {
    m_boxes.clear();
    Save(c.name);
    EXPECT_EQ(m_boxes.size(), c.told ? 1u : 0u) << WideToUtf8(c.name);
    if (c.told) {
      EXPECT_EQ(m_boxes[0].text, Str(L"cannotopensave")) << WideToUtf8(c.name);
    }
  }
  // Checked once for all the saves above: without a written copy in the user's folder no install
  // is started.
  EXPECT_TRUE(m_started.empty());
  EXPECT_FALSE(fs::exists(m_program + "Schemes/Portrait.bvscm"));
}

}  // namespace
