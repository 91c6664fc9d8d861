// The keep/drop outline tool through the real view: polygons by clicks and freehand outlines
// by a right drag, closing near the first point, removing points, Escape, the mode taken from
// the modifier keys as the outline starts, replacing, adding and taking away on small planes,
// the history step, the automatic matting run, the wheel lock and the cursors. What the outline
// tools share (the closing distance, the rubber band) is in the base's tests.
#include <algorithm>
#include <vector>

#include <wx/defs.h>

#include "GlobalData.h"
#include "MaskInOutPolygon.h"
#include "MaskToolTestSupport.h"

namespace {
CPixel16 Opaque(uint32_t, uint32_t) { return CPixel16(40000, 30000, 20000, 0xFFFF); }

class MaskInOutPolygonTest : public MaskToolTest {
 protected:
  // A 400 x 300 document (larger than the display area (0, 40, 280, 200), so at 100 % document
  // (x, y) is under view (x, y + 40)) with the keep/drop page's channels, none holding data.
  void Enter(int channel = 0) {
    Make(400, 300, Opaque, 300, 260);
    ASSERT_TRUE(doc.PrepareMask(3));
    MakeHistory();
    // As the page starts its history.
    ASSERT_TRUE(history.Backup(255, L"", 0, nullptr));
    tool.m_nChannel = channel;
    ASSERT_TRUE(tool.Create(1101, nullptr, L"Keep outline"));
    ASSERT_TRUE(Select(&tool));
  }
  // A rectangle as four clicks, closed by a click on its first corner.
  void Rectangle(Rect r) {
    const Point corners[] = {r.GetTopLeft(), Point(r.GetRight(), r.y), Point(r.GetRight(), r.GetBottom()),
                             Point(r.x, r.GetBottom())};
    for (const Point& p : corners) {
      Move(p);
      Click(p);
    }
    Move(Point(r.x + 1, r.y + 1));
    ASSERT_TRUE(tool.m_bNearStart);
    Click(Point(r.x + 1, r.y + 1));
  }
  // Gives a channel data: each pixel from a filler of (x, y).
  template <typename Filler>
  void Fill(int k, Filler fill) {
    CChannel8& c = *doc.m_rgpChannels[size_t(k)];
    ASSERT_TRUE(c.Create(400, 300));
    for (uint32_t y = 0; y < 300; ++y)
      for (uint32_t x = 0; x < 400; ++x) c.Set(x, y, fill(x, y));
  }
  // A channel the tool never filled is a failure of the test, not a read through no buffer.
  uint8_t C(int k, int x, int y) const {
    const CChannel8& c = *doc.m_rgpChannels[size_t(k)];
    if (!c.m_pBuffer) {
      ADD_FAILURE() << "channel " << k << " holds no data";
      return 0;
    }
    return c.Get(uint32_t(x), uint32_t(y));
  }

