#include "EditSprite.h"

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Clipboard.h"
#include "WidgetTestSupport.h"

namespace {
// A clipboard that holds one text.
class CTextClipboard : public IClipboardBackend {
 public:
  bool Offers(ClipboardFormat format) override { return format == ClipboardFormat::UnicodeText && m_bHasText; }
  bool SetText(const wxString& text) override {
    m_strText = text;
    m_bHasText = true;
    return true;
  }
  bool SetFileNames(const wxArrayString&) override { return false; }
  bool SetBitmap(const CTarnholtImage8&) override { return false; }
  bool GetText(wxString* text) override {
    if (!m_bHasText) return false;
    *text = m_strText;
    return true;
  }
  bool GetFileNames(wxArrayString*) override { return false; }
  bool GetBitmap(CTarnholtImage8*) override { return false; }
  bool Clear() override {
    m_bHasText = false;
    return true;
  }
  wxString m_strText;
  bool m_bHasText = false;
};

class EditTest : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    wnd.SetClientSizeCache(Size(800, 600));
    SetClipboardBackend(&clipboard);
    ASSERT_TRUE(edit.Create(&parent, &wnd, 3, Rect(10, 10, 120, 24), 2, nullptr));
    Adopt(&edit);
    clock.Render(parent);  // lays out the text area
  }
  void TearDown() override { SetClipboardBackend(nullptr); }

  std::wstring Text() { return edit.GetString(); }
  static KeyEvent Key(int code, bool shift = false, bool ctrl = false) {
    KeyEvent e;
    e.keyCode = code;
    e.modifiers.shift = shift;
    e.modifiers.control = ctrl;
    return e;
  }
  void Type(const std::wstring& text) {
    for (wchar_t c : text) {
      KeyEvent e = Key(c < 128 ? int(c) : 0);
      e.unicodeKey = c;
      edit.OnChar(e);
    }
  }
  void Press(int code, bool shift = false, bool ctrl = false) {
    KeyEvent e = Key(code, shift, ctrl);
    edit.OnKeyDown(e);
  }
  void Ctrl(char letter) {
    // As the toolkit reports it: the letter's control code.
    KeyEvent e = Key(letter - 'A' + 1, false, true);
    edit.OnChar(e);
  }
  std::vector<SPRITE_MES> Changes() const { return Sent(SPM_EDIT_CHANGED); }

  CTextClipboard clipboard;
  CEditSprite edit;
};

TEST_F(EditTest, AValueBufferTooShortForTheTextGetsAnEmptyOne) {
  ASSERT_TRUE(edit.SetText(L"abcdef", false));
  for (const int length : {1, 2}) {
    wchar_t out[8] = L"junk";
    edit.GetValueString(out, length, 0);
    EXPECT_STREQ(out, L"") << length;
  }
  wchar_t out[8];
  edit.GetValueString(out, 8, 0);
  EXPECT_STREQ(out, L"abcdef");
}

TEST_F(EditTest, TheMaximumLengthHoldsForTypingPastingAndNewTexts) {
  edit.SetMaxLen(4096);
  EXPECT_EQ(edit.m_nMaxLen, 4096u);
  edit.SetMaxLen(5000);
  EXPECT_EQ(edit.m_nMaxLen, 4096u);
  edit.SetMaxLen(10);
  Type(L"abcdefghijkl");
  EXPECT_EQ(Text(), L"abcdefghij");
  // Every typed character that passed the filter is announced, also the refused ones.
  EXPECT_EQ(Changes().size(), 12u);
  EXPECT_EQ(Changes().back().wParam, 10u);

  // Paste stops one short of the maximum.
  ASSERT_TRUE(edit.SetText(L"", false));
  clipboard.SetText(wxS("0123456789AB"));
  edit.Paste();
  EXPECT_EQ(Text(), L"012345678");
  EXPECT_EQ(Changes().size(), 13u);

  // A new text is cut plainly, without an ellipsis.
  struct CASE {
    const wchar_t* text;
    const wchar_t* stored;
  } cases[] = {{L"123456789", L"123456789"}, {L"1234567890", L"1234567890"}, {L"1234567890XYZ", L"1234567890"}};
  for (const CASE& c : cases) {
    ASSERT_TRUE(edit.SetText(c.text, false));
    EXPECT_EQ(Text(), c.stored);
    EXPECT_EQ(edit.m_nEditPos, edit.GetCount());
  }
  EXPECT_EQ(Changes().size(), 13u);  // SetText posts nothing
}

