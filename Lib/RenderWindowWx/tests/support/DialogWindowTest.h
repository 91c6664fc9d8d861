#pragma once
// What display tests of dialogs start from: the real window with the shipped skin and the
// dialog hooks, focused under the test's X server, and ways to act from inside a dialog's modal
// loop once it is up or once a condition holds: keys and clicks through the X test tools.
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
    Pause(300ms);
  }
  void TearDown() override {
    if (m_pWnd) {
      m_pWnd->Close(true);
      Pump([] { return wxTopLevelWindows.IsEmpty(); });
    }
    RenderWindowHooks() = m_SavedHooks;
  }
  // Runs fn from inside the next modal loop, once its pop-up is up (TopUp), and not sooner than a
  // person's pause after the step before.
  void Later(std::function<void()> fn) {
    m_pWnd->CallAfterDelay(400, [this, fn = std::move(fn)]() mutable { When([this] { return TopUp(); }, std::move(fn)); });
  }
  // Runs fn inside the modal loop once cond holds (GuiTestSupport.h).
  void When(std::function<bool()> cond, std::function<void()> fn,
            std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    ::When(m_pWnd, std::move(cond), std::move(fn), limit);
  }
  // Whether the dialog is the window's top pop-up with its fade-in over: input reaches its
  // controls, and the next frame shows it whole.
  bool Up(CAnimationSprite& dialog) {
    const std::vector<CPopupSprite*>& popups = m_pWnd->GetPopups();
    if (popups.empty() || popups.back() != &dialog) return false;
    CSpriteLock lock(&dialog);
    return dialog.m_Animation.nType == 0 && dialog.m_nAlpha == 255;
  }
  // Whether the window's top pop-up, whichever it is, is up.
  bool TopUp() {
    const std::vector<CPopupSprite*>& popups = m_pWnd->GetPopups();
    return !popups.empty() && Up(*popups.back());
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
    return RunTool("import -window root -crop " + ScreenGeometry(m_pWnd, logical) + " +repage " + path) &&
           out->LoadFile(Utf8ToWide(path).c_str());
  }
  // Grab, polled by a wait: true once the screen under the rectangle has stopped changing
  // (CScreenSettle).
  bool GrabSettled(Rect logical, const std::string& path, CTarnholtImage8* out) {
    return m_Settle.Grab(ScreenGeometry(m_pWnd, logical), path, out);
  }

  CRenderWindowHooks m_SavedHooks;
  std::string m_strTitle;
  CTestMainWindow* m_pWnd = nullptr;

 private:
  CScreenSettle m_Settle;
};
