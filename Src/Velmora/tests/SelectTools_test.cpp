// The outline selection tools on a real edit page of the fake window: select type and cursors,
// merging new, add and subtract, the rectangle's and ellipse's drags, the ellipse's samples,
// the polygon's closing, Shift constraint, abandoning and lost capture, the lasso's thinning
// and wheel lock, and leaving a tool.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/defs.h>

#include "BVDoc.h"
#include "support/ToolHarness.h"

namespace {

constexpr int kW = 40, kH = 30;

// Drives the tools through mouse and key events in view coordinates and checks the document's
// selection channel, where 255 is fully selected and 0 is not. The tools live in g_Tools, so the
// tests work on shared objects and not on tools of their own.
class SelectToolsTest : public ToolHarness {
 protected:
  void Open(CTool* tool) {
    CTarnholtImage16 image;
    ASSERT_TRUE(image.Create(kW, kH));
    for (uint32_t i = 0; i < image.m_nTotalPixel; ++i) image.m_pBuffer[i] = CPixel16(100, 100, 100, 65535);
    ASSERT_GT(page->m_Doc.AddImageLayer(&image, L"layer", -1), 0);
    FitView();
    view->SelectTool(tool);
    ASSERT_EQ(view->GetObject(), tool);
  }
  // Turns an image point into the position a mouse event carries, relative to the shown area. The
  // result holds only for the current zoom, so it must be worked out again after SetRatio.
  Point At(Point image) const { return view->ImageToClient(image) - view->GetRectShow().GetTopLeft(); }
  CChannel8& Selection() { return page->m_Doc.m_Selection; }
  // Sets a uniform selection directly, without a tool, so that later changes to it can be told
  // from the fill value.
  void Fill(uint8_t value) {
    ASSERT_TRUE(Selection().Create(kW, kH));
    std::fill_n(Selection().m_pBuffer, Selection().m_nTotalPixel, value);
  }
  // There is a single move, straight to the end point, so the lasso gets two points at most from
  // it.
  void Drag(Point a, Point b) {
    Press(At(a));
    Move(At(b));
    Release(At(b));
  }
  // A dropped selection is kept among the document's masks under this name; finding it shows that
  // the old selection was put aside and not just lost.
  bool HasLastArea() const {
    for (const auto& record : page->m_Doc.m_rgpSelMasks)
      if (std::wstring(record->m_szName) == Str(L"Lastarea")) return true;
    return false;
  }
  CRectSelTool& rect = g_Tools.m_RectSelTool;
};

// ---- Select type and cursors

TEST_F(SelectToolsTest, ModifiersChooseTheTypeExceptBothOrWhileDrawing) {
  Open(&rect);
  struct STEP {
    int key;
    bool down;
    int type;
    CursorKind cursor;
  } steps[] = {
      {WXK_SHIFT, true, 1, CursorKind::WandAdd},         // Shift alone adds
      {WXK_CONTROL, true, 1, CursorKind::WandAdd},       // both: unchanged
      {WXK_SHIFT, false, 2, CursorKind::WandSubtract},   // Control alone subtracts
      {WXK_CONTROL, false, 0, CursorKind::Pencil},       // neither: new
  };
  for (const STEP& s : steps) {
    // Keys stay held from one row to the next, so the rows are one sequence and must not be
    // reordered.
    s.down ? KeyDown(s.key) : KeyUp(s.key);
    EXPECT_EQ(rect.m_nSelectType, s.type) << s.key << s.down;
    EXPECT_EQ(wnd.CursorKinds().back(), s.cursor) << s.key << s.down;
  }
  Press(At({5, 5}));
  KeyDown(WXK_CONTROL);
  // The type is fixed while the button is down. It is still 0 after the release although Control
  // is held, so the release does not pick up the key either.
  EXPECT_EQ(rect.m_nSelectType, 0);
  Release(At({5, 5}));
  EXPECT_EQ(rect.m_nSelectType, 0);
}

// ---- Rectangle

TEST_F(SelectToolsTest, RectangleDragMakesTheSelection) {
  Open(&rect);
  // Dragged from the upper right to the lower left, so the tool has to order the corners itself.
  Drag({10, 5}, {4, 15});
  ASSERT_TRUE(page->m_Doc.GetCurSelection());
  EXPECT_FALSE(rect.IsMouseCapture());
  // The filled box lies within [4, 10] x [5, 15]; its middle is selected, its outside not.
  EXPECT_EQ(Selection().Get(7, 10), 255);
  EXPECT_EQ(Selection().Get(2, 10), 0);
  EXPECT_EQ(Selection().Get(7, 20), 0);
}

TEST_F(SelectToolsTest, ClickOrOneRowDragDropsTheSelectionAndMakesNone) {
  // Each drag spans no area: a point, a single row for the rectangle, or a single column for the
  // ellipse.
  struct CASE {
    CTool* tool;
    Point from, to;
  } cases[] = {
      {&g_Tools.m_RectSelTool, {8, 8}, {8, 8}},  {&g_Tools.m_RectSelTool, {3, 8}, {20, 8}},
      {&g_Tools.m_RoundSelTool, {8, 8}, {8, 8}}, {&g_Tools.m_RoundSelTool, {8, 3}, {8, 20}},
      {&g_Tools.m_FreeSelTool, {8, 8}, {8, 8}},
  };
  for (const auto& [tool, from, to] : cases) {
    SCOPED_TRACE(std::to_string(tool->m_nID) + " from " + std::to_string(from.x));
    // Gives each case a fresh page. The framework's own SetUp and TearDown surround the test, so
    // calling them in this order keeps the pairs matched.
    TearDown();
    SetUp();
    Open(tool);
    Fill(255);
    Drag(from, to);
    EXPECT_FALSE(page->m_Doc.GetCurSelection());
    EXPECT_TRUE(HasLastArea());
  }
}

TEST_F(SelectToolsTest, AddAndSubtractByTheirFormulasOrMakeTheShapeWithoutSelection) {
  struct CASE {
    int key;
    bool before;
    uint8_t inside;
  } cases[] = {
      {WXK_SHIFT, true, uint8_t(100 + (255 - 100) * 255 / 255)},
      {WXK_CONTROL, true, uint8_t(100 - 100 * 255 / 255)},
      {WXK_SHIFT, false, 255},
      {WXK_CONTROL, false, 255},
  };
  // With a shape value of 255 over a selection of 100, adding gives 100 + 155 * 255 / 255 = 255
  // and subtracting gives 100 - 100 * 255 / 255 = 0. With no selection there is nothing to combine
  // with, and both keys give the plain shape.
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.key);
    SCOPED_TRACE(c.before);
    TearDown();
    SetUp();
    Open(&rect);
    if (c.before) Fill(100);
    KeyDown(c.key);
    Drag({5, 5}, {20, 20});
    KeyUp(c.key);
    ASSERT_TRUE(Selection().m_pBuffer);
    EXPECT_EQ(Selection().Get(10, 10), c.inside);
    // This point lies outside the dragged box, so an old selection keeps its 100 there and a new
    // one has 0.
    EXPECT_EQ(Selection().Get(30, 25), c.before ? 100 : 0);
  }
}

