// The edit view hosting its object on a real edit page of the fake window: attaching and the
// options panel, the pointer route (tool points, Space, children, capture, double clicks),
// panning, the keys, the message and command table, the coordinate services at every zoom,
// and the tool page's grid, selection and polling.
#include "SEditView.h"

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

#include "BVLayer.h"
#include "MainWindowServices.h"
#include "PopupSprite.h"
#include "support/ToolHarness.h"

namespace {

// A tool that writes down every call it gets and answers as the test says. Id 16 has a button
// on the tool page.
class CProbeTool : public CTool {
 public:
  // Gives the probe a panel with a single item, kFirstPanelItem, which the tests below address as
  // 30001. If the base class refuses the id or the icon, no panel is built.
  bool Create(unsigned int nID, CTarnholtImage8* pIcon, const wchar_t* pszName) override {
    if (!CTool::Create(nID, pIcon, pszName)) return false;
    const PANEL_ITEM items[] = {{kFirstPanelItem, Rect(0, 5, 60, 30), 1, nullptr, nullptr, nullptr}};
    return CreateOptionsPanel(&m_Panel, 250, items);
  }
  // The call is logged before the answer is given, so a refused entry still shows up as "enter" in
  // the list.
  bool OnEnterTool() override {
    Log("enter");
    return m_bEnter;
  }
  void OnLeaveTool() override { Log("leave"); }
  // Not logged: a switch that is refused because of this answer leaves the call list empty, and
  // the tests rely on that.
  bool InDisable() override { return m_bStay; }
  // Each pointer handler puts the button and the tool point into one string. A left press at (10,
  // 20) becomes "ldown 10,20", so a whole gesture can be compared as a list of strings.
  bool OnButtonDown(bool left, Point pt, MouseEvent&) override {
    return Answer(std::string(left ? "ldown " : "rdown ") + At(pt));
  }
  bool OnButtonUp(bool left, Point pt, MouseEvent&) override {
    return Answer(std::string(left ? "lup " : "rup ") + At(pt));
  }
  bool OnDbClick(bool, Point pt, MouseEvent&) override { return Answer("dbl " + At(pt)); }
  // Writes the button state, the previous point and the new one: "move L 10,20 14,26" is a left
  // drag from (10, 20) to (14, 26).
  bool OnMouseMove(MouseEvent&, bool left, Point prev, Point pt) override {
    return Answer(std::string("move ") + (left ? "L " : "- ") + At(prev) + " " + At(pt));
  }
  bool OnKeyStateChanged(KeyEvent& e) override { return Answer("state " + std::to_string(e.GetKeyCode())); }
  // Key-downs and typed characters arrive through this same method. The suffix keeps them apart,
  // as in "char 127 down" for Delete and "char 97 typed" for the letter a.
  bool OnChar(unsigned short code, bool keyDown, KeyEvent&) override {
    return Answer("char " + std::to_string(code) + (keyDown ? " down" : " typed"));
  }
  void OnLossCapture() override { Log("loss"); }
  void ProcessMessage(wxSharedPtr<SPRITE_MES> m) override {
    Log("msg " + std::to_string(m->nMsg) + " " + std::to_string(m->wParam));
  }
  // Paints one opaque red pixel, which the overlay test then looks for at the same coordinates.
  void OnRender(CTarnholtImage8* canvas, unsigned int) override {
    Log("render");
    canvas->PutPixel(3, 2, CPixel8(255, 0, 0, 255));
  }

  // Hands over the list and leaves an empty one behind, so each check sees just the calls made
  // since the last one.
  std::vector<std::string> Take() { return std::exchange(m_rgCalls, {}); }
  // The probe's answers: whether OnEnterTool accepts, whether the tool insists on staying, and
  // whether the input handlers claim to have used the event.
  bool m_bEnter = true, m_bStay = false, m_bHandle = true;
  CPanelSprite m_Panel;

 private:
  static std::string At(Point p) { return std::to_string(p.x) + "," + std::to_string(p.y); }
  void Log(const std::string& call) { m_rgCalls.push_back(call); }
  // Logs first and then answers with m_bHandle, so a call that the tool declines is recorded just
  // like one it uses.
  bool Answer(const std::string& call) {
    Log(call);
    return m_bHandle;
  }
  std::vector<std::string> m_rgCalls;
};

// A child sprite of the view that counts what reaches it.
class CCountingChild : public CMessageSprite {
 public:
  void OnLButtonDown(Point, MouseEvent&) override { ++m_nPresses; }
  void OnLButtonDbClk(Point, MouseEvent&) override { ++m_nDoubleClicks; }
  int m_nPresses = 0, m_nDoubleClicks = 0;
};

using Calls_t = std::vector<std::string>;

// The main window's naming of the current edit document, for the dialogs, while it lives.
class CEditDocument : public IMainWindowServices {
 public:
  // The members are initialised before the body runs, so m_pPrevious holds the services that were
  // set before this object took their place. The destructor puts them back, which means nested
  // instances must end in reverse order.
  explicit CEditDocument(CBVDoc* doc) : m_pDoc(doc), m_pPrevious(MainWindowServices()) { SetMainWindowServices(this); }
  ~CEditDocument() { SetMainWindowServices(m_pPrevious); }
  CBVDoc* GetCurEditingDoc() override { return m_pDoc; }
  IDocumentHistory* GetCurHistory() override { return nullptr; }
  CSprite* GetMainTabFrame() override { return nullptr; }
  void PrepareMenu(CSMenu*, int, CSMenu**, CBVDoc*) override {}
  bool AddMaskWithName(const wchar_t*) override { return false; }
  void RefreshCurDir() override {}