  CMaskInOutPolygon tool;
};

TEST_F(MaskInOutPolygonTest, ClicksOutlineAPolygonThatClosesNearItsFirstPoint) {
  Enter();
  EXPECT_TRUE(tool.m_bShowSourceOnMove);
  Click(Point(20, 20));
  EXPECT_TRUE(tool.m_bSelecting);
  EXPECT_TRUE(tool.IsMouseCapture());
  Click(Point(120, 20));
  Click(Point(120, 90));
  ASSERT_EQ(tool.m_rgPoints.size(), 3u);
  // Within three pixels of the first point a click closes without adding itself.
  Move(Point(23, 17));
  EXPECT_TRUE(tool.m_bNearStart);
  EXPECT_EQ(tool.GetCursorId(), 3);
  Move(Point(24, 20));
  EXPECT_FALSE(tool.m_bNearStart);
  Move(Point(22, 23));
  Click(Point(22, 23));
  EXPECT_FALSE(tool.m_bSelecting);
  EXPECT_FALSE(tool.IsMouseCapture());
  EXPECT_TRUE(tool.m_rgPoints.empty());
  EXPECT_EQ(Kinds(), "0 3 ");
  EXPECT_EQ(history.m_rgIndex.back().nValue, 0u);
  // Inside the triangle (20, 20) (120, 20) (120, 90), outside it.
  EXPECT_EQ(C(0, 100, 30), 255);
  EXPECT_EQ(C(0, 30, 80), 0);
  EXPECT_FALSE(doc.m_rgpChannels[1]->m_pBuffer);
}

TEST_F(MaskInOutPolygonTest, ARightDragDrawsFreehandWithTheWheelZoomLocked) {
  Enter();
  view.OnRButtonDown(V(Point(50, 50)), mouse);
  EXPECT_TRUE(tool.m_bFreehand);
  EXPECT_TRUE(view.m_bWheelZoomLock);
  EXPECT_EQ(tool.GetCursorId(), 13);
  // Points more than one pixel apart on either axis.
  const Point path[] = {{50, 50}, {51, 51}, {52, 50}, {52, 53}, {90, 53}, {91, 54}, {90, 90}, {50, 90}};
  for (const Point& p : path) Move(p);
  const std::vector<Point> kept = {{50, 50}, {52, 50}, {52, 53}, {90, 53}, {90, 90}, {50, 90}};
  EXPECT_EQ(tool.m_rgPoints, kept);
  const double ratio = view.GetRatio();
  view.OnMouseWheel(V(Point(60, 60)), 120);
  EXPECT_EQ(view.GetRatio(), ratio);
  view.OnRButtonUp(V(Point(50, 90)), mouse);
  EXPECT_FALSE(tool.m_bFreehand);
  EXPECT_FALSE(tool.m_bSelecting);
  EXPECT_FALSE(view.m_bWheelZoomLock);
  EXPECT_EQ(C(0, 70, 70), 255);
  EXPECT_EQ(Kinds(), "0 3 ");
  view.OnMouseWheel(V(Point(60, 60)), 120);
  EXPECT_GT(view.GetRatio(), ratio);
}

// A left press dragged away is a freehand outline that the release closes and applies; a press
// that stays within a few pixels is a click, and later presses of a polygon are corners
// whatever the pointer does while they are held.
TEST_F(MaskInOutPolygonTest, ALeftDragDrawsFreehandClosedOnReleaseAndClicksStillPlaceCorners) {
  Enter();
  MouseEvent held;
  held.leftDown = true;
  const auto dragTo = [&](Point q) { view.OnMouseMove(V(q), held); };
  view.OnLButtonDown(V(Point(50, 50)), held);
  dragTo(Point(52, 51));
  EXPECT_FALSE(tool.m_bFreehand) << "a jitter of two pixels is still a click";
  dragTo(Point(90, 50));
  EXPECT_TRUE(tool.m_bFreehand);
  EXPECT_TRUE(view.m_bWheelZoomLock);
  for (const Point p : {Point(90, 90), Point(50, 90)}) dragTo(p);
  EXPECT_EQ(tool.m_rgPoints, (std::vector<Point>{{50, 50}, {90, 50}, {90, 90}, {50, 90}}));
  view.OnLButtonUp(V(Point(50, 90)), mouse);
  EXPECT_FALSE(tool.m_bSelecting);
  EXPECT_FALSE(tool.m_bFreehand);
  EXPECT_FALSE(view.m_bWheelZoomLock);
  EXPECT_EQ(C(0, 70, 70), 255);
  EXPECT_EQ(C(0, 120, 70), 0);
  EXPECT_EQ(Kinds(), "0 3 ");
  // A polygon: its first press released where it went down, the next ones dragged.
  view.OnLButtonDown(V(Point(150, 50)), held);
  view.OnLButtonUp(V(Point(151, 51)), mouse);
  for (const Point p : {Point(200, 50), Point(200, 100)}) {
    view.OnLButtonDown(V(p), held);
    dragTo(p + Point(30, 30));
    view.OnLButtonUp(V(p + Point(30, 30)), mouse);
  }
  EXPECT_TRUE(tool.m_bSelecting);
  EXPECT_FALSE(tool.m_bFreehand);
  EXPECT_EQ(tool.m_rgPoints.size(), 3u);
  view.OnLButtonDbClk(V(Point(200, 100)), mouse);
  EXPECT_EQ(C(0, 190, 70), 255);
  EXPECT_EQ(Kinds(), "0 3 3 ");
}

TEST_F(MaskInOutPolygonTest, RightClicksEscapeAndShortOutlinesEndWithoutAStep) {
  Enter();
  // Right clicks take points back; without points left the outline ends.
  Click(Point(20, 20));
  Click(Point(60, 20));
  view.OnRButtonDown(V(Point(80, 80)), mouse);
  view.OnRButtonUp(V(Point(80, 80)), mouse);
  EXPECT_EQ(tool.m_rgPoints, std::vector<Point>{Point(20, 20)});
  view.OnRButtonDown(V(Point(80, 80)), mouse);
  view.OnRButtonUp(V(Point(80, 80)), mouse);
  EXPECT_FALSE(tool.m_bSelecting);
  EXPECT_FALSE(tool.IsMouseCapture());
  EXPECT_TRUE(wnd.GetMouseCaptures().empty());
  // Escape cancels, and is taken with or without an outline; other keys are not.
  Click(Point(20, 20));
  Click(Point(60, 20));
  Click(Point(60, 60));
  EXPECT_TRUE(tool.OnChar(WXK_ESCAPE));
  EXPECT_FALSE(tool.m_bSelecting);
  EXPECT_TRUE(tool.m_rgPoints.empty());
  EXPECT_TRUE(tool.OnChar(WXK_ESCAPE));
  EXPECT_FALSE(tool.OnChar('A'));
  // A freehand outline cancelled with Escape gives the wheel back.
  view.OnRButtonDown(V(Point(50, 50)), mouse);
  Move(Point(60, 60));
  EXPECT_TRUE(view.m_bWheelZoomLock);
  tool.OnChar(WXK_ESCAPE);
  EXPECT_FALSE(view.m_bWheelZoomLock);
  view.OnRButtonUp(V(Point(60, 60)), mouse);
  // One point, then a double click: discarded.
  Click(Point(30, 30));
  view.OnLButtonDbClk(V(Point(30, 30)), mouse);
  EXPECT_FALSE(tool.m_bSelecting);
  EXPECT_EQ(history.GetTotalStep(), 1);
  EXPECT_FALSE(doc.m_rgpChannels[0]->m_pBuffer);
  // Leaving the tool abandons an outline in progress.
  Click(Point(20, 20));
  Click(Point(60, 20));
  Click(Point(60, 60));
  view.SelectTool(nullptr);
  EXPECT_FALSE(tool.IsMouseCapture());
  EXPECT_EQ(history.GetTotalStep(), 1);
}

TEST_F(MaskInOutPolygonTest, ShiftAddsControlTakesAwayAndTheModeHoldsForTheWholeOutline) {
  Enter(1);
  // Columns below 100 hold 200, the rest 0.
  Fill(1, [](uint32_t x, uint32_t) { return uint8_t(x < 100 ? 200 : 0); });
  const Rect r(60, 60, 80, 80);
  const struct {
    int key;  // held as the outline starts, 0 none
    int mode;
    uint8_t insideLeft, insideRight, outsideLeft, outsideRight;
  } cases[] = {
      {WXK_SHIFT, 1, 255, 255, 200, 0},
      {WXK_CONTROL, -1, 0, 0, 200, 0},
      {0, 0, 255, 255, 0, 0},
  };
  for (const auto& c : cases) {
    Fill(1, [](uint32_t x, uint32_t) { return uint8_t(x < 100 ? 200 : 0); });
    if (c.key) KeyState(c.key, true);
    Move(Point(10, 10));
    EXPECT_EQ(tool.m_nMode, c.mode);
    Click(r.GetTopLeft());
    // Changing the keys during the outline changes nothing.
    if (c.key) KeyState(c.key, false);
    KeyState(WXK_CONTROL, true);
    KeyState(WXK_CONTROL, false);
    EXPECT_EQ(tool.m_nMode, c.mode);
    tool.m_rgPoints.clear();
    Rectangle(r);
    EXPECT_EQ(C(1, 80, 100), c.insideLeft) << c.mode;
    EXPECT_EQ(C(1, 120, 100), c.insideRight) << c.mode;
    EXPECT_EQ(C(1, 30, 100), c.outsideLeft) << c.mode;
    EXPECT_EQ(C(1, 200, 100), c.outsideRight) << c.mode;
    EXPECT_EQ(history.m_rgIndex.back().nValue, 1u);
  }
  EXPECT_EQ(Kinds(), "0 3 3 3 ");
  // Adding to a channel without data copies the outline.
  doc.m_rgpChannels[1]->Free();
  KeyState(WXK_SHIFT, true);
  Move(Point(10, 10));
  Rectangle(r);
  KeyState(WXK_SHIFT, false);
  EXPECT_EQ(C(1, 80, 100), 255);
  EXPECT_EQ(C(1, 30, 100), 0);
  // A channel beyond the document's changes nothing and records nothing.
  CChannel8 plane;
  ASSERT_TRUE(plane.Create(400, 300));
  tool.m_nChannel = 3;
  tool.ApplyMask(&plane);
  EXPECT_EQ(Kinds(), "0 3 3 3 3 ");
}

// The run itself, and the panel's update, are in the keep/drop page's tests.
TEST_F(MaskInOutPolygonTest, AutomaticApplyIsOfferedOnlyOnceBothChannelsHoldData) {
  Enter();
  EXPECT_TRUE(tool.m_bAutoApply);
  EXPECT_FALSE(tool.CanApply());
  EXPECT_FALSE(tool.m_OptionPanel.GetItem(CMaskInOutPolygon::kAutoApplyItem)->bEnabled);
  // The keep outline alone: applied, but no run.
  Rectangle(Rect(40, 40, 60, 60));
  EXPECT_FALSE(tool.m_OptionPanel.GetItem(CMaskInOutPolygon::kAutoApplyItem)->bEnabled);
  Fill(1, [](uint32_t, uint32_t) { return uint8_t(255); });
  Rectangle(Rect(40, 40, 60, 60));
  EXPECT_TRUE(tool.m_OptionPanel.GetItem(CMaskInOutPolygon::kAutoApplyItem)->bEnabled);
  // The option item turns it off, and the setting keeps it across entering.
  wxSharedPtr<SPRITE_MES> click(new SPRITE_MES);
  click->nMsg = SPM_PANEL_ITEM_CLICKED;
  click->wParam = CMaskInOutPolygon::kAutoApplyItem;
  tool.ProcessMessage(click);
  EXPECT_FALSE(tool.m_bAutoApply);
  view.SelectTool(nullptr);
  EXPECT_EQ(g_Data.GetProfileInt(L"Mask", L"InOutTrimapAutoApply", -1, true), 0);
  tool.m_bAutoApply = true;
  ASSERT_TRUE(Select(&tool));
  EXPECT_FALSE(tool.m_bAutoApply);
}

TEST_F(MaskInOutPolygonTest, TheCursorFollowsTheModeAndTheKindOfOutline) {
  Enter();
  const struct {
    bool closing, freehand;
    int mode, id;
    CursorKind kind;
  } cases[] = {
      {false, false, 0, 0, CursorKind::Lasso},      {false, false, 1, 1, CursorKind::LassoAdd},
      {false, false, -1, 2, CursorKind::LassoSubtract}, {false, true, 0, 13, CursorKind::Pencil},
      {false, true, 1, 14, CursorKind::WandAdd},    {false, true, -1, 0, CursorKind::Lasso},
      {true, false, 1, 3, CursorKind::LassoIntersect}, {true, true, -1, 3, CursorKind::LassoIntersect},
  };
  for (const auto& c : cases) {
    tool.m_bNearStart = c.closing;
    tool.m_bFreehand = c.freehand;
    tool.m_nMode = c.mode;
    EXPECT_EQ(tool.GetCursorId(), c.id) << c.mode << c.freehand << c.closing;
    tool.UpdateCursor();
    EXPECT_EQ(wnd.CursorKinds().back(), c.kind) << c.mode << c.freehand << c.closing;
  }
}

}  // namespace