TEST_F(SelectToolsTest, ShiftSquaresOnlyWithoutASelection) {
  Open(&rect);
  // New mode drops the selection as the drag begins, so Shift pressed then squares it.
  Fill(255);
  Press(At({2, 2}));
  KeyDown(WXK_SHIFT);
  Move(At({20, 10}));
  // The drag spans 18 by 8 pixels. The shorter side wins, so the corner opposite the start is (2 +
  // 8, 2 + 8).
  EXPECT_EQ(rect.m_rgOutline[2], Point(10, 10));
  Release(At({20, 10}));
  // Shift has to come up and go down again: pressed during a drag it leaves the type alone, and
  // only a press between drags chooses adding.
  KeyUp(WXK_SHIFT);
  // With a selection (Shift adds), the drag keeps its shape.
  KeyDown(WXK_SHIFT);
  Press(At({2, 2}));
  Move(At({20, 10}));
  EXPECT_EQ(rect.m_rgOutline[2], Point(20, 10));
  Release(At({20, 10}));
}

TEST_F(SelectToolsTest, OutlineOutsideTheCanvasChangesNothing) {
  Open(&rect);
  Fill(100);
  // Adding is needed here, since a drag in new mode would drop the filled selection at its start.
  KeyDown(WXK_SHIFT);
  Drag({-30, -30}, {-5, -5});
  ASSERT_TRUE(Selection().m_pBuffer);
  for (uint32_t i = 0; i < Selection().m_nTotalPixel; ++i) ASSERT_EQ(Selection().m_pBuffer[i], 100);
}

// ---- Ellipse