 private:
  CBVDoc* m_pDoc;
  IMainWindowServices* m_pPrevious;
};

class EditViewInputTest : public ToolHarness {
 protected:
  // The base set-up comes first because the probe's icon is taken from g_Tools. The probe is
  // registered for the length of one test; the view gives a registered tool its panel and
  // messages.
  void SetUp() override {
    ToolHarness::SetUp();
    ASSERT_TRUE(probe.Create(16, g_Tools.m_ImageList[7], L"Probe"));
    registered.emplace(&probe);
  }
  // The harness is taken down while the probe is still registered, and the registration ends after
  // that.
  void TearDown() override {
    ToolHarness::TearDown();
    registered.reset();
  }
  // A base layer of w x h, grey, shown at ratio (0 the best fit) from the top-left corner.
  void Picture(int w, int h, double ratio = 0) {
    // An ASSERT in this helper returns from the helper alone, and the test goes on. AddImageLayer
    // is expected to answer 1 for the first layer; the tests that add a second one expect 2.
    CTarnholtImage16 image;
    ASSERT_TRUE(image.Create(uint32_t(w), uint32_t(h)));
    std::fill_n(image.m_pBuffer, image.m_nTotalPixel, CPixel16(30000, 30000, 30000, 65535));
    ASSERT_EQ(page->m_Doc.AddImageLayer(&image, L"base", -1), 1);
    FitView();
    // SetRatio is followed by CaculateRect with the picture point that belongs in the corner, here
    // (0, 0). With ratio 0 the result of FitView stands.
    if (ratio > 0) {
      view->SetRatio(ratio);
      view->CaculateRect(Point(0, 0));
    }
  }
  // Selects the probe and forgets what that cost it.
  void Install() {
    // Taking the calls here drops the "enter", so a test that uses Install starts from an empty
    // list.
    view->SelectTool(&probe);
    ASSERT_EQ(view->GetObject(), &probe);
    probe.Take();
  }
  std::vector<std::string> Calls() { return probe.Take(); }
  bool HasChild(const CSprite* sprite) const {
    return std::find(view->m_rgpChild.begin(), view->m_rgpChild.end(), sprite) != view->m_rgpChild.end();
  }
  size_t Posted(unsigned long long command) const {
    size_t n = 0;
    // The comparison adds 0 or 1 for each menu command posted to the view, giving the number of
    // posts that carry this command id.
    for (const SPRITE_MES& m : wnd.PostedTo(view, SPM_MENU_COMMAND)) n += m.wParam == command;
    return n;
  }
  CPanelSprite& Buttons() { return page->m_ToolPage.m_Panel; }
  // Also false when the page has no button with this id, so EXPECT_FALSE(Checked(id)) does not
  // prove that the button exists. Enabled works the same way.
  bool Checked(unsigned int id) { return Buttons().GetItem(id) && Buttons().GetItem(id)->bChecked; }
  bool Enabled(unsigned int id) { return Buttons().GetItem(id) && Buttons().GetItem(id)->bEnabled; }
  // A click on a tool page button, as its panel reports it.
  void Click(unsigned int id) {
    // The id travels as the message's wParam, and the button panel is named as sender. No button
    // is looked up, so a test can also send an id that the grid does not have, such as 3.
    page->m_ToolPage.PostMessage(SPM_PANEL_ITEM_CLICKED, id, 0, &Buttons());
    Deliver();
  }

