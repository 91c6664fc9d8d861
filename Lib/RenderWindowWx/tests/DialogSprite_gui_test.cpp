// Sprite dialogs in the real window: the nested toolkit loop ends on the keys and the close
// button, dialogs opened from dialogs stack above them, and the message box as it shows, its
// keys and close button, and the busy ring out of its way.
#include "DialogSprite.h"

#include <gtest/gtest.h>


#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <wx/utils.h>

#include "Application.h"
#include "DialogWindowTest.h"
#include "ProbeDialog.h"
#include "RenderWindowHooks.h"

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
  Pause(300ms);
  EXPECT_EQ(dialog.m_nRefreshes, 1);
}

TEST_F(DialogGuiTest, TheMessageBoxOnTheScreen) {
  const char* out = std::getenv("VELMORA_MESSAGEBOX_PNG");
  const std::filesystem::path path = out ? std::filesystem::path(out)
                                         : std::filesystem::path(::testing::TempDir()) / "message-box.png";
  ASSERT_TRUE(RunTool("xdotool mousemove --sync 5 900"));
  Rect shown;
  CTarnholtImage8 shot;
  When(
      [&] {
        if (!TopUp()) return false;
        shown = m_pWnd->GetPopups().back()->m_rectInParent;
        return GrabSettled(Rect(shown.x - 30, shown.y - 30, shown.width + 60, shown.height + 60), path.string(), &shot);
      },
      [&] { Keys("y"); });
  const int answer =
      TarnholtMessageBox(L"The photo has changes that are not saved yet. Do you want to save them before you close it?",
                         MessageIcon::Question, MessageButtons::YesNo);
  EXPECT_EQ(answer, CDialogSprite::kIdYes);
  EXPECT_EQ(shot.m_nWidth, uint32_t(shown.width + 60));
}
}  // namespace