TEST_F(SelectToolsTest, EllipseSamplesEqualTheWholeCanvasEvaluation) {
  Open(&g_Tools.m_RoundSelTool);
  Drag({3, 4}, {30, 21});
  ASSERT_TRUE(Selection().m_pBuffer);
  // The box of the drag from (3, 4) to (30, 21), held as doubles so that the divisions below are
  // not cut to whole numbers.
  const double x = 3, y = 4, w = 27, h = 17;
  for (int i = 0; i < kH; ++i) {
    for (int j = 0; j < kW; ++j) {
      int count = 0;
      for (int k = -1; k <= 1; ++k)
        for (int l = -1; l <= 1; ++l) {
          // Maps the box to -1..1 on both axes. One pixel is 2 / w wide there, so l / w moves the
          // sample by half a pixel, which gives a 3 by 3 grid around each point.
          const double u = 2 * (j - x) / w - 1 + l / w, v = 2 * (i - y) / h - 1 + k / h;
          if (std::sqrt(u * u + v * v) <= 1) ++count;
        }
      // The nine samples become a value from 0 to 255, rounded down: 5 of 9 inside gives 1275 / 9
      // = 141. Pixels outside the ellipse are checked too and must be 0.
      ASSERT_EQ(Selection().Get(uint32_t(j), uint32_t(i)), count * 255 / 9) << j << "," << i;
    }
  }
}

TEST_F(SelectToolsTest, EllipseOutlineHasOneVertexPerBoxPixel) {
  Open(&g_Tools.m_RoundSelTool);
  Press(At({3, 4}));
  Move(At({30, 21}));
  // The box is 27 by 17, and counting both end pixels on each axis gives 28 + 18 = 46. It is read
  // before the release, while the outline is still being drawn.
  EXPECT_EQ(g_Tools.m_RoundSelTool.m_rgOutline.size(), size_t(27 + 17 + 2));
  Release(At({30, 21}));
}

// ---- Polygon

class PolygonTest : public SelectToolsTest {
 protected:
  void SetUp() override {
    SelectToolsTest::SetUp();
    Open(&poly);
  }
  CPolygonSelTool& poly = g_Tools.m_PolygonSelTool;
};

TEST_F(PolygonTest, ClickingNearTheFirstVertexCloses) {
  for (Point p : {At({5, 5}), At({20, 5}), At({20, 20})}) {
    Press(p);
    Release(p);
  }
  // 3 screen pixels away adds a vertex; 2 closes.
  const Point first = At({5, 5});
  // Closeness is measured on each axis by itself: (2, -2) is about 2.8 pixels away in a straight
  // line and still closes. The cursor shows this on the move, before any click.
  Move(first + Point(2, -2));
  EXPECT_EQ(wnd.CursorKinds().back(), CursorKind::LassoIntersect);
  Press(first + Point(2, -2));
  Release(first + Point(2, -2));
  EXPECT_TRUE(poly.m_rgOutline.empty());
  EXPECT_FALSE(poly.m_bInProgress);
  EXPECT_FALSE(poly.IsMouseCapture());
  ASSERT_TRUE(Selection().m_pBuffer);
  // The point lies inside the triangle (5, 5), (20, 5), (20, 20), whose slanting edge is x = y.
  EXPECT_EQ(Selection().Get(17, 8), 255);
}

TEST_F(PolygonTest, CloseRadiusIsTwoScreenPixelsAtEveryZoom) {
  for (double zoom : {0.5, 1.0, 2.0}) {
    SCOPED_TRACE(zoom);
    // The zoom is set before At is called, because the view positions depend on it.
    view->SetRatio(zoom);
    for (Point p : {At({4, 4}), At({30, 4}), At({30, 24})}) {
      Press(p);
      Release(p);
    }
    const Point first = At({4, 4});
    // Three pixels away on one axis is already too far, so this click becomes the fourth vertex.
    // The next click closes the outline, which leaves the tool empty for the following zoom.
    Press(first + Point(3, 0));
    Release(first + Point(3, 0));
    EXPECT_EQ(poly.m_rgOutline.size(), 4u);
    Press(first + Point(-2, 2));
    Release(first + Point(-2, 2));
    EXPECT_TRUE(poly.m_rgOutline.empty());
  }
}

