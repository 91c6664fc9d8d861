// How the edit view drives its object, as the fake view carries it out: installing and
// selecting, the mouse rule, key and message routing, the overlay and the services.
#include "support/FakeEditView.h"

#include <optional>
#include <utility>

#include <gtest/gtest.h>

#include "support/ToolHarness.h"

namespace {

// A tool that writes down every call it gets and answers as the test says. Id 16 has a button
// on the tool page.
class CProbeTool : public CTool {
 public:
  // The base Create runs first, and if it fails no panel is built. The panel is 250 wide and holds
  // one button, 60 by 30 at y 5.
  bool Create(unsigned int nID, CTarnholtImage8* pIcon, const wchar_t* pszName) override {
    if (!CTool::Create(nID, pIcon, pszName)) return false;
    const PANEL_ITEM items[] = {{kFirstPanelItem, Rect(0, 5, 60, 30), 1, nullptr, nullptr, nullptr}};
    return CreateOptionsPanel(&m_Panel, 250, items);
  }
  // The call is logged before the answer, so a refused entry shows in the list as well.
  bool OnEnterTool() override {
    Log("enter");
    return m_bEnter;
  }
  void OnLeaveTool() override { Log("leave"); }
  bool InDisable() override { return m_bStay; }
  bool OnButtonDown(bool left, Point pt, MouseEvent&) override {
    return Answer(std::string(left ? "ldown " : "rdown ") + At(pt));
  }
  bool OnButtonUp(bool left, Point pt, MouseEvent&) override {
    return Answer(std::string(left ? "lup " : "rup ") + At(pt));
  }
  bool OnDbClick(bool, Point pt, MouseEvent&) override { return Answer("dbl " + At(pt)); }
  bool OnMouseMove(MouseEvent&, bool left, Point prev, Point pt) override {
    return Answer(std::string("move ") + (left ? "L " : "- ") + At(prev) + " " + At(pt));
  }
  // Only the key code is written down, so a press and a release of Shift both read "state 306".
  bool OnKeyStateChanged(KeyEvent& e) override { return Answer("state " + std::to_string(e.GetKeyCode())); }
  bool OnChar(unsigned short code, bool keyDown, KeyEvent&) override {
    return Answer("char " + std::to_string(code) + (keyDown ? " down" : " typed"));
  }
  void OnLossCapture() override { Log("loss"); }
  // The sender and lParam are left out, so the routing test tells senders apart only by whether an
  // entry appears.
  void ProcessMessage(wxSharedPtr<SPRITE_MES> m) override {
    Log("msg " + std::to_string(m->nMsg) + " " + std::to_string(m->wParam));
  }
  void OnRender(CTarnholtImage8* canvas, unsigned int) override {
    Log("render " + std::to_string(canvas->m_nWidth) + "x" + std::to_string(canvas->m_nHeight));
    canvas->PutPixel(3, 2, CPixel8(255, 0, 0, 255));
  }

  // Hands over the list and empties it in one step, so an expectation covers only the calls since
  // the last Take.
  std::vector<std::string> Take() { return std::exchange(m_rgCalls, {}); }
  // m_bEnter answers OnEnterTool and m_bStay answers InDisable. m_bHandle answers the mouse and
  // key calls that go through Answer; while it is false, the view treats those events as its own.
  bool m_bEnter = true, m_bStay = false, m_bHandle = true;
  CPanelSprite m_Panel;

 private:
  static std::string At(Point p) { return std::to_string(p.x) + "," + std::to_string(p.y); }
  void Log(const std::string& call) { m_rgCalls.push_back(call); }
  bool Answer(const std::string& call) {
    Log(call);
    return m_bHandle;
  }
  std::vector<std::string> m_rgCalls;
};

// The probe is a fixture member and outlives the test body, so a local that a test hangs on it has
// to come off before the body ends.
class FakeEditViewTest : public ToolHarness {
 protected:
  void SetUp() override {
    ToolHarness::SetUp();
    ASSERT_TRUE(probe.Create(16, g_Tools.m_ImageList[7], L"Probe"));
    registered.emplace(&probe);
  }
  // The harness is torn down while the probe is still registered; only then does the registration
  // end.
  void TearDown() override {
    ToolHarness::TearDown();
    registered.reset();
  }
  // Selects the probe and forgets what that cost it.
  void Install() {
    // A failing ASSERT leaves only this helper: the test body goes on, with the list not emptied.
    view.SelectTool(&probe);
    ASSERT_EQ(view.GetObject(), &probe);
    probe.Take();
  }
  std::vector<std::string> Calls() { return probe.Take(); }
  using Calls_t = std::vector<std::string>;

