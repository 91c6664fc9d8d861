#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <wx/defs.h>

#include "RenderWindow.h"
#include "SProgress.h"
#include "WindowTestSprites.h"

class RenderWindowInputTest : public CWindowTest {};

TEST_F(RenderWindowInputTest, TheHitTestTakesAnEnabledPopupWhereverThePointIs) {
  CLogSprite back("back", &m_Log), front("front", &m_Log), hidden("hidden", &m_Log), disabled("disabled", &m_Log);
  ASSERT_TRUE(back.Make(&m_Wnd, nullptr, Rect(0, 0, 400, 300), 1));
  ASSERT_TRUE(front.Make(&m_Wnd, nullptr, Rect(100, 100, 100, 100), 5));
  ASSERT_TRUE(hidden.Make(&m_Wnd, nullptr, Rect(0, 0, 50, 50), 9));
  ASSERT_TRUE(disabled.Make(&m_Wnd, nullptr, Rect(300, 0, 50, 50), 9));
  hidden.ShowSprite(false);
  disabled.Enable(false);
  CLogPopup popup;
  ASSERT_TRUE(popup.Make(&m_Wnd, Rect(500, 400, 100, 100)));
  struct Case {
    bool popupOpen, popupEnabled;
    Point at;
    CMessageSprite* expected;
  };
  const Case cases[] = {
      {false, true, Point(150, 150), &front},
      {false, true, Point(10, 10), &back},     // under a hidden sprite
      {false, true, Point(310, 10), &back},    // under a disabled one
      {false, true, Point(200, 200), &back},   // right and bottom edges are outside
      {false, true, Point(700, 500), nullptr},
      {true, true, Point(10, 10), &popup},     // also far outside the popup
      {true, false, Point(150, 150), &front},
  };
  for (const Case& c : cases) {
    if (c.popupOpen) {
      m_Wnd.Popup(&popup);
    } else if (!m_Wnd.GetPopups().empty()) {
      m_Wnd.RemovePopup(&popup);
    }
    popup.Enable(c.popupEnabled);
    EXPECT_EQ(m_Wnd.GetSpriteUnderCursor(c.at), c.expected) << At(c.at) << " popup " << c.popupOpen;
  }
  // The sprite found hears the point relative to its rectangle.
  m_Wnd.RemovePopup(&popup);
  MouseEvent click = Mouse(Point(150, 120));
  m_Wnd.OnLButtonDown(click);
  EXPECT_EQ(m_Log, Log{"front down 50,20"});
}

// A sprite that dies leaves the z-order at once: the next one made at its address (the next
// message box on the stack) is not in the window until it is added, whatever else was added
// meanwhile.
TEST_F(RenderWindowInputTest, ASpriteMadeWhereADeadOneWasIsNotFoundBeforeItIsAdded) {
  std::optional<CLogSprite> slot;
  slot.emplace("first", &m_Log);
  ASSERT_TRUE(slot->Make(&m_Wnd, nullptr, Rect(650, 450, 100, 100), 5));
  slot.reset();
  CLogSprite other("other", &m_Log);
  ASSERT_TRUE(other.Create(nullptr, &m_Wnd, 0, Rect(500, 400, 50, 50), 1));
  m_Wnd.AddTopSprite(&other);
  slot.emplace("second", &m_Log);
  ASSERT_TRUE(slot->Create(nullptr, &m_Wnd, 0, Rect(650, 450, 100, 100), 5));
  EXPECT_EQ(m_Wnd.GetSpriteUnderCursor(Point(700, 500)), nullptr);
  for (const CSprite* sprite : m_Wnd.GetZOrder()) EXPECT_NE(sprite, &*slot);
}

// The window with the program's busy ring.
class BusyRingInputTest : public CWindowTest {
 protected:
  void SetUp() override {
    RenderWindowHooks().MakeProgress = [] { return new CSProgress; };
    CWindowTest::SetUp();
    RenderWindowHooks().MakeProgress = nullptr;
  }
};

