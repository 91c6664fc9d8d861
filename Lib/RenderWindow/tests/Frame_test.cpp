// The root frame: border zones and cursors, which blocks of its canvas are merged, the drags
// it hands to the window manager or does itself, double-click maximise, and its buttons.
#include "Frame.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <optional>
#include <vector>

#include "Application.h"
#include "ClickWave.h"
#include "FakeFrameClock.h"
#include "FakeRenderWindow.h"
#include "RenderWindowHooks.h"
#include "WideString.h"

namespace {
class FrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(g_App.Init(L"", Utf8ToWide(ProgramDir()).c_str()));
    RenderWindowHooks().MakeFrame = [] { return new CFrame; };
    ASSERT_TRUE(wnd.Create());
    wnd.ActivateWindow(true);
    Restore(Rect(100, 100, 1200, 800));
  }
  void TearDown() override {
    RenderWindowHooks().MakeFrame = nullptr;
    g_App.m_Cursors.Free();
  }
  CFrame& Frame() { return *static_cast<CFrame*>(wnd.GetFrameSprite()); }
  // A restored window at rect, the frame at its size.
  void Restore(Rect rect) {
    wnd.Maximize(false);
    wnd.m_rcWindow = rect;
    wnd.ResizeChild(rect.width, rect.height);
    wnd.SortChildByZOrder();
  }
  // The pointer at a point of the window, as the toolkit reports a move there: the cursor is
  // asked for, then the move is handed on.
  void MoveTo(Point client, bool leftDown) {
    wnd.m_ptPointer = client;
    wnd.m_ptScreenPointer = client + wnd.m_rcWindow.GetTopLeft();
    wnd.OnSetCursor();
    MouseEvent e = Event(client, leftDown);
    wnd.OnMouseMove(e);
  }
  void Press(Point client) {
    MoveTo(client, false);
    MouseEvent e = Event(client, true);
    wnd.OnLButtonDown(e);
  }
  void Release(Point client) {
    MouseEvent e = Event(client, false);
    wnd.OnLButtonUp(e);
  }
  void DoubleClick(Point client) {
    Press(client);
    Release(client);
    MouseEvent e = Event(client, true);
    wnd.OnLButtonDblClk(e);
    Release(client);
  }
  // A press, a move by (dx, dy) with the button held, a release; the window's rectangle then.
  Rect Drag(Point from, int dx, int dy) {
    Press(from);
    // The window moves under the pointer: the pointer's client point follows the screen.
    const Point screen = wnd.m_ptScreenPointer + Point(dx, dy);
    wnd.m_ptScreenPointer = screen;
    wnd.m_ptPointer = screen - wnd.m_rcWindow.GetTopLeft();
    wnd.OnSetCursor();
    MouseEvent e = Event(wnd.m_ptPointer, true);
    wnd.OnMouseMove(e);
    Release(wnd.m_ptPointer);
    // As the toolkit window's size event would.
    wnd.ResizeChild(wnd.m_rcWindow.width, wnd.m_rcWindow.height);
    return wnd.m_rcWindow;
  }
  static MouseEvent Event(Point client, bool leftDown) {
    MouseEvent e;
    e.position = client;
    e.leftDown = leftDown;
    return e;
  }
  // The buttons cover the top-right corner zone; without them it can be reached.
  void HideButtons() {
    for (CSButton* b : {&Frame().m_btnClose, &Frame().m_btnMaximize, &Frame().m_btnMinimize, &Frame().m_btnFullScreen}) {
      b->ShowSprite(false);
    }
  }
  std::optional<CursorKind> LastCursor() const {
    if (wnd.CursorKinds().empty()) return std::nullopt;
    return wnd.CursorKinds().back();
  }

  CFakeRenderWindow wnd;
};