  CProbeTool probe;
  // Declared after the probe, so it is destroyed before the tool whose address it was given.
  std::optional<CRegisteredTool> registered;
};

TEST_F(FakeEditViewTest, TheOptionsPanelFollowsTheConvention) {
  ASSERT_EQ(probe.m_pPanel, &probe.m_Panel);
  EXPECT_EQ(probe.m_Panel.m_nID, 30016u);
  // The button spans y 5 to 35, and the height of 40 leaves the same 5 below it as above.
  EXPECT_EQ(probe.m_Panel.m_rectInParent, Rect(0, 0, 250, 40));
  EXPECT_EQ(probe.m_Panel.m_nZOrder, 5u);
  EXPECT_FALSE(probe.m_Panel.m_bBackground);
  EXPECT_EQ(probe.m_Panel.GetParent(), nullptr);
  EXPECT_TRUE(probe.m_Panel.GetItem(30001));
}

TEST_F(FakeEditViewTest, ASelectedToolShowsItsPanelInTheViewAndLeavesItUnfreed) {
  view.SelectTool(&probe);
  EXPECT_EQ(Calls(), Calls_t{"enter"});
  EXPECT_EQ(probe.m_pEditView, &view);
  EXPECT_TRUE(view.HasChild(&probe.m_Panel));
  EXPECT_EQ(probe.m_Panel.GetParent(), &view);
  // Showing the panel moves it and changes its width: from 250 wide at x 0 to 400 wide at x 300,
  // so it covers x 300 to 700. The height of 40 stays.
  EXPECT_EQ(probe.m_Panel.m_rectInParent, Rect(300, 0, 400, 40));
  EXPECT_TRUE(view.m_ToolPage.IsChecked(16));
  EXPECT_TRUE(view.m_ToolPage.IsDeselectEnabled());
  EXPECT_TRUE(view.m_Overlay.IsVisible(false));

  view.SelectTool(nullptr);
  EXPECT_EQ(Calls(), Calls_t{"leave"});
  EXPECT_EQ(view.GetObject(), nullptr);
  EXPECT_FALSE(view.HasChild(&probe.m_Panel));
  // The panel is a member of the probe, so the view may only detach it, never delete it. The
  // button still being found shows that the panel was not emptied either, and can be shown again.
  EXPECT_EQ(probe.m_Panel.GetParent(), nullptr);
  EXPECT_TRUE(probe.m_Panel.GetItem(30001));
  EXPECT_FALSE(view.m_ToolPage.IsChecked(16));
  EXPECT_FALSE(view.m_ToolPage.IsDeselectEnabled());
  EXPECT_FALSE(view.m_Overlay.IsVisible(false));
}

TEST_F(FakeEditViewTest, ARefusingToolIsLeftAtOnceAndNoToolStays) {
  probe.m_bEnter = false;
  view.SelectTool(&probe);
  // A tool that answers false still gets OnLeaveTool, so its leave code must cope with an entry
  // that was not completed.
  EXPECT_EQ(Calls(), (Calls_t{"enter", "leave"}));
  EXPECT_EQ(view.GetObject(), nullptr);
  EXPECT_FALSE(view.HasChild(&probe.m_Panel));
  EXPECT_FALSE(view.m_ToolPage.IsChecked(16));
  EXPECT_FALSE(view.m_ToolPage.IsDeselectEnabled());
}

TEST_F(FakeEditViewTest, SwitchingToolsLeavesTheFirstAndADisabledToolStays) {
  Install();
  view.SelectTool(&g_Tools.m_CropTool);
  EXPECT_EQ(Calls(), Calls_t{"leave"});
  EXPECT_EQ(view.GetObject(), &g_Tools.m_CropTool);
  EXPECT_TRUE(view.m_ToolPage.IsChecked(5));
  EXPECT_FALSE(view.m_ToolPage.IsChecked(16));

  view.SelectTool(&probe);
  probe.Take();
  // With InDisable answering true, even selecting no tool changes nothing: no "leave" is logged
  // and the object stays.
  probe.m_bStay = true;
  view.SelectTool(nullptr);
  EXPECT_EQ(Calls(), Calls_t{});
  EXPECT_EQ(view.GetObject(), &probe);
  // Lets the tool be left again once the test body is over.
  probe.m_bStay = false;
}

TEST_F(FakeEditViewTest, AForeignObjectGetsNoPanelAndNoMessages) {
  CProbeTool foreign;
  // The id is the same 16 as the registered probe's, so a view that went by id instead of by
  // object would take this one for its own tool.
  ASSERT_TRUE(foreign.Create(16, g_Tools.m_ImageList[7], L"Foreign"));
  view.SetObject(&foreign);
  EXPECT_EQ(foreign.m_pEditView, &view);
  EXPECT_FALSE(view.HasChild(&foreign.m_Panel));
  // All three would reach a registered tool: 500 lies among the tool's commands, the click comes
  // from the tool's own panel, and the progress message has no sender.
  view.PostMessage(SPM_MENU_COMMAND, 500, 0, nullptr);
  view.PostMessage(SPM_PANEL_ITEM_CLICKED, 30001, 0, &foreign.m_Panel);
  view.PostMessage(SPM_ALGORITHM_PROGRESS, 1001, 1, nullptr);
  Deliver();
  EXPECT_EQ(foreign.Take(), Calls_t{});
  // The foreign tool is a local, so the view has to let go of it before it is destroyed.
  view.SetObject(nullptr);
}

TEST_F(FakeEditViewTest, KeysReachTheToolByTheRoutingTable) {
  struct CASE {
    bool typed;  // a character event, else a key-down
    int code;
    std::vector<std::string> calls;
  };
  // Modifiers go to OnKeyStateChanged, while Enter, the editing keys and the navigation keys go to
  // OnChar with keyDown true. Letters and F1 are not passed on as key-downs; a letter arrives
  // once, as a typed character with keyDown false. Space is withheld in both forms, because the
  // view uses it for panning.
  const CASE cases[] = {
      {false, WXK_SHIFT, {"state 306"}},
      {false, WXK_CONTROL, {"state 308"}},
      {false, WXK_RETURN, {"char 13 down"}},
      {false, WXK_BACK, {"char 8 down"}},
      {false, WXK_DELETE, {"char 127 down"}},
      {false, WXK_END, {"char 312 down"}},
      {false, WXK_HOME, {"char 313 down"}},
      {false, WXK_LEFT, {"char 314 down"}},
      {false, WXK_DOWN, {"char 317 down"}},
      {false, WXK_INSERT, {"char 322 down"}},
      {false, WXK_SPACE, {}},
      {false, 'A', {}},
      {false, WXK_F1, {}},
      {true, 'a', {"char 97 typed"}},
      {true, '!', {"char 33 typed"}},
      {true, L'\u00e9', {"char 233 typed"}},
      {true, ' ', {}},
  };
  Install();
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.code);
    if (c.typed) {
      Type(wchar_t(c.code));
    } else {
      KeyDown(c.code);
      KeyUp(c.code);
    }
    // The modifiers' release is heard as well.
    std::vector<std::string> expected = c.calls;
    if (c.code == WXK_SHIFT || c.code == WXK_CONTROL) expected.push_back(expected[0]);
    EXPECT_EQ(Calls(), expected);
  }
  // One update for the press and one for the release in the WXK_SPACE row; the typed space adds
  // none.
  EXPECT_EQ(view.m_nSpaceCursorUpdates, 2);
}

