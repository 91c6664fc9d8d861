/*
 * Checks dialogs built from layouts that the tests write themselves: how control classes and names
 * map to types and ids, where controls and the dialog end up, how modal runs start and end, and
 * what gets drawn. The early tests look only at the state left by Create. The modal tests hang a
 * callback on the shared window's m_fnModalPass, and DoModal runs it from inside its loop, so
 * checks and key presses made there act on a live dialog. The window, the z-order counter and the
 * animation flag are shared state, so tests assert that they come back to their old values or
 * restore them by hand.
 */
#include "DialogSprite.h"

#include <array>

#include "Contrast.h"
#include "DialogTestSupport.h"
#include "ProbeDialog.h"
#include "SButton.h"
#include "SStaticText.h"

namespace {

// Radio boxes and radio buttons share one type. The last three classes must give CTRL_TYPE_UNKNOWN
// rather than fall into a similar type, such as wxStaticBox into the static text one.
TEST(DialogCtrlTypeTest, EveryMappedClassHasItsKindAndOthersNone) {
  const struct {
    const char* cls;
    int type;
  } kCases[] = {
      {"wxStaticText", CDialogSprite::CTRL_TYPE_STATIC}, {"wxButton", CDialogSprite::CTRL_TYPE_BUTTON},
      {"wxTextCtrl", CDialogSprite::CTRL_TYPE_EDIT},     {"wxListBox", CDialogSprite::CTRL_TYPE_LIST},
      {"wxCheckBox", CDialogSprite::CTRL_TYPE_CHECK},    {"wxSlider", CDialogSprite::CTRL_TYPE_SLIDER},
      {"wxRadioBox", CDialogSprite::CTRL_TYPE_RADIO},    {"wxRadioButton", CDialogSprite::CTRL_TYPE_RADIO},
      {"wxStaticBox", CDialogSprite::CTRL_TYPE_UNKNOWN}, {"wxStaticLine", CDialogSprite::CTRL_TYPE_UNKNOWN},
      {"wxChoice", CDialogSprite::CTRL_TYPE_UNKNOWN},
  };
  for (const auto& c : kCases) EXPECT_EQ(CDialogSprite::CtrlTypeOf(c.cls), c.type) << c.cls;
}

// A name counts as a number only if all of it is digits and the value fits an int: "12a" is not
// cut down to 12, and "-5" and 99999999999 both give -1. Thus -1 also stands for an empty or
// unlisted name.
TEST(XrcNameTest, NumbersAndStandardButtonsAreIdsOtherNamesNone) {
  const struct {
    const char* name;
    int id;
  } kCases[] = {{"1010", 1010},      {"wxID_OK", 5100}, {"wxID_CANCEL", 5101}, {"wxID_YES", 5103},
                {"wxID_NO", 5104},   {"", -1},          {"-5", -1},            {"IDC_TEXT", -1},
                {"12a", -1},         {"99999999999", -1}};
  for (const auto& c : kCases) EXPECT_EQ(XrcNameToId(c.name), c.id) << c.name;
}

class DialogSpriteTest : public DialogTest {};

TEST_F(DialogSpriteTest, ControlsTakeTheOffsetAndChildrenComeBeforeTheirParents) {
  // Button 8 holds controls 9 and 10, so the expected order 7, 9, 10, 8 shows that children are
  // recorded ahead of the control that contains them.
  WriteLayout("NESTED", Control("wxStaticText", "7", "10,20 100,30") +
                            Control("wxButton", "8", "10,60 120,40",
                                    Control("wxCheckBox", "9", "2,3 50,20") + Control("wxStaticText", "10", "4,5 6,7")) +
                            Control("wxPanel", "11", "0,0 300,200", Control("wxStaticBox", "12", "0,0 10,10")));
  CDialogSprite dialog;
  ASSERT_TRUE(dialog.Create(L"NESTED", Rect(5, 6, 300, 225)));
  std::vector<int> order;
  for (const auto& info : dialog.m_rgCtrlInfo) order.push_back(info.id);
  // The panel is no control: neither it nor what it holds is read.
  EXPECT_EQ(order, (std::vector<int>{7, 9, 10, 8}));
  // The offset is 30 pixels downwards and nothing sideways: y goes from 20 to 50 here and from 60
  // to 90 for the button, while x stays 10.
  EXPECT_EQ(dialog.GetCtrlInfo(7)->rect, Rect(10, 50, 100, 30));
  EXPECT_EQ(dialog.GetCtrlInfo(8)->rect, Rect(10, 90, 120, 40));
  EXPECT_EQ(dialog.m_sizeDialog, Size(300, 225));
  EXPECT_EQ(dialog.m_rectInParent, Rect(5, 6, 300, 225));
  // The label's sprite has an id of its own, but the record finds it.
  CDialogControl* label = dialog.GetDlgItem(7);
  ASSERT_NE(label, nullptr);
  EXPECT_NE(label->m_nID, 7u);
  EXPECT_EQ(dialog.GetDlgItem(99), nullptr);
  // Create alone does not show the dialog.
  EXPECT_FALSE(dialog.IsVisible(false));
  // The close button spans x 268 to 298 in a dialog 300 wide, which leaves one pixel free at the
  // right and one at the top.
  EXPECT_EQ(dialog.m_btnClose.m_rectInParent, Rect(300 - 32, 1, 31, 31));
}

// Three ways to fail: a class without a control type beside a valid one, a size that is not a
// number ("3d0"), and a layout that was never written. One bad control fails the whole dialog, and
// no popup may be left in the window.
TEST_F(DialogSpriteTest, AnUnmappedClassOrAMissingLayoutFails) {
  WriteLayout("BOXED", Control("wxStaticText", "7", "10,20 100,30") + Control("wxStaticBox", "8", "5,5 200,100"));
  WriteLayout("BADSIZE", Control("wxStaticText", "7", "10,20 100,3d0"));
  for (const wchar_t* name : {L"BOXED", L"BADSIZE", L"MISSING"}) {
    CDialogSprite dialog;
    EXPECT_FALSE(dialog.Create(name, Rect())) << WideToUtf8(name);
    EXPECT_TRUE(wnd.GetPopups().empty());
  }
}

TEST_F(DialogSpriteTest, AZeroRectangleCentresOnTheVisiblePartOfTheWindow) {
  WriteLayout("PLAIN", Control("wxButton", "wxID_OK", "10,150 100,30"));
  // The expected rectangles are relative to the window. Wholly visible: (1200 - 300) / 2 = 450 and
  // (800 - 225) / 2 = 287, rounded down. In the second case the visible part starts at x 400 and
  // is 800 x 700, giving 400 + 250 and (700 - 225) / 2 = 237.
  const struct {
    Rect window, desktop, expected;
  } kCases[] = {
      // 300 x 225 in a 1200 x 800 window wholly on screen.
      {Rect(100, 100, 1200, 800), Rect(0, 0, 1920, 1080), Rect(450, 287, 300, 225)},
      // The left 400 pixels and the bottom 100 are off the desktop.
      {Rect(-400, 100, 1200, 800), Rect(0, 0, 1600, 800), Rect(400 + 250, 237, 300, 225)},
      // Two displays side by side: the union counts.
      {Rect(1000, 0, 1200, 800), Rect(0, 0, 3840, 1080), Rect(450, 287, 300, 225)},
  };
  for (const auto& c : kCases) {
    // Both rectangles must be in place before Create, which works out the position.
    wnd.m_rcWindow = c.window;
    g_App.m_ImageRes.m_rectDesktop = c.desktop;
    CDialogSprite dialog;
    ASSERT_TRUE(dialog.Create(L"PLAIN", Rect()));
    EXPECT_EQ(dialog.m_rectInParent, c.expected);
  }
}

TEST_F(DialogSpriteTest, TheBottomBandHoldsOKAndCancelSideBySide) {
  WriteLayout("TWO", Control("wxButton", "wxID_OK", "10,150 100,30") + Control("wxButton", "wxID_CANCEL", "120,150 100,30"));
  CDialogSprite dialog;
  ASSERT_TRUE(dialog.Create(L"TWO", Rect(0, 0, 300, 225)));
  // The band keeps one pixel clear at the left, right and bottom: 1 + 298 = 299 of 300, and 195 +
  // 29 = 224 of 225.
  EXPECT_EQ(dialog.GetBottomButtonArea(), Rect(1, 195, 298, 29));
  dialog.ArrangeOKCancel();
  // Each button gets 148 of the 298 pixels. OK ends before x 149, Cancel starts at 150, so one
  // column parts them and one is left over at the right.
  EXPECT_EQ(dialog.GetDlgItem(CDialogSprite::kIdOK)->m_rectInParent, Rect(1, 195, 148, 29));
  EXPECT_EQ(dialog.GetDlgItem(CDialogSprite::kIdCancel)->m_rectInParent, Rect(150, 195, 148, 29));
}

// Gives each modal test the same layout with an OK and a Cancel button, and a way to act inside
// the modal loop.
class DialogModalTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    WriteLayout("TWO", Control("wxButton", "wxID_OK", "10,150 100,30") +
                           Control("wxButton", "wxID_CANCEL", "120,150 100,30"));
  }
  // Runs the dialog; answer runs on the first pass of its loop.
  int Run(CProbeDialog& dialog, const std::function<void()>& answer) {
    // Later passes do nothing, so the answer itself has to bring the dialog to an end, usually
    // with Enter (13) or Escape (27).
    int pass = 0;
    wnd.m_fnModalPass = [&] {
      if (pass++ == 0) answer();
    };
    const int result = dialog.DoModal();
    // The callback refers to locals of this call, so it must not outlive it.
    wnd.m_fnModalPass = nullptr;
    return result;
  }
};