TEST_F(EditTest, FiltersApplyToTypedAndPastedText) {
  struct CASE {
    int mode;
    const wchar_t* set;
    const wchar_t* typed;
    const wchar_t* result;
  } cases[] = {
      {CEditSprite::kLimitFileName, nullptr, L"a/b:c*d?e\"f<g>h|i\\j'k", L"abcdefghijk"},
      {CEditSprite::kLimitCharSet, L"0123456789", L"1a2b3.", L"123"},
      {CEditSprite::kLimitCharSet, nullptr, L"1a2.", L"1a2."},  // no set: no filter
      {CEditSprite::kLimitAscii, nullptr, L"aéb€c", L"abc"},
      {CEditSprite::kLimitNone, nullptr, L"a/é", L"a/é"},
      {9, nullptr, L"a/é", L"a/é"},  // unknown modes filter nothing
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.typed);
    edit.SetCharLimit(c.mode, c.set);
    ASSERT_TRUE(edit.SetText(L"", false));
    Type(c.typed);
    EXPECT_EQ(Text(), c.result);
    ASSERT_TRUE(edit.SetText(L"", false));
    clipboard.SetText(wxString(c.typed));
    edit.Paste();
    EXPECT_EQ(Text(), c.result);
  }
  // Pasted line breaks and other control characters stay out of the one-line field.
  edit.SetCharLimit(CEditSprite::kLimitNone, nullptr);
  ASSERT_TRUE(edit.SetText(L"", false));
  clipboard.SetText(wxS("one\r\ntwo\tthree\x7f"));
  edit.Paste();
  EXPECT_EQ(Text(), L"onetwothree");
  // Ctrl+letter is a shortcut, not a character.
  Ctrl('A');
  EXPECT_EQ(Text(), L"onetwothree");
  EXPECT_EQ(edit.m_nSelEnd, 11);
}

TEST_F(EditTest, TypingOverASelectionUndoesInFourSteps) {
  ASSERT_TRUE(edit.SetText(L"abcdef", false));
  Type(L"x");
  ASSERT_EQ(edit.m_UndoSteps.size(), 1u);
  edit.Undo();
  EXPECT_EQ(Text(), L"abcdef");
  edit.m_nSelStart = 1;
  edit.m_nSelEnd = 4;
  Type(L"Z");
  EXPECT_EQ(Text(), L"aZef");
  EXPECT_EQ(edit.m_UndoSteps.size(), 4u);
  EXPECT_FALSE(edit.HasSelection());
  std::vector<std::wstring> seen;
  for (int i = 0; i < 4; ++i) {
    Ctrl('Z');
    seen.push_back(Text());
  }
  EXPECT_EQ(seen, (std::vector<std::wstring>{L"aef", L"adef", L"acdef", L"abcdef"}));
  edit.Undo();  // nothing left
  EXPECT_EQ(Text(), L"abcdef");
  for (int i = 0; i < 4; ++i) Ctrl('Y');
  EXPECT_EQ(Text(), L"aZef");
  // A new edit drops what could be redone; a new text drops the history.
  edit.Undo();
  Type(L"q");
  EXPECT_TRUE(edit.m_RedoSteps.empty());
  ASSERT_TRUE(edit.SetText(L"new", false));
  EXPECT_TRUE(edit.m_UndoSteps.empty());
  edit.Undo();
  EXPECT_EQ(Text(), L"new");
}