  CProbeTool probe;
  // Declared after the probe it points to, so it is destroyed before the probe.
  std::optional<CRegisteredTool> registered;
};

TEST_F(EditViewInputTest, AHostedToolShowsItsPanelAtItsPlaceAndLosesItUnfreedOnDetach) {
  view->SelectTool(&probe);
  EXPECT_EQ(Calls(), Calls_t{"enter"});
  // Hosting sets the tool's pointer to the view, and detaching clears it again.
  EXPECT_EQ(probe.m_pEditView, view);
  EXPECT_TRUE(HasChild(&probe.m_Panel));
  EXPECT_EQ(probe.m_Panel.GetParent(), view);
  // The view gives the panel its place when the tool is hosted. The tool itself only supplies the
  // panel's contents.
  EXPECT_EQ(probe.m_Panel.m_rectInParent, Rect(300, 0, 400, 40));
  EXPECT_TRUE(Checked(16));
  EXPECT_TRUE(Enabled(CSToolPage::kNoToolID));
  EXPECT_TRUE(view->m_Overlay.IsVisible(false));
  EXPECT_TRUE(view->m_Cursor.IsVisible(false));

  view->SelectTool(nullptr);
  EXPECT_EQ(Calls(), Calls_t{"leave"});
  EXPECT_EQ(view->GetObject(), nullptr);
  EXPECT_FALSE(HasChild(&probe.m_Panel));
  EXPECT_EQ(probe.m_Panel.GetParent(), nullptr);
  // The item is still there after the detach: the view only unlinks the panel, which belongs to
  // the tool and can be shown again by a later SelectTool.
  EXPECT_TRUE(probe.m_Panel.GetItem(30001));
  // Left, the tool no longer reaches the view.
  EXPECT_EQ(probe.m_pEditView, nullptr);
  EXPECT_FALSE(Checked(16));
  EXPECT_FALSE(Enabled(CSToolPage::kNoToolID));
  EXPECT_FALSE(view->m_Overlay.IsVisible(false));
}

TEST_F(EditViewInputTest, AForeignObjectGetsNoPanelAndNoMessages) {
  CProbeTool foreign;
  // Carries the probe's id 16 but is not registered itself, so a matching id is not enough to get
  // a panel or messages.
  ASSERT_TRUE(foreign.Create(16, g_Tools.m_ImageList[7], L"Foreign"));
  // SetObject hosts the tool without OnEnterTool, which is why the list below is expected to hold
  // not even an "enter".
  view->SetObject(&foreign);
  EXPECT_EQ(foreign.m_pEditView, view);
  EXPECT_FALSE(HasChild(&foreign.m_Panel));
  view->PostMessage(SPM_MENU_COMMAND, 500, 0, nullptr);
  view->PostMessage(SPM_PANEL_ITEM_CLICKED, 30001, 0, &foreign.m_Panel);
  // A registered tool does get this progress message when it comes without a sender, as the
  // message table further down shows.
  view->PostMessage(SPM_ALGORITHM_PROGRESS, 1001, 1, nullptr);
  Deliver();
  EXPECT_EQ(foreign.Take(), Calls_t{});
  // The view holds a plain pointer to this local tool, so it has to let go before the tool goes
  // out of scope.
  view->SetObject(nullptr);
}

TEST_F(EditViewInputTest, KeysReachTheToolByTheRoutingTable) {
  struct CASE {
    bool typed;  // a character event, else a key-down
    int code;
    std::vector<std::string> calls;
  };
  const CASE cases[] = {
      {false, WXK_SHIFT, {"state 306"}},
      {false, WXK_CONTROL, {"state 308"}},
      {false, WXK_RETURN, {"char 13 down"}},
      {false, WXK_BACK, {"char 8 down"}},
      {false, WXK_DELETE, {"char 127 down"}},
      {false, WXK_NUMPAD_DELETE, {"char 127 down"}},
      {false, WXK_END, {"char 312 down"}},
      {false, WXK_HOME, {"char 313 down"}},
      {false, WXK_LEFT, {"char 314 down"}},
      {false, WXK_NUMPAD_LEFT, {"char 314 down"}},
      {false, WXK_DOWN, {"char 317 down"}},
      {false, WXK_INSERT, {"char 322 down"}},
      {false, WXK_SPACE, {}},
      {false, 'A', {}},
      {false, WXK_F1, {}},
      {true, 'a', {"char 97 typed"}},
      {true, '!', {"char 33 typed"}},
      {true, L'\u00e9', {"char 233 typed"}},
      {true, ' ', {"char 32 typed"}},
  };
  // The table fixes three rules. Modifiers arrive as state changes, editing and navigation keys as
  // key-downs with the numpad variants folded onto the main codes (numpad Left gives 314), and
  // printable keys only as typed characters. Space, A and F1 as bare key-downs reach the tool not
  // at all.
  Install();
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.code);
    if (c.typed) {
      Type(wchar_t(c.code));
    } else {
      KeyDown(c.code);
      // The release keeps a key from staying held into the next case. That matters most for Space,
      // which changes where the pointer goes.
      KeyUp(c.code);
    }
    // The modifiers' release is heard as well.
    std::vector<std::string> expected = c.calls;
    // Shift thus expects "state 306" twice, once for the press and once for the release. For the
    // other keys the release must add nothing.
    if (c.code == WXK_SHIFT || c.code == WXK_CONTROL) expected.push_back(expected[0]);
    EXPECT_EQ(Calls(), expected);
  }
}

TEST_F(EditViewInputTest, EscapeDropsTheToolAndGoesNoFurther) {
  Install();
  KeyDown(WXK_ESCAPE);
  // The tool hears only that it is left. The Escape key itself is not passed on to it.
  EXPECT_EQ(Calls(), Calls_t{"leave"});
  EXPECT_EQ(view->GetObject(), nullptr);
  EXPECT_FALSE(Enabled(CSToolPage::kNoToolID));
  // Without an object it is the view's like any key: nothing selected, nothing posted.
  KeyUp(WXK_ESCAPE);
  KeyDown(WXK_ESCAPE);
  EXPECT_EQ(Calls(), Calls_t{});
  EXPECT_TRUE(wnd.PostedTo(view, SPM_MENU_COMMAND).empty());
}

TEST_F(EditViewInputTest, AnUnusedDeleteBecomesTheDeleteCommand) {
  KeyDown(WXK_DELETE);  // no object
  // The counts in this test add up from here: one post without an object, still one after a Delete
  // the tool used, and three after two more that it declined.
  EXPECT_EQ(Posted(16009), 1u);
  Install();
  // This is the release of the press made before the tool was installed. It leaves no trace in the
  // list checked at the end.
  KeyUp(WXK_DELETE);
  KeyDown(WXK_DELETE);  // used
  EXPECT_EQ(Posted(16009), 1u);
  probe.m_bHandle = false;
  KeyUp(WXK_DELETE);
  KeyDown(WXK_DELETE);
  KeyUp(WXK_DELETE);
  KeyDown(WXK_NUMPAD_DELETE);
  EXPECT_EQ(Posted(16009), 3u);
  // The view keeps the command for itself.
  Deliver();
  // The three entries are the one used press and the two declined ones. Command 16009 does not
  // appear as a "msg" entry although the posts have been delivered by now.
  EXPECT_EQ(Calls(), (Calls_t{"char 127 down", "char 127 down", "char 127 down"}));
}