// The busy ring only shows that work goes on. A page that keeps taking input meanwhile (a map
// built behind it while strokes are drawn) hears a press that lands on the ring.
TEST_F(BusyRingInputTest, APressOnTheRingReachesTheSpriteUnderIt) {
  CLogSprite page("page", &m_Log);
  ASSERT_TRUE(page.Make(&m_Wnd, nullptr, Rect(0, 0, 1000, 600), 1));
  m_Wnd.BeginWaitCursor(Rect());
  const CSprite* ring = m_Wnd.GetProgressSprite();
  ASSERT_TRUE(ring->IsVisible(false));
  const Point middle = RectCenterPoint(ring->m_rectInParent);
  EXPECT_EQ(m_Wnd.GetSpriteUnderCursor(middle), &page);
  MouseEvent press = Mouse(middle);
  m_Wnd.OnLButtonDown(press);
  EXPECT_EQ(m_Log, Log{"page down 500,300"});
  m_Wnd.EndWaitCursor();
}

TEST_F(RenderWindowInputTest, CapturesHearTheMouseInTheirOrderAndCoordinatesButNotTheWheel) {
  CLogSprite holder("holder", &m_Log), first("first", &m_Log), under("under", &m_Log);
  ASSERT_TRUE(holder.Make(&m_Wnd, nullptr, Rect(200, 200, 300, 300)));
  ASSERT_TRUE(first.Make(&m_Wnd, &holder, Rect(10, 10, 40, 40)));
  ASSERT_TRUE(under.Make(&m_Wnd, nullptr, Rect(600, 0, 300, 300)));
  // A child first, then a top-level sprite: each hears the move in its own coordinates.
  first.SetMouseCapture();
  under.SetMouseCapture();
  m_Wnd.m_ptPointer = Point(700, 100);
  struct Step {
    const char* name;
    std::function<void(MouseEvent&)> send;
    Log heard;
  };
  const Step steps[] = {
      {"move", [this](MouseEvent& e) { m_Wnd.OnMouseMove(e); }, {"first move 90,90", "under move -300,300"}},
      {"right up", [this](MouseEvent& e) { m_Wnd.OnRButtonUp(e); }, {"first rup 90,90", "under rup -300,300"}},
      {"enter", [this](MouseEvent& e) { m_Wnd.OnEnterWindow(e); }, {"first enter 90,90", "under enter -300,300"}},
      // The wheel goes where the pointer is, captured or not.
      {"wheel", [this](MouseEvent& e) { e.wheelRotation = 120; m_Wnd.OnMouseWheel(e); }, {"under wheel 100,100 120"}},
  };
  for (const Step& step : steps) {
    m_Log.clear();
    MouseEvent e = Mouse(Point(300, 300));
    step.send(e);
    EXPECT_EQ(m_Log, step.heard) << step.name;
  }
}

TEST_F(RenderWindowInputTest, WheelStepsAddUpToWholeDeltasPerAxis) {
  CLogSprite view("view", &m_Log);
  ASSERT_TRUE(view.Make(&m_Wnd, nullptr, Rect(0, 0, 500, 500)));
  m_Wnd.m_ptPointer = Point(10, 20);
  struct Case {
    std::vector<int> rotations;
    bool horizontal;
    Log heard;
  };
  const Case cases[] = {
      {{120}, false, {"view wheel 10,20 120"}},
      {{40, 40, 40}, false, {"view wheel 10,20 120"}},
      {{-30, -30, -30, -30, -30}, false, {"view wheel 10,20 -120"}},
      {{300}, false, {"view wheel 10,20 240"}},
      // The 60 left over from the last row and a turn back: the turn starts afresh.
      {{-60, -60}, false, {"view wheel 10,20 -120"}},
      {{60, 60}, true, {"view hwheel 10,20 120"}},
  };
  for (const Case& c : cases) {
    m_Log.clear();
    for (int rotation : c.rotations) {
      MouseEvent e = Mouse(Point(999, 999));
      e.wheelRotation = rotation;
      e.horizontalWheel = c.horizontal;
      m_Wnd.OnMouseWheel(e);
    }
    EXPECT_EQ(m_Log, c.heard) << c.rotations.front();
  }
}

