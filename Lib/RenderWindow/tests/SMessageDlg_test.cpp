/*
 * Runs CSMessageDlg through RunMessageBox, which does not return until the box has its answer. The
 * tests therefore act from inside the wait: the fake window calls m_fnModalPass in each pass of
 * the modal loop, and Show uses that to play one step per pass on the box on top. The answer comes
 * back as the return value and is compared with the expected id. The other tests measure the
 * layout while the box is open, or replace the hook through which the rest of the program shows
 * messages.
 */
#include "SMessageDlg.h"

#include "DialogTestSupport.h"
#include "SButton.h"
#include "SStaticText.h"

namespace {

class MessageBoxTest : public DialogTest {
 protected:
  // The box on top while it runs.
  CSMessageDlg& Box() { return *static_cast<CSMessageDlg*>(wnd.GetPopups().back()); }
  // Shows the box; each pass of its loop runs the next step, the last step's pass ends it.
  int Show(const std::wstring& text, MessageButtons buttons, std::vector<std::function<void(CSMessageDlg&)>> steps,
           bool check = false) {
    size_t pass = 0;
    wnd.m_fnModalPass = [&] {
      // Once the steps are used up a pass does nothing, so the last step has to close the box;
      // nothing in Show would end the loop otherwise.
      if (pass < steps.size()) steps[pass++](Box());
    };
    const int result = RunMessageBox(text, MessageIcon::Question, buttons, check);
    // The callback refers to locals of this function and must not stay installed after it returns.
    wnd.m_fnModalPass = nullptr;
    return result;
  }
  // The cast holds for ids of buttons only; the text and the check box have ids in the same
  // dialog.
  static void Click(CSMessageDlg& box, int id) { static_cast<CSButton*>(box.GetDlgItem(unsigned(id)))->Click(); }
  static bool Shown(CSMessageDlg& box, int id) { return box.GetDlgItem(unsigned(id))->IsVisible(false); }
};

TEST_F(MessageBoxTest, EachSetShowsItsButtonsAndGivesItsAnswers) {
  using M = CSMessageDlg;
  // The id is captured by value, because the step runs long after this call has returned.
  const auto click = [](int id) { return [id](M& box) { Click(box, id); }; };
  const auto key = [](int code) { return [code](M& box) { Key(box, code); }; };
  const auto close = [](M& box) { box.m_btnClose.Click(); };
  // 0 means that there is no answer yet. As a step of its own it runs one pass after the key, when
  // a wrong answer would already be visible.
  const auto stillOpen = [](M& box) { EXPECT_EQ(box.GetResult(), 0); };
  // Escape and the close button give the mildest answer of the set: Cancel where there is one, No
  // in a Yes/No box. An OK box that is closed also gives Cancel, although it shows no such button,
  // so a caller can tell it from OK. The letter keys work in either case. The value 7 names no set
  // and gives a box without buttons, which can still be closed.
  const struct {
    const char* what;
    MessageButtons set;
    std::vector<std::function<void(M&)>> steps;
    int result;
  } kCases[] = {
      {"OK", MessageButtons::Ok, {click(M::kIdOK)}, M::kIdOK},
      {"OK box closed", MessageButtons::Ok, {close}, M::kIdCancel},
      {"Yes", MessageButtons::YesNo, {click(M::kIdYes)}, M::kIdYes},
      {"No", MessageButtons::YesNo, {click(M::kIdNo)}, M::kIdNo},
      {"y key", MessageButtons::YesNo, {key('Y')}, M::kIdYes},
      {"n key", MessageButtons::YesNo, {key('n')}, M::kIdNo},
      {"Enter does nothing, Escape answers No", MessageButtons::YesNo, {key(13), stillOpen, key(27)}, M::kIdNo},
      {"Yes/No closed", MessageButtons::YesNo, {close}, M::kIdNo},
      {"three: Cancel", MessageButtons::YesNoCancel, {click(M::kIdCancel)}, M::kIdCancel},
      {"three: Yes", MessageButtons::YesNoCancel, {click(M::kIdYes)}, M::kIdYes},
      {"three: Y key", MessageButtons::YesNoCancel, {key('Y')}, M::kIdYes},
      {"three: N key", MessageButtons::YesNoCancel, {key('n')}, M::kIdNo},
      {"three: Escape cancels", MessageButtons::YesNoCancel, {key(27)}, M::kIdCancel},
      {"three closed", MessageButtons::YesNoCancel, {close}, M::kIdCancel},
      {"unknown set closed", MessageButtons{7}, {close}, M::kIdCancel},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(Show(L"Go on?", c.set, c.steps), c.result) << c.what;
    // The box has to leave the popup list before the next case, since Box() takes whatever is on
    // top there.
    EXPECT_TRUE(wnd.GetPopups().empty()) << c.what;
  }
}

TEST_F(MessageBoxTest, TheButtonsOfASetShareTheBottomBand) {
  using M = CSMessageDlg;
  const struct {
    MessageButtons set;
    std::vector<int> shown;
  } kCases[] = {
      {MessageButtons::Ok, {M::kIdOK}},
      {MessageButtons::YesNo, {M::kIdYes, M::kIdNo}},
      {MessageButtons::YesNoCancel, {M::kIdYes, M::kIdNo, M::kIdCancel}},
      {MessageButtons{7}, {}},
  };
  for (const auto& c : kCases) {
    Show(L"Go on?", c.set, {[&](M& box) {
           std::vector<int> shown;
           for (const int id : {M::kIdYes, M::kIdNo, M::kIdCancel, M::kIdOK}) {
             if (Shown(box, id)) shown.push_back(id);
           }
           // The ids were gathered in a fixed order and the table lists them by position, so both
           // are sorted and compared as sets.
           std::sort(shown.begin(), shown.end());
           std::vector<int> expected = c.shown;
           std::sort(expected.begin(), expected.end());
           EXPECT_EQ(shown, expected) << int(c.set);
           EXPECT_FALSE(Shown(box, M::kCheckID));
           // Left to right across the band, which the last one fills to its end.
           const Rect band = box.GetBottomButtonArea();
           int x = band.x;
           for (const int id : c.shown) {
             const Rect r = box.GetDlgItem(unsigned(id))->m_rectInParent;
             EXPECT_EQ(r.y, band.y);
             EXPECT_EQ(r.height, band.height);
             // x is the right end of the button before: a gap is allowed, an overlap is not.
             EXPECT_GE(r.x, x);
             x = r.GetRight();
           }
           if (!c.shown.empty()) {
             // The last button ends exactly at the band's right end, except in the Yes/No pair,
             // which stops one pixel short of it.
             EXPECT_EQ(x, band.GetRight() - (c.set == MessageButtons::YesNo ? 1 : 0)) << int(c.set);
           }
           // Closed with the close button, because the unknown set has no other button to click.
           box.m_btnClose.Click();
         }});
  }
}

TEST_F(MessageBoxTest, ALongTextGrowsTheBoxByWhatItNeedsBeyondTheControl) {
  const std::wstring shortText = L"Saved.";
  std::wstring longText;
  for (int i = 0; i < 40; ++i) longText += L"A rather long sentence that wraps. ";
  for (const std::wstring& text : {shortText, longText}) {
    Show(text, MessageButtons::Ok, {[&](CSMessageDlg& box) {
           auto* label = static_cast<CSStaticText*>(box.GetDlgItem(CSMessageDlg::kTextID));
           // The height is read from the text as it was drawn, so the expected numbers do not
           // depend on the font.
           const int th = int(label->m_bmpText.m_nHeight);
           // The layout's control: 56 pixels high, the box 153 + 25.
           const int grown = std::max(0, th - 56 + CSMessageDlg::kTextMargin);
           // Makes sure that the two texts really cover both cases, one that grows the box and one
           // that does not.
           EXPECT_EQ(text == shortText, grown == 0);
           EXPECT_EQ(box.m_rectInParent.height, 178 + grown);
           EXPECT_EQ(label->m_rectInParent.height, 56 + grown);
           // Everything below the text has to move down by the same amount, or the longer text
           // would run over the check box and the buttons.
           EXPECT_EQ(box.GetDlgItem(CDialogSprite::kIdOK)->m_rectInParent.y, box.GetBottomButtonArea().y);
           EXPECT_EQ(box.GetDlgItem(CSMessageDlg::kCheckID)->m_rectInParent.y, 110 + grown);
           Click(box, CDialogSprite::kIdOK);
         }});
  }
}

TEST_F(MessageBoxTest, ATooLongTextIsCutWithTwoDotsAndTheCheckBoxShowsOnRequest) {
  const std::wstring text(1500, L'x');
  Show(text, MessageButtons::Ok, {[](CSMessageDlg& box) {
         // 1500 characters become 1021 and two dots, 1023 in all.
         EXPECT_EQ(std::wstring(box.m_szText), std::wstring(1021, L'x') + L"..");
         EXPECT_TRUE(Shown(box, CSMessageDlg::kCheckID));
         Click(box, CDialogSprite::kIdOK);
       }},
       true);
}

TEST_F(MessageBoxTest, ABoxThatCannotBeMadeGivesMinusOneAndOneWithoutItsTextZero) {
  // The layout now has no message dialog, so the box cannot be created and the result is -1.
  WriteLayout("OTHER", "");
  EXPECT_EQ(RunMessageBox(L"x", MessageIcon::Notice, MessageButtons::Ok, false), -1);
  // This dialog exists but has a button and no text control. No modal pass is installed here, so
  // the 0 must come back without waiting for an answer.
  WriteLayout("IDD_DLG_MESSAGE", Control("wxButton", "wxID_OK", "10,150 100,30"));
  EXPECT_EQ(RunMessageBox(L"x", MessageIcon::Notice, MessageButtons::Ok, false), 0);
  EXPECT_TRUE(wnd.GetPopups().empty());
}

TEST_F(MessageBoxTest, TheInstalledHookShowsTheBox) {
  // Connects the real box to the hook that TarnholtMessageBox calls, so the click below answers a
  // box the test did not open directly.
  InstallDialogHooks();
  wnd.m_fnModalPass = [this] { Click(Box(), CDialogSprite::kIdOK); };
  EXPECT_EQ(TarnholtMessageBox(L"Done.", MessageIcon::Notice, MessageButtons::Ok), CDialogSprite::kIdOK);
  wnd.m_fnModalPass = nullptr;
}

TEST_F(MessageBoxTest, AnErrorTextIsNotShownTwiceInARow) {
  std::vector<std::wstring> shown;
  RenderWindowHooks().MessageBox = [&](const std::wstring& text, MessageIcon icon, MessageButtons buttons, bool) {
    EXPECT_EQ(icon, MessageIcon::Notice);
    EXPECT_EQ(buttons, MessageButtons::Ok);
    shown.push_back(text);
    return CDialogSprite::kIdOK;
  };
  // The last text is remembered for the program's whole run: the test starts from its own.
  TarnholtErrorMessage_NoDup("Before the test");
  // Drops the entry that the call above may have left, so that the list holds the loop's texts
  // alone.
  shown.clear();
  // The comparison ignores case and looks only at the text before: the second and third calls are
  // dropped, "No access" is new, and after it "Disk full" is shown again. Five calls give three
  // boxes.
  for (const char* text : {"Disk full", "disk FULL", "Disk full", "No access", "Disk full"}) {
    TarnholtErrorMessage_NoDup(text);
  }
  EXPECT_EQ(shown, (std::vector<std::wstring>{L"Disk full", L"No access", L"Disk full"}));
}

}  // namespace