TEST_F(EditViewInputTest, MessagesReachTheToolByTheRoutingTable) {
  Picture(400, 300);
  CMessageSprite item, grandchild, stranger;
  // Three senders at different distances: a direct child of the tool's panel, a child of that
  // child, and a sprite outside the panel altogether.
  ASSERT_TRUE(item.Create(&probe.m_Panel, &wnd, 7, Rect(0, 0, 10, 10), 0));
  probe.m_Panel.m_rgpChild.push_back(&item);
  ASSERT_TRUE(grandchild.Create(&item, &wnd, 9, Rect(0, 0, 5, 5), 0));
  ASSERT_TRUE(stranger.Create(nullptr, &wnd, 8, Rect(0, 0, 10, 10), 0));
  struct CASE {
    unsigned int msg;
    unsigned long long wParam;
    CMessageSprite* sender;
    bool reaches;
  };
  std::vector<CASE> cases = {
      {SPM_PANEL_ITEM_CLICKED, 30001, &probe.m_Panel, true},
      {SPM_BTNCLICKED, 7, &item, true},
      {SPM_BTNCLICKED, 9, &grandchild, false},  // only the panel and its own children
      {SPM_PANEL_ITEM_CLICKED, 30001, &stranger, false},
      {SPM_BTNCLICKED, 7, nullptr, false},
      {SPM_ALGORITHM_PROGRESS, 1001, nullptr, true},
      {SPM_ALGORITHM_PROGRESS, 1001, &stranger, false},
      {SPM_MENU_COMMAND, 0, nullptr, true},
      {SPM_MENU_COMMAND, 11, nullptr, true},
      {SPM_MENU_COMMAND, 16000, nullptr, true},
      {SPM_MENU_COMMAND, 16011, nullptr, true},
      {SPM_MENU_COMMAND, 22003, nullptr, true},
      {SPM_MENU_COMMAND, 22004, nullptr, false},
      {SPM_MENU_COMMAND, 22005, &stranger, true},
  };
  // The view keeps 1 to 10 and 16001 to 16010 for itself. The table above holds the neighbours 0,
  // 11, 16000 and 16011, which go to the tool, so both ends of each range are pinned. 22004 is
  // kept as well, between 22003 and 22005, which pass.
  for (unsigned long long id = 1; id <= 10; ++id) cases.push_back({SPM_MENU_COMMAND, id, nullptr, false});
  for (unsigned long long id = 16001; id <= 16010; ++id) cases.push_back({SPM_MENU_COMMAND, id, nullptr, false});
  Install();
  for (const CASE& c : cases) {
    SCOPED_TRACE(std::to_string(c.msg) + " " + std::to_string(c.wParam));
    view->PostMessage(c.msg, c.wParam, 0, c.sender);
    // Delivered one at a time, so that a call can be traced to the case that caused it.
    Deliver();
    const Calls_t expected =
        c.reaches ? Calls_t{"msg " + std::to_string(c.msg) + " " + std::to_string(c.wParam)} : Calls_t{};
    EXPECT_EQ(Calls(), expected);
  }
  // The panel is taken off the view first and then its child list is emptied. The item is a local
  // of this test while the probe outlives it, and the list would otherwise keep a pointer to a
  // dead sprite.
  view->SelectTool(nullptr);
  probe.m_Panel.m_rgpChild.clear();
}

TEST_F(EditViewInputTest, TheViewsCommandsZoomAndSelectAndTheViewRecomposesWhenAsked) {
  Picture(400, 300);
  // Kept so that command 1 can be checked against the best fit after command 2 has moved the ratio
  // away from it.
  const double fit = view->GetRatio();
  view->PostMessage(SPM_MENU_COMMAND, 2, 0, nullptr);  // 800 %
  Deliver();
  EXPECT_DOUBLE_EQ(view->GetRatio(), 8.0);
  view->PostMessage(SPM_MENU_COMMAND, 1, 0, nullptr);
  Deliver();
  EXPECT_DOUBLE_EQ(view->GetRatio(), fit);
  view->PostMessage(SPM_MENU_COMMAND, 16001, 0, nullptr);
  Deliver();
  ASSERT_NE(page->m_Doc.GetCurSelection(), nullptr);
  // 16001 made a selection and 16003 drops it, leaving the document with a null selection rather
  // than an empty one.
  view->PostMessage(SPM_MENU_COMMAND, 16003, 0, nullptr);
  Deliver();
  EXPECT_EQ(page->m_Doc.GetCurSelection(), nullptr);

  // A changed document shows once a frame has seen its mark.
  std::fill_n(page->m_Doc.GetLayer(0)->m_Bmp.m_pBuffer, 400 * 300, CPixel16(65535, 0, 0, 65535));
  // The middle of the drawn area is sampled, which stays inside the picture whatever margins the
  // fit leaves around it.
  const Rect draw = view->GetRectDraw();
  const CPixel8 before = view->m_BmpView.GetPixel(uint32_t(draw.width / 2), uint32_t(draw.height / 2));
  // Writing to the layer's buffer does not tell the view anything. The order is mark, frame,
  // delivery: the frame sees the mark, and the recomposing is done when the messages are
  // delivered.
  page->m_Doc.SetContentChangedFlag();
  view->RenderBaseLayer(0);
  Deliver();
  const CPixel8 after = view->m_BmpView.GetPixel(uint32_t(draw.width / 2), uint32_t(draw.height / 2));
  EXPECT_NE(before, after);
  // Full 16-bit red, 65535, comes out as 255 in the view's 8-bit bitmap.
  EXPECT_EQ(after, CPixel8(255, 0, 0, 255));
}