TEST_F(RenderWindowInputTest, PinchDeltasAddUpUntilTheyPassTheStep) {
  struct Step {
    double delta;
    bool overView;
  };
  struct Case {
    std::vector<Step> steps;
    std::vector<double> heard;
  };
  const Case cases[] = {
      {{{0.05, true}, {0.05, true}, {0.06, true}}, {0.16}},
      {{{0.1, true}, {-0.1, true}}, {}},
      {{{-0.2, true}}, {-0.2}},
      {{{0.15, true}}, {}},
      // Away from any sprite the sum is kept for the next step.
      {{{0.1, false}, {0.1, false}, {0.01, true}}, {0.21}},
  };
  for (const Case& c : cases) {
    CTestWindow wnd;
    wnd.ActivateWindow(true);
    Log log;
    CLogSprite view("view", &log);
    ASSERT_TRUE(view.Make(&wnd, nullptr, Rect(0, 0, 100, 100)));
    for (const Step& step : c.steps) wnd.OnTrackZoom(step.overView ? Point(50, 50) : Point(500, 500), step.delta);
    ASSERT_EQ(view.m_rgZoom.size(), c.heard.size()) << c.steps.front().delta;
    for (size_t i = 0; i < c.heard.size(); ++i) EXPECT_NEAR(view.m_rgZoom[i], c.heard[i], 1e-9);
  }
}

TEST_F(RenderWindowInputTest, AGestureZoomBecomesStepsAndEachGestureStartsAtOne) {
  CLogSprite view("view", &m_Log);
  ASSERT_TRUE(view.Make(&m_Wnd, nullptr, Rect(0, 0, 100, 100)));
  // 1.05, 1.1 and 1.2 step by 0.05, 0.0476 and 0.0909: one call after the third.
  for (const double factor : {1.05, 1.1, 1.2}) m_Wnd.OnGestureZoom(Point(5, 5), factor, factor == 1.05);
  ASSERT_EQ(view.m_rgZoom.size(), 1u);
  EXPECT_NEAR(view.m_rgZoom[0], 0.05 + 0.1 / 2.1 + 0.1 / 1.1, 1e-9);
  // A new pinch reports from 1 again: that is no step back from 1.2.
  m_Wnd.OnGestureZoom(Point(5, 5), 1.0, true);
  m_Wnd.OnGestureZoom(Point(5, 5), 0.95, false);
  EXPECT_EQ(view.m_rgZoom.size(), 1u);
}

TEST(RenderWindowInput, ARepeatedKeyWithin100msReachesNobodyUnlessTheToolkitRepeatsIt) {
  struct Press {
    int key;
    uint32_t time;
    bool autoRepeat = false;
  };
  struct Case {
    std::vector<Press> presses;
    Log heard;
  };
  const Case cases[] = {
      {{{'A', 1000}, {'A', 1050}}, {"edit key 65"}},
      {{{'A', 1000}, {'A', 1099}}, {"edit key 65"}},
      {{{'A', 1000}, {'A', 1100}}, {"edit key 65", "edit key 65"}},
      {{{'A', 1000}, {'B', 1050}}, {"edit key 65", "edit key 66"}},
      {{{'A', 1000}, {'B', 1020}, {'A', 1040}}, {"edit key 65", "edit key 66", "edit key 65"}},
      // The toolkit's 32-bit millisecond clock wraps.
      {{{'A', 0xFFFFFFF0u}, {'A', 0x10u}}, {"edit key 65"}},
      // A held key repeats at the desktop's rate, here every 33 ms; only a second delivery of
      // one press is dropped.
      {{{'A', 1000}, {'A', 1500, true}, {'A', 1533, true}, {'A', 1566, true}, {'A', 1566, true}, {'A', 1599, true}},
       {"edit key 65", "edit key 65", "edit key 65", "edit key 65", "edit key 65"}},
  };
  for (const Case& c : cases) {
    CTestWindow wnd;
    Log log;
    CLogSprite edit("edit", &log, true);
    ASSERT_TRUE(edit.Make(&wnd, nullptr, Rect(0, 0, 10, 10)));
    wnd.Focus(&edit, false);
    for (const Press& press : c.presses) {
      KeyEvent e;
      e.keyCode = press.key;
      e.timestamp = long(press.time);
      e.autoRepeat = press.autoRepeat;
      const size_t before = log.size();
      const bool passedOn = wnd.OnKeyDown(e);
      // A dropped key-down is not handed on to the toolkit either, so no character follows.
      EXPECT_EQ(passedOn, log.size() > before);
    }
    EXPECT_EQ(log, c.heard) << c.presses.back().time;
  }
}

