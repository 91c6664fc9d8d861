/*
 * Exercises how a tree of sprites routes input, focus and menu updates to its children. The tests
 * build small trees on a fake window, call the handlers of the top sprite directly, and read the
 * outcome from a log shared by recording sprites or from flags on the sprites. Child order matters
 * throughout: a hit test prefers the later child, while focus tables and menu updates run from the
 * first child on. A last test covers the value exchange defaults of a dialog control.
 */
#include "MessageSprite.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "FakeRenderWindow.h"

namespace {
// Logs every input call it gets as "name:handler(x,y)" and passes nothing on.
class CRecorder : public CMessageSprite {
 public:
  // Keeps only a pointer to the log, which must outlive the recorder. Recorders of one test share
  // it, so it also shows the order of calls between sprites.
  CRecorder(std::string name, std::vector<std::string>* log) : m_strName(std::move(name)), m_pLog(log) {}

  void OnHorizontalWheel(Point pt, short d) override { Log("HWheel", pt, d); }
  // Scales the factor by ten before cutting it to an int, so 0.5 is logged as "+5" and not lost as
  // zero.
  void OnTrackZoom(Point pt, double m) override { Log("Zoom", pt, int(m * 10)); }
  void OnMouseWheel(Point pt, short d) override { Log("Wheel", pt, d); }
  // The shift state stands in for the whole event: a logged "+1" shows that the caller's event
  // came through.
  void OnMouseMove(Point pt, MouseEvent& e) override { Log("Move", pt, e.ShiftDown()); }
  void OnLButtonDown(Point pt, MouseEvent& e) override { Log("LDown", pt, e.ShiftDown()); }
  void OnLButtonUp(Point pt, MouseEvent& e) override { Log("LUp", pt, e.ShiftDown()); }
  void OnRButtonDown(Point pt, MouseEvent& e) override { Log("RDown", pt, e.ShiftDown()); }
  void OnRButtonUp(Point pt, MouseEvent& e) override { Log("RUp", pt, e.ShiftDown()); }
  void OnLButtonDbClk(Point pt, MouseEvent& e) override { Log("DbClk", pt, e.ShiftDown()); }
  bool OnSetCursor(Point pt) override {
    Log("Cursor", pt, 0);
    return m_bAnswer;
  }
  bool OnDragOver(Point pt) override {
    Log("Drag", pt, 0);
    return m_bAnswer;
  }
  bool OnDropFile(Point pt, const wxArrayString& files) override {
    Log("Drop", pt, int(files.size()));
    return m_bAnswer;
  }
  bool OnUpdateMenu(UpdateMenuEvent& event) override {
    m_pLog->push_back(m_strName + ":Update");
    // Touches the event only when answering, so a silent sprite leaves it as it was.
    if (m_bAnswer) event.Enable(false);
    return m_bAnswer;
  }
  void OnLossMouseCapture() override { m_pLog->push_back(m_strName + ":Lost"); }
  bool AcceptFocus() override { return m_bAcceptFocus; }

  bool m_bAnswer = true;
  bool m_bAcceptFocus = false;

 private:
  void Log(const char* what, Point pt, int arg) {
    // A zero argument leaves out the suffix, and a negative one keeps its sign after the plus:
    // -120 gives "+-120".
    m_pLog->push_back(m_strName + ":" + what + "(" + std::to_string(pt.x) + "," + std::to_string(pt.y) + ")" +
                      (arg ? "+" + std::to_string(arg) : ""));
  }
  std::string m_strName;
  std::vector<std::string>* m_pLog;
};

// Adds a child on top of those already there. The child gets its parent but a null window; only
// the root is created with one. It enters the list only once Create has succeeded.
bool AddChild(CSprite& parent, CSprite& child, Rect rect, unsigned id = 0) {
  if (!child.Create(&parent, nullptr, id, rect, 0)) return false;
  parent.m_rgpChild.push_back(&child);
  return true;
}

// The framework builds a new fixture for each test, so the log starts empty. Both members outlive
// the sprites, which are locals of the test bodies.
class MessageSpriteTest : public ::testing::Test {
 protected:
  CFakeRenderWindow wnd;
  std::vector<std::string> log;
};
}  // namespace