TEST_F(EditViewInputTest, TheMouseReachesTheToolAtToolPointsUnlessSpaceIsHeld) {
  Picture(3000, 2000, 1.0);
  Install();
  Press({10, 20});
  Move({14, 26});
  Release({14, 26});
  Move({15, 27});
  RightPress({15, 27});
  RightRelease({15, 27});
  // A press is preceded by a move to its point, even when the pointer is already there, as "move -
  // 15,27 15,27" shows. The previous point starts at 0,0 and is afterwards the last one reported.
  // The releases here add no move.
  EXPECT_EQ(Calls(), (Calls_t{"move - 0,0 10,20", "ldown 10,20", "move L 10,20 14,26", "lup 14,26",
                              "move - 14,26 15,27", "move - 15,27 15,27", "rdown 15,27", "rup 15,27"}));

  // Space held: left drags pan the picture with the hand cursor, the anchored picture point
  // staying under the pointer; the right button still reaches the tool.
  const Rect src = view->GetRectSrc();
  KeyDown(WXK_SPACE);
  EXPECT_EQ(wnd.CursorKinds().back(), CursorKind::HandMove);
  const Point at(300, 200);
  // Tool points count from the show area's corner while ClientToSrc takes view coordinates, so the
  // corner is added before converting.
  const Point anchor = view->ClientToSrc(at + view->GetRectShow().GetTopLeft(), true);
  Press(at);
  Move({260, 150});
  Move({200, 120});
  EXPECT_EQ(view->ClientToSrc(Point(200, 120) + view->GetRectShow().GetTopLeft(), false), anchor);
  // At 100 % one view pixel is one picture pixel. Dragging from (300, 200) to (200, 120) therefore
  // moves the shown part by (100, 80), against the direction of the drag.
  EXPECT_EQ(view->GetRectSrc().GetTopLeft(), src.GetTopLeft() + Point(100, 80));
  EXPECT_EQ(wnd.CursorKinds().back(), CursorKind::HandMove);
  Release({200, 120});
  RightPress({200, 120});
  RightRelease({200, 120});
  KeyUp(WXK_SPACE);
  // Neither the Space key nor the left drag is in the list. The right press also comes without the
  // leading move it had before, so pointer moves are withheld from the tool while Space is down.
  EXPECT_EQ(Calls(), (Calls_t{"rdown 200,120", "rup 200,120"}));
  EXPECT_TRUE(wnd.GetMouseCaptures().empty());
}

TEST_F(EditViewInputTest, WithoutAnObjectADragPansAPictureLargerThanTheView) {
  Picture(3000, 2000, 2.0);
  const Rect src = view->GetRectSrc();
  Press({100, 100});
  // The view takes the capture for the drag, so the drag goes on when the pointer leaves it, and
  // gives it back on release.
  EXPECT_EQ(wnd.GetMouseCaptures(), std::vector<CMessageSprite*>{view});
  Move({140, 60});
  Release({140, 60});
  // 40 view pixels are 20 picture pixels at 200 %; the picture's left edge holds it.
  EXPECT_EQ(view->GetRectSrc().GetTopLeft(), Point(src.x, src.y + 20));
  EXPECT_TRUE(wnd.GetMouseCaptures().empty());
  // A picture that fits does not pan.
  view->PostMessage(SPM_MENU_COMMAND, 1, 0, nullptr);
  Deliver();
  const Rect fitted = view->GetRectSrc();
  Press({100, 100});
  Move({200, 200});
  Release({200, 200});
  EXPECT_EQ(view->GetRectSrc(), fitted);
}

TEST_F(EditViewInputTest, AChildWinsUnlessTheToolHoldsTheCaptureAndDoubleClicksNeverReachIt) {
  Picture(400, 300);
  CCountingChild child;
  // The child is placed in view coordinates, offset by the show area's corner. It covers the tool
  // points from 20 to 79 both ways, so (40, 40) lies on it.
  const Point topLeft = view->GetRectShow().GetTopLeft() + Point(20, 20);
  ASSERT_TRUE(child.Create(view, nullptr, 50, Rect(topLeft.x, topLeft.y, 60, 60), 9));
  {
    // The child list is changed under the render lock, since rendering walks the same list.
    CRenderLock lock(&wnd);
    view->m_rgpChild.push_back(&child);
  }
  Install();
  const Point over(40, 40);
  Press(over);
  Release(over);
  DoubleClick(over);
  // Over the child the tool hears nothing, not even the moves. The double click is lost to both of
  // them.
  EXPECT_EQ(Calls(), Calls_t{});
  EXPECT_EQ(child.m_nPresses, 1);
  EXPECT_EQ(child.m_nDoubleClicks, 0);

  // With the capture held, the same point over the same child now belongs to the tool, and the
  // child's count stays at 1.
  probe.SetMouseCapture();
  Press(over);
  DoubleClick(over);
  EXPECT_EQ(Calls(), (Calls_t{"move - 40,40 40,40", "ldown 40,40", "dbl 40,40"}));
  EXPECT_EQ(child.m_nPresses, 1);
  // Giving the capture back is seen by the tool as a "loss". The button release that follows falls
  // to the child again, so no "lup" is logged.
  probe.ReleaseMouseCapture();
  Release(over);
  // Away from the child a double click is the tool's alone, whatever it answers.
  probe.m_bHandle = false;
  DoubleClick({200, 200});
  EXPECT_EQ(Calls(), (Calls_t{"loss", "dbl 200,200"}));
  EXPECT_EQ(child.m_nDoubleClicks, 0);
  view->SelectTool(nullptr);
  CRenderLock lock(&wnd);
  // The child is a local and has to leave the view's list before it is destroyed. The lock was
  // declared later, so it is released before the child goes.
  std::erase(view->m_rgpChild, static_cast<CSprite*>(&child));
}

