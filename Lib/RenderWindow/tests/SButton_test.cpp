// The push button: highlight steps per frame, the tip, click rules, keys and the face.
#include "SButton.h"
#include "WidgetTestSupport.h"

namespace {
// Feeds pointer positions, presses and keys straight to a push button's handlers and checks what
// comes out: messages recorded by the window double, the mouse capture, the button's fields and
// its pixels. A test first creates the button under the fixture's parent, then sends input, then
// renders frames, because the highlight moves only as frames are drawn. The window and its message
// record are shared by every button a test makes.
class ButtonTest : public WidgetTest {
 protected:
  void Make(CSButton& b, const wchar_t* text = L"OK", Rect rect = Rect(10, 10, 80, 24)) {
    ASSERT_TRUE(b.Create(&parent, nullptr, 42, rect, 2, text, nullptr, false));
    Adopt(&b);
  }
  void Move(CSButton& b, Point pt) { b.OnMouseMove(pt, mouse); }
  void Down(CSButton& b, Point pt) { b.OnLButtonDown(pt, mouse); }
  void Up(CSButton& b, Point pt) { b.OnLButtonUp(pt, mouse); }
  // The highlight step after each of n frames.
  std::vector<int> Steps(CSButton& b, int n) {
    // Time advances before each render, so a value is the step after that frame. CSButton's own
    // m_nAlpha is read here; it hides the sprite member of that name, which needs the CSprite::
    // prefix.
    std::vector<int> steps;
    for (int i = 0; i < n; ++i) {
      clock.Advance(50);
      clock.Render(parent);
      steps.push_back(b.m_nAlpha);
    }
    return steps;
  }
  // Relative to the button, not its parent: the default rectangle starts at (10, 10) and is 80
  // wide, so x = 5 is inside and x = 200 is past the edge.
  const Point in{5, 5}, out{200, 5};
};

TEST_F(ButtonTest, HoverStepsOnePerFrameAndTheTipShowsAtStepSix) {
  CSButton b;
  Make(b);
  b.SetTip(L"Close the page");
  Move(b, in);
  EXPECT_EQ(wnd.GetMouseCaptures().size(), 1u);
  EXPECT_EQ(Steps(b, 8), (std::vector<int>{1, 2, 3, 4, 5, 6, 6, 6}));
  // Asked for once, at step 6, and shown on the user-interface thread from that message.
  EXPECT_EQ(wnd.PostedTo(&b, 20101).size(), 1u);
  wnd.DeliverAll();
  Move(b, out);
  EXPECT_TRUE(wnd.GetMouseCaptures().empty());
  EXPECT_EQ(Steps(b, 7), (std::vector<int>{5, 4, 3, 2, 1, 0, 0}));
}

TEST_F(ButtonTest, PressAndCheckJumpToFullStepAndACheckedToggleStaysLit) {
  CSButton b;
  Make(b);
  b.SetAutoCheckButton();
  Move(b, in);
  Down(b, in);
  // One frame is enough: a press goes from 0 straight to 14 instead of climbing by ones as
  // hovering does.
  EXPECT_EQ(Steps(b, 1), std::vector<int>{14});
  Up(b, in);
  EXPECT_TRUE(b.IsChecked());
  EXPECT_EQ(Steps(b, 3), (std::vector<int>{14, 14, 14}));
  Move(b, in);
  Down(b, in);
  Up(b, in);
  EXPECT_FALSE(b.IsChecked());
  // Unchecking does not drop the light at once; it falls from 14 by one per frame.
  EXPECT_EQ(Steps(b, 2), (std::vector<int>{13, 12}));
  EXPECT_EQ(Sent(SPM_BTNCLICKED).size(), 2u);
}

TEST_F(ButtonTest, ClickNeedsPressAndReleaseInside) {
  const struct {
    const char* name;
    std::vector<Point> moves;  // after the press
    Point release;
    bool clicks;
  } cases[] = {
      {"press and release inside", {}, {5, 5}, true},
      {"drag out and release outside", {{200, 5}}, {200, 5}, false},
      {"drag out and back in", {{200, 5}, {6, 6}}, {6, 6}, true},
  };
  for (const auto& c : cases) {
    // A new button per case, so no press or highlight carries over from the case before.
    CSButton b;
    Make(b);
    Move(b, in);
    Down(b, in);
    for (Point p : c.moves) Move(b, p);
    // Dragging out while pressed keeps the capture, so the release is seen.
    if (!c.moves.empty()) {
      EXPECT_EQ(wnd.GetMouseCaptures().size(), 1u) << c.name;
    }
    // The message record runs on across the cases, so only the growth counts: the third case
    // starts at 1 and ends at 2.
    const size_t before = Sent(SPM_BTNCLICKED).size();
    Up(b, c.release);
    const auto sent = Sent(SPM_BTNCLICKED);
    ASSERT_EQ(sent.size() - before, c.clicks ? 1u : 0u) << c.name;
    if (c.clicks) {
      EXPECT_EQ(sent.back().wParam, 42u);
      EXPECT_EQ(sent.back().pSender, &b);
    }
    // Release ends the capture even with the pointer still over the button, as in the first and
    // third cases.
    EXPECT_TRUE(wnd.GetMouseCaptures().empty()) << c.name;
  }
}

TEST_F(ButtonTest, EnterClicksOnlyAVisibleEnabledButton) {
  CSButton b;
  Make(b);
  KeyEvent enter, space;
  enter.keyCode = 13;
  space.keyCode = 32;
  b.OnKeyDown(space);
  EXPECT_TRUE(Sent(SPM_BTNCLICKED).empty());
  b.OnKeyDown(enter);
  EXPECT_EQ(Sent(SPM_BTNCLICKED).size(), 1u);
  // Hiding the parent alone must block the key. It is shown again before the button is disabled,
  // so each condition is tried by itself, and the count stays at 1 through both.
  parent.ShowSprite(false);
  b.OnKeyDown(enter);
  parent.ShowSprite(true);
  b.EnableButton(false);
  b.OnKeyDown(enter);
  EXPECT_EQ(Sent(SPM_BTNCLICKED).size(), 1u);
  EXPECT_TRUE(b.AcceptFocus());
}

TEST_F(ButtonTest, DisabledButtonIgnoresInputAndStaysDark) {
  CSButton b;
  Make(b);
  b.EnableButton(false);
  EXPECT_EQ(b.CSprite::m_nAlpha, 100);
  Move(b, in);
  Down(b, in);
  Up(b, in);
  EXPECT_TRUE(Sent(SPM_BTNCLICKED).empty());
  EXPECT_FALSE(b.OnSetCursor(in));
  // The earlier move and press left no trace: a disabled button does not even start to light up.
  EXPECT_EQ(Steps(b, 3), (std::vector<int>{0, 0, 0}));
  b.EnableButton(true);
  EXPECT_EQ(b.CSprite::m_nAlpha, 255);
  EXPECT_TRUE(b.OnSetCursor(in));
  EXPECT_EQ(wnd.GetCursorKind(), CursorKind::Hand);
}

// A plain CSprite parent takes no button messages, so the click goes to the registered handler
// with the button's id, 77, as the event's integer.
TEST_F(ButtonTest, WithoutAnInteractiveParentTheClickIsAEvent) {
  struct Recorder : wxEvtHandler {
    std::vector<int> ids;
    void OnClick(wxThreadEvent& e) { ids.push_back(e.GetInt()); }
  } recorder;
  recorder.Bind(WM_SPM_BTNCLICKED, &Recorder::OnClick, &recorder);
  SetButtonEventHandler(&recorder);
  CSprite plain;
  ASSERT_TRUE(plain.Create(nullptr, &wnd, 3, Rect(0, 0, 100, 50), 1));
  CSButton b;
  ASSERT_TRUE(b.Create(&plain, nullptr, 77, Rect(0, 0, 40, 20), 2, L"Go", nullptr, false));
  b.Click();
  recorder.ProcessPendingEvents();
  // The handler is registered apart from any button and the recorder is a local, so it must be
  // cleared before the recorder is destroyed.
  SetButtonEventHandler(nullptr);
  EXPECT_EQ(recorder.ids, std::vector<int>{77});
  EXPECT_TRUE(wnd.Posted().empty());
}

TEST_F(ButtonTest, LongTextIsCutAndBecomesTheTipUnlessClippingIsOff) {
  const std::wstring text = L"A rather long caption for a small button";
  CSButton cut;
  Make(cut, text.c_str(), Rect(0, 0, 60, 24));
  EXPECT_LE(int(cut.m_bmpText.m_nWidth), 40);
  EXPECT_EQ(std::wstring(cut.m_szTip), text);
  CSButton whole;
  // Set before creation, so the caption is never cut and the tip stays empty.
  whole.DisableClipText();
  Make(whole, text.c_str(), Rect(0, 0, 60, 24));
  EXPECT_GT(int(whole.m_bmpText.m_nWidth), 100);
  EXPECT_EQ(whole.m_szTip[0], 0);
  // Turned off after the text was cut, the whole text is drawn.
  cut.DisableClipText();
  EXPECT_GT(int(cut.m_bmpText.m_nWidth), 100);
  // Too long for the field: cut to 61 characters and two dots.
  CSButton field;
  Make(field, std::wstring(70, L'x').c_str(), Rect(0, 0, 60, 24));
  EXPECT_EQ(std::wstring(field.GetText()), std::wstring(61, L'x') + L"..");
}

TEST_F(ButtonTest, TransparentFaceKeepsAFaintTint) {
  const struct {
    bool hover, press;
    int alpha;
  } cases[] = {{false, false, 19}, {true, false, 62}, {true, true, 119}};
  // Opacity follows the highlight step: 19 at rest, 43 more at hover step 6, 100 more at press
  // step 14. Eight frames let the hover case reach its limit.
  for (const auto& c : cases) {
    CSButton b;
    Make(b, nullptr);
    b.SetTransparent();
    if (c.hover) Move(b, in);
    if (c.press) Down(b, in);
    Steps(b, 8);
    EXPECT_EQ(At(b, 3, 3).a, c.alpha) << c.hover << c.press;
  }
}

TEST_F(ButtonTest, MoveRebuildsTheFaceAndMissingIconsFail) {
  CSButton b;
  Make(b);
  b.MoveSprite(0, 0, 120, 30);
  EXPECT_EQ(b.m_bmpBase.m_nWidth, 120u);
  EXPECT_EQ(b.m_bmpBase.m_nHeight, 30u);
  b.MoveSprite(Rect(0, 0, 50, 20));
  EXPECT_EQ(b.m_bmpBase.m_nWidth, 50u);
  EXPECT_FALSE(b.SetIcon(L"no-such-icon.png"));
  EXPECT_EQ(b.m_bmpIcon.m_pBuffer, nullptr);
  EXPECT_TRUE(b.SetIcon(L"close.png"));
  EXPECT_NE(b.m_bmpIcon.m_pBuffer, nullptr);
  CSButton missing;
  // An icon that cannot be loaded fails the whole creation, not just the icon.
  EXPECT_FALSE(missing.Create(&parent, nullptr, 9, Rect(0, 0, 40, 20), 2, nullptr, L"no-such-icon.png", false));
}
}  // namespace