TEST_F(RenderWindowInputTest, KeysReachTheFocusOnlyWhileVisibleAndInsideTheTopPopup) {
  CLogSprite page("page", &m_Log, true);
  ASSERT_TRUE(page.Make(&m_Wnd, nullptr, Rect(0, 0, 400, 400)));
  CLogPopup dialog;
  ASSERT_TRUE(dialog.Make(&m_Wnd, Rect(50, 50, 200, 200)));
  CLogSprite field("field", &m_Log, true);
  ASSERT_TRUE(field.Make(&m_Wnd, &dialog, Rect(10, 10, 50, 20)));
  struct Case {
    CMessageSprite* focus;
    bool dialogOpen, focusShown;
    Log heard;
  };
  const Case cases[] = {
      {&page, false, true, {"page key 88", "page keyup 88", "page char 88"}},
      {&page, false, false, {}},
      {&page, true, true, {}},
      {&field, true, true, {"field key 88", "field keyup 88", "field char 88"}},
  };
  long time = 0;
  for (const Case& c : cases) {
    if (c.dialogOpen) m_Wnd.Popup(&dialog);
    m_Wnd.Focus(c.focus, false);
    c.focus->ShowSprite(c.focusShown);
    m_Log.clear();
    KeyEvent e = Key('X', time += 1000);
    m_Wnd.OnKeyDown(e);
    m_Wnd.OnKeyUp(e);
    m_Wnd.OnChar(e);
    EXPECT_EQ(m_Log, c.heard) << (c.focus == &page ? "page" : "field") << " dialog " << c.dialogOpen;
    c.focus->ShowSprite(true);
    if (c.dialogOpen) m_Wnd.RemovePopup(&dialog);
  }
  // Tab moves the focus and reaches no sprite.
  m_Wnd.Focus(nullptr, false);
  m_Log.clear();
  KeyEvent tab = Key(WXK_TAB, time += 1000);
  m_Wnd.OnKeyDown(tab);
  EXPECT_TRUE(m_Log.empty());
  EXPECT_EQ(m_Wnd.GetFocus(), &page);
}

