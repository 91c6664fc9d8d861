// The mask view's input: which events the hosted tool gets and which the view or its bar
// gets, panning and its cursor, the keys, zooming by the bar, the menu, the wheel and the
// trackpad, scrolling, automatic scrolling, and switching tools.
#include "MaskViewTestSupport.h"

namespace {
CPixel16 MaskViewInputGrey(uint32_t, uint32_t) { return CPixel16(30000, 30000, 30000, 0xFFFF); }

class MaskViewInputTest : public MaskViewTest {
 protected:
  // A 400 x 300 picture in a 300 x 260 view: at 100 % part of it is hidden and both scroll bars
  // show; the display area is (0, 40, 280, 200).
  void MakeLarge() { Make(400, 300, MaskViewInputGrey, 300, 260); }
  void Space(bool down) {
    KeyEvent key;
    key.keyCode = 32;
    if (down)
      wnd.OnKeyDown(key);
    else
      wnd.OnKeyUp(key);
  }
  // A point over the picture and one over the bar's free middle.
  const Point kImage{100, 100};
  const Point kBar{170, 20};
  CRecordingTool tool;
};

TEST_F(MaskViewInputTest, RoutingBetweenTheToolThePanAndTheBar) {
  MakeLarge();
  view.SelectTool(&tool);
  // The tool takes a press over the picture, in display coordinates.
  view.OnLButtonDown(kImage, mouse);
  EXPECT_EQ(tool.m_rgCalls.back(), "down");
  EXPECT_EQ(tool.m_ptLast, Point(100, 60));
  EXPECT_TRUE(view.m_bButtonDown);
  EXPECT_FALSE(view.IsPanning());
  view.OnLButtonUp(kImage, mouse);
  EXPECT_FALSE(view.m_bButtonDown);
  // Space held: the left button pans and the tool hears nothing.
  Space(true);
  tool.m_rgCalls.clear();
  view.OnLButtonDown(kImage, mouse);
  EXPECT_TRUE(view.IsPanning());
  view.OnMouseMove(Point(kImage.x - 30, kImage.y - 20), mouse);
  EXPECT_EQ(view.GetRectSrc().GetTopLeft(), Point(30, 20));
  view.OnLButtonUp(Point(kImage.x - 30, kImage.y - 20), mouse);
  EXPECT_FALSE(view.IsPanning());
  Space(false);
  for (const char* event : {"down", "move", "up"})
    EXPECT_EQ(std::count(tool.m_rgCalls.begin(), tool.m_rgCalls.end(), event), 0) << event;
  tool.m_rgCalls.clear();
  // Over the bar the bar gets the press, unless the tool holds the capture.
  const size_t pressed = wnd.PostedTo(&view, SPM_PANEL_ITEM_PRESS).size();
  view.OnLButtonDown(Point(20, 20), mouse);
  EXPECT_TRUE(tool.m_rgCalls.empty());
  EXPECT_EQ(wnd.PostedTo(&view, SPM_PANEL_ITEM_PRESS).size(), pressed + 1);
  view.OnLButtonUp(Point(20, 20), mouse);
  tool.m_bMouseCapture = true;
  view.OnLButtonDown(Point(20, 20), mouse);
  EXPECT_EQ(tool.m_rgCalls.back(), "down");
  EXPECT_EQ(tool.m_ptLast, Point(20, -20));
  tool.m_bMouseCapture = false;
  // A press the tool leaves pans, as without a tool.
  tool.m_bTakePress = false;
  view.OnLButtonDown(kImage, mouse);
  EXPECT_TRUE(view.IsPanning());
  view.OnLButtonUp(kImage, mouse);
}

TEST_F(MaskViewInputTest, TheRightButtonNeverPansAndDoubleClicksGoOnlyToTheTool) {
  MakeLarge();
  view.OnRButtonDown(kImage, mouse);
  EXPECT_FALSE(view.IsPanning());
  view.OnRButtonUp(kImage, mouse);
  // Without a tool a double click reaches nobody, the bar included.
  view.OnLButtonDbClk(Point(20, 20), mouse);
  EXPECT_TRUE(wnd.PostedTo(&view, SPM_PANEL_ITEM_DBLCLK).empty());
  view.SelectTool(&tool);
  view.OnRButtonDown(kImage, mouse);
  EXPECT_EQ(tool.m_rgCalls.back(), "rdown");
  view.OnLButtonDbClk(kImage, mouse);
  EXPECT_EQ(tool.m_rgCalls.back(), "dbl");
  tool.m_rgCalls.clear();
  view.OnLButtonDbClk(Point(20, 20), mouse);
  EXPECT_TRUE(tool.m_rgCalls.empty());
  EXPECT_TRUE(wnd.PostedTo(&view, SPM_PANEL_ITEM_DBLCLK).empty());
}

TEST_F(MaskViewInputTest, TheHandShowsOnlyOverAPartlyShownPicture) {
  MakeLarge();
  view.OnSetCursor(kImage);
  EXPECT_EQ(wnd.CursorKinds().back(), CursorKind::HandMove);
  view.FindBestFit();
  view.OnSetCursor(kImage);
  EXPECT_EQ(wnd.CursorKinds().back(), CursorKind::Arrow);
  // Whole picture: a drag does not pan.
  view.OnLButtonDown(kImage, mouse);
  EXPECT_FALSE(view.IsPanning());
  // A tool sets its own cursor: the view leaves it alone.
  view.SetRatio(1.0);
  view.SelectTool(&tool);
  const size_t kinds = wnd.CursorKinds().size();
  EXPECT_TRUE(view.OnSetCursor(kImage));
  EXPECT_EQ(wnd.CursorKinds().size(), kinds);
}

// A typing key reaches the tool by its character, any other key by its press: once either way.
TEST_F(MaskViewInputTest, KeysReachTheToolByTheirKind) {
  MakeLarge();
  view.SelectTool(&tool);
  const struct {
    int code;
    int handler;  // 0 key down, 1 key up, 2 character
    const char* call;
  } cases[] = {
      {306, 0, "state 306"}, {308, 0, "state 308"}, {27, 0, "char 27"},  {315, 0, "char 315"},
      {65, 0, nullptr},      {306, 1, "state 306"}, {65, 1, nullptr},    {66, 2, "char 66"},
      {13, 2, nullptr},      {315, 2, nullptr},
  };
  for (const auto& c : cases) {
    tool.m_rgCalls.clear();
    KeyEvent key;
    key.keyCode = c.code;
    if (c.handler == 0) view.OnKeyDown(key);
    if (c.handler == 1) view.OnKeyUp(key);
    if (c.handler == 2) view.OnChar(key);
    if (c.call) {
      ASSERT_EQ(tool.m_rgCalls.size(), 1u) << c.code << " " << c.handler;
      EXPECT_EQ(tool.m_rgCalls[0], c.call);
    } else {
      EXPECT_TRUE(tool.m_rgCalls.empty()) << c.code << " " << c.handler;
    }
  }
}

TEST_F(MaskViewInputTest, TheBarZoomsAroundThePictureCentre) {
  MakeLarge();
  // At 100 % the shown part is (0, 0, 280, 200); its centre (140, 100) stays in the middle.
  view.ProcessPanelFeedback(CMaskView::kZoomIn, 0);
  EXPECT_DOUBLE_EQ(view.GetRatio(), 2.0);
  EXPECT_EQ(view.GetRectSrc(), Rect(70, 50, 140, 100));
  view.ProcessPanelFeedback(CMaskView::kZoomOut, 0);
  EXPECT_DOUBLE_EQ(view.GetRatio(), 1.0);
  EXPECT_EQ(view.GetRectSrc(), Rect(0, 0, 280, 200));
  view.ProcessPanelFeedback(CMaskView::kBestFit, 0);
  const double fit = view.GetRatio();
  view.ProcessPanelFeedback(CMaskView::kZoomIn, 0);
  EXPECT_DOUBLE_EQ(view.GetRatio(), 0.66666666666);
  view.ProcessPanelFeedback(CMaskView::kBestFit, 0);
  EXPECT_DOUBLE_EQ(view.GetRatio(), fit);
  view.ProcessPanelFeedback(CMaskView::kRealSize, 0);
  EXPECT_DOUBLE_EQ(view.GetRatio(), 1.0);
  EXPECT_EQ(view.GetRectSrc().GetTopLeft(), Point(0, 0));
  // The label's item opens the ratio menu at the display area's top-right corner.
  view.PostMessage(SPM_PANEL_ITEM_CLICKED, CMaskView::kZoomLabel, 0, &view.m_Panel);
  wnd.DeliverAll();
  EXPECT_EQ(view.m_RatioMenu.GetItemCount(), 11u);
}

TEST_F(MaskViewInputTest, RatioMenuCommands) {
  MakeLarge();
  const double ratios[] = {0, 8.0, 4.0, 2.0, 1.0, 0.666667, 0.5, 0.333333, 0.25, 0.1};
  for (unsigned int command = 2; command <= 10; ++command) {
    view.ProcessPanelFeedback(CMaskView::kBestFit, 0);
    view.SendMessage(SPM_MENU_COMMAND, command, 0, &view.m_RatioMenu);
    EXPECT_EQ(view.GetRatio(), ratios[command - 1]) << command;
  }
  view.SendMessage(SPM_MENU_COMMAND, 1, 0, &view.m_RatioMenu);
  EXPECT_NEAR(view.GetRatio(), 190.0 / 300, 1e-12);
  // Command 6 is the decimal, not two thirds.
  view.SendMessage(SPM_MENU_COMMAND, 6, 0, &view.m_RatioMenu);
  EXPECT_EQ(view.GetRatio(), 0.666667);
  view.SendMessage(SPM_MENU_COMMAND, 11, 0, &view.m_RatioMenu);
  EXPECT_EQ(view.GetRatio(), 0.666667);
}

TEST_F(MaskViewInputTest, WheelAndTrackpadZoomOnlyOverThePicture) {
  MakeLarge();
  const struct {
    Point at;
    bool lock;
    bool wheel;
    double ratio;
  } cases[] = {
      {Point(100, 100), false, true, 2.0},  {Point(100, 100), true, true, 1.0},
      {Point(100, 100), true, false, 2.0},  {Point(170, 20), false, true, 1.0},
      {Point(170, 20), false, false, 1.0},  {Point(100, 250), false, true, 1.0},  // the horizontal bar
      {Point(290, 100), false, false, 1.0},                                      // the vertical bar
  };
  for (const auto& c : cases) {
    view.ProcessPanelFeedback(CMaskView::kRealSize, 0);
    view.SetWheelZoomLock(c.lock);
    if (c.wheel)
      view.OnMouseWheel(c.at, 120);
    else
      view.OnTrackZoom(c.at, 0.2);
    EXPECT_EQ(view.GetRatio(), c.ratio) << c.at.x << "," << c.at.y << " lock " << c.lock << " wheel " << c.wheel;
  }
}

TEST_F(MaskViewInputTest, ScrollBarsMoveTheShownPart) {
  MakeLarge();
  view.SetRatio(0.5);
  view.SetRatio(1.0);
  view.ProcessPanelFeedback(CMaskView::kRealSize, 0);
  view.SendMessage(SPM_SCROLL_REPEAT_INC, 0, 0, &view.m_HScroll);
  EXPECT_EQ(view.GetRectSrc().GetTopLeft(), Point(16, 0));
  view.SendMessage(SPM_SCROLL_REPEAT_INC, 0, 0, &view.m_VScroll);
  EXPECT_EQ(view.GetRectSrc().GetTopLeft(), Point(16, 16));
  view.SendMessage(SPM_SCROLL_REPEAT_DEC, 0, 0, &view.m_VScroll);
  EXPECT_EQ(view.GetRectSrc().GetTopLeft(), Point(16, 0));
  // At 200 % a step is 8 source pixels.
  view.SendMessage(SPM_MENU_COMMAND, 4, 0, &view.m_RatioMenu);
  const Point before = view.GetRectSrc().GetTopLeft();
  view.SendMessage(SPM_SCROLL_REPEAT_INC, 0, 0, &view.m_HScroll);
  EXPECT_EQ(view.GetRectSrc().GetTopLeft(), Point(before.x + 8, before.y));
  // A dragged thumb's position becomes the shown edge.
  view.m_VScroll.UpdateScrollBar(70, 0, 300, view.GetRectSrc().height);
  view.SendMessage(SPM_SCROLL_CHANGED, 0, 0, &view.m_VScroll);
  EXPECT_EQ(view.GetRectSrc().y, 70);
  EXPECT_EQ(view.m_VScroll.GetPos(), 70);
}

TEST_F(MaskViewInputTest, AutomaticScrollingStepsOncePerPeriodAndStopsAtTheEdges) {
  MakeLarge();
  clock.Set(10000);
  const Rect show = view.GetRectShow();
  const Point left(show.x + 2, 100), right(show.GetRight() - 2, 100);
  // At column 0 there is nothing to the left.
  view.TryMoveViewByOutsidePoint(left);
  EXPECT_EQ(view.GetRectSrc().x, 0);
  // A step is a sixth of the picture's width on screen: 280 / 6 = 46 source pixels.
  view.TryMoveViewByOutsidePoint(right);
  EXPECT_EQ(view.GetRectSrc().x, 46);
  view.TryMoveViewByOutsidePoint(right);
  clock.Advance(99);
  view.TryMoveViewByOutsidePoint(right);
  EXPECT_EQ(view.GetRectSrc().x, 46);
  clock.Advance(1);
  view.TryMoveViewByOutsidePoint(right);
  EXPECT_EQ(view.GetRectSrc().x, 92);
  // Up to the right edge (400 - 280 = 120) and no further.
  for (int i = 0; i < 5; ++i) {
    clock.Advance(100);
    view.TryMoveViewByOutsidePoint(right);
  }
  EXPECT_EQ(view.GetRectSrc().x, 120);
  // The middle of the area never scrolls; the whole picture shown never does.
  clock.Advance(100);
  view.TryMoveViewByOutsidePoint(Point(140, 140));
  EXPECT_EQ(view.GetRectSrc().GetTopLeft(), Point(120, 0));
  view.FindBestFit();
  clock.Advance(100);
  view.TryMoveViewByOutsidePoint(left);
  EXPECT_EQ(view.GetRectSrc().GetTopLeft(), Point(0, 0));
}

TEST_F(MaskViewInputTest, SwitchingToolsAttachesTheirPanelAndTheirMessages) {
  MakeLarge();
  CWidgetParent options;
  ASSERT_TRUE(options.Create(&view, nullptr, 50, Rect(0, 0, 10, 10), 1));
  CWidgetParent inside;
  ASSERT_TRUE(inside.Create(&options, nullptr, 51, Rect(0, 0, 5, 5), 1));
  tool.m_pOptionPanel = &options;
  EXPECT_TRUE(view.SelectTool(&tool));
  EXPECT_EQ(view.m_pToolPanel, &options);
  EXPECT_EQ(options.m_rectInParent, Rect(200, 0, 600, 40));
  EXPECT_TRUE(view.m_Overlay.IsVisible(false));
  // The panel's messages, its children's and the algorithm's progress go to the tool.
  view.SendMessage(SPM_BTNCLICKED, 1, 0, &inside);
  view.SendMessage(SPM_ALGORITHM_PROGRESS, 40, 0, nullptr);
  view.SendMessage(SPM_BTNCLICKED, 1, 0, &view);
  EXPECT_EQ(tool.m_rgCalls, (std::vector<std::string>{"msg 1", "msg 10077"}));
  // A capture loss ends the tool's press.
  view.OnLButtonDown(kImage, mouse);
  view.OnLossMouseCapture();
  EXPECT_EQ(tool.m_rgCalls.back(), "loss");
  EXPECT_FALSE(view.m_bButtonDown);
  // The same tool again leaves first; none detaches the panel and hides the overlay.
  view.SelectTool(&tool);
  EXPECT_EQ(tool.m_rgCalls.back(), "leave");
  view.SelectTool(nullptr);
  EXPECT_EQ(view.m_pToolPanel, nullptr);
  EXPECT_EQ(std::count(view.m_rgpChild.begin(), view.m_rgpChild.end(), &options), 0);
  EXPECT_FALSE(view.m_Overlay.IsVisible(false));
}

TEST(MaskToolBase, DefaultsTakeNothingAndTheNameIsBounded) {
  CMaskTool tool;
  MouseEvent mouse;
  KeyEvent key;
  EXPECT_FALSE(tool.OnButtonDown(true, Point(), mouse));
  EXPECT_FALSE(tool.OnButtonUp(false, Point(), mouse));
  EXPECT_FALSE(tool.OnDbClick(true, Point(), mouse));
  EXPECT_FALSE(tool.OnMouseMove(mouse, false, Point(), Point()));
  EXPECT_FALSE(tool.OnKeyStateChanged(key));
  EXPECT_FALSE(tool.OnChar(65));
  EXPECT_TRUE(tool.OnEnterTool());
  EXPECT_EQ(tool.GetToolType(), 0);
  EXPECT_FALSE(tool.IsMouseCapture());
  const std::wstring longName(300, L'x');
  EXPECT_TRUE(tool.Create(3024, nullptr, longName.c_str()));
  EXPECT_EQ(tool.m_nID, 3024u);
  EXPECT_EQ(std::wstring(tool.m_szToolName), std::wstring(253, L'x') + L"..");
  tool.Create(1, nullptr, nullptr);
  EXPECT_EQ(tool.m_szToolName[0], L'\0');
}
}  // namespace