TEST_F(FrameTest, BorderZonesAndTheirCursors) {
  Restore(Rect(100, 100, 1000, 600));
  using K = CursorKind;
  // A button answers for itself.
  const struct {
    Point at;
    int zone;
    std::optional<CursorKind> cursor;
    bool answer;
  } cases[] = {
      {{3, 3}, 0, K::SizeNWSE, true},     {{500, 3}, 1, K::SizeNS, true},    {{996, 3}, 2, K::SizeNESW, true},
      {{3, 300}, 4, K::SizeWE, true},     {{996, 300}, 6, K::SizeWE, true},  {{3, 596}, 8, K::SizeNESW, true},
      {{500, 596}, 9, K::SizeNS, true},   {{996, 596}, 10, K::SizeNWSE, true},
      // The title strip is the middle column's top 32 pixels below the border.
      {{500, 8}, 3, K::Arrow, false},     {{500, 31}, 3, K::Arrow, false},   {{500, 32}, 5, std::nullopt, false},
      {{500, 300}, 5, std::nullopt, false},
      // The right and bottom borders start past width - 8 and height - 8.
      {{992, 300}, 5, std::nullopt, false}, {{993, 300}, 6, K::SizeWE, true}, {{7, 300}, 4, K::SizeWE, true},
      {{8, 300}, 5, std::nullopt, false},   {{500, 593}, 9, K::SizeNS, true}, {{500, 592}, 5, std::nullopt, false},
  };
  EXPECT_TRUE(Frame().OnSetCursor(Point(990, 12)));
  EXPECT_EQ(LastCursor(), K::Hand);
  HideButtons();
  for (const auto& c : cases) {
    wnd.SetCursorKind(K::Blank);
    EXPECT_EQ(Frame().OnSetCursor(c.at), c.answer) << c.at.x << "," << c.at.y;
    EXPECT_EQ(Frame().m_nHitZone, c.zone) << c.at.x << "," << c.at.y;
    EXPECT_EQ(LastCursor(), c.cursor ? c.cursor : K::Blank) << c.at.x << "," << c.at.y;
  }

  // Maximised: no resize cursors, only the title strip is told apart.
  wnd.Maximize(true);
  wnd.SetCursorKind(K::Blank);
  for (const auto& [at, zone] : {std::pair{Point(3, 300), 5}, {Point(996, 3), 5}, {Point(500, 20), 3}}) {
    EXPECT_FALSE(Frame().OnSetCursor(at));
    EXPECT_EQ(Frame().m_nHitZone, zone);
  }
  EXPECT_EQ(LastCursor(), K::Blank);
}

TEST_F(FrameTest, OnlyBlocksNotWhollyInsideTheChildrensAreaAreMerged) {
  Restore(Rect(100, 100, 1000, 600));
  // The children's area runs from (8, 64) to (992, 600); a block must end before its right
  // and bottom edges to lie inside.
  const struct {
    Rect block;
    bool merged;
  } cases[] = {
      {{8, 64, 64, 64}, false},  {{927, 535, 64, 64}, false}, {{0, 64, 64, 64}, true},  {{8, 63, 64, 64}, true},
      {{928, 64, 64, 64}, true}, {{64, 536, 64, 64}, true},   {{0, 0, 1000, 600}, true}, {{500, 0, 64, 64}, true},
  };
  wnd.SetClientSizeCache(Size(1000, 600));
  wnd.RenderOneTime(1000);
  ASSERT_NE(Frame().m_BmpBase.m_pBuffer, nullptr);
  for (const auto& c : cases) {
    EXPECT_EQ(Frame().InValidRectangle(c.block), c.merged) << c.block.x << "," << c.block.y;
  }
  Frame().ShowSprite(false);
  EXPECT_FALSE(Frame().InValidRectangle(Rect(0, 0, 64, 64)));
}

TEST_F(FrameTest, TheFrameDrawsItsFrameImageAndTitleOnlyWhenAskedTo) {
  CFakeFrameClock clock(wnd);
  EXPECT_TRUE(clock.Render(Frame()));
  EXPECT_FALSE(clock.Render(Frame()));
  // The border is the frame image's, opaque; the title image lies over it at the top left.
  EXPECT_EQ(Frame().m_BmpBase.GetPixel(3, 400).a, 255);
  EXPECT_NE(Frame().m_BmpBase.GetPixel(60, 15), Frame().m_BmpBase.GetPixel(600, 15));
}

TEST_F(FrameTest, WithAWindowManagerEveryDragIsHandedOver) {
  wnd.m_bToolkitDrags = true;
  HideButtons();
  const struct {
    Point at;
    Point edges;
  } cases[] = {
      {{400, 10}, {0, 0}},   {{3, 3}, {-1, -1}},   {{600, 3}, {0, -1}},   {{1196, 3}, {1, -1}},  {{3, 400}, {-1, 0}},
      {{1196, 400}, {1, 0}}, {{3, 796}, {-1, 1}},  {{600, 796}, {0, 1}},  {{1196, 796}, {1, 1}},
  };
  for (const auto& c : cases) {
    wnd.m_rgToolkitDrag.clear();
    Press(c.at);
    EXPECT_TRUE(Frame().m_bTracking);
    MoveTo(c.at, true);  // not moved yet: nothing is handed over
    EXPECT_TRUE(wnd.m_rgToolkitDrag.empty());
    MoveTo(c.at + Point(5, 0), true);
    EXPECT_EQ(wnd.m_rgToolkitDrag, std::vector<Point>{c.edges}) << c.at.x << "," << c.at.y;
    // The window manager has the pointer now: the frame's drag and capture are over.
    EXPECT_FALSE(Frame().m_bTracking);
    EXPECT_TRUE(wnd.GetMouseCaptures().empty());
    EXPECT_FALSE(wnd.HoldsToolkitCapture());
  }
  EXPECT_EQ(wnd.m_rcWindow, Rect(100, 100, 1200, 800));
  // Inside the children's area nothing is dragged.
  Press(Point(600, 400));
  MoveTo(Point(650, 400), true);
  EXPECT_TRUE(wnd.m_rgToolkitDrag.size() == 1);
}