TEST_F(EditTest, BackspaceAndDeleteAtTheEndsChangeNothing) {
  ASSERT_TRUE(edit.SetText(L"abc", false));
  const size_t before = Changes().size();
  Press(WXK_HOME);
  Press(WXK_BACK);
  Press(WXK_END);
  Press(WXK_DELETE);
  EXPECT_EQ(Text(), L"abc");
  EXPECT_EQ(Changes().size(), before);
  Press(WXK_BACK);
  EXPECT_EQ(Text(), L"ab");
  EXPECT_EQ(edit.m_nEditPos, 2);
  Press(WXK_HOME);
  Press(WXK_DELETE);
  EXPECT_EQ(Text(), L"b");
  EXPECT_EQ(Changes().size(), before + 2);
}

TEST_F(EditTest, ShiftWithTheMovementKeysSelectsTheCharactersCrossed) {
  ASSERT_TRUE(edit.SetText(L"abcdefg", false));
  edit.SetEditPos(5, false, true);
  Press(WXK_HOME, true);
  EXPECT_EQ(edit.m_nSelStart, 0);
  EXPECT_EQ(edit.m_nSelEnd, 5);
  edit.SetEditPos(5, false, true);
  Press(WXK_LEFT, true);
  Press(WXK_LEFT, true);
  EXPECT_EQ(edit.m_nSelStart, 3);
  EXPECT_EQ(edit.m_nSelEnd, 4);
  Press(WXK_RIGHT);
  EXPECT_FALSE(edit.HasSelection());
  EXPECT_EQ(edit.m_nEditPos, 4);
}

TEST_F(EditTest, ClicksPlaceTheCaretAndDragsSelect) {
  ASSERT_TRUE(edit.SetText(L"abcdefgh", false));
  clock.Render(parent);
  // The point whose hit is each index.
  std::vector<Point> at;
  for (int i = 0; i <= 8; ++i) {
    Point found(-1, -1);
    for (int x = 0; x < edit.m_rectInParent.width && found.x < 0; ++x) {
      if (edit.GetPosUnderPoint(Point(x, 12)) == i) found = Point(x, 12);
    }
    ASSERT_GE(found.x, 0) << i;
    at.push_back(found);
  }
  MouseEvent down;
  down.leftDown = true;
  edit.OnLButtonDown(at[2], down);
  EXPECT_EQ(edit.m_nEditPos, 2);
  edit.OnMouseMove(at[6], down);
  edit.OnLButtonUp(at[6], mouse);
  EXPECT_EQ(edit.m_nSelStart, 2);
  EXPECT_EQ(edit.m_nSelEnd, 6);
  // A click and release on one character clears the selection.
  edit.OnLButtonDown(at[4], down);
  edit.OnLButtonUp(at[4], mouse);
  EXPECT_FALSE(edit.HasSelection());
  EXPECT_EQ(edit.m_nEditPos, 4);
  // A double click selects everything and leaves the caret.
  edit.OnLButtonDbClk(at[1], mouse);
  EXPECT_EQ(edit.m_nSelStart, 0);
  EXPECT_EQ(edit.m_nSelEnd, 8);
  EXPECT_EQ(edit.m_nEditPos, 4);
}

TEST_F(EditTest, TypingPastTheRightEdgeKeepsTheCaretInside) {
  const int width = edit.TextRect().width;
  ASSERT_GT(width, 0);
  for (int i = 0; i < 40; ++i) {
    Type(L"m");
    const int x = edit.m_rgChars.back().ptPos.x + int(edit.m_rgChars.back().pBitmap->m_nWidth) + 1 - edit.m_ptScroll.x;
    EXPECT_LE(x, width) << i;
    if (edit.m_ptScroll.x > 0) {
      EXPECT_EQ(x, width - 10) << i;
    }
  }
  EXPECT_GT(edit.m_ptScroll.x, 0);
  // A new text shows its start.
  ASSERT_TRUE(edit.SetText(L"mmmmmmmmmmmmmmmmmmmmmmmmmmmmmm", false));
  EXPECT_EQ(edit.m_ptScroll.x, 0);
}