TEST_F(PolygonTest, ShiftTurnsTheSegmentHorizontalVerticalOrDiagonal) {
  Press(At({10, 10}));
  Release(At({10, 10}));
  KeyDown(WXK_SHIFT);
  struct CASE {
    Point p, expected;
  } cases[] = {
      {{19, 12}, {19, 10}},  // dy < dx / 3: horizontal
      {{19, 13}, {19, 19}},  // dy == dx / 3: a diagonal, the test being strict
      {{12, 1}, {10, 1}},    // vertical
      {{15, 6}, {15, 5}},    // diagonal upwards
  };
  // Points are measured from the vertex at (10, 10). A diagonal takes the longer side: (15, 6) is
  // 5 across and 4 up, so it becomes 5 by 5 and ends at (15, 5).
  for (const CASE& c : cases) EXPECT_EQ(poly.CheckShiftAndAdjustPoint(c.p), c.expected) << c.p.x << "," << c.p.y;
  KeyUp(WXK_SHIFT);
  EXPECT_EQ(poly.CheckShiftAndAdjustPoint({19, 12}), Point(19, 12));
}

TEST_F(PolygonTest, RightClickingAwayEveryVertexReleasesTheCapture) {
  Press(At({5, 5}));
  Release(At({5, 5}));
  Press(At({20, 5}));
  Release(At({20, 5}));
  ASSERT_TRUE(poly.IsMouseCapture());
  // Each right click without a drag takes away one vertex, so two clicks empty the outline, and
  // the capture must go with the last vertex.
  for (int i = 0; i < 2; ++i) {
    RightPress(At({10, 10}));
    RightRelease(At({10, 10}));
  }
  EXPECT_TRUE(poly.m_rgOutline.empty());
  EXPECT_FALSE(poly.m_bInProgress);
  EXPECT_FALSE(poly.IsMouseCapture());
}

TEST_F(PolygonTest, LostCaptureMergesThreeVertices) {
  for (Point p : {At({5, 5}), At({20, 5}), At({20, 20})}) {
    Press(p);
    Release(p);
  }
  // Called directly in place of a real loss of the mouse. Three vertices already enclose an area,
  // so the outline is merged as if it had been closed.
  poly.OnLossCapture();
  ASSERT_TRUE(Selection().m_pBuffer);
  EXPECT_EQ(Selection().Get(17, 8), 255);
}

TEST_F(PolygonTest, FreehandThinsPointsAndLocksTheWheel) {
  RightPress(At({5, 5}));
  EXPECT_TRUE(view->m_bWheelZoomLock);
  for (Point p : {Point(6, 6), Point(7, 5), Point(20, 5), Point(21, 6), Point(20, 20)}) Move(At(p));
  // A point no more than one pixel from the last kept one on both axes is dropped: (6, 6) after
  // (5, 5), and (21, 6) after (20, 5). (7, 5) is two pixels away and stays.
  EXPECT_EQ(poly.m_rgOutline, (std::vector<Point>{{5, 5}, {7, 5}, {20, 5}, {20, 20}}));
  RightRelease(At({20, 20}));
  EXPECT_FALSE(view->m_bWheelZoomLock);
  ASSERT_TRUE(Selection().m_pBuffer);
  EXPECT_EQ(Selection().Get(17, 8), 255);
}

TEST_F(PolygonTest, LeavingKeepsTheSelectionAndDropsTheUnfinishedOutline) {
  Fill(255);
  // Shift sets the tool to add, so the first click does not drop the filled selection as a new
  // outline would.
  KeyDown(WXK_SHIFT);
  Press(At({5, 5}));
  Release(At({5, 5}));
  KeyUp(WXK_SHIFT);
  // Leaves the tool with one vertex set, too few for an area, so nothing may be merged into the
  // selection.
  view->SelectTool(nullptr);
  EXPECT_TRUE(poly.m_rgOutline.empty());
  EXPECT_FALSE(poly.IsMouseCapture());
  EXPECT_TRUE(page->m_Doc.GetCurSelection());
}

// ---- Lasso

TEST_F(SelectToolsTest, LassoTracesThinnedClosedOutlineWithTheWheelLocked) {
  Open(&g_Tools.m_FreeSelTool);
  Press(At({5, 5}));
  EXPECT_TRUE(view->m_bWheelZoomLock);
  for (Point p : {Point(6, 5), Point(20, 5), Point(20, 20)}) Move(At(p));
  // (6, 5) is only one pixel from the start and is thinned out. The drag never returns to (5, 5),
  // so the release has to close the outline.
  EXPECT_EQ(g_Tools.m_FreeSelTool.m_rgOutline, (std::vector<Point>{{5, 5}, {20, 5}, {20, 20}}));
  Release(At({20, 20}));
  EXPECT_FALSE(view->m_bWheelZoomLock);
  EXPECT_FALSE(g_Tools.m_FreeSelTool.IsMouseCapture());
  ASSERT_TRUE(Selection().m_pBuffer);
  EXPECT_EQ(Selection().Get(17, 8), 255);
}

}  // namespace
