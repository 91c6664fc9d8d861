// The outline tools' base through the real view, with a tool that only records what the base
// asks of it: the capture held while an outline is in progress, closing near the first point at
// every zoom (and never freehand), freehand points more than a pixel apart, the modifier keys
// read only between outlines, Escape, filling the closed outline, and the rubber band.
#include <algorithm>
#include <vector>

#include <wx/defs.h>

#include "MaskSelectTool.h"
#include "MaskToolTestSupport.h"

namespace {
CPixel16 OutlineGrey(uint32_t, uint32_t) { return CPixel16(30000, 30000, 30000, 0xFFFF); }

// Its cursor says whether the pointer closes the outline; it keeps the keys it was given.
class COutlineProbe : public CMaskSelectTool {
 public:
  int GetCursorId() const override { return m_bNearStart ? 3 : 0; }
  using CMaskSelectTool::ClearSelMask;
  using CMaskSelectTool::FillOutline;

  int m_nModeReads = 0;
  bool m_bShift = false, m_bControl = false;

 protected:
  void SetModeFromKeys(bool bShift, bool bControl) override {
    ++m_nModeReads;
    m_bShift = bShift;
    m_bControl = bControl;
  }
};

class MaskSelectToolTest : public MaskToolTest {
 protected:
  // A 400 x 300 document in a 300 x 260 view (display area (0, 40, 280, 200)).
  void Enter() {
    Make(400, 300, OutlineGrey, 300, 260);
    ASSERT_TRUE(Select(&tool));
  }

  COutlineProbe tool;
};

TEST_F(MaskSelectToolTest, TheCaptureIsHeldWhileAnOutlineIsInProgress) {
  Enter();
  ASSERT_TRUE(tool.m_SelMask.Create(4, 4));
  tool.BeginSelection();
  EXPECT_TRUE(tool.m_bSelecting);
  EXPECT_TRUE(tool.IsMouseCapture());
  EXPECT_EQ(tool.m_SelMask.m_pBuffer, nullptr);
  ASSERT_EQ(wnd.GetMouseCaptures().size(), 1u);
  EXPECT_EQ(wnd.GetMouseCaptures()[0], &view);
  // Leaving the tool drops the outline and gives the capture back.
  tool.m_rgPoints = {Point(10, 10), Point(50, 10)};
  tool.OnLeaveTool();
  EXPECT_FALSE(tool.m_bSelecting);
  EXPECT_TRUE(tool.m_rgPoints.empty());
  EXPECT_FALSE(tool.IsMouseCapture());
  EXPECT_TRUE(wnd.GetMouseCaptures().empty());
  tool.m_bSelecting = true;
  tool.m_bNearStart = true;
  EXPECT_TRUE(tool.OnEnterTool());
  EXPECT_FALSE(tool.m_bSelecting);
  EXPECT_FALSE(tool.m_bNearStart);
  view.m_Overlay.m_bRedraw = false;
  tool.SetRedrawFlag();
  EXPECT_TRUE(view.m_Overlay.m_bRedraw);
  view.SelectTool(nullptr);
}

TEST_F(MaskSelectToolTest, APolygonClosesWithinThreeScreenPixelsAndAtLeastThreeImagePixels) {
  Enter();
  const struct {
    double ratio;
    int d;
  } cases[] = {{1, 3}, {2, 3}, {4, 3}, {0.5, 6}, {0.333333333, 9}, {0.25, 12}, {0.1, 30}};
  for (const auto& c : cases) {
    view.SetRatio(c.ratio);
    const Point first(200, 150);
    for (const bool freehand : {false, true}) {
      tool.m_bFreehand = freehand;
      tool.BeginSelection();
      tool.m_rgPoints = {first};
      // Every display point near the first point's: closing exactly when its document pixel is
      // within d on both axes, and a freehand line never.
      const Point centre = tool.LogicToScreen(first);
      for (int dy = -8; dy <= 8; ++dy)
        for (int dx = -8; dx <= 8; ++dx) {
          const Point p(centre.x + dx, centre.y + dy);
          tool.OnMouseMove(mouse, false, p, p);
          const Point q = tool.ScreenToLogic(p);
          const bool near = !freehand && std::abs(q.x - first.x) <= c.d && std::abs(q.y - first.y) <= c.d;
          ASSERT_EQ(tool.m_bNearStart, near) << c.ratio << " at " << q.x << "," << q.y << " freehand " << freehand;
          ASSERT_EQ(wnd.CursorKinds().back(), near ? CursorKind::LassoIntersect : CursorKind::Lasso);
        }
      EXPECT_TRUE(tool.OnChar(WXK_ESCAPE));
      // Between outlines nothing closes.
      tool.OnMouseMove(mouse, false, centre, centre);
      EXPECT_FALSE(tool.m_bNearStart);
    }
  }
}

TEST_F(MaskSelectToolTest, AFreehandLineKeepsPointsMoreThanAPixelApart) {
  Enter();
  tool.m_bFreehand = true;
  tool.BeginSelection();
  const Point path[] = {{50, 50}, {51, 51}, {52, 50}, {52, 53}, {90, 53}, {91, 54}, {90, 90}, {50, 90}};
  for (const Point& p : path) Move(p);
  const std::vector<Point> kept = {{50, 50}, {52, 50}, {52, 53}, {90, 53}, {90, 90}, {50, 90}};
  EXPECT_EQ(tool.m_rgPoints, kept);
  EXPECT_EQ(tool.m_ptCurrent, Point(50, 90));
}

TEST_F(MaskSelectToolTest, TheKeysAreReadOnlyBetweenOutlinesAndEscapeAloneIsTaken) {
  Enter();
  const struct {
    int key;
    bool shift, control;
  } cases[] = {{WXK_SHIFT, true, false}, {WXK_CONTROL, false, true}};
  for (const auto& c : cases) {
    KeyToView(c.key, true);
    EXPECT_EQ(tool.m_bShift, c.shift);
    EXPECT_EQ(tool.m_bControl, c.control);
    KeyToView(c.key, false);
    EXPECT_FALSE(tool.m_bShift || tool.m_bControl);
  }
  // A move between outlines reads them too; during an outline neither keys nor moves do.
  KeyToView(WXK_SHIFT, true);
  const int reads = tool.m_nModeReads;
  Move(Point(10, 10));
  EXPECT_EQ(tool.m_nModeReads, reads + 1);
  tool.BeginSelection();
  KeyToView(WXK_SHIFT, false);
  KeyToView(WXK_CONTROL, true);
  Move(Point(20, 20));
  EXPECT_EQ(tool.m_nModeReads, reads + 1);
  EXPECT_TRUE(tool.m_bShift);
  KeyToView(WXK_CONTROL, false);
  // Escape drops the outline and is taken with or without one; other keys are not.
  tool.m_rgPoints = {Point(10, 10), Point(60, 10)};
  EXPECT_FALSE(tool.OnChar('A'));
  EXPECT_TRUE(tool.m_bSelecting);
  EXPECT_TRUE(tool.OnChar(WXK_ESCAPE));
  EXPECT_FALSE(tool.m_bSelecting);
  EXPECT_FALSE(tool.IsMouseCapture());
  EXPECT_TRUE(tool.m_rgPoints.empty());
  EXPECT_TRUE(tool.OnChar(WXK_ESCAPE));
}

TEST_F(MaskSelectToolTest, TheOutlineIsFilledClosedBackToItsFirstPoint) {
  Enter();
  ASSERT_TRUE(tool.ClearSelMask());
  EXPECT_EQ(tool.m_SelMask.m_nWidth, 400u);
  EXPECT_EQ(tool.m_SelMask.m_nHeight, 300u);
  EXPECT_TRUE(std::all_of(tool.m_SelMask.m_pBuffer, tool.m_SelMask.m_pBuffer + tool.m_SelMask.m_nTotalPixel,
                          [](uint8_t v) { return v == 0; }));
  // Open and already closed, the same triangle.
  const std::vector<Point> open = {{20, 20}, {120, 20}, {120, 90}};
  const std::vector<Point> closed = {{20, 20}, {120, 20}, {120, 90}, {20, 20}};
  std::vector<uint8_t> planes[2];
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(tool.ClearSelMask());
    ASSERT_TRUE(tool.FillOutline(i == 0 ? open : closed));
    planes[i].assign(tool.m_SelMask.m_pBuffer, tool.m_SelMask.m_pBuffer + tool.m_SelMask.m_nTotalPixel);
  }
  EXPECT_EQ(planes[0], planes[1]);
  EXPECT_EQ(tool.m_SelMask.Get(100, 30), 255);
  EXPECT_EQ(tool.m_SelMask.Get(30, 80), 0);
  // Too few corners to enclose anything leave the plane as it was.
  for (const std::vector<Point>& few : {std::vector<Point>{}, std::vector<Point>{{20, 20}},
                                        std::vector<Point>{{20, 20}, {120, 20}}}) {
    EXPECT_FALSE(tool.FillOutline(few)) << few.size();
    EXPECT_EQ(tool.m_SelMask.Get(100, 30), 255) << few.size();
  }
}

