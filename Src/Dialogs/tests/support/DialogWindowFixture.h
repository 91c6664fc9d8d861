#pragma once
// What the display tests of this folder's dialogs start from: the real window with the shipped
// skin, focused under the test's X server, a tab frame sprite standing for the main tab frame
// (the page area below the title strip), the main-window services pointing at it, and a way to
// act from inside a dialog's modal loop once it has shown a few frames.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>

#include "Application.h"
#include "DialogSprite.h"
#include "FakeMainWindow.h"
#include "GuiTestSupport.h"
#include "RenderWindowHooks.h"
#include "ToolkitCursor.h"
#include "WideString.h"

class CDialogTestWindow : public CRenderWindowFrame {
 public:
  explicit CDialogTestWindow(const wxString& title) : CRenderWindowFrame(title) {}
  wxCursor LoadCursor(const char** xpm) override { return LoadXpmCursor(xpm); }
};

class DialogWindowFixture : public ::testing::Test {
 protected:
  // The page area starts below the window's title strip.
  static constexpr int kPageTop = 40;

  void SetUp() override {
    using namespace std::chrono_literals;
    m_SavedHooks = RenderWindowHooks();
    InstallApplicationHooks();
    InstallDialogHooks();
    RenderWindowHooks().InitApp = [](const wchar_t* skin) {
      return g_App.Init(skin, Utf8ToWide(VELMORA_PROGRAM_DIR).c_str());
    };
    m_strTitle = "Velmora dialogs " + std::to_string(getpid());
    m_pWnd = new CDialogTestWindow(wxString(m_strTitle));
    ASSERT_TRUE(m_pWnd->Create());
    m_pWnd->Show();
    ASSERT_TRUE(m_pWnd->OnInitDialog());
    m_pWnd->SetReady(true);
    ASSERT_TRUE(RunTool("xdotool search --sync --limit 1 --name '^" + m_strTitle + "$' windowfocus --sync"));
    Pump([] { return false; }, 300ms);
    const Size client = m_pWnd->GetClientLogicalSize();
    ASSERT_TRUE(m_TabFrame.Create(nullptr, m_pWnd, 1, Rect(0, kPageTop, client.width, client.height - kPageTop), 1));
    m_services.m_pTabFrame = &m_TabFrame;
    SetMainWindowServices(&m_services);
  }
  void TearDown() override {
    SetMainWindowServices(nullptr);
    if (m_pWnd) {
      m_pWnd->Close(true);
      Pump([] { return wxTopLevelWindows.IsEmpty(); });
    }
    RenderWindowHooks() = m_SavedHooks;
  }
  // Runs fn from inside the next modal loop, once it has shown a few frames.
  void Later(std::function<void()> fn) { m_pWnd->CallAfterDelay(400, std::move(fn)); }
  static void Keys(const std::string& keys) { ASSERT_TRUE(RunTool("xdotool key --delay 50 " + keys)); }
  // A click at the centre of a sprite.
  void Click(const CSprite& sprite) {
    const Rect r = sprite.ClientToTop(Rect(0, 0, sprite.m_rectInParent.width, sprite.m_rectInParent.height));
    ASSERT_TRUE(RunTool("xdotool mousemove --sync " +
                        ScreenPoint(m_pWnd, Point(r.x + r.width / 2, r.y + r.height / 2)) + " click 1"));
  }

  CRenderWindowHooks m_SavedHooks;
  std::string m_strTitle;
  CDialogTestWindow* m_pWnd = nullptr;
  CSprite m_TabFrame;
  CFakeMainWindow m_services;
};