TEST_F(EditViewInputTest, TheCaptureIsTheViewsAndItsLossReachesTheTool) {
  Install();
  probe.SetMouseCapture();
  // The window records the view as the holder. A tool asks for the capture through its view and is
  // not listed itself.
  EXPECT_EQ(wnd.GetMouseCaptures(), std::vector<CMessageSprite*>{view});
  wnd.ReleaseMouseCaptureSprite(view);
  EXPECT_EQ(Calls(), Calls_t{"loss"});
  // Losing the window's capture does not clear the tool's own state. IsMouseCapture stays true
  // until the tool calls ReleaseMouseCapture, so a tool should do that in its loss handling if it
  // relies on the answer.
  EXPECT_TRUE(probe.IsMouseCapture());
  probe.ReleaseMouseCapture();
  EXPECT_FALSE(probe.IsMouseCapture());
}

// From 100 % up every picture point comes back; below it every tool point comes back within a
// pixel, inside the picture and outside it, wherever the view was scrolled to.
TEST_F(EditViewInputTest, ToolPointsAndPicturePointsConvertAtEveryRatio) {
  Picture(900, 700);
  Install();
  // The negative points are there because integer division in C++ rounds towards zero, so a
  // careless conversion would be off on one side of the origin only.
  const Point images[] = {{0, 0}, {1, 1}, {37, 501}, {899, 699}, {-1, -1}, {-13, 20}, {950, 760}, {-400, 1500}};
  const Point tools[] = {{0, 0}, {1, 1}, {123, 45}, {-1, -1}, {-37, -5}, {700, 1200}, {-900, 3}};
  for (const double ratio : CZoomableView::dRatioSet) {
    SCOPED_TRACE(ratio);
    view->SetRatio(ratio);
    // An uneven scroll position, so that the offset takes part in the conversion too.
    view->CaculateRect(Point(17, 9));
    if (ratio >= 1) {
      // From 100 % up a picture pixel covers at least one view pixel, so the trip out and back can
      // be exact. Below that several picture pixels share one view pixel, at 50 % two in each
      // direction, and the trip has to start from the tool point instead.
      for (const Point p : images) EXPECT_EQ(probe.ScreenToLogic(probe.LogicToScreen(p)), p) << p.x << "," << p.y;
    } else {
      for (const Point q : tools) {
        const Point back = probe.LogicToScreen(probe.ScreenToLogic(q));
        EXPECT_LE(std::abs(back.x - q.x), 1) << q.x << "," << q.y;
        EXPECT_LE(std::abs(back.y - q.y), 1) << q.x << "," << q.y;
      }
    }
  }
  // The tool point (0, 0) is the show area's corner.
  view->SetRatio(2.0);
  view->CaculateRect(Point(100, 50));
  const Rect draw = view->GetRectDraw(), show = view->GetRectShow();
  // Picture point (100, 50) was scrolled to the corner of the drawn area. As a tool point it is
  // therefore the margin between the show area and the drawn area.
  EXPECT_EQ(probe.LogicToScreen(Point(100, 50)), draw.GetTopLeft() - show.GetTopLeft());
}

TEST_F(EditViewInputTest, TheOverlayIsTheToolsToDrawAndTheCursorItsToSet) {
  Picture(400, 300);
  Install();
  probe.SetRedrawFlag();
  {
    CSpriteLock lock(view);
    // Rendered by hand rather than by a frame, under the view's sprite lock.
    view->m_Overlay.OnRender(1);
  }
  EXPECT_EQ(Calls(), Calls_t{"render"});
  EXPECT_EQ(view->m_Overlay.m_BmpBase.GetPixel(3, 2), CPixel8(255, 0, 0, 255));
  // The overlay is as wide as the show area and shares its origin, so a tool draws at the same
  // coordinates it receives from the mouse.
  EXPECT_EQ(view->m_Overlay.m_BmpBase.m_nWidth, uint32_t(view->GetRectShow().width));
  probe.SetCursor(19, Point());
  EXPECT_EQ(wnd.CursorKinds().back(), CursorKind::Cross);
}