TEST_F(MaskSelectToolTest, TheRubberBandRunsThroughThePointsToThePointer) {
  Enter();
  const Rect show = view.GetRectShow();
  CTarnholtImage8 canvas;
  ASSERT_TRUE(canvas.Create(uint32_t(show.width), uint32_t(show.height)));
  tool.OnRender(&canvas, 0);
  EXPECT_TRUE(std::all_of(canvas.m_pBuffer, canvas.m_pBuffer + canvas.m_nTotalPixel, [](CPixel8 p) { return p.a == 0; }));
  tool.BeginSelection();
  tool.m_rgPoints = {Point(20, 20), Point(100, 20)};
  Move(Point(100, 120));
  tool.OnRender(&canvas, 0);
  const auto at = [&](Point q) { return canvas.GetPixel(uint32_t(tool.LogicToScreen(q).x), uint32_t(tool.LogicToScreen(q).y)); };
  EXPECT_GT(at(Point(60, 20)).r, 250);
  EXPECT_GT(at(Point(60, 20)).a, 200);
  // A dark line along either side of the light one.
  for (const Point side : {Point(60, 19), Point(60, 21)}) {
    EXPECT_LT(at(side).r, 100) << side.y;
    EXPECT_GT(at(side).a, 100) << side.y;
  }
  EXPECT_GT(at(Point(100, 70)).a, 200);
  EXPECT_EQ(at(Point(60, 70)).a, 0);
  // Dropped, the band goes with the next frame.
  tool.OnChar(WXK_ESCAPE);
  tool.OnRender(&canvas, 0);
  EXPECT_EQ(at(Point(60, 20)).a, 0);
}
}  // namespace