TEST_F(RenderWindowInputTest, ALeftPressFocusesTheDeepestSpriteUnderItThatAcceptsTheFocus) {
  CLogSprite page("page", &m_Log), group("group", &m_Log), field("field", &m_Log, true);
  ASSERT_TRUE(page.Make(&m_Wnd, nullptr, Rect(100, 100, 400, 400)));
  ASSERT_TRUE(group.Make(&m_Wnd, &page, Rect(10, 10, 200, 200)));
  ASSERT_TRUE(field.Make(&m_Wnd, &group, Rect(10, 10, 50, 20)));
  CLogSprite holder("holder", &m_Log);
  ASSERT_TRUE(holder.Make(&m_Wnd, nullptr, Rect(150, 0, 50, 100)));
  struct Case {
    Point at;
    bool active, captured;
    CMessageSprite* focus;
    Log heard;
  };
  const Case cases[] = {
      // Not active: the click that activates the window reaches nobody.
      {Point(125, 125), false, false, nullptr, {}},
      {Point(125, 125), true, false, &field, {"page down 25,25", "group down 15,15", "field down 5,5"}},
      // Not on a focusable sprite: the focus stays.
      {Point(300, 300), true, false, &field, {"page down 200,200", "group down 190,190"}},
      {Point(480, 480), true, false, &field, {"page down 380,380"}},
  };
  for (const Case& c : cases) {
    m_Wnd.ActivateWindow(c.active);
    m_Log.clear();
    MouseEvent e = Mouse(c.at);
    EXPECT_TRUE(m_Wnd.OnLButtonDown(e));
    EXPECT_EQ(m_Log, c.heard) << At(c.at);
    EXPECT_EQ(m_Wnd.GetFocus(), c.focus) << At(c.at);
  }
  // A press taken by a capture, within 32 pixels of its sprite, still focuses what lies
  // under it.
  m_Wnd.Focus(nullptr, false);
  holder.SetMouseCapture();
  m_Log.clear();
  MouseEvent e = Mouse(Point(125, 125));
  m_Wnd.OnLButtonDown(e);
  EXPECT_EQ(m_Log, Log{"holder down -25,125"});
  EXPECT_EQ(m_Wnd.GetFocus(), &field);
  // One farther away ends the capture first and reaches what lies under it, as it does once
  // the one-second check has run.
  m_Log.clear();
  MouseEvent far = Mouse(Point(300, 300));
  m_Wnd.OnLButtonDown(far);
  EXPECT_EQ(m_Log, (Log{"holder lost", "page down 200,200", "group down 190,190"}));
  EXPECT_TRUE(m_Wnd.GetMouseCaptures().empty());
}

TEST_F(RenderWindowInputTest, TheCaptureCheckKeepsSpritesWithin32PixelsAndDropsTheRest) {
  struct Case {
    Point pointer;
    bool visible, pageShown, registered;
    bool kept;
    Log heard;
  };
  // The sprite covers x 100..149 and y 100..149 of a page over the whole window.
  const Case cases[] = {
      {Point(120, 120), true, true, true, true, {}},
      {Point(180, 120), true, true, true, true, {}},   // 30 past the right edge
      {Point(183, 120), true, true, true, false, {"holder lost"}},
      {Point(70, 181), true, true, true, true, {}},
      {Point(67, 120), true, true, true, false, {"holder lost"}},
      {Point(120, 120), false, true, true, false, {"holder lost"}},
      // On a page switched away: nobody sees it, so it takes no clicks.
      {Point(120, 120), true, false, true, false, {"holder lost"}},
      // Unregistered without the window hearing of it: dropped without a call.
      {Point(120, 120), true, true, false, false, {}},
  };
  for (const Case& c : cases) {
    Log log;
    CLogSprite page("page", &log);
    ASSERT_TRUE(page.Make(&m_Wnd, nullptr, Rect(0, 0, 400, 400)));
    CLogSprite holder("holder", &log);
    ASSERT_TRUE(holder.Make(&m_Wnd, &page, Rect(100, 100, 50, 50)));
    holder.SetMouseCapture();
    holder.ShowSprite(c.visible);
    page.ShowSprite(c.pageShown);
    if (!c.registered) g_MemID.InvalidMemory(holder.m_nMemID);
    m_Wnd.m_ptPointer = c.pointer;
    m_Wnd.VerifyMouseCapturesList();
    EXPECT_EQ(m_Wnd.GetMouseCaptures().size(), c.kept ? 1u : 0u) << At(c.pointer);
    EXPECT_EQ(m_Wnd.HoldsToolkitCapture(), c.kept) << At(c.pointer);
    EXPECT_EQ(log, c.heard) << At(c.pointer);
    if (c.kept) holder.ReleaseMouseCapture();
  }
}