namespace {
TEST_F(DialogGuiTest, TheMessageBoxAnswersItsKeysAndItsCloseButtonAsItsButtonsSay) {
  struct CASE {
    MessageButtons buttons;
    const char* keys;  // typed first; then the close button when no answer came
    int result;
  };
  const CASE kCases[] = {
      {MessageButtons::YesNo, "y", CDialogSprite::kIdYes},
      {MessageButtons::YesNo, "n", CDialogSprite::kIdNo},
      {MessageButtons::YesNo, "Return space", CDialogSprite::kIdNo},
      // Escape closes a question as it closes every other box: No, or Cancel where it is offered.
      {MessageButtons::YesNo, "Escape y", CDialogSprite::kIdNo},
      {MessageButtons::YesNoCancel, "Escape y", CDialogSprite::kIdCancel},
      {MessageButtons::YesNoCancel, "n", CDialogSprite::kIdNo},
      {MessageButtons::YesNoCancel, "Return space", CDialogSprite::kIdCancel},
      {MessageButtons::Ok, "y n", CDialogSprite::kIdCancel},
  };
  for (const CASE& c : kCases) {
    // The close button's turn comes once per case: a click left over for the next case's box
    // would answer it instead of its keys.
    bool closeTurn = false;
    When([&] { return TopUp(); }, [&] {
      Keys(c.keys);
      // A person's pause, then the close button if the keys left the box open (no Later: that
      // waits for a pop-up, and the keys may have closed the box).
      m_pWnd->CallAfterDelay(400, [&] {
        if (auto* box = dynamic_cast<CDialogSprite*>(m_pWnd->GetPopups().empty() ? nullptr : m_pWnd->GetPopups().back()))
          Click(box->m_btnClose);
        closeTurn = true;
      });
    });
    EXPECT_EQ(TarnholtMessageBox(L"Keep the changes?", MessageIcon::Question, c.buttons), c.result)
        << int(c.buttons) << " " << c.keys;
    EXPECT_TRUE(Pump([&] { return closeTurn; }));
    Pause(300ms);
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
    EXPECT_EQ(TarnholtMessageBox(L"One photo could not be turned.", MessageIcon::Notice, MessageButtons::Ok),
              CDialogSprite::kIdOK);
    EXPECT_FALSE(ringDuringBox);
    // The work goes on after the box: the ring is back until it ends.
    EXPECT_TRUE(ring->IsVisible(false));
  }
  EXPECT_FALSE(ring->IsVisible(false));
}

// Work that ends while a box is open takes its ring and busy cursor along: the box's answer
// does not bring them back.
TEST_F(DialogGuiTest, WorkEndedWhileABoxWasOpenLeavesNoRingBehind) {
  CSprite* ring = m_pWnd->GetProgressSprite();
  ASSERT_TRUE(ring);
  m_pWnd->BeginWaitCursor(Rect());
  When([&] { return !m_pWnd->GetPopups().empty(); }, [&] {
    m_pWnd->EndWaitCursor();
    Keys("Return");
  });
  EXPECT_EQ(TarnholtMessageBox(L"One photo could not be turned.", MessageIcon::Notice, MessageButtons::Ok),
            CDialogSprite::kIdOK);
  Pause(300ms);
  EXPECT_FALSE(ring->IsVisible(false));
  EXPECT_FALSE(wxIsBusy());
}

// Long work on the user-interface thread right after a box's answer, as the opening of a big
// photo after the start-up's recovery question: the box leaves the screen at once and the busy
// ring shows while the work holds the thread.
TEST_F(DialogGuiTest, ABoxAnsweredBeforeLongWorkLeavesTheScreenAndTheRingShows) {
  const Size client = m_pWnd->GetClientLogicalSize();
  const Rect all(0, 0, client.width, client.height);
  const std::filesystem::path dir(::testing::TempDir());
  ASSERT_TRUE(RunTool("xdotool mousemove --sync 5 900"));
  CTarnholtImage8 before, box, during;
  // The window drawn and settled on the screen first.
  CScreenSettle settle;
  ASSERT_TRUE(Pump([&] {
    return settle.Grab(ScreenGeometry(m_pWnd, all), (dir / "before-box.png").string(), &before) &&
           std::any_of(before.m_pBuffer, before.m_pBuffer + before.m_nTotalPixel,
                       [](const CPixel8& p) { return p.r + p.g + p.b > 30; });
  }));
  Rect shown;
  // The screen pixels of the box's rectangle that differ from the screen before it.
  const auto changed = [&](const CTarnholtImage8& shot) {
    int n = 0;
    for (int y = shown.y; y < shown.GetBottom(); ++y) {
      for (int x = shown.x; x < shown.GetRight(); ++x)
        n += shot.GetPixel(uint32_t(x), uint32_t(y)) != before.GetPixel(uint32_t(x), uint32_t(y));
    }
    return n;
  };
  // Until the box is up and the screen shows it.
  When(
      [&] {
        if (!TopUp()) return false;
        shown = m_pWnd->GetPopups().back()->m_rectInParent;
        return Grab(all, (dir / "box.png").string(), &box) && box.m_nWidth == before.m_nWidth && changed(box) > 1000;
      },
      [&] { Keys("n"); });
  EXPECT_EQ(TarnholtMessageBox(L"Open the photos of the interrupted run again?", MessageIcon::Question,
                               MessageButtons::YesNo),
            CDialogSprite::kIdNo);
  // The screen as it stands 0.7 s into the work, taken by a process of its own.
  const std::string duringPath = (dir / "during-work.png").string();
  std::filesystem::remove(duringPath);
  const wxPoint at = m_pWnd->ClientToScreen(wxPoint(0, 0));
  ASSERT_TRUE(RunTool("{ sleep 0.7; import -window root -crop " + std::to_string(client.width) + "x" +
                      std::to_string(client.height) + "+" + std::to_string(at.x) + "+" + std::to_string(at.y) +
                      " +repage " + duringPath + "; } >/dev/null 2>&1 &"));
  {
    CWaitCursor work(m_pWnd);
    wxMilliSleep(2000);
  }
  ASSERT_TRUE(Pump([&] { return std::filesystem::exists(duringPath) && during.LoadFile(Utf8ToWide(duringPath).c_str()); },
                   5s));
  ASSERT_EQ(during.m_nWidth, before.m_nWidth);
  const Rect ring = m_pWnd->GetProgressSprite()->m_rectInParent;
  int boxPixels = 0, boxLeft = 0, ringPixels = 0;
  for (int y = shown.y; y < shown.GetBottom(); ++y) {
    for (int x = shown.x; x < shown.GetRight(); ++x) {
      const CPixel8 b = before.GetPixel(uint32_t(x), uint32_t(y)), o = box.GetPixel(uint32_t(x), uint32_t(y)),
                    d = during.GetPixel(uint32_t(x), uint32_t(y));
      if (ring.Contains(x, y)) {
        ringPixels += d != b && d != o;
      } else if (o != b) {
        ++boxPixels;
        boxLeft += d == o;
      }
    }
  }
  ASSERT_GT(boxPixels, 1000);
  EXPECT_LT(boxLeft, boxPixels / 10) << "the answered box still shows";
  EXPECT_GT(ringPixels, 200) << "no ring on the screen";
}

// A box with one button closes on Return and on Escape, also when something else took the
// keyboard focus from its button.
TEST_F(DialogGuiTest, AOneButtonBoxClosesOnReturnAndEscape) {
  for (const char* key : {"Return", "Escape", "KP_Enter"}) {
    When([&] { return !m_pWnd->GetPopups().empty(); }, [&] {
      m_pWnd->Focus(nullptr, false);
      Keys(key);
      // A box the key left open is closed by its close button, which cancels.
      Later([&] {
        if (auto* box = dynamic_cast<CDialogSprite*>(m_pWnd->GetPopups().empty() ? nullptr : m_pWnd->GetPopups().back()))
          Click(box->m_btnClose);
      });
    });
    EXPECT_EQ(TarnholtMessageBox(L"Select the area to erase first.", MessageIcon::Notice, MessageButtons::Ok),
              CDialogSprite::kIdOK)
        << key;
    Pause(300ms);
  }
}
}  // namespace