TEST_F(EditViewInputTest, TheToolRecordsItsStepsInThePagesHistory) {
  Picture(40, 30);
  Install();
  // The opening step was of the empty document; the picture's own comes first.
  ASSERT_TRUE(view->Backup(255, -1, L"hisopen", false, 0, nullptr, 0));
  // The rectangle is handed over as raw bytes together with kind 16, and GetRect reads it back
  // from the stored step below.
  const Rect stroke(3, 4, 5, 6);
  EXPECT_TRUE(view->Backup(13, 0, L"hisFreePaint", false, 16, reinterpret_cast<const unsigned char*>(&stroke), 0));
  EXPECT_TRUE(view->Backup(12, -1, L"hisMove", false, 0, nullptr, 0));
  EXPECT_EQ(view->GetCurStep(), 3);
  // Steps count from 0: the harness's opening, hisopen, hisFreePaint, hisMove. Going back to 2
  // makes hisFreePaint current. The next Backup drops hisMove and takes its place, so there are
  // again four steps and the current one is 3.
  EXPECT_TRUE(view->Restore(2, true));
  EXPECT_EQ(view->GetCurStep(), 2);
  EXPECT_TRUE(view->Backup(255, -1, L"hisCrop", false, 0, nullptr, 0));
  ASSERT_EQ(page->m_History.m_rgSteps.size(), 4u);
  EXPECT_EQ(page->m_History.m_rgSteps[2].nKind, 16);
  EXPECT_EQ(page->m_History.m_rgSteps[2].GetRect(), stroke);
  EXPECT_EQ(view->GetCurStep(), 3);
}

TEST_F(EditViewInputTest, ThePhotoMenuReplacesWhatTheMenuBarHeld) {
  wnd.m_rgMenuBar = {L"earlier"};
  view->UpdateTaskbarMenu();
  // Called twice to show that the menu is replaced and not appended: one entry remains, and
  // "earlier" is gone.
  view->UpdateTaskbarMenu();
  EXPECT_EQ(wnd.m_rgMenuBar, std::vector<std::wstring>{Str(L"menuPhoto")});
}

// ---- The tool page

TEST_F(EditViewInputTest, ADisabledToolStaysUnlessForcedAndARefusingToolLeavesNothing) {
  Install();
  // The probe does not insist on staying here, so the switch goes through: it is left, and the
  // check mark moves from 16 to 5.
  view->SelectTool(&g_Tools.m_CropTool);
  EXPECT_EQ(Calls(), Calls_t{"leave"});
  EXPECT_TRUE(Checked(5));
  EXPECT_FALSE(Checked(16));

  view->SelectTool(&probe);
  probe.Take();
  // From here neither the no-tool button nor another tool's button can take the probe away, and it
  // is not even told about the attempt.
  probe.m_bStay = true;
  Click(CSToolPage::kNoToolID);
  Click(5);
  EXPECT_EQ(Calls(), Calls_t{});
  EXPECT_EQ(view->GetObject(), &probe);
  EXPECT_TRUE(Checked(16));
  // Closing and swapping out do not ask.
  page->m_ToolPage.SelectTool(nullptr, true);
  EXPECT_EQ(Calls(), Calls_t{"leave"});
  EXPECT_EQ(view->GetObject(), nullptr);
  probe.m_bStay = false;

  probe.m_bEnter = false;
  view->SelectTool(&probe);
  // A tool that refuses entry is still told to leave, so OnLeaveTool must cope with an entry that
  // did not succeed.
  EXPECT_EQ(Calls(), (Calls_t{"enter", "leave"}));
  EXPECT_EQ(view->GetObject(), nullptr);
  EXPECT_FALSE(HasChild(&probe.m_Panel));
  EXPECT_FALSE(Checked(16));
  EXPECT_FALSE(Enabled(CSToolPage::kNoToolID));
}

TEST_F(EditViewInputTest, AButtonClickHostsItsToolAndColourRangeOnlyRunsItsDialog) {
  Picture(40, 30);
  Click(2);
  EXPECT_EQ(view->GetObject(), &g_Tools.m_RectSelTool);
  EXPECT_TRUE(Checked(2));
  // The select-by-colour dialog runs on the current edit document, which the main window names;
  // it is cancelled at once.
  CEditDocument services(&page->m_Doc);
  int dialogs = 0;
  // Runs while the dialog's modal loop is turning and posts a click on button 5101 to the topmost
  // popup. It may run more than once before the dialog is gone, so the count is checked as at
  // least one.
  wnd.m_fnModalPass = [&] {
    if (wnd.GetPopups().empty()) return;
    ++dialogs;
    wnd.GetPopups().back()->PostMessage(SPM_BTNCLICKED, 5101, 0, nullptr);
  };
  Click(4);
  // The function captures locals of this test by reference, so it must not stay behind in the
  // window.
  wnd.m_fnModalPass = nullptr;
  EXPECT_GE(dialogs, 1);
  EXPECT_TRUE(wnd.GetPopups().empty());
  // Running the dialog also ended the rectangle selection that was active: no tool is hosted
  // afterwards, and neither button is checked.
  EXPECT_EQ(view->GetObject(), nullptr);
  EXPECT_FALSE(Checked(4));
  EXPECT_FALSE(Checked(2));
  Click(9);  // red eye: no button, still a tool
  EXPECT_EQ(view->GetObject(), &g_Tools.m_RedeyeTool);
  Click(3);  // no such tool
  // An id without a tool changes nothing, and the current tool stays hosted.
  EXPECT_EQ(view->GetObject(), &g_Tools.m_RedeyeTool);
  Click(CSToolPage::kNoToolID);
  EXPECT_EQ(view->GetObject(), nullptr);
}