TEST_F(DialogModalTest, EnterEscapeAndTheButtonsGiveTheirResults) {
  const struct {
    const char* what;
    std::function<void(CProbeDialog&)> answer;
    int result;
  } kCases[] = {
      {"Enter", [](CProbeDialog& d) { Key(d, 13); }, CDialogSprite::kIdOK},
      {"OK button", [](CProbeDialog& d) { static_cast<CSButton*>(d.GetDlgItem(5100))->Click(); }, 5100},
      {"Cancel button", [](CProbeDialog& d) { static_cast<CSButton*>(d.GetDlgItem(5101))->Click(); }, 5101},
      {"close button", [](CProbeDialog& d) { d.m_btnClose.Click(); }, 5101},
      {"Escape hotkey", [this](CProbeDialog&) {
         // This key goes through the window's hotkeys, not straight to the dialog as in the Enter
         // case.
         KeyEvent key;
         key.keyCode = 27;
         wnd.CheckHotkey(key, true);
       }, 5101},
  };
  for (const auto& c : kCases) {
    CProbeDialog dialog;
    ASSERT_TRUE(dialog.Create(L"TWO", Rect()));
    EXPECT_EQ(Run(dialog, [&] { c.answer(dialog); }), c.result) << c.what;
    // However the dialog was closed, it must leave nothing behind: no popup, no hotkey, no valid
    // memory id, and the z-order counter back at 160.
    EXPECT_TRUE(wnd.GetPopups().empty()) << c.what;
    EXPECT_TRUE(wnd.GetHotkeys().empty()) << c.what;
    EXPECT_FALSE(g_MemID.IsMemValid(dialog.m_nMemID)) << c.what;
    EXPECT_EQ(g_nCurDlgZOrder, 160) << c.what;
  }
}

