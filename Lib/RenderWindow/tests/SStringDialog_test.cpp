/*
 * Drives the modal text box as a user would and checks what lands in the caller's buffer. A hook
 * in the test window runs during the modal loop; on its first pass it takes the open box from the
 * window's popups, types into the edit and presses a button or key to end the loop. The call then
 * returns, and the test compares its result and the buffer. The remaining tests look at the length
 * limit, the opening position and the title and prompt.
 */
#include "SStringDialog.h"

#include "DialogTestSupport.h"
#include "EditSprite.h"
#include "SButton.h"

namespace {

class StringDialogTest : public DialogTest {
 protected:
  // Call this only while the box is open: the last popup is taken and cast without a check.
  CSStringDialog& Dialog() { return *static_cast<CSStringDialog*>(wnd.GetPopups().back()); }
  static CEditSprite& Edit(CDialogSprite& d) { return *static_cast<CEditSprite*>(d.GetDlgItem(CSStringDialog::kEditID)); }
  // Types into the edit, as the window hands typed characters to the focus.
  void Type(const std::wstring& text) {
    for (const wchar_t c : text) {
      KeyEvent e;
      // Characters from 128 up have key code 0, so only unicodeKey carries them.
      e.keyCode = c < 128 ? int(c) : 0;
      e.unicodeKey = c;
      wnd.OnChar(e);
    }
  }
  // Runs the box; on its loop's first pass the text is typed and the answer given.
  bool Ask(wchar_t* buffer, int len, bool fileName, const std::wstring& typed,
           const std::function<void(CSStringDialog&)>& answer, Point at = Point(-1, -1)) {
    int pass = 0;
    wnd.m_fnModalPass = [&] {
      if (pass++ != 0) return;
      Type(typed);
      answer(Dialog());
    };
    const bool ok = RunStringDialog(buffer, len, L"Rename", L"New name:", at, fileName);
    // The hook captures this call's locals by reference, so it must not outlive the call.
    wnd.m_fnModalPass = nullptr;
    return ok;
  }
};

TEST_F(StringDialogTest, TheAnswerFillsTheBufferWithinItsLengthAndFilter) {
  const auto ok = [](CSStringDialog& d) { static_cast<CSButton*>(d.GetDlgItem(5100))->Click(); };
  const auto cancel = [](CSStringDialog& d) { static_cast<CSButton*>(d.GetDlgItem(5101))->Click(); };
  const auto close = [](CSStringDialog& d) { d.m_btnClose.Click(); };
  const auto escape = [this](CSStringDialog&) {
    KeyEvent key;
    key.keyCode = 27;
    wnd.CheckHotkey(key, true);
  };
  const struct {
    const char* what;
    // Counts characters without the terminator: with 4, "abcde" ends as "abcd" and the buffer
    // needs five places.
    int len;
    bool fileName;
    const wchar_t* initial;
    const wchar_t* typed;
    std::function<void(CSStringDialog&)> answer;
    bool result;
    const wchar_t* buffer;
  } kCases[] = {
      {"typed after the initial text", 10, false, L"ab", L"cd", ok, true, L"abcd"},
      {"a fifth character is refused", 4, false, L"", L"abcde", ok, true, L"abcd"},
      {"len 0 is the edit's most", 0, false, L"", L"abcdefghij", ok, true, L"abcdefghij"},
      {"file-name filter", 40, true, L"", L"a/b\\c:d*e?f\"g'h<i>j|k l.m", ok, true, L"abcdefghijk l.m"},
      {"no filter", 40, false, L"", L"a/b:c", ok, true, L"a/b:c"},
      {"Cancel keeps the buffer", 10, false, L"keep", L"xy", cancel, false, L"keep"},
      {"Escape keeps the buffer", 10, false, L"keep", L"xy", escape, false, L"keep"},
      {"the close button keeps the buffer", 10, false, L"keep", L"xy", close, false, L"keep"},
  };
  for (const auto& c : kCases) {
    // Length 0 lets the edit take far more than 64 characters, so the text typed in that case has
    // to stay short.
    wchar_t buffer[64] = {};
    std::wcscpy(buffer, c.initial);
    EXPECT_EQ(Ask(buffer, c.len, c.fileName, c.typed, c.answer), c.result) << c.what;
    EXPECT_STREQ(buffer, c.buffer) << c.what;
  }
}

TEST_F(StringDialogTest, OKOnAnEmptyEditEmptiesTheBuffer) {
  wchar_t buffer[16] = L"old";
  EXPECT_TRUE(Ask(buffer, 15, false, L"", [](CSStringDialog& d) {
    // The box opens with "old" in the edit, so typing nothing is not enough to empty it.
    Edit(d).SetText(L"", false);
    static_cast<CSButton*>(d.GetDlgItem(5100))->Click();
  }));
  EXPECT_STREQ(buffer, L"");
}

TEST_F(StringDialogTest, LengthZeroTakesUpTo4096Characters) {
  std::vector<wchar_t> buffer(CEditSprite::kMaxChars + 1, 0);
  // Longer than the limit of 4096, so the initial text has to be cut as typed text is.
  const std::wstring initial(5000, L'z');
  CSStringDialog dialog;
  ASSERT_TRUE(dialog.Create(L"t", L"p", initial.c_str(), 0));
  EXPECT_EQ(dialog.m_nMaxLen, CEditSprite::kMaxChars);
  EXPECT_EQ(Edit(dialog).GetCount(), int(CEditSprite::kMaxChars));
}

TEST_F(StringDialogTest, TheBoxOpensAtThePointOrOnItsOtherSideNearTheWindowsEdges) {
  const struct {
    Point at;
    Point expected;
  } kCases[] = {
      {Point(10, 20), Point(10, 20)},
      // 231 x 162 in a 1200 x 800 client area.
      {Point(1000, 20), Point(1000 - 231, 20)},
      {Point(10, 700), Point(10, 700 - 162)},
      {Point(969, 638), Point(969, 638)},
      {Point(970, 639), Point(970 - 231, 639 - 162)},
  };
  // Each axis flips on its own, and only when the box would cross the edge. At (969, 638) it ends
  // exactly at 1200 and 800 and stays; one pixel further, at (970, 639), it moves to (739, 477).
  for (const auto& c : kCases) {
    wchar_t buffer[8] = {};
    Ask(buffer, 7, false, L"", [&](CSStringDialog& d) {
      EXPECT_EQ(d.m_rectInParent.GetPosition(), c.expected) << c.at.x << "," << c.at.y;
      d.m_btnClose.Click();
    }, c.at);
  }
}

TEST_F(StringDialogTest, TheCallersTitleAndPromptAreShownAsTheyAre) {
  InstallDialogHooks();
  wchar_t buffer[8] = L"a";
  int pass = 0;
  wnd.m_fnModalPass = [&] {
    if (pass++ != 0) return;
    CSStringDialog& d = Dialog();
    // A title that is also a key is not looked up.
    EXPECT_STREQ(d.m_szTitle, L"msgTitle");
    EXPECT_STREQ(d.m_szPrompt, L"Name:");
    EXPECT_EQ(wnd.GetFocus(), &Edit(d));
    // The slash is refused and "b" joins the initial "a", which shows that this call turns the
    // file-name filter on by itself. Enter then accepts the box as OK does.
    Type(L"/b");
    Key(d, 13);
  };
  EXPECT_TRUE(GetFileNameStringFromUser(buffer, 7, L"msgTitle", L"Name:", Point(-1, -1)));
  wnd.m_fnModalPass = nullptr;
  EXPECT_STREQ(buffer, L"ab");
}

}  // namespace