TEST_F(FakeEditViewTest, EscapeDeselectsAndNeverReachesTheTool) {
  Install();
  // The outcome is that of SelectTool(nullptr): the tool is left, and no "char" or "state" entry
  // appears.
  KeyDown(WXK_ESCAPE);
  EXPECT_EQ(Calls(), Calls_t{"leave"});
  EXPECT_EQ(view.GetObject(), nullptr);
  EXPECT_FALSE(view.m_ToolPage.IsDeselectEnabled());
}

TEST_F(FakeEditViewTest, AnUnhandledDeleteBecomesTheDeleteCommand) {
  // Counts over everything posted to the view so far, so the expected numbers add up: 1 without an
  // object, still 1 after a handled key, 2 after an unhandled one.
  auto deletes = [this] {
    size_t n = 0;
    for (const SPRITE_MES& m : wnd.PostedTo(&view, SPM_MENU_COMMAND)) n += m.wParam == CFakeEditView::kDeleteCommand;
    return n;
  };
  KeyDown(WXK_DELETE);  // no object
  EXPECT_EQ(deletes(), 1u);
  Install();
  KeyUp(WXK_DELETE);
  KeyDown(WXK_DELETE);  // handled
  EXPECT_EQ(deletes(), 1u);
  probe.m_bHandle = false;
  KeyUp(WXK_DELETE);
  KeyDown(WXK_DELETE);
  EXPECT_EQ(deletes(), 2u);
  // The view keeps the command: selection operations are its own.
  Deliver();
  // 16009 lies between 16001 and 16010, the commands that the routing test below finds kept by the
  // view. That is why the probe's list shows the two keys but no "msg 16009".
  EXPECT_EQ(view.m_rgViewCommands, (std::vector<unsigned long long>{16009, 16009}));
  EXPECT_EQ(Calls(), (Calls_t{"char 127 down", "char 127 down"}));
}