TEST_F(EditTest, LineFeedsTakeNoGlyphAndNoWidth) {
  ASSERT_TRUE(edit.SetText(L"a\nb", false));
  ASSERT_EQ(edit.GetCount(), 3);
  EXPECT_FALSE(edit.m_rgChars[1].pBitmap);
  EXPECT_EQ(edit.m_rgChars[2].ptPos.x, edit.m_rgChars[1].ptPos.x);
}

TEST_F(EditTest, TheClipboardAndTheContextMenu) {
  ASSERT_TRUE(edit.SetText(L"hello world", false));
  edit.m_nSelStart = 6;
  edit.m_nSelEnd = 11;
  Ctrl('C');
  EXPECT_EQ(clipboard.m_strText, wxS("world"));
  Ctrl('X');
  EXPECT_EQ(Text(), L"hello ");
  edit.SetEditPos(0, false, true);
  Ctrl('V');
  EXPECT_EQ(Text(), L"worldhello ");

  // The menu over an edit without selection: Copy disabled; on a disabled edit only
  // SelectAll stays (and Copy with a selection).
  const auto enabled = [&] {
    std::vector<unsigned int> ids;
    for (size_t i = 0; i < edit.m_Menu.GetItemCount(); ++i) {
      const SPRITE_MENU_ITEM* item = edit.m_Menu.GetItem(int(i));
      if (!item->IsSeparator() && item->bEnabled) ids.push_back(item->nID);
    }
    return ids;
  };
  const Point inside(20, 12);
  edit.OnRButtonDown(inside, mouse);
  EXPECT_EQ(edit.m_Menu.m_pOwner, &edit);
  ASSERT_EQ(edit.m_Menu.GetItemCount(), 9u);
  EXPECT_EQ(enabled(), (std::vector<unsigned int>{2, 3, 4, 6, 7}));
  EXPECT_EQ(std::wstring(edit.m_Menu.GetItem(0)->szHotkey), L"Ctrl+C");
  EXPECT_TRUE(edit.m_Menu.IsVisible(false));
  edit.m_Menu.HideMenu();
  edit.Enable(false);
  edit.m_nSelStart = 0;
  edit.m_nSelEnd = 2;
  edit.OnRButtonDown(inside, mouse);
  EXPECT_EQ(enabled(), (std::vector<unsigned int>{1, 6}));
  edit.m_Menu.HideMenu();
  edit.Enable(true);

  // The menu's commands; the reset empties the edit without a change message.
  const size_t before = Changes().size();
  edit.SendMessage(SPM_MENU_COMMAND, CEditSprite::kCmdSelectAll, 0, &edit.m_Menu);
  EXPECT_EQ(edit.m_nSelEnd, edit.GetCount());
  EXPECT_EQ(wnd.GetFocus(), &edit);
  edit.SendMessage(SPM_MENU_COMMAND, CEditSprite::kCmdReset, 0, &edit.m_Menu);
  EXPECT_EQ(Text(), L"");
  EXPECT_EQ(Changes().size(), before);
  // Selecting all of an empty text selects nothing, which copies as an empty text.
  Ctrl('A');
  edit.Copy();
  EXPECT_EQ(clipboard.m_strText, wxS(""));
}

