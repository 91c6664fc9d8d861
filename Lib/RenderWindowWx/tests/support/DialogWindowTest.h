#pragma once
// What display tests of dialogs start from: the real window with the shipped skin and the
// dialog hooks, focused under the test's X server, and ways to act from inside a dialog's modal
// loop once it has shown a few frames: keys and clicks through the X test tools.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "Application.h"
#include "DialogSprite.h"
#include "GuiTestSupport.h"
#include "RenderWindowHooks.h"
#include "TestPaths.h"
#include "WideString.h"

class DialogWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    using namespace std::chrono_literals;
    m_SavedHooks = RenderWindowHooks();
    InstallApplicationHooks();
    InstallDialogHooks();
    RenderWindowHooks().InitApp = [](const wchar_t* skin) {
      return g_App.Init(skin, Utf8ToWide(ProgramDir()).c_str());
    };
    m_strTitle = "Velmora dialogs " + std::to_string(getpid());
    m_pWnd = new CTestMainWindow(wxString(m_strTitle));
    ASSERT_TRUE(m_pWnd->Create());
    m_pWnd->Show();
    ASSERT_TRUE(m_pWnd->OnInitDialog());
    m_pWnd->SetReady(true);
    ASSERT_TRUE(RunTool("xdotool search --sync --limit 1 --name '^" + m_strTitle + "$' windowfocus --sync"));
    Pump([] { return false; }, 300ms);
  }
  void TearDown() override {
    if (m_pWnd) {
      m_pWnd->Close(true);
      Pump([] { return wxTopLevelWindows.IsEmpty(); });
    }
    RenderWindowHooks() = m_SavedHooks;
  }
  // Runs fn from inside the next modal loop, once it has shown a few frames.
  void Later(std::function<void()> fn) { m_pWnd->CallAfterDelay(400, std::move(fn)); }
  // Runs fn once cond holds, looking again every 100 ms inside the modal loop. The limit only
  // bounds a failure: fn then runs all the same, and the test's checks tell what never came.
  void When(std::function<bool()> cond, std::function<void()> fn,
            std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    WhenBefore(std::chrono::steady_clock::now() + limit, std::move(cond), std::move(fn));
  }
  // Whether the dialog is the window's top pop-up with its fade-in over: input reaches its
  // controls, and the next frame shows it whole.
  bool Up(CDialogSprite& dialog) {
    const std::vector<CPopupSprite*>& popups = m_pWnd->GetPopups();
    if (popups.empty() || popups.back() != &dialog) return false;
    CSpriteLock lock(&dialog);
    return dialog.m_Animation.nType == 0 && dialog.m_nAlpha == 255;
  }
  // Further apart than the window's 100 ms between two presses of one key, as a person types.
  static void Keys(const std::string& keys) { ASSERT_TRUE(RunTool("xdotool key --delay 110 " + keys)); }
  // A click at the centre of a sprite.
  void Click(const CSprite& sprite) {
    const Rect r = sprite.ClientToTop(Rect(0, 0, sprite.m_rectInParent.width, sprite.m_rectInParent.height));
    ASSERT_TRUE(RunTool("xdotool mousemove --sync " +
                        ScreenPoint(m_pWnd, Point(r.x + r.width / 2, r.y + r.height / 2)) + " click 1"));
  }
  // The screen's pixels under a rectangle of the window (logical coordinates), written to path
  // and read back into out.
  bool Grab(Rect logical, const std::string& path, CTarnholtImage8* out) {
    const Point device = m_pWnd->iCT(logical.GetPosition());
    const wxPoint at = m_pWnd->ClientToScreen(wxPoint(device.x, device.y));
    const Point end = m_pWnd->iCT(Point(logical.GetRight(), logical.GetBottom()));
    const std::string geometry = std::to_string(end.x - device.x) + "x" + std::to_string(end.y - device.y) + "+" +
                                 std::to_string(at.x) + "+" + std::to_string(at.y);
    return RunTool("import -window root -crop " + geometry + " +repage " + path) &&
           out->LoadFile(Utf8ToWide(path).c_str());
  }

  CRenderWindowHooks m_SavedHooks;
  std::string m_strTitle;
  CTestMainWindow* m_pWnd = nullptr;

 private:
  void WhenBefore(std::chrono::steady_clock::time_point end, std::function<bool()> cond, std::function<void()> fn) {
    m_pWnd->CallAfterDelay(100, [this, end, cond = std::move(cond), fn = std::move(fn)]() mutable {
      if (cond() || std::chrono::steady_clock::now() > end) {
        fn();
      } else {
        WhenBefore(end, std::move(cond), std::move(fn));
      }
    });
  }
};