// Defaults pass each input to the interactive child under the point, in its coordinates,
// down through containers that keep the default.
TEST_F(MessageSpriteTest, DefaultHandlersForwardToTheChildUnderThePoint) {
  CMessageSprite top, mid;
  CRecorder leaf("leaf", &log), beside("beside", &log);
  ASSERT_TRUE(top.Create(nullptr, &wnd, 0, Rect(0, 0, 100, 100), 0));
  ASSERT_TRUE(AddChild(top, mid, Rect(10, 10, 50, 50)));
  // In top's coordinates leaf starts at 10 + 5 = 15 and ends at 24. The point (17,18) is therefore
  // (7,8) in mid and (2,3) in leaf, the position that each expected log entry shows.
  ASSERT_TRUE(AddChild(mid, leaf, Rect(5, 5, 10, 10)));
  ASSERT_TRUE(AddChild(top, beside, Rect(70, 0, 30, 30)));
  MouseEvent mouse;
  mouse.modifiers.shift = true;
  wxArrayString files;
  files.Add("a.jpg");
  files.Add("b.jpg");

  struct Case {
    const char* name;
    std::function<bool(Point)> call;  // on top; what the handler returned, true for the others
    const char* logged;
    bool answers;  // the handler returns the child's answer
  };
  const Case cases[] = {
      {"move", [&](Point p) { top.OnMouseMove(p, mouse); return true; }, "leaf:Move(2,3)+1", false},
      {"left down", [&](Point p) { top.OnLButtonDown(p, mouse); return true; }, "leaf:LDown(2,3)+1", false},
      {"left up", [&](Point p) { top.OnLButtonUp(p, mouse); return true; }, "leaf:LUp(2,3)+1", false},
      {"right down", [&](Point p) { top.OnRButtonDown(p, mouse); return true; }, "leaf:RDown(2,3)+1", false},
      {"right up", [&](Point p) { top.OnRButtonUp(p, mouse); return true; }, "leaf:RUp(2,3)+1", false},
      {"double click", [&](Point p) { top.OnLButtonDbClk(p, mouse); return true; }, "leaf:DbClk(2,3)+1", false},
      {"wheel", [&](Point p) { top.OnMouseWheel(p, -120); return true; }, "leaf:Wheel(2,3)+-120", false},
      {"horizontal wheel", [&](Point p) { top.OnHorizontalWheel(p, 120); return true; }, "leaf:HWheel(2,3)+120", false},
      {"zoom", [&](Point p) { top.OnTrackZoom(p, 0.5); return true; }, "leaf:Zoom(2,3)+5", false},
      {"cursor", [&](Point p) { return top.OnSetCursor(p); }, "leaf:Cursor(2,3)", true},
      {"drag", [&](Point p) { return top.OnDragOver(p); }, "leaf:Drag(2,3)", true},
      {"drop", [&](Point p) { return top.OnDropFile(p, files); }, "leaf:Drop(2,3)+2", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    EXPECT_TRUE(c.call(Point(17, 18)));
    // Comparing the whole log also proves that beside was not called and that leaf was called just
    // once.
    EXPECT_EQ(log, std::vector<std::string>{c.logged});
    leaf.m_bAnswer = false;
    // Only cursor, drag and drop hand back leaf's refusal; the lambdas for the void handlers
    // return true regardless.
    EXPECT_EQ(c.call(Point(17, 18)), !c.answers);
    leaf.m_bAnswer = true;
    // A container with no interactive child under the point calls nobody.
    log.clear();
    // This is (30,30) in mid, inside it but beyond leaf.
    c.call(Point(40, 40));
    EXPECT_TRUE(log.empty());
  }
  // With nobody under the point the cursor becomes the arrow, and files are refused.
  wnd.SetCursorKind(CursorKind::Hand);
  // (5,95) misses both mid and beside. The cursor was set to the hand first, so that the change to
  // the arrow can be seen.
  EXPECT_TRUE(top.OnSetCursor(Point(5, 95)));
  EXPECT_EQ(wnd.GetCursorKind(), CursorKind::Arrow);
  EXPECT_FALSE(top.OnDragOver(Point(5, 95)));
  EXPECT_FALSE(top.OnDropFile(Point(5, 95), files));
}

TEST_F(MessageSpriteTest, HitTestTakesTheTopmostLiveInteractiveChild) {
  CMessageSprite top;
  CRecorder under("under", &log), over("over", &log), hidden("hidden", &log), removed("removed", &log);
  CSprite plain;
  ASSERT_TRUE(top.Create(nullptr, &wnd, 0, Rect(0, 0, 100, 100), 0));
  ASSERT_TRUE(AddChild(top, under, Rect(0, 0, 50, 50)));
  ASSERT_TRUE(AddChild(top, over, Rect(20, 20, 50, 50)));
  ASSERT_TRUE(AddChild(top, hidden, Rect(0, 0, 100, 100)));
  ASSERT_TRUE(AddChild(top, removed, Rect(0, 0, 100, 100)));
  ASSERT_TRUE(AddChild(top, plain, Rect(0, 0, 100, 100)));
  // hidden, removed and plain each cover all of top and come after over, so any of them would win
  // the cases below if the hit test did not skip it.
  hidden.ShowSprite(false);
  removed.m_bRemoved = true;
  // Disabled children are hit all the same; the window and widgets look at the flag.
  over.Enable(false);

  struct Case {
    Point at;
    const CMessageSprite* expected;
  };
  // under spans 0 to 49 and over 20 to 69 on both axes, so the points sit on or just past those
  // edges.
  const Case cases[] = {
      {Point(30, 30), &over},  // overlap: the later child
      {Point(19, 19), &under},
      {Point(69, 69), &over},
      {Point(70, 30), nullptr},  // right and bottom edges are outside
      {Point(50, 10), nullptr},
      {Point(-1, 0), nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(top.GetSpriteUnderCursor(c.at), c.expected) << c.at.x << "," << c.at.y;
  }
  // The later child is also the one painted on top.
  CTarnholtImage8 canvas;
  ASSERT_TRUE(canvas.Create(100, 100));
  std::fill_n(under.m_BmpBase.m_pBuffer, under.m_BmpBase.m_nTotalPixel, CPixel8(255, 0, 0, 255));
  std::fill_n(over.m_BmpBase.m_pBuffer, over.m_BmpBase.m_nTotalPixel, CPixel8(0, 255, 0, 255));
  std::fill_n(canvas.m_pBuffer, canvas.m_nTotalPixel, CPixel8());
  top.MergeBlock(&canvas, 0, 0, 100, 100, true, Rect());
  // The same two points as in the hit test, so painting and hit testing must agree on the order.
  EXPECT_EQ(canvas.GetPixel(30, 30), CPixel8(0, 255, 0, 255));
  EXPECT_EQ(canvas.GetPixel(19, 19), CPixel8(255, 0, 0, 255));
  // A hidden container hides what lies in it.
  CRecorder inner("inner", &log);
  ASSERT_TRUE(AddChild(hidden, inner, Rect(0, 0, 10, 10)));
  // inner is itself visible and covers this point, so the null result comes from the state of its
  // container.
  EXPECT_EQ(hidden.GetSpriteUnderCursor(Point(1, 1)), nullptr);
}

TEST_F(MessageSpriteTest, FocusTableIsDepthFirstOverVisibleAcceptingSprites) {
  CMessageSprite top;
  CRecorder a("a", &log), a1("a1", &log), b("b", &log), b1("b1", &log), c("c", &log), d("d", &log);
  CSprite box;  // not interactive, but its children count
  ASSERT_TRUE(top.Create(nullptr, &wnd, 0, Rect(0, 0, 100, 100), 0));
  ASSERT_TRUE(AddChild(top, a, Rect(0, 0, 10, 10)));
  ASSERT_TRUE(AddChild(a, a1, Rect(0, 0, 10, 10)));
  ASSERT_TRUE(AddChild(top, b, Rect(0, 0, 10, 10)));
  ASSERT_TRUE(AddChild(b, b1, Rect(0, 0, 10, 10)));
  ASSERT_TRUE(AddChild(top, box, Rect(0, 0, 10, 10)));
  ASSERT_TRUE(AddChild(box, c, Rect(0, 0, 10, 10)));
  ASSERT_TRUE(AddChild(top, d, Rect(0, 0, 10, 10)));
  // All rectangles coincide, so only the tree order can decide the order of the table.
  a.m_bAcceptFocus = a1.m_bAcceptFocus = b1.m_bAcceptFocus = c.m_bAcceptFocus = d.m_bAcceptFocus = true;
  // b refuses the focus itself but its child is visited; d is hidden.
  d.ShowSprite(false);
  std::vector<CMessageSprite*> table;
  top.BuildFocusTable(&table);
  // A parent comes before its children, b1 is reached through b, and c through the plain box.
  EXPECT_EQ(table, (std::vector<CMessageSprite*>{&a, &a1, &b1, &c}));
  // A hidden container takes its subtree out.
  b.ShowSprite(false);
  table.clear();
  top.BuildFocusTable(&table);
  EXPECT_EQ(table, (std::vector<CMessageSprite*>{&a, &a1, &c}));
}

TEST_F(MessageSpriteTest, FocusGroupPassesTheStateToTheRememberedChild) {
  CMessageSprite group, first, second;
  CSprite plain;
  ASSERT_TRUE(group.Create(nullptr, &wnd, 0, Rect(0, 0, 100, 100), 0));
  ASSERT_TRUE(AddChild(group, first, Rect(0, 0, 10, 10)));
  ASSERT_TRUE(AddChild(group, second, Rect(0, 0, 10, 10)));
  ASSERT_TRUE(AddChild(group, plain, Rect(0, 0, 10, 10)));
  // Cleared so that the check below can only pass if Focus sets it.
  group.m_bRedraw = false;

  // With no child remembered yet, the state goes to both interactive children. The index ends at
  // 1, the place of second in the child list; plain, at 2, does not take it.
  EXPECT_TRUE(group.Focus(true));
  EXPECT_TRUE(first.m_bFocus);
  EXPECT_TRUE(second.m_bFocus);
  EXPECT_EQ(group.m_nFocusChild, 1);
  EXPECT_TRUE(group.m_bRedraw);
  // From now on only the remembered child follows.
  EXPECT_TRUE(group.Focus(false));
  EXPECT_TRUE(first.m_bFocus);
  EXPECT_FALSE(second.m_bFocus);
  // An unchanged state passes nothing down.
  second.m_bFocus = true;
  EXPECT_TRUE(group.Focus(false));
  EXPECT_TRUE(second.m_bFocus);
}

TEST_F(MessageSpriteTest, UpdateMenuStopsAtTheFirstChildThatAnswers) {
  CMessageSprite top;
  CRecorder silent("silent", &log), answering("answering", &log), after("after", &log);
  CSprite plain;
  ASSERT_TRUE(top.Create(nullptr, &wnd, 0, Rect(0, 0, 100, 100), 0));
  ASSERT_TRUE(AddChild(top, plain, Rect(0, 0, 10, 10)));
  ASSERT_TRUE(AddChild(top, silent, Rect(0, 0, 10, 10)));
  ASSERT_TRUE(AddChild(top, answering, Rect(0, 0, 10, 10)));
  ASSERT_TRUE(AddChild(top, after, Rect(0, 0, 10, 10)));
  silent.m_bAnswer = false;
  // Visibility does not matter here.
  answering.ShowSprite(false);
  UpdateMenuEvent event;
  EXPECT_TRUE(top.OnUpdateMenu(event));
  // plain is passed over, silent is asked but declines, and the missing entry for after shows that
  // the walk ended at answering.
  EXPECT_EQ(log, (std::vector<std::string>{"silent:Update", "answering:Update"}));
  // The flag tells that Enable was called, whatever value it was given; here that value was false.
  EXPECT_TRUE(event.enableSet);
  answering.m_bAnswer = after.m_bAnswer = false;
  // When each child declines, the caller learns that nobody handled the update.
  EXPECT_FALSE(top.OnUpdateMenu(event));
}

TEST_F(MessageSpriteTest, DialogControlDefaultsExchangeNothing) {
  CDialogControl control;
  wchar_t buffer[8] = L"xxxxxxx";
  // The buffer starts full of x, so an empty result proves that a terminator was written.
  control.GetValueString(buffer, 8, 0);
  EXPECT_EQ(std::wstring(buffer), L"");
  control.GetValueString(nullptr, 8, 0);
  buffer[0] = L'x';
  // A size of zero leaves no room even for the terminator, so the x restored above must survive.
  // The null buffer before it must likewise be left alone.
  control.GetValueString(buffer, 0, 0);
  EXPECT_EQ(buffer[0], L'x');
  control.SetValue(L"5");
  control.GetValueString(buffer, 8, 0);
  // The default SetValue keeps nothing, so the "5" does not come back.
  EXPECT_EQ(std::wstring(buffer), L"");
}