TEST_F(DialogModalTest, WithAnimationOffTheDialogShowsAtOnceAndIsPoppedUpAboveEverything) {
  CProbeDialog dialog;
  ASSERT_TRUE(dialog.Create(L"TWO", Rect()));
  // A created dialog starts fully transparent; DoModal must have raised it to 255 by the first
  // pass.
  EXPECT_EQ(dialog.m_nAlpha, 0);
  Run(dialog, [&] {
    EXPECT_EQ(dialog.m_nAlpha, 255);
    EXPECT_TRUE(dialog.IsVisible(false));
    ASSERT_EQ(wnd.GetPopups().size(), 1u);
    EXPECT_EQ(wnd.GetPopups().back(), &dialog);
    // The default focus is OK.
    EXPECT_EQ(wnd.GetFocus(), dialog.GetDlgItem(5100));
    Key(dialog, 27);
  });
}

TEST_F(DialogModalTest, ARefusedInitialisationShowsNothingAndReturnsZero) {
  CProbeDialog dialog;
  ASSERT_TRUE(dialog.Create(L"TWO", Rect()));
  dialog.m_bInit = false;
  bool ran = false;
  // Zero is also what GetResult gives while no result is set, so it cannot be mistaken for OK or
  // Cancel. The memory id is released on this path too.
  EXPECT_EQ(Run(dialog, [&] { ran = true; }), 0);
  EXPECT_FALSE(ran);
  EXPECT_FALSE(g_MemID.IsMemValid(dialog.m_nMemID));
}

TEST_F(DialogModalTest, ANestedDialogLiesAboveAndTheOrderComesBack) {
  CProbeDialog outer;
  ASSERT_TRUE(outer.Create(L"TWO", Rect()));
  EXPECT_EQ(outer.m_nZOrder, 160u);
  unsigned int innerZ = 0;
  int innerResult = 0;
  int pass = 0;
  wnd.m_fnModalPass = [&] {
    if (pass++ != 0) return;
    CProbeDialog inner;
    ASSERT_TRUE(inner.Create(L"TWO", Rect()));
    // The inner dialog is created while the outer one is running, so it takes the next order, 161
    // above 160.
    innerZ = inner.m_nZOrder;
    int innerPass = 0;
    wnd.m_fnModalPass = [&] {
      if (innerPass++ == 0) Key(inner, 27);
    };
    innerResult = inner.DoModal();
    // Once the inner DoModal has returned, its popup is gone and the outer dialog is on top again.
    EXPECT_EQ(wnd.GetPopups().back(), &outer);
    Key(outer, 13);
  };
  EXPECT_EQ(outer.DoModal(), 5100);
  wnd.m_fnModalPass = nullptr;
  EXPECT_EQ(innerZ, 161u);
  EXPECT_EQ(innerResult, 5101);
  EXPECT_EQ(g_nCurDlgZOrder, 160);
}