TEST_F(EditTest, TheCaretBlinksOnlyInTheFocusedEdit) {
  ASSERT_TRUE(edit.SetText(L"ab", false));
  // At the end, clear of the glyphs.
  const auto& last = edit.m_rgChars.back();
  const int x = edit.TextRect().x + last.ptPos.x + int(last.pBitmap->m_nWidth) + 1;
  const auto caretShownAt = [&](int at) {
    for (int y = edit.TextRect().y; y < edit.TextRect().y + 14; ++y) {
      if (edit.m_BmpBase.GetPixel(uint32_t(at), uint32_t(y)) == g_App.m_Skin.m_Palette[0]) return true;
    }
    return false;
  };
  const auto caretShown = [&] { return caretShownAt(x); };
  wnd.Focus(&edit, false);
  wnd.DeliverAll();
  clock.Set(350 * 11);  // an odd phase
  clock.Render(parent);
  EXPECT_TRUE(caretShown());
  clock.Set(350 * 12);
  clock.Render(parent);
  EXPECT_FALSE(caretShown());
  // Typing shows it at once, after the new letter, for a whole phase.
  KeyEvent key;
  key.unicodeKey = L'c';
  edit.OnChar(key);
  const auto& typed = edit.m_rgChars.back();
  const int after = edit.TextRect().x + typed.ptPos.x + int(typed.pBitmap->m_nWidth) + 1;
  clock.Set(350 * 12 + 20);
  clock.Render(parent);
  EXPECT_TRUE(caretShownAt(after));
  clock.Set(350 * 13 + 10);
  clock.Render(parent);
  EXPECT_TRUE(caretShownAt(after));
  clock.Set(350 * 13 + 30);
  clock.Render(parent);
  EXPECT_FALSE(caretShownAt(after));
  wnd.Focus(nullptr, false);
  wnd.DeliverAll();
  clock.Set(350 * 13);
  clock.Render(parent);
  EXPECT_FALSE(caretShown());
}

// A suite named ...Threads: the ThreadSanitizer stage of CI runs these alone of the folder.
class EditThreads : public EditTest {};

TEST_F(EditThreads, ThePointerIsAskedAboutWhileTheFieldRedraws) {
  ASSERT_TRUE(edit.SetText(L"some text", false));
  std::atomic<bool> stop = false;
  // The render thread's part: the field redrawn frame after frame.
  std::thread render([&] {
    for (unsigned int tick = 1; !stop; tick += 20) {
      edit.SetRedrawFlag();
      wnd.RenderOneTime(tick);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  // The pointer moves over the text and onto the frame beside it.
  for (int i = 0; i < 200; ++i) {
    edit.OnSetCursor(Point(i % 2 ? 30 : 2, 12));
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  stop = true;
  render.join();
  const std::vector<CursorKind>& kinds = wnd.CursorKinds();
  ASSERT_GE(kinds.size(), 2u);
  EXPECT_EQ(kinds[kinds.size() - 2], CursorKind::Arrow);
  EXPECT_EQ(kinds.back(), CursorKind::IBeam);
}

// Return goes to the dialog, whose OK may open a message box and wait in its loop: the render
// thread must compose frames meanwhile, so the field holds no lock while the dialog has it.
TEST_F(EditThreads, ReturnReachesTheDialogWhileFramesAreComposed) {
  class CDialogLike : public CMessageSprite {
   public:
    explicit CDialogLike(CFakeRenderWindow* wnd) : m_pWnd(wnd) {}
    void OnKeyDown(KeyEvent& event) override {
      if (event.GetKeyCode() != WXK_RETURN) return;
      std::atomic<bool> composed = false;
      m_render = std::thread([this, &composed] {
        m_pWnd->RenderOneTime(1);
        composed = true;
      });
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (!composed && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      m_bComposed = composed;
      ++m_nReturns;
    }
    CFakeRenderWindow* m_pWnd;
    std::thread m_render;  // joined once the key is handled: it may wait for the field's lock
    bool m_bComposed = false;
    int m_nReturns = 0;
  };
  CDialogLike dialog(&wnd);
  ASSERT_TRUE(dialog.Create(nullptr, &wnd, 7, Rect(0, 0, 300, 200), 1));
  CEditSprite field;
  ASSERT_TRUE(field.Create(&dialog, &wnd, 8, Rect(10, 10, 120, 24), 2, nullptr));
  dialog.m_rgpChild.push_back(&field);
  KeyEvent enter = Key(WXK_RETURN);
  field.OnKeyDown(enter);
  dialog.m_render.join();
  EXPECT_EQ(dialog.m_nReturns, 1);
  EXPECT_TRUE(dialog.m_bComposed);
}
}  // namespace