TEST_F(FrameTest, WithoutOneTheFrameMovesAndSizesTheWindowItself) {
  HideButtons();
  // The title: the press point stays under the pointer.
  EXPECT_EQ(Drag(Point(400, 10), 50, 0), Rect(150, 100, 1200, 800));
  EXPECT_EQ(Drag(Point(400, 10), -20, 30), Rect(130, 130, 1200, 800));
  EXPECT_FALSE(Frame().m_bTracking);
  EXPECT_TRUE(wnd.GetMouseCaptures().empty());
  Restore(Rect(100, 100, 1200, 800));
  // The right border narrows the window; the top-right corner moves both of its edges.
  EXPECT_EQ(Drag(Point(1196, 400), -30, 0), Rect(100, 100, 1170, 800));
  EXPECT_EQ(Drag(Point(1166, 3), 20, -15), Rect(100, 85, 1190, 815));
  EXPECT_EQ(Drag(Point(3, 811), 10, 10), Rect(110, 85, 1180, 825));
  // No narrower than the smallest window: a step that would leave the pointer within the
  // minimum width of the left edge changes nothing.
  Restore(Rect(100, 100, 1200, 800));
  const int tooFar = 100 + CRenderWindow::kRestoredWidth - (100 + 1196);
  EXPECT_EQ(Drag(Point(1196, 400), tooFar, 0), Rect(100, 100, 1200, 800));
  EXPECT_EQ(Drag(Point(1196, 400), tooFar + 1, 0), Rect(100, 100, 1200 + tooFar + 1, 800));
}

TEST_F(FrameTest, AMaximisedWindowMovesOnlyByItsTitle) {
  wnd.Maximize(true);
  const Rect maximised = wnd.m_rcWindow;
  wnd.ResizeChild(maximised.width, maximised.height);
  const size_t placements = wnd.Placements().size();
  EXPECT_EQ(Drag(Point(maximised.width - 4, 400), -30, 0), maximised);
  EXPECT_EQ(Drag(Point(3, 3), 30, 30), maximised);
  EXPECT_EQ(wnd.Placements().size(), placements);
  EXPECT_EQ(Drag(Point(400, 20), 50, 0), Rect(maximised.x + 50, maximised.y, maximised.width, maximised.height));
}

TEST_F(FrameTest, ADragWhoseReleaseWentElsewhereEndsWithTheNextMove) {
  Press(Point(400, 10));
  ASSERT_TRUE(Frame().m_bTracking);
  MoveTo(Point(450, 10), false);
  EXPECT_FALSE(Frame().m_bTracking);
  EXPECT_EQ(wnd.m_rcWindow, Rect(100, 100, 1200, 800));
  // Coming back into the window ends one as well.
  Press(Point(400, 10));
  MouseEvent e = Event(Point(400, 10), false);
  wnd.OnEnterWindow(e);
  EXPECT_FALSE(Frame().m_bTracking);
  EXPECT_TRUE(wnd.GetMouseCaptures().empty());
}

TEST_F(FrameTest, ADoubleClickOnTheTitleMaximisesAndRestoresButNotInFullScreen) {
  DoubleClick(Point(400, 10));
  EXPECT_TRUE(wnd.IsMaximized());
  DoubleClick(Point(400, 10));
  EXPECT_FALSE(wnd.IsMaximized());
  // Below the title strip nothing happens.
  DoubleClick(Point(400, 40));
  EXPECT_FALSE(wnd.IsMaximized());
  wnd.SetFullScreen(true);
  DoubleClick(Point(400, 10));
  EXPECT_FALSE(wnd.IsMaximized());
}