TEST_F(DialogModalTest, MessagesPostedOnceTheResultIsSetAreDropped) {
  CProbeDialog dialog;
  ASSERT_TRUE(dialog.Create(L"TWO", Rect()));
  Run(dialog, [&] {
    // Before a result is set, a posted message does arrive, which makes the count of one below
    // meaningful.
    dialog.PostMessage(SPM_REFRESH, 0, 0, nullptr);
    wnd.DeliverQueued();
    EXPECT_EQ(dialog.m_nRefreshes, 1);
    Key(dialog, 13);
    dialog.PostMessage(SPM_REFRESH, 0, 0, nullptr);
  });
  // Everything still waiting is delivered, so a count that stays at one shows that the second
  // message was dropped and not just delayed.
  wnd.DeliverAll();
  EXPECT_EQ(dialog.m_nRefreshes, 1);
}

TEST_F(DialogModalTest, AFailingOKKeepsTheDialogOpen) {
  // Makes OK fail by refusing the data update. Cancel still has to work.
  class CRefusing : public CProbeDialog {
   public:
    bool UpdateData(bool) override { return false; }
  } dialog;
  ASSERT_TRUE(dialog.Create(L"TWO", Rect()));
  int pass = 0;
  // Run answers on the first pass only, and two are needed here: Enter is refused on pass 0, then
  // pass 1 finds the dialog still open without a result and leaves with Escape.
  wnd.m_fnModalPass = [&] {
    if (pass == 0) Key(dialog, 13);
    if (pass == 1) {
      EXPECT_EQ(dialog.GetResult(), 0);
      EXPECT_FALSE(dialog.IsNeedClose());
      Key(dialog, 27);
    }
    ++pass;
  };
  EXPECT_EQ(dialog.DoModal(), 5101);
  wnd.m_fnModalPass = nullptr;
}

TEST_F(DialogModalTest, ATitleBandPressDragsTheDialogWhileThePointerIsInTheWindow) {
  CProbeDialog dialog;
  ASSERT_TRUE(dialog.Create(L"TWO", Rect(100, 100, 300, 225)));
  MouseEvent mouse;
  // A press at y 60 lies below the title band and starts no drag; one at y 20 does.
  dialog.OnLButtonDown(Point(50, 60), mouse);
  EXPECT_FALSE(dialog.m_bDragging);
  dialog.OnLButtonDown(Point(50, 20), mouse);
  ASSERT_TRUE(dialog.m_bDragging);
  // The pointer moved by 30 and 10 since the press, so the dialog goes from (100, 100) to (130,
  // 110).
  dialog.OnMouseMove(Point(80, 30), mouse);
  EXPECT_EQ(dialog.m_rectInParent, Rect(130, 110, 300, 225));
  // Outside the window's client area nothing moves.
  dialog.OnMouseMove(Point(1200, 30), mouse);
  EXPECT_EQ(dialog.m_rectInParent, Rect(130, 110, 300, 225));
  // A release outside the client area must still end the drag and give up the mouse capture.
  dialog.OnLButtonUp(Point(1200, 30), mouse);
  EXPECT_FALSE(dialog.m_bDragging);
  EXPECT_TRUE(wnd.GetMouseCaptures().empty());
}

