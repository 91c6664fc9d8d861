// Sprite dialogs in the real window: the nested toolkit loop ends on the keys and the close
// button, dialogs opened from dialogs stack above them, and the message box as it shows, its
// keys and close button, and the busy ring out of its way.
#include "DialogSprite.h"

#include <gtest/gtest.h>


#include <cstdlib>
#include <filesystem>
#include <string>

#include "Application.h"
#include "DialogWindowTest.h"
#include "ProbeDialog.h"
#include "RenderWindowHooks.h"
#include "SMessageDlg.h"

namespace {
using namespace std::chrono_literals;

using DialogGuiTest = DialogWindowTest;

TEST_F(DialogGuiTest, EnterAndEscapeEndTheModalLoop) {
  for (const auto& [key, result] : {std::pair{"Return", 5100}, std::pair{"Escape", 5101}}) {
    CDialogSprite dialog;
    ASSERT_TRUE(dialog.Create(L"IDD_DLG_STR", Rect()));
    Later([key = std::string(key)] { Keys(key); });
    EXPECT_EQ(dialog.DoModal(), result) << key;
    EXPECT_TRUE(m_pWnd->GetPopups().empty());
  }
}

TEST_F(DialogGuiTest, TheCloseButtonCancels) {
  CDialogSprite dialog;
  ASSERT_TRUE(dialog.Create(L"IDD_DLG_STR", Rect()));
  Later([&] { Click(dialog.m_btnClose); });
  EXPECT_EQ(dialog.DoModal(), 5101);
}

TEST_F(DialogGuiTest, ADialogFromADialogLiesAboveItAndTheOrderComesBack) {
  CDialogSprite outer;
  ASSERT_TRUE(outer.Create(L"IDD_DLG_STR", Rect()));
  unsigned int innerZ = 0;
  int innerResult = 0;
  Later([&] {
    CDialogSprite inner;
    ASSERT_TRUE(inner.Create(L"IDD_DLG_STR", Rect(20, 20, 0, 0)));
    innerZ = inner.m_nZOrder;
    Later([] { Keys("Escape"); });
    innerResult = inner.DoModal();
    EXPECT_EQ(g_nCurDlgZOrder, 161);
    Later([] { Keys("Return"); });
  });
  EXPECT_EQ(outer.DoModal(), 5100);
  EXPECT_EQ(outer.m_nZOrder, 160u);
  EXPECT_EQ(innerZ, 161u);
  EXPECT_EQ(innerResult, 5101);
  EXPECT_EQ(g_nCurDlgZOrder, 160);
}

TEST_F(DialogGuiTest, MessagesPostedAfterTheEndAreDropped) {
  CProbeDialog dialog;
  ASSERT_TRUE(dialog.Create(L"IDD_DLG_STR", Rect()));
  Later([&] {
    dialog.PostMessage(SPM_REFRESH, 0, 0, nullptr);
    Later([&] {
      EXPECT_EQ(dialog.m_nRefreshes, 1);
      KeyEvent enter;
      enter.keyCode = 13;
      dialog.OnKeyDown(enter);
      dialog.PostMessage(SPM_REFRESH, 0, 0, nullptr);
    });
  });
  EXPECT_EQ(dialog.DoModal(), 5100);
  Pump([] { return false; }, 300ms);
  EXPECT_EQ(dialog.m_nRefreshes, 1);
}

TEST_F(DialogGuiTest, TheMessageBoxOnTheScreen) {
  const char* out = std::getenv("VELMORA_MESSAGEBOX_PNG");
  const std::filesystem::path path = out ? std::filesystem::path(out)
                                         : std::filesystem::path(::testing::TempDir()) / "message-box.png";
  ASSERT_TRUE(RunTool("xdotool mousemove --sync 5 900"));
  Rect shown;
  CTarnholtImage8 shot;
  m_pWnd->CallAfterDelay(800, [&] {
    const auto& popups = m_pWnd->GetPopups();
    ASSERT_FALSE(popups.empty());
    shown = popups.back()->m_rectInParent;
    EXPECT_TRUE(Grab(Rect(shown.x - 30, shown.y - 30, shown.width + 60, shown.height + 60), path.string(), &shot));
    Keys("y");
  });
  const int answer = TarnholtMessageBox(
      L"The photo has changes that are not saved yet. Do you want to save them before you close it?",
      CSMessageDlg::ICON_QUESTION, CSMessageDlg::BUTTONS_YES_NO, false);
  EXPECT_EQ(answer, 5103);
  EXPECT_EQ(shot.m_nWidth, uint32_t(shown.width + 60));
}
}  // namespace

namespace {
TEST_F(DialogGuiTest, TheMessageBoxAnswersItsKeysAndItsCloseButtonAsItsButtonsSay) {
  struct CASE {
    int buttons;
    const char* keys;  // typed first; then the close button when no answer came
    int result;
  };
  const CASE kCases[] = {
      {CSMessageDlg::BUTTONS_YES_NO, "y", 5103},          {CSMessageDlg::BUTTONS_YES_NO, "n", 5104},
      {CSMessageDlg::BUTTONS_YES_NO, "Return Escape space", 5104},
      {CSMessageDlg::BUTTONS_YES_NO_CANCEL, "n", 5104},   {CSMessageDlg::BUTTONS_YES_NO_CANCEL, "Return space", 5101},
      {CSMessageDlg::BUTTONS_OK, "y n", 5101},
  };
  for (const CASE& c : kCases) {
    // The close button's turn comes once per case: a click left over for the next case's box
    // would answer it instead of its keys.
    bool closeTurn = false;
    When([&] { return !m_pWnd->GetPopups().empty(); }, [&] {
      Keys(c.keys);
      Later([&] {
        if (auto* box = dynamic_cast<CDialogSprite*>(m_pWnd->GetPopups().empty() ? nullptr : m_pWnd->GetPopups().back()))
          Click(box->m_btnClose);
        closeTurn = true;
      });
    });
    EXPECT_EQ(TarnholtMessageBox(L"Keep the changes?", CSMessageDlg::ICON_QUESTION, c.buttons, false), c.result)
        << c.buttons << " " << c.keys;
    EXPECT_TRUE(Pump([&] { return closeTurn; }));
    Pump([] { return false; }, 300ms);
  }
}

TEST_F(DialogGuiTest, TheBusyRingStepsAsideWhileAMessageBoxIsOpen) {
  CSprite* ring = m_pWnd->GetProgressSprite();
  ASSERT_TRUE(ring);
  bool ringDuringBox = true;
  {
    CWaitCursor wait(m_pWnd);
    ASSERT_TRUE(ring->IsVisible(false));
    When([&] { return !m_pWnd->GetPopups().empty(); }, [&] {
      ringDuringBox = ring->IsVisible(false);
      Keys("Return");
    });
    EXPECT_EQ(TarnholtMessageBox(L"One photo could not be turned.", CSMessageDlg::ICON_NOTICE,
                                 CSMessageDlg::BUTTONS_OK, false),
              5100);
    EXPECT_FALSE(ringDuringBox);
    // The work goes on after the box: the ring is back until it ends.
    EXPECT_TRUE(ring->IsVisible(false));
  }
  EXPECT_FALSE(ring->IsVisible(false));
}
}  // namespace