TEST_F(FrameTest, ADoubleClickOnTheCloseButtonIsOneClick) {
  DoubleClick(Point(1188, 12));
  const std::vector<SPRITE_MES> clicks = wnd.PostedTo(&Frame(), SPM_BTNCLICKED);
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_EQ(clicks[0].wParam, 4u);
  EXPECT_FALSE(wnd.IsMaximized());
  wnd.DeliverAll();
  EXPECT_EQ(wnd.m_nCloseRequests, 1);
  // The click rippled.
  EXPECT_NE(dynamic_cast<CClickWave*>(wnd.GetTopSprites().back()), nullptr);
}

TEST_F(FrameTest, TheButtonsSitAtTheTopRightAndDoTheirCommands) {
  const auto at = [](const CSButton& b) { return b.m_rectInParent; };
  EXPECT_EQ(at(Frame().m_btnClose), Rect(1175, 0, 25, 25));
  EXPECT_EQ(at(Frame().m_btnFullScreen), Rect(1150, 0, 25, 25));
  EXPECT_EQ(at(Frame().m_btnMaximize), Rect(1125, 0, 25, 25));
  EXPECT_EQ(at(Frame().m_btnMinimize), Rect(1100, 0, 25, 25));

  const auto send = [&](unsigned long long command) { Frame().SendMessage(SPM_BTNCLICKED, command, 0, nullptr); };
  send(2);
  EXPECT_EQ(wnd.m_rgIconize, (std::vector<bool>{false, true}));
  send(3);
  EXPECT_TRUE(wnd.IsMaximized());
  send(3);
  EXPECT_FALSE(wnd.IsMaximized());
  send(4);
  EXPECT_EQ(wnd.m_nCloseRequests, 1);
  send(0);
  EXPECT_EQ(wnd.HelpRequests(), 1);
  const size_t placements = wnd.Placements().size();
  send(7);
  EXPECT_EQ(wnd.Placements().size(), placements);
  EXPECT_EQ(wnd.FullScreenSwitches(), 0);

  CTarnholtImage8 recover;
  ASSERT_TRUE(recover.LoadFile(g_App.m_ImageRes.GetSkinPath(L"recover_dian.png")));
  send(1);
  EXPECT_TRUE(wnd.IsFullScreen());
  EXPECT_TRUE(Frame().m_bFullScreen);
  EXPECT_EQ(wnd.FullScreenSwitches(), 1);
  EXPECT_EQ(std::vector<CPixel8>(Frame().m_btnFullScreen.m_bmpIcon.m_pBuffer,
                                 Frame().m_btnFullScreen.m_bmpIcon.m_pBuffer + recover.m_nTotalPixel),
            std::vector<CPixel8>(recover.m_pBuffer, recover.m_pBuffer + recover.m_nTotalPixel));
  for (const CSButton* b : {&Frame().m_btnClose, &Frame().m_btnMaximize, &Frame().m_btnMinimize}) {
    EXPECT_FALSE(b->IsVisible(false));
    EXPECT_FALSE(b->IsEnable());
  }
  // After the resize the full-screen button sits alone in the corner.
  wnd.ResizeChild(1600, 1000);
  EXPECT_EQ(at(Frame().m_btnFullScreen), Rect(1575, 0, 25, 25));
  send(1);
  EXPECT_FALSE(wnd.IsFullScreen());
  wnd.ResizeChild(1200, 800);
  EXPECT_EQ(at(Frame().m_btnFullScreen), Rect(1150, 0, 25, 25));
  for (const CSButton* b : {&Frame().m_btnClose, &Frame().m_btnMaximize, &Frame().m_btnMinimize}) {
    EXPECT_TRUE(b->IsVisible(false));
    EXPECT_TRUE(b->IsEnable());
  }
}

TEST(FrameCreateTest, WithoutItsTitleImageTheWindowIsNotMade) {
  CFakeRenderWindow wnd;
  ASSERT_TRUE(g_App.Init(L"", Utf8ToWide(ProgramDir()).c_str()));
  std::wcscpy(g_App.m_Skin.m_szSkinPath, L"/nonexistent/");
  RenderWindowHooks().MakeFrame = [] { return new CFrame; };
  EXPECT_FALSE(wnd.Create());
  EXPECT_EQ(wnd.InitErrors(), std::vector<std::wstring>{L"Can not init application."});
  RenderWindowHooks().MakeFrame = nullptr;
  ASSERT_TRUE(g_App.Init(L"", Utf8ToWide(ProgramDir()).c_str()));
  g_App.m_Cursors.Free();
}
}  // namespace