// Whatever lies behind a dialog, small or large, over the photo or over another dialog, its body
// is opaque, so only its own text reads there, against the body alone; the skin's frame keeps
// its own edge (its rounded, partly clear corners).
TEST_F(DialogModalTest, EveryDialogsBodyIsOpaqueAndTheFrameKeepsItsEdge) {
  const struct {
    const char* what;
    Rect rect;
    bool overDialog;
  } kCases[] = {
      {"small over the photo", Rect(), false},
      {"small over a dialog", Rect(), true},
      {"large over the photo", Rect(10, 10, 900, 500), false},
  };
  const CPixel8 text = g_App.m_Skin.m_Palette[2];
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    CProbeDialog under;
    ASSERT_TRUE(under.Create(L"TWO", Rect()));
    if (c.overDialog) wnd.Popup(&under);
    CProbeDialog box;
    ASSERT_TRUE(box.Create(L"TWO", c.rect));
    CTarnholtImage8 canvas;
    Run(box, [&] {
      clock.Render(box);
      // The picture is copied while the dialog is running and examined after it has closed.
      canvas.DuplicateFrom(&box.m_BmpBase);
      Key(box, 27);
    });
    // The window holds a pointer to this dialog, which is destroyed at the end of the iteration.
    if (c.overDialog) wnd.RemovePopup(&under);
    // An empty picture would pass the pixel loop without checking anything, and w - 1 below would
    // wrap round.
    ASSERT_GT(canvas.m_nTotalPixel, 0u);
    const uint32_t w = canvas.m_nWidth, h = canvas.m_nHeight;
    int clear = 0;
    double worst = 21;
    for (uint32_t y = 0; y < h; ++y) {
      for (uint32_t x = 0; x < w; ++x) {
        const CPixel8 p = canvas.GetPixel(x, y);
        // Leaves out a border of 8 pixels, where the frame may be partly clear. Adding to x
        // instead of subtracting from w keeps the unsigned comparison right for tiny sizes.
        const bool edge = x < 8 || y < 8 || x + 8 >= w || y + 8 >= h;
        if (edge) continue;
        clear += p.a != 255;
        // Below the title band, which is lifted and carries the title's own colour.
        if (y >= 32) worst = std::min(worst, ContrastRatio(text, p));
      }
    }
    EXPECT_EQ(clear, 0);
    EXPECT_GE(worst, 4.5);
    // The frame image's corners, stretched, not filled in.
    const CTarnholtImage8& frame = box.m_imgFrame;
    // Each entry pairs a frame pixel with a canvas pixel: three corners, matched to the canvas's
    // own size, and the neighbour of the top left one. Only their alpha is compared.
    for (const auto& [fx, fy, cx, cy] : {std::array<uint32_t, 4>{0, 0, 0, 0}, {frame.m_nWidth - 1, 0, w - 1, 0},
                                         {0, frame.m_nHeight - 1, 0, h - 1}, {1, 0, 1, 0}}) {
      EXPECT_EQ(canvas.GetPixel(cx, cy).a, frame.GetPixel(fx, fy).a) << cx << "," << cy;
    }
  }
}

TEST_F(DialogModalTest, TheFadeInRunsAndTheTitleStandsOutFromItsBand) {
  g_bAnimation = true;
  CProbeDialog dialog;
  ASSERT_TRUE(dialog.Create(L"TWO", Rect()));
  Run(dialog, [&] {
    EXPECT_EQ(dialog.m_Animation.nType, 1);
    // The render thread's tick may be older than the start: the fade has not begun.
    clock.Set(dialog.m_Animation.dwStart - 20);
    clock.Render(dialog);
    EXPECT_EQ(dialog.m_nAlpha, 0);
    EXPECT_EQ(dialog.m_Animation.nType, 1);
    // Fifty ticks in, the alpha is 127, half of 255 rounded down. It reaches 255 at dwEnd, where
    // the animation type also drops back to 0.
    clock.Set(dialog.m_Animation.dwStart + 50);
    clock.Render(dialog);
    EXPECT_EQ(dialog.m_nAlpha, 127);
    clock.Set(dialog.m_Animation.dwEnd);
    clock.Render(dialog);
    EXPECT_EQ(dialog.m_nAlpha, 255);
    EXPECT_EQ(dialog.m_Animation.nType, 0);
    uint8_t most = 0;
    for (uint32_t i = 0; i < dialog.m_BmpBase.m_nTotalPixel; ++i) most = std::max(most, dialog.m_BmpBase.m_pBuffer[i].a);
    EXPECT_EQ(most, 255);
    // The title stands out from its band, lifted as it is, in the shipped skin.
    const CPixel8 text = g_App.m_Skin.m_Palette[0];
    for (int y = 4; y < 28; ++y) {
      for (int x = 8; x < 40; ++x) {
        const CPixel8 band = dialog.m_BmpBase.GetPixel(uint32_t(x), uint32_t(y));
        // Pixels with a lower alpha let the background through, so their stored colour says little
        // about the contrast seen.
        if (band.a >= 200) {
          EXPECT_GE(ContrastRatio(text, band), 4.5) << x << "," << y;
        }
      }
    }
    Key(dialog, 27);
  });
  // The flag is global; other tests here expect a dialog to be at full alpha on its first pass.
  g_bAnimation = false;
}

}  // namespace