// A hovered sprite holds the capture, as the photo list does under the pointer: closing the
// window lets go of it and of the toolkit's grab, which would otherwise outlive the window.
TEST(RenderWindowInput, ClosingTheWindowDropsTheCaptureAndTheToolkitGrab) {
  CTestWindow wnd;
  ASSERT_TRUE(wnd.Create());
  Log log;
  CLogSprite holder("holder", &log);
  ASSERT_TRUE(holder.Make(&wnd, nullptr, Rect(100, 100, 50, 50)));
  holder.SetMouseCapture();
  ASSERT_TRUE(wnd.HoldsToolkitCapture());
  wnd.CloseWindow();
  EXPECT_TRUE(wnd.GetMouseCaptures().empty());
  EXPECT_FALSE(wnd.HoldsToolkitCapture());
}

TEST(RenderWindowInput, AtScale2AClickIsTestedAndDeliveredInLogicalPixels) {
  CTestWindow wnd;
  wnd.m_dDensity = 200;
  ASSERT_TRUE(wnd.Create());
  ASSERT_EQ(wnd.GetDisplayScale(), 2.0);
  wnd.SetClientSizeCache(Size(2000, 1200));
  wnd.RenderOneTime(1);
  wnd.ActivateWindow(true);
  Log log;
  CLogSprite left("left", &log), right("right", &log);
  ASSERT_TRUE(left.Make(&wnd, nullptr, Rect(0, 0, 120, 120)));
  ASSERT_TRUE(right.Make(&wnd, nullptr, Rect(150, 0, 100, 100)));
  MouseEvent e;
  e.position = Point(200, 100);
  wnd.OnRButtonDown(e);
  e.position = Point(320, 20);
  wnd.OnRButtonDown(e);
  EXPECT_EQ(log, (Log{"left rdown 100,50", "right rdown 10,10"}));
}

TEST_F(RenderWindowInputTest, FilesGoToTheSpriteUnderThePointAndElseAreRefused) {
  CLogSprite album("album", &m_Log), panel("panel", &m_Log);
  ASSERT_TRUE(album.Make(&m_Wnd, nullptr, Rect(0, 0, 300, 300)));
  ASSERT_TRUE(panel.Make(&m_Wnd, nullptr, Rect(400, 0, 100, 100)));
  panel.m_bTakesFiles = false;
  wxArrayString files;
  files.Add(wxS("/photos/a.jpg"));
  files.Add(wxS("/photos/b.jpg"));
  EXPECT_TRUE(m_Wnd.OnDragOver(10, 20));
  EXPECT_TRUE(m_Wnd.OnDropFiles(Point(10, 20), files));
  EXPECT_FALSE(m_Wnd.OnDropFiles(Point(410, 20), files));
  EXPECT_FALSE(m_Wnd.OnDragOver(700, 20));
  EXPECT_FALSE(m_Wnd.OnDropFiles(Point(700, 20), files));
  EXPECT_FALSE(m_Wnd.OnDropFiles(Point(10, 20), wxArrayString()));
  EXPECT_EQ(m_Log, (Log{"album drag 10,20", "album drop 10,20 2", "panel drop 10,20 2"}));
}

TEST_F(RenderWindowInputTest, TheCursorIsChosenByTheCapturesInOrderElseByTheSpriteUnderThePointer) {
  CLogSprite a("a", &m_Log), b("b", &m_Log), under("under", &m_Log);
  ASSERT_TRUE(a.Make(&m_Wnd, nullptr, Rect(0, 0, 10, 10)));
  ASSERT_TRUE(b.Make(&m_Wnd, nullptr, Rect(20, 0, 10, 10)));
  ASSERT_TRUE(under.Make(&m_Wnd, nullptr, Rect(100, 100, 100, 100)));
  m_Wnd.m_ptPointer = Point(150, 150);
  m_Wnd.OnSetCursor();
  a.SetMouseCapture();
  b.SetMouseCapture();
  a.m_bSetsCursor = false;
  m_Wnd.OnSetCursor();
  a.m_bSetsCursor = true;
  m_Wnd.OnSetCursor();
  EXPECT_EQ(m_Log, (Log{"under cursor 50,50", "a cursor 150,150", "b cursor 130,150", "a cursor 150,150"}));
}