TEST_F(FakeEditViewTest, MessagesReachTheToolByTheRoutingTable) {
  CMessageSprite item, stranger;
  ASSERT_TRUE(item.Create(&probe.m_Panel, &wnd, 7, Rect(0, 0, 10, 10), 0));
  // Create is given the parent, but the test enters the item in the child list by hand and so must
  // also take it out by hand.
  probe.m_Panel.m_rgpChild.push_back(&item);
  ASSERT_TRUE(stranger.Create(nullptr, &wnd, 8, Rect(0, 0, 10, 10), 0));
  struct CASE {
    unsigned int msg;
    unsigned long long wParam;
    CMessageSprite* sender;
    bool reaches;
  };
  // Clicks count only from the tool's panel or a child of it, and progress only without a sender.
  // Commands go by number, whoever sends them: the rows sit on both sides of the borders 10/11,
  // 16000/16001, 16010/16011 and 22004/22005.
  const CASE cases[] = {
      {SPM_PANEL_ITEM_CLICKED, 30001, &probe.m_Panel, true},
      {SPM_BTNCLICKED, 7, &item, true},
      {SPM_PANEL_ITEM_CLICKED, 30001, &stranger, false},
      {SPM_BTNCLICKED, 7, nullptr, false},
      {SPM_ALGORITHM_PROGRESS, 1001, nullptr, true},
      {SPM_ALGORITHM_PROGRESS, 1001, &stranger, false},
      {SPM_MENU_COMMAND, 1, nullptr, false},
      {SPM_MENU_COMMAND, 10, nullptr, false},
      {SPM_MENU_COMMAND, 11, nullptr, true},
      {SPM_MENU_COMMAND, 16000, nullptr, true},
      {SPM_MENU_COMMAND, 16001, nullptr, false},
      {SPM_MENU_COMMAND, 16010, nullptr, false},
      {SPM_MENU_COMMAND, 16011, nullptr, true},
      {SPM_MENU_COMMAND, 22004, nullptr, false},
      {SPM_MENU_COMMAND, 22005, &stranger, true},
  };
  Install();
  for (const CASE& c : cases) {
    SCOPED_TRACE(std::to_string(c.msg) + " " + std::to_string(c.wParam));
    view.PostMessage(c.msg, c.wParam, 0, c.sender);
    // Delivering after each post keeps the entries of one row apart from those of the next.
    Deliver();
    const Calls_t expected = c.reaches ? Calls_t{"msg " + std::to_string(c.msg) + " " + std::to_string(c.wParam)} : Calls_t{};
    EXPECT_EQ(Calls(), expected);
  }
  // Commands withheld from the tool end up here in the order sent; the rejected clicks and
  // progress message leave no trace.
  EXPECT_EQ(view.m_rgViewCommands, (std::vector<unsigned long long>{1, 10, 16001, 16010, 22004}));
  view.SelectTool(nullptr);
  // The item is a local while the panel lives on in the fixture, so the list would otherwise keep
  // a pointer to a destroyed sprite.
  probe.m_Panel.m_rgpChild.clear();
}