TEST_F(EditViewInputTest, TheDocumentDependentButtonsFollowTheDocumentWithin30Renders) {
  Picture(40, 30);
  const auto render = [this](int frames) {
    // The frame argument starts at 1 again on each call of the helper. The refresh after 29 + 1
    // renders therefore depends on the page's own count, not on the number passed in.
    for (int i = 0; i < frames; ++i) page->m_ToolPage.RenderBaseLayer(unsigned(i + 1));
    Deliver();
  };
  render(30);
  EXPECT_TRUE(Enabled(6));    // free crop: one layer
  EXPECT_FALSE(Enabled(10));  // move and free transform: the base layer is current
  EXPECT_FALSE(Enabled(11));

  CTarnholtImage16 second;
  ASSERT_TRUE(second.Create(10, 10));
  ASSERT_EQ(page->m_Doc.AddImageLayer(&second, L"top", -1), 2);
  render(29);
  // Free crop still shows the old state although the document already has two layers. The buttons
  // change only with the next refresh, one render later.
  EXPECT_TRUE(Enabled(6));
  render(1);
  EXPECT_FALSE(Enabled(6));
  EXPECT_EQ(page->m_Doc.GetCurLayer(), page->m_Doc.GetLayer(1));
  EXPECT_TRUE(Enabled(10));
  EXPECT_TRUE(Enabled(11));
  const std::vector<SPRITE_MES> refreshes = wnd.PostedTo(&page->m_ToolPage, CSToolPage::kRefreshMessage);
  // Sixty renders give exactly two refreshes, each carrying the period of 30 in wParam.
  ASSERT_EQ(refreshes.size(), 2u);
  EXPECT_EQ(refreshes[0].wParam, 30u);
}

// The refresh posted before a switch arrives after it, while the page's swap writer holds its
// document: the interface thread must not wait for the write.
TEST_F(EditViewInputTest, ARefreshOfAHiddenPageWaitsForNothingOfItsDocument) {
  Picture(40, 30);
  // The two flags are the handshake between the threads: holding says the writer has the document,
  // release tells it to let go.
  std::atomic<bool> holding = false, release = false;
  std::thread writer([&] {
    wxCriticalSectionLocker lock(page->m_Doc.m_csDoc);
    holding = true;
    // The time limit keeps a failing run from hanging. If the refresh did wait for the document,
    // the writer would give up after three seconds and clear holding, and the check below would
    // fail.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!release && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    holding = false;
  });
  while (!holding) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  page->ShowSprite(false);
  // Sent rather than posted, so the handler runs on this thread before the next line, while the
  // writer still holds the lock.
  page->m_ToolPage.SendMessage(CSToolPage::kRefreshMessage, CSToolPage::kRenderPeriod, 0, &page->m_ToolPage);
  EXPECT_TRUE(holding);
  release = true;
  // The writer uses locals of this test, so it has to finish before they go. The layer added below
  // also needs the document free.
  writer.join();
  // Shown again, the next refresh follows the document.
  page->ShowSprite(true);
  CTarnholtImage16 second;
  ASSERT_TRUE(second.Create(10, 10));
  ASSERT_EQ(page->m_Doc.AddImageLayer(&second, L"top", -1), 2);
  page->m_ToolPage.SendMessage(CSToolPage::kRefreshMessage, CSToolPage::kRenderPeriod, 0, &page->m_ToolPage);
  // With a second layer free crop is no longer offered, which proves that this refresh did read
  // the document.
  EXPECT_FALSE(Enabled(6));
}

// The grid by cell: its id at (30 column, 30 row); row 2 only on pages that are not plug-in
// pages (the single-file mode's pages are not).
class ToolGridTest : public EditViewInputTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    // Set before the base set-up, which creates the page and with it the grid.
    m_bPluginPage = GetParam();
    EditViewInputTest::SetUp();
  }
};

TEST_P(ToolGridTest, HasItsButtonsAtTheirCells) {
  const struct {
    unsigned int id;
    int column, row;
  } cells[] = {{1, 0, 0},  {13, 1, 0}, {2, 2, 0},  {15, 3, 0}, {4, 4, 0},  {16, 0, 1}, {17, 1, 1},
               {7, 2, 1},  {8, 3, 1},  {9, 4, 1},  {5, 0, 2},  {6, 1, 2},  {10, 2, 2}, {11, 3, 2}, {12, 4, 2}};
  const bool plugin = GetParam();
  for (const auto& cell : cells) {
    SCOPED_TRACE(cell.id);
    const wxSharedPtr<_PANEL_ITEM_> item = Buttons().GetItem(cell.id);
    if (cell.row == 2 && plugin) {
      EXPECT_FALSE(item);
      // Ids 5, 6, 10, 11 and 12 have no button at all on a plug-in page; they are not merely
      // disabled.
      continue;
    }
    ASSERT_TRUE(item);
    // A cell's place follows from its column and row alone: id 8 at column 3, row 1 lies at (90,
    // 30).
    EXPECT_EQ(item->rect, Rect(30 * cell.column, 30 * cell.row, 30, 30));
    EXPECT_EQ(item->type, 2);
  }
  const wxSharedPtr<_PANEL_ITEM_> none = Buttons().GetItem(CSToolPage::kNoToolID);
  ASSERT_TRUE(none);
  // The no-tool button stands outside the 30-pixel columns: the fifth one ends at 150 and this
  // begins at 160. It is disabled because no tool is hosted yet.
  EXPECT_EQ(none->rect, Rect(160, 30, 30, 30));
  EXPECT_FALSE(none->bEnabled);
  // The panel keeps its height of three rows on both kinds of page, even where the last row is
  // empty.
  EXPECT_EQ(Buttons().m_rectInParent, Rect(0, 0, 200, 90));
}

// Bool() runs the test twice, with false for an ordinary page and true for a plug-in page.
INSTANTIATE_TEST_SUITE_P(PluginPage, ToolGridTest, ::testing::Bool());

}  // namespace