TEST_F(FakeEditViewTest, TheMouseReachesTheToolAtToolPointsUnlessSpaceOrAChildIsInTheWay) {
  Install();
  Press({10, 20});
  Move({14, 26});
  Release({14, 26});
  Move({15, 27});
  // Press first moves the pointer to its point, hence the move from the initial 0,0 before
  // "ldown". Release at the point already reached adds no move.
  EXPECT_EQ(Calls(), (Calls_t{"move - 0,0 10,20", "ldown 10,20", "move L 10,20 14,26", "lup 14,26",
                              "move - 14,26 15,27"}));
  EXPECT_EQ(view.m_nOwnMouse, 0);

  // Space held: the left button and moves pan the view; the right button still reaches the tool.
  KeyDown(WXK_SPACE);
  Press({30, 30});
  Move({40, 30});
  Release({40, 30});
  RightPress({40, 30});
  RightRelease({40, 30});
  KeyUp(WXK_SPACE);
  EXPECT_EQ(Calls(), (Calls_t{"rdown 40,30", "rup 40,30"}));
  EXPECT_GT(view.m_nPans, 0);

  // Over the panel (view (300..700, 0..40), tool points y below -20) only a captured tool hears.
  const Point overPanel(400 - kShowRect.x, 20 - kShowRect.y);
  Press(overPanel);
  Release(overPanel);
  EXPECT_EQ(Calls(), Calls_t{});
  probe.SetMouseCapture();
  Press(overPanel);
  // The previous point is the last move the tool heard, 15,27. Neither the panning to 40,30, nor
  // the right click there, nor the press withheld over the panel has changed it.
  EXPECT_EQ(Calls(), (Calls_t{"move - 15,27 350,-40", "ldown 350,-40"}));
  probe.ReleaseMouseCapture();
}

TEST_F(FakeEditViewTest, AnUnhandledEventIsTheViewsAgain) {
  Install();
  probe.m_bHandle = false;
  // Press counts as a move and a button-down, Release as one event and DoubleClick as one, which
  // makes the 4 expected below.
  const int before = view.m_nOwnMouse;
  Press({1, 1});
  Release({1, 1});
  DoubleClick({1, 1});
  EXPECT_EQ(view.m_nOwnMouse - before, 4);  // the move before the press counts too
  // A double click goes to the tool, and on to the view whatever the answer.
  probe.m_bHandle = true;
  DoubleClick({1, 1});
  EXPECT_EQ(view.m_nOwnMouse - before, 5);
}

TEST_F(FakeEditViewTest, CaptureIsTheViewsAndItsLossReachesTheToolWithoutClearingTheFlag) {
  Install();
  probe.SetMouseCapture();
  EXPECT_EQ(wnd.GetMouseCaptures(), std::vector<CMessageSprite*>{&view});
  // The window takes the capture away from the view, not from the tool. The tool is told, but
  // IsMouseCapture stays true until the tool itself calls ReleaseMouseCapture, so the flag alone
  // does not prove that the capture is still held.
  wnd.ReleaseMouseCaptureSprite(&view);
  EXPECT_EQ(Calls(), Calls_t{"loss"});
  EXPECT_TRUE(probe.IsMouseCapture());
  probe.ReleaseMouseCapture();
  EXPECT_FALSE(probe.IsMouseCapture());
}

TEST_F(FakeEditViewTest, ToolPointsAndImagePixelsConvertAtTheViewsZoom) {
  Install();
  view.m_dRatio = 2.0;
  view.m_ptSrcOrigin = Point(100, 50);
  struct CASE {
    Point tool, image;
  };
  // The image point is the origin plus the tool point divided by the ratio: (10, 6) gives (100 +
  // 5, 50 + 3). At 2.0 these even tool points convert back exactly.
  const CASE cases[] = {{{0, 0}, {100, 50}}, {{10, 6}, {105, 53}}, {{-4, -2}, {98, 49}}, {{700, 500}, {450, 300}}};
  for (const CASE& c : cases) {
    EXPECT_EQ(probe.ScreenToLogic(c.tool), c.image);
    EXPECT_EQ(probe.LogicToScreen(c.image), c.tool);
  }
  view.m_dRatio = 0.5;
  // Dividing by 0.5 doubles the offset: (3, 1) becomes (6, 2) from the origin. The other way (101,
  // 51) lies (0.5, 0.5) from it, so at this zoom a round trip need not return the starting point.
  EXPECT_EQ(probe.ScreenToLogic(Point(3, 1)), Point(106, 52));
  EXPECT_EQ(probe.LogicToScreen(Point(101, 51)), Point(1, 1));  // half a pixel rounds up
}

TEST_F(FakeEditViewTest, TheOverlayIsClearedThenDrawnByTheToolAndTheCursorIsTheTools) {
  Install();
  const CTarnholtImage8& canvas = view.RenderOverlay();
  EXPECT_EQ(Calls(), Calls_t{"render 640x480"});
  EXPECT_EQ(canvas.GetPixel(3, 2), CPixel8(255, 0, 0, 255));
  EXPECT_EQ(canvas.GetPixel(4, 2), CPixel8());
  // The request goes on to the view, which counts it; the rendering above was not counted.
  probe.SetRedrawFlag();
  EXPECT_EQ(view.m_nOverlayRedraws, 1);
  probe.SetCursor(19, Point());
  ASSERT_FALSE(wnd.CursorKinds().empty());
  EXPECT_EQ(wnd.CursorKinds().back(), CursorKind::Cross);
}

TEST_F(FakeEditViewTest, TheHistoryRecordsEveryBackupAndCutsTheRedoTail) {
  Install();
  const Rect stroke(3, 4, 5, 6);
  EXPECT_TRUE(view.Backup(13, 0, L"hisFreePaint", false, 16, reinterpret_cast<const unsigned char*>(&stroke), 0));
  EXPECT_TRUE(view.Backup(12, -1, L"hisMove", false, 0, nullptr, 0));
  EXPECT_EQ(view.GetCurStep(), 2);
  // Going back to step 1 leaves "hisMove" as a redo step, and the next Backup drops it. The list
  // is then the starting step, "hisFreePaint" and "hisCrop", with the current step at 2 again.
  EXPECT_TRUE(view.Restore(1, true));
  EXPECT_TRUE(view.Backup(255, -1, L"hisCrop", false, 0, nullptr, 0));
  const CRecordingHistory& h = view.m_History;
  ASSERT_EQ(h.m_rgSteps.size(), 3u);
  EXPECT_EQ(h.m_rgSteps[1].rect, stroke);
  EXPECT_EQ(h.m_rgSteps[1].nKind, 16);
  EXPECT_EQ(h.m_rgSteps[2].label, L"hisCrop");
  // Unlike the steps, the record of Backup calls is not cut: it still holds all three, including
  // the dropped "hisMove".
  EXPECT_EQ(h.m_rgBackups.size(), 3u);
  EXPECT_EQ(h.m_rgRestores, std::vector<int>{1});
  EXPECT_EQ(view.GetCurStep(), 2);
}

}  // namespace
