// The crop tool on a real edit page of the fake window: the frame conversions and geometry
// functions, the ratio rule, drawing, dragging and the search that stops a handle at the
// canvas edge, rotation, the pointer states and cursors, the OK button, the keys, the crop
// itself with its failure path, leaving, the ratio dialog and the veil.
#include "CropTool.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/defs.h>

#include "BVLayer.h"
#include "LockRatioDlg.h"
#include "EditSprite.h"
#include "PopupSprite.h"
#include "SCheckBox.h"
#include "SMessageDlg.h"
#include "TarnholtNew.h"
#include "support/DocumentState.h"
#include "support/ToolHarness.h"

namespace {

// Every pixel different: (x, y) holds red x, green y.
void FillPattern(CTarnholtImage16* image, int w, int h) {
  ASSERT_TRUE(image->Create(uint32_t(w), uint32_t(h)));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image->PutPixel(uint32_t(x), uint32_t(y), CPixel16(uint16_t(x), uint16_t(y), 7, 65535));
}

class CropToolTest : public ToolHarness {
 protected:
  // A one-layer document of w x h (plus more floating layers), shown at 100 %, the crop tool
  // entered.
  void Open(int w, int h, int layers = 1) {
    CTarnholtImage16 image;
    FillPattern(&image, w, h);
    for (int i = 0; i < layers; ++i) ASSERT_GT(page->m_Doc.AddImageLayer(&image, L"layer", -1), 0);
    FitView();
    view->SelectTool(&tool);
    ASSERT_EQ(view->GetObject(), &tool);
  }
  // Tool point of an image point.
  Point At(Point image) const { return tool.LogicToScreen(image); }
  // A box drawn with the mouse from a to b (image points).
  void Draw(Point a, Point b) {
    Press(At(a));
    Move(At(b));
    Release(At(b));
    ASSERT_TRUE(tool.m_bHaveBox);
  }
  // The box set directly, as a drawn box is.
  void SetBox(Point tl, Point br) {
    tool.m_nState = CCropTool::kStateNewBox;
    ASSERT_TRUE(tool.UpdateCropRect(tl, br, false, 0, 0, false));
    tool.m_nState = CCropTool::kStateNone;
    tool.m_bHaveBox = true;
  }
  // A press with the pointer in the given state (as the mouse-over test would have set it).
  void PressIn(int state, Point image) {
    tool.m_nState = state;
    MouseEvent e;
    ASSERT_TRUE(tool.OnButtonDown(true, At(image), e));
  }
  Size BoxSize() const {
    return Size(tool.m_rgCtrlPt[CCropTool::BR].x - tool.m_rgCtrlPt[CCropTool::TL].x,
                tool.m_rgCtrlPt[CCropTool::BR].y - tool.m_rgCtrlPt[CCropTool::TL].y);
  }
  std::vector<Point> Corners() const { return {tool.m_rgCtrlPt, tool.m_rgCtrlPt + 4}; }
  Size Canvas() const { return page->m_Doc.m_sizeCavas; }
  // The tool is the program's one, whose modes outlive a page: the next test starts from the
  // default.
  void TearDown() override {
    tool.m_bFreeCorner = false;
    ToolHarness::TearDown();
  }

  CCropTool& tool = g_Tools.m_CropTool;
};

std::string PointText(Point p) { return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")"; }

// ---- Geometry

TEST_F(CropToolTest, RotateBackAndForwardRoundTripWithinAPixel) {
  Open(64, 48);
  tool.m_ptCenter = Point(30, 20);
  for (const double angle : {0.0, 0.3, -0.7, 1.5707963, 2.5, -3.0}) {
    for (const Point p : {Point(0, 0), Point(30, 20), Point(63, 5), Point(-12, 47), Point(200, -150)}) {
      double x, y;
      tool.RotateBack(p, x, y, angle);
      // The distance to the centre is kept.
      EXPECT_NEAR(std::hypot(x - 30, y - 20), Distance(p, Point(30, 20)), 1e-9);
      const Point back = tool.RotateForward(x, y, angle);
      EXPECT_LE(std::abs(back.x - p.x), 1) << angle << " " << PointText(p);
      EXPECT_LE(std::abs(back.y - p.y), 1) << angle << " " << PointText(p);
    }
  }
  // A quarter turn clockwise on screen takes the right of the centre below it.
  EXPECT_EQ(tool.RotateForward(40, 20, 1.5707963267948966), Point(30, 30));
}

TEST(CropGeometry, ShadowPointOnLineIsTheFootOfThePerpendicular) {
  const struct {
    Point p, a, b, foot;
  } cases[] = {
      {Point(5, 9), Point(0, 0), Point(10, 0), Point(5, 0)},      // onto a horizontal line
      {Point(-4, 3), Point(2, -5), Point(2, 20), Point(2, 3)},    // onto a vertical line
      {Point(0, 10), Point(0, 0), Point(10, 10), Point(5, 5)},    // onto a diagonal
      {Point(30, 0), Point(0, 0), Point(10, 0), Point(30, 0)},    // beyond the segment's end
      {Point(7, 7), Point(3, 3), Point(3, 3), Point(3, 3)},       // a line of no length
  };
  for (const auto& c : cases) EXPECT_EQ(ShadowPointOnLine(c.p, c.a, c.b), c.foot) << PointText(c.p);
  EXPECT_NEAR(DotMul(Point(3, 4), Point(-4, 3)), 0, 1e-9);
  EXPECT_NEAR(DotMul(Point(2, 1), Point(3, 5)), 11, 1e-9);
}

TEST(CropGeometry, GetAngleByPointGrowsClockwiseInAllFourQuadrants) {
  const double pi = 3.1415926535;
  const Point c(10, 10);
  const struct {
    Point p;
    double angle;
  } cases[] = {
      {Point(20, 10), 0},           {Point(20, 20), pi / 4},       // right; below right
      {Point(10, 20), pi / 2},      {Point(0, 20), 3 * pi / 4},    // below; below left
      {Point(0, 10), pi},           {Point(0, 0), 5 * pi / 4},     // left; above left
      {Point(10, 0), -pi / 2},      {Point(20, 0), -pi / 4},       // above; above right
      {Point(10, 10), 0},                                          // the centre itself
  };
  for (const auto& k : cases) EXPECT_NEAR(GetAngleByPoint(k.p, c), k.angle, 1e-6) << PointText(k.p);
}

TEST_F(CropToolTest, PtInCropAndPtCrossLineOnATurnedBox) {
  Open(100, 100);
  // A diamond: the square (30, 30)-(70, 70) turned by 45 degrees about (50, 50).
  SetBox(Point(30, 30), Point(70, 70));
  tool.m_nState = CCropTool::kStateRotate;
  ASSERT_TRUE(tool.UpdateCropRect(Point(), Point(), true, 0, 0.785398163, false));
  tool.m_dAngle = 0.785398163;
  EXPECT_EQ(tool.m_rgCtrlPt[CCropTool::TL], Point(50, 22));
  EXPECT_EQ(tool.m_rgCtrlPt[CCropTool::BR], Point(50, 78));
  const struct {
    Point p;
    bool inside;
  } cases[] = {
      {Point(50, 50), true},  {Point(50, 24), true},  {Point(77, 50), true},  // centre, near the tips
      {Point(30, 30), false}, {Point(70, 70), false},                          // the square's corners
      {Point(50, 20), false}, {Point(80, 50), false}, {Point(21, 50), false},
  };
  for (const auto& c : cases) EXPECT_EQ(tool.PtInCrop(c.p), c.inside) << PointText(c.p);

  // The crossing test: horizontal edges never cross, the lower end counts and the upper one
  // does not, and the crossing must lie at or left of x.
  EXPECT_FALSE(PtCrossLine(5, 3, 0, 3, 10, 3));
  EXPECT_TRUE(PtCrossLine(5, 0, 2, 0, 2, 10));
  EXPECT_FALSE(PtCrossLine(5, 10, 2, 0, 2, 10));
  EXPECT_TRUE(PtCrossLine(5, 5, 0, 10, 10, 0));   // crosses at x = 5
  EXPECT_FALSE(PtCrossLine(4, 5, 0, 10, 10, 0));
}

// ---- The ratio

TEST_F(CropToolTest, TheLockedRatioFitsTheSideThatMovesTheLeast) {
  Open(400, 300);
  const struct {
    const char* name;
    double ratio;
    int handle;
    Point to;  // where the handle is dragged, from the box (100, 100)-(200, 200) or its fit
    Size expected;
  } cases[] = {
      {"r > 1, corner: the height", 2.0, CCropTool::BR, Point(220, 230), Size(120, 60)},
      {"r < 1, corner: the width", 0.5, CCropTool::BR, Point(220, 230), Size(65, 130)},
      {"r = 1, corner: the height", 1.0, CCropTool::BR, Point(220, 250), Size(120, 120)},
      {"r = 1, right edge: the height", 1.0, CCropTool::RIGHT, Point(240, 150), Size(140, 140)},
      {"r = 1, top edge: unchanged", 1.0, CCropTool::TOP, Point(150, 70), Size(100, 100)},
      {"r < 1, bottom edge: unchanged", 0.5, CCropTool::BOTTOM, Point(150, 260), Size(50, 100)},
      {"r < 1, left edge: unchanged", 0.5, CCropTool::LEFT, Point(80, 150), Size(50, 100)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tool.m_bLock = false;
    SetBox(Point(100, 100), Point(200, 200));
    tool.m_bLock = true;
    tool.m_dRatio = c.ratio;
    // First fit the box to the ratio, anchored at its top-left corner.
    tool.m_nState = CCropTool::kStateNone;
    ASSERT_TRUE(tool.UpdateCropRect(Point(100, 100), Point(200, 200), false, 0, 0, false));
    tool.m_nState = c.handle;
    MouseEvent e;
    ASSERT_TRUE(tool.AdjustPoint(c.to, e));
    EXPECT_EQ(BoxSize(), c.expected) << PointText(tool.m_rgCtrlPt[0]) << " " << PointText(tool.m_rgCtrlPt[3]);
  }
}

TEST_F(CropToolTest, ShiftAppliesTheCanvasAspectWithoutTheLock) {
  Open(300, 150);
  ASSERT_FALSE(tool.m_bLock);
  KeyDown(WXK_SHIFT);
  Press(At(Point(10, 10)));
  Move(At(Point(110, 90)));
  Release(At(Point(110, 90)));
  KeyUp(WXK_SHIFT);
  // 100 x 80 at 2 : 1 keeps the width and takes the height.
  EXPECT_EQ(BoxSize(), Size(100, 50));
}

// ---- Drawing the first box

TEST_F(CropToolTest, AClickMakesAOnePixelBoxAndNoBoxWhenLocked) {
  Open(60, 40);
  Press(At(Point(20, 20)));
  Release(At(Point(20, 20)));
  ASSERT_TRUE(tool.m_bHaveBox);
  EXPECT_EQ(BoxSize(), Size(1, 1));

  view->SelectTool(nullptr);  // asks, and is told OK, not Yes: the box goes
  view->SelectTool(&tool);
  tool.m_bLock = true;
  Press(At(Point(20, 20)));
  Release(At(Point(20, 20)));
  EXPECT_EQ(BoxSize(), Size(0, 0));
}

TEST_F(CropToolTest, TheFirstBoxIsClampedToTheCanvasWithItsFarEdges) {
  Open(60, 40);
  Press(At(Point(30, 20)));
  Move(At(Point(90, 70)));
  Release(At(Point(90, 70)));
  EXPECT_EQ(tool.m_rgCtrlPt[CCropTool::TL], Point(30, 20));
  EXPECT_EQ(tool.m_rgCtrlPt[CCropTool::BR], Point(60, 40));
  // The stored box follows the clamp.
  EXPECT_DOUBLE_EQ(tool.m_Box.right, 60);
  EXPECT_DOUBLE_EQ(tool.m_Box.bottom, 40);
  view->SelectTool(nullptr);
  view->SelectTool(&tool);
  Press(At(Point(30, 20)));
  Move(At(Point(-30, -30)));
  Release(At(Point(-30, -30)));
  EXPECT_EQ(tool.m_rgCtrlPt[CCropTool::TL], Point(0, 0));
  EXPECT_EQ(tool.m_rgCtrlPt[CCropTool::BR], Point(30, 20));
}

// ---- Dragging against the canvas edge

TEST_F(CropToolTest, ACornerAndTheInsideStopAtTheEdge) {
  Open(200, 150);
  Draw(Point(50, 40), Point(120, 100));
  // The bottom-right corner far beyond the right and bottom edges.
  Press(At(Point(120, 100)));
  ASSERT_EQ(tool.m_nState, CCropTool::BR);
  Move(At(Point(160, 130)));
  Move(At(Point(400, 380)));
  Release(At(Point(400, 380)));
  EXPECT_EQ(tool.m_rgCtrlPt[CCropTool::BR], Point(200, 150));
  EXPECT_EQ(tool.m_rgCtrlPt[CCropTool::TL], Point(50, 40));
  // The inside dragged up and left against the top edge slides along it.
  Press(At(Point(100, 80)));
  ASSERT_EQ(tool.m_nState, CCropTool::kStateMove);
  Move(At(Point(90, 40)));
  Move(At(Point(60, -100)));
  Release(At(Point(60, -100)));
  EXPECT_EQ(tool.m_rgCtrlPt[CCropTool::TL], Point(10, 0));
  EXPECT_EQ(BoxSize(), Size(150, 110));
}

// The search over every position of the rectangle between the last valid point and the
// pointer, the way the drag was first worked out: what the bounded search must agree with.
void FullSearch(CCropTool& t, Point prev, Point p) {
  MouseEvent e;
  const Point s = t.m_nLastState == t.m_nState ? t.m_ptLastValid : t.ScreenToLogic(prev);
  const Point a = t.RegularPoint(s), b = t.RegularPoint(p);
  bool found = false;
  int bestDistance = 0;
  Point best = a;
  for (int y = std::min(a.y, b.y); y <= std::max(a.y, b.y); ++y) {
    for (int x = std::min(a.x, b.x); x <= std::max(a.x, b.x); ++x) {
      if (!t.AdjustPoint(Point(x, y), e)) continue;
      const int d = std::abs(x - b.x) + std::abs(y - b.y);
      if (!found || d < bestDistance) {
        found = true;
        bestDistance = d;
        best = Point(x, y);
      }
    }
  }
  if (found) {
    t.m_ptLastValid = best;
    t.m_nLastState = t.m_nState;
  }
  t.AdjustPoint(best, e);
}

TEST_F(CropToolTest, TheBoundedSearchStopsWhereTheFullSearchDoes) {
  Open(90, 70);
  enum Kind { kCorner, kSide, kInside, kTurnedCorner, kTurnedInside };
  const char* kinds[] = {"corner", "side", "inside", "turned corner", "turned inside"};
  // Per edge: the corner and the side handle nearest it, and the direction toward it.
  const struct {
    const char* name;
    int corner, side;
    Point direction;
  } edges[] = {
      {"left", CCropTool::TL, CCropTool::LEFT, Point(-1, 0)},
      {"top", CCropTool::TR, CCropTool::TOP, Point(0, -1)},
      {"right", CCropTool::BR, CCropTool::RIGHT, Point(1, 0)},
      {"bottom", CCropTool::BL, CCropTool::BOTTOM, Point(0, 1)},
  };
  for (int kind = kCorner; kind <= kTurnedInside; ++kind) {
    for (const auto& edge : edges) {
      SCOPED_TRACE(std::string(kinds[kind]) + " against the " + edge.name + " edge");
      std::vector<Point> results[2];
      for (int run = 0; run < 2; ++run) {
        view->SelectTool(nullptr);
        view->SelectTool(&tool);
        SetBox(Point(30, 25), Point(60, 45));
        if (kind >= kTurnedCorner) {
          tool.m_nState = CCropTool::kStateRotate;
          ASSERT_TRUE(tool.UpdateCropRect(Point(), Point(), true, 0, 0.35, false));
          tool.m_dAngle = 0.35;
        }
        const int state = kind == kSide ? edge.side
                          : kind == kCorner || kind == kTurnedCorner ? edge.corner
                                                                     : int(CCropTool::kStateMove);
        const Point start = state == CCropTool::kStateMove ? tool.m_ptCenter : tool.m_rgCtrlPt[state];
        PressIn(state, start);
        // Moves of 15 pixels, a little aside, to 150 pixels beyond the press.
        Point prev = start;
        for (int step = 1; step <= 10; ++step) {
          const Point next = start + Point(edge.direction.x * 15 * step + step % 3, edge.direction.y * 15 * step + step % 2);
          if (run == 0) {
            MouseEvent e;
            tool.OnMouseMove(e, true, At(prev), At(next));
          } else {
            FullSearch(tool, At(prev), next);
          }
          prev = next;
        }
        results[run] = Corners();
        tool.m_bDragging = false;
        tool.ReleaseMouseCapture();
        tool.m_bHaveBox = false;
      }
      for (int i = 0; i < 4; ++i) EXPECT_EQ(results[0][size_t(i)], results[1][size_t(i)]) << "corner " << i;
      // And the box stays on the canvas, touching the edge.
      for (const Point c : results[0]) {
        EXPECT_TRUE(c.x >= 0 && c.y >= 0 && c.x <= 90 && c.y <= 70) << PointText(c);
      }
    }
  }
}

// ---- Turning, pointer states and cursors

TEST_F(CropToolTest, OnlyAOneLayerDocumentTurnsTheBox) {
  for (const int layers : {1, 2}) {
    SCOPED_TRACE(layers);
    TearDown();
    SetUp();
    Open(200, 150, layers);
    Draw(Point(60, 50), Point(140, 100));
    Move(At(Point(10, 10)));
    EXPECT_EQ(tool.m_nState, layers == 1 ? CCropTool::kStateRotate : CCropTool::kStateNone);
    if (layers == 1) {
      // Dragging outside turns the box about its centre.
      Press(At(Point(180, 75)));
      Move(At(Point(180, 80)));
      Move(At(Point(180, 85)));
      Release(At(Point(180, 85)));
      EXPECT_GT(tool.m_dAngle, 0.05);
      EXPECT_EQ(tool.m_ptCenter, Point(100, 75));
    }
  }
}

TEST_F(CropToolTest, ThePointerStateAndCursorFollowThePlace) {
  Open(300, 240);
  Move(At(Point(20, 20)));
  EXPECT_EQ(tool.m_nState, CCropTool::kStateNewBox);
  EXPECT_EQ(wnd.CursorKinds().back(), CursorKind::Crop);
  Draw(Point(50, 40), Point(250, 200));  // centre (150, 120)
  const struct {
    Point p;
    int state;
    CursorKind cursor;
  } cases[] = {
      {Point(51, 41), CCropTool::TL, CursorKind::SizeNWSE},
      {Point(249, 41), CCropTool::TR, CursorKind::SizeNESW},
      {Point(50, 200), CCropTool::BL, CursorKind::SizeNESW},
      {Point(248, 198), CCropTool::BR, CursorKind::SizeNWSE},
      {Point(150, 42), CCropTool::TOP, CursorKind::SizeNS},
      {Point(250, 120), CCropTool::RIGHT, CursorKind::SizeWE},
      {Point(150, 199), CCropTool::BOTTOM, CursorKind::SizeNS},
      {Point(52, 120), CCropTool::LEFT, CursorKind::SizeWE},
      {Point(150, 120), CCropTool::kStateOK, CursorKind::Hand},
      {Point(100, 150), CCropTool::kStateMove, CursorKind::Sizing},
      {Point(10, 10), CCropTool::kStateRotate, CursorKind::Rotate},
  };
  // The OK button's place is where the last frame drew it.
  CTarnholtImage8 canvas;
  ASSERT_TRUE(canvas.Create(uint32_t(view->GetRectShow().width), uint32_t(view->GetRectShow().height)));
  tool.OnRender(&canvas, 0);
  for (const auto& c : cases) {
    Move(At(c.p));
    EXPECT_EQ(tool.m_nState, c.state) << PointText(c.p);
    EXPECT_EQ(wnd.CursorKinds().back(), c.cursor) << PointText(c.p);
  }
}

TEST_F(CropToolTest, TheOKButtonSitsOnALargeBoxAndBesideASmallOne) {
  Open(400, 300);
  CTarnholtImage8 canvas;
  const Rect show = view->GetRectShow();
  ASSERT_TRUE(canvas.Create(uint32_t(show.width), uint32_t(show.height)));
  const Point origin = At(Point(0, 0));
  const struct {
    const char* name;
    Point tl, br;
    Point ok;  // image point of the button's top-left corner
  } cases[] = {
      {"large: on the centre", Point(50, 50), Point(250, 250), Point(150 - 12, 150 - 12)},
      {"small, left: to the right", Point(20, 20), Point(60, 60), Point(40 + 70, 40 - 12)},
      {"small, right: to the left", Point(340, 20), Point(380, 60), Point(360 - 82, 40 - 12)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetBox(c.tl, c.br);
    tool.OnRender(&canvas, 0);
    EXPECT_EQ(tool.m_rectOK, Rect(origin.x + c.ok.x, origin.y + c.ok.y, 24, 24));
  }
  // A click on it crops and leaves the tool.
  SetBox(Point(50, 50), Point(250, 250));
  tool.OnRender(&canvas, 0);
  Move(At(Point(150, 150)));
  ASSERT_EQ(tool.m_nState, CCropTool::kStateOK);
  Press(At(Point(150, 150)));
  Release(At(Point(150, 150)));
  EXPECT_EQ(Canvas(), Size(200, 200));
  EXPECT_EQ(view->GetObject(), nullptr);
  EXPECT_TRUE(hooks.m_rgBoxes.empty());
}

// ---- Keys

TEST_F(CropToolTest, ArrowsMoveByAScreenPixelAndNeverOffTheCanvas) {
  Open(400, 300);
  SetBox(Point(10, 20), Point(110, 120));
  view->SetRatio(0.25);
  KeyDown(WXK_RIGHT);
  KeyUp(WXK_RIGHT);
  KeyDown(WXK_DOWN);
  KeyUp(WXK_DOWN);
  EXPECT_EQ(tool.m_rgCtrlPt[CCropTool::TL], Point(14, 24));
  EXPECT_EQ(BoxSize(), Size(100, 100));
  for (int i = 0; i < 6; ++i) {
    KeyDown(WXK_UP);
    KeyUp(WXK_UP);
  }
  // 24, 20, ..., 4, 0; the seventh would leave the canvas and does nothing.
  EXPECT_EQ(tool.m_rgCtrlPt[CCropTool::TL], Point(14, 0));
  KeyDown(WXK_UP);
  EXPECT_EQ(tool.m_rgCtrlPt[CCropTool::TL], Point(14, 0));
}

// ---- The crop

TEST_F(CropToolTest, ABoxOverTheWholePictureCropsNothingAndTheLastColumnCanBeKept) {
  Open(60, 40);
  Draw(Point(-10, -10), Point(80, 60));
  ASSERT_TRUE(tool.Crop());
  EXPECT_EQ(Canvas(), Size(60, 40));
  EXPECT_TRUE(page->m_History.m_rgSteps.size() <= 1u);
  const size_t steps = page->m_History.m_rgSteps.size();

  SetBox(Point(45, 10), Point(60, 40));
  ASSERT_TRUE(tool.Crop());
  EXPECT_EQ(Canvas(), Size(15, 30));
  const CTarnholtImage16& image = page->m_Doc.m_rgpLayers[0]->m_Bmp;
  EXPECT_EQ(image.GetPixel(14, 29).r, 59);  // the last column and row of the picture
  EXPECT_EQ(image.GetPixel(14, 29).g, 39);
  EXPECT_EQ(image.GetPixel(0, 0).r, 45);
  ASSERT_EQ(page->m_History.m_rgSteps.size(), steps + 1);
}

TEST_F(CropToolTest, ATurnedBoxTakesTheFourPointCropAndDropsTheSelections) {
  Open(120, 100);
  CChannel8& sel = page->m_Doc.m_Selection;
  ASSERT_TRUE(sel.Create(120, 100));
  std::fill_n(sel.m_pBuffer, 120 * 100, uint8_t(255));
  wxSharedPtr<SEL_MASK> saved(new SEL_MASK);
  ASSERT_TRUE(saved->m_Mask.Create(4, 4));
  page->m_Doc.m_rgpSelMasks.push_back(saved);
  SetBox(Point(30, 20), Point(90, 80));
  tool.m_nState = CCropTool::kStateRotate;
  ASSERT_TRUE(tool.UpdateCropRect(Point(), Point(), true, 0, 0.2, false));
  tool.m_dAngle = 0.2;
  const size_t steps = page->m_History.m_rgSteps.size();
  ASSERT_TRUE(tool.Crop());
  // The corners are whole pixels of the turned box: its sides come out within a pixel.
  EXPECT_NEAR(Canvas().width, 60, 1);
  EXPECT_NEAR(Canvas().height, 60, 1);
  EXPECT_EQ(page->m_Doc.GetCurSelection(), nullptr);
  EXPECT_TRUE(page->m_Doc.m_rgpSelMasks.empty());
  EXPECT_EQ(page->m_History.m_rgSteps.size(), steps + 1);
  EXPECT_TRUE(page->m_Doc.m_bChanged);
}

TEST_F(CropToolTest, AFailedCropRestoresTheDocumentWithItsLayerIdsAndRecordsNothing) {
  Open(80, 60, 2);
  page->m_Doc.m_rgpLayers[1]->m_ptOffset = Point(50, 30);
  ASSERT_TRUE(page->m_Doc.m_Selection.Create(80, 60));
  std::fill_n(page->m_Doc.m_Selection.m_pBuffer, 80 * 60, uint8_t(7));
  // The base layer moved off the kept area: the crop drops every layer half-way and fails.
  page->m_Doc.m_rgpLayers[0]->m_ptOffset = Point(0, 40);
  page->m_Doc.m_rgpLayers[1]->m_ptOffset = Point(60, 45);
  page->m_Doc.m_bChanged = false;
  const DOC_STATE before = DocumentState(page->m_Doc);
  const size_t steps = page->m_History.m_rgSteps.size();
  SetBox(Point(5, 5), Point(40, 30));
  EXPECT_FALSE(tool.Crop());
  EXPECT_TRUE(DocumentState(page->m_Doc) == before);
  EXPECT_FALSE(page->m_Doc.m_bChanged);
  EXPECT_EQ(page->m_History.m_rgSteps.size(), steps);

  // A turned box too small for the four-point crop (of a one-layer document) fails before it
  // changes anything.
  page->m_Doc.DeleteLayer(1);
  page->m_Doc.m_bChanged = false;
  const DOC_STATE one = DocumentState(page->m_Doc);
  SetBox(Point(5, 5), Point(8, 8));
  tool.m_dAngle = 0.1;
  EXPECT_FALSE(tool.Crop());
  EXPECT_TRUE(DocumentState(page->m_Doc) == one);
  EXPECT_EQ(page->m_History.m_rgSteps.size(), steps);
}

// Memory running out at each allocation of the crop in turn: where the crop fails half-way the
// document comes back in the layer objects the view and the panels hold, with their pixels.
TEST_F(CropToolTest, ACropThatRunsOutOfMemoryHalfWayRestoresTheLayersTheViewHolds) {
  Open(80, 60, 3);
  page->m_Doc.m_rgpLayers[1]->m_ptOffset = Point(10, 10);
  ASSERT_TRUE(page->m_Doc.m_Selection.Create(80, 60));
  std::fill_n(page->m_Doc.m_Selection.m_pBuffer, 80 * 60, uint8_t(200));
  // The document as it stands is its current step, which a step that cannot be written goes back to.
  ASSERT_TRUE(page->m_History.Backup(255, -1, L"open", false, 0, nullptr, 0));
  page->m_Doc.m_bChanged = false;
  const DOC_STATE before = DocumentState(page->m_Doc);
  const std::vector<wxSharedPtr<CBVLayer>> held = page->m_Doc.m_rgpLayers;
  const size_t steps = page->m_History.m_rgSteps.size();
  SetBox(Point(5, 5), Point(40, 30));
  for (int nth = 1;; ++nth) {
    SCOPED_TRACE(nth);
    ASSERT_LT(nth, 200) << "the crop never succeeded";
    TarnholtFailAllocationForTest(nth);
    const bool cropped = tool.Crop();
    TarnholtFailAllocationForTest(0);
    if (cropped) break;
    ASSERT_EQ(page->m_Doc.m_rgpLayers, held);
    EXPECT_TRUE(DocumentState(page->m_Doc) == before);
    EXPECT_EQ(page->m_History.m_rgSteps.size(), steps);
  }
  EXPECT_EQ(Canvas(), Size(35, 25));
  EXPECT_EQ(page->m_Doc.m_rgpLayers[0], held[0]);
}

// ---- Leaving

TEST_F(CropToolTest, LeavingWithABoxAsksWhetherToCrop) {
  Open(60, 40);
  view->SelectTool(nullptr);
  EXPECT_TRUE(hooks.m_rgBoxes.empty());  // no box, no question

  const struct {
    int answer;
    Size canvas;
  } cases[] = {{CDialogSprite::kIdNo, Size(60, 40)}, {CDialogSprite::kIdYes, Size(30, 20)}};
  for (const auto& c : cases) {
    hooks.m_rgBoxes.clear();
    view->SelectTool(&tool);
    Draw(Point(10, 10), Point(40, 30));
    hooks.m_rgAnswers.push_back(c.answer);
    view->SelectTool(nullptr);
    ASSERT_EQ(hooks.m_rgBoxes.size(), 1u);
    EXPECT_EQ(hooks.m_rgBoxes[0].text, Str(L"Cropwarning"));
    EXPECT_EQ(hooks.m_rgBoxes[0].buttons, MessageButtons::YesNo);
    EXPECT_EQ(Canvas(), c.canvas);
    EXPECT_FALSE(tool.m_bHaveBox);
  }
}

TEST_F(CropToolTest, ALockedRatioFromTheDialogRefitsTheBox) {
  Open(400, 300);
  SetBox(Point(100, 100), Point(300, 200));
  // The dialog, as the user fills it: locked at 1 : 1.
  int passes = 0;
  wnd.m_fnModalPass = [&] {
    for (CPopupSprite* popup : wnd.GetPopups()) {
      auto* dialog = dynamic_cast<CLockRatioDlg*>(popup);
      if (!dialog) continue;
      if (passes++ > 0) return;
      auto* lock = static_cast<CSCheckBox*>(dialog->GetDlgItem(CLockRatioDlg::kLockID));
      lock->SetCheck(true);
      dialog->SendMessage(SPM_CHECK_TOGGLED, CLockRatioDlg::kLockID, 1, lock);
      static_cast<CEditSprite*>(dialog->GetDlgItem(CLockRatioDlg::kWidthID))->SetText(L"1", false);
      static_cast<CEditSprite*>(dialog->GetDlgItem(CLockRatioDlg::kHeightID))->SetText(L"1", false);
      dialog->SendMessage(SPM_BTNCLICKED, CDialogSprite::kIdOK, 0, nullptr);
    }
  };
  wxSharedPtr<SPRITE_MES> click(new SPRITE_MES);
  click->pSender = &tool.m_Panel;
  click->nMsg = SPM_PANEL_ITEM_CLICKED;
  click->wParam = CCropTool::kRatioItem;
  tool.ProcessMessage(click);
  wnd.m_fnModalPass = nullptr;
  EXPECT_TRUE(tool.m_bLock);
  EXPECT_EQ(tool.m_nRatioW, 1u);
  EXPECT_DOUBLE_EQ(tool.m_dRatio, 1.0);
  EXPECT_EQ(BoxSize(), Size(200, 200));
  EXPECT_EQ(tool.m_rgCtrlPt[CCropTool::TL], Point(100, 100));
}

// ---- The free-corner mode

TEST_F(CropToolTest, FreeCornersMustKeepOffTheOtherDiagonal) {
  Open(200, 200);
  SetBox(Point(50, 50), Point(150, 150));
  tool.m_bFreeCorner = true;
  ASSERT_TRUE(tool.FreeUpdateRect(10000, 10000));
  const struct {
    Point tl;
    bool accepted;
  } cases[] = {
      {Point(60, 70), true},
      {Point(95, 95), false},    // within a tenth of the other diagonal's length
      {Point(130, 130), false},  // across it
      {Point(20, 10), true},
  };
  for (const auto& c : cases) {
    tool.m_rgCtrlPt[CCropTool::TL] = c.tl;
    EXPECT_EQ(tool.FreeUpdateRect(10000, 10000), c.accepted) << PointText(c.tl);
  }
}

// ---- The veil

TEST_F(CropToolTest, TheVeilCoversExactlyThePixelsOutsideTheBox) {
  Open(300, 200);
  SetBox(Point(60, 40), Point(220, 160));
  tool.m_nState = CCropTool::kStateRotate;
  ASSERT_TRUE(tool.UpdateCropRect(Point(), Point(), true, 0, -0.4, false));
  tool.m_dAngle = -0.4;
  for (const double zoom : {1.0, 0.5, 2.0}) {
    SCOPED_TRACE(zoom);
    view->SetRatio(zoom);
    CTarnholtImage8 canvas;
    const Rect show = view->GetRectShow();
    ASSERT_TRUE(canvas.Create(uint32_t(show.width), uint32_t(show.height)));
    // The veil only adds to the cleared canvas OnRender hands it.
    std::fill_n(canvas.m_pBuffer, canvas.m_nTotalPixel, CPixel8());
    tool.DrawVeil(&canvas);
    for (int y = 0; y < show.height; y += 3) {
      for (int x = 0; x < show.width; x += 3) {
        const bool veiled = canvas.GetPixel(uint32_t(x), uint32_t(y)).a == 64;
        ASSERT_EQ(veiled, !tool.PtInCrop(tool.ScreenToLogic(Point(x, y)))) << x << "," << y;
      }
    }
  }
}

// A suite named ...Threads: the ThreadSanitizer stage of CI runs these alone of the folder.
class CropToolThreads : public CropToolTest {};

TEST_F(CropToolThreads, TheBoxIsDrawnTurnedAndLeftWhileFramesDrawIt) {
  Open(200, 150);
  wnd.SetClientSizeCache(Size(kFrameRect.width, kFrameRect.height));
  CFrameThread frames(wnd, [this] { view->m_Overlay.SetRedrawFlag(); });
  for (int round = 0; round < 2; ++round) {
    // The box drawn, and a corner dragged, with frames drawn while the button is down.
    Press(At(Point(40 + round, 30)));
    frames.DrawTwice();
    Move(At(Point(150, 110)));
    Release(At(Point(150, 110)));
    ASSERT_TRUE(tool.m_bHaveBox);
    frames.DrawTwice();
    // A corner, the inside, the OK button and the outside (which turns the box), then a key.
    Press(At(Point(150, 110)));
    frames.DrawTwice();
    Move(At(Point(160, 120)));
    Release(At(Point(160, 120)));
    Press(At(Point(90, 70)));
    Move(At(Point(95, 72)));
    Release(At(Point(95, 72)));
    frames.DrawTwice();
    Move(At(tool.m_ptCenter));
    Press(At(Point(190, 75)));
    Move(At(Point(190, 85)));
    Release(At(Point(190, 85)));
    KeyDown(WXK_LEFT);
    KeyUp(WXK_LEFT);
    frames.DrawTwice();
    // Left with its box, and entered again: the question is answered No.
    hooks.m_rgAnswers.push_back(CDialogSprite::kIdNo);
    view->SelectTool(nullptr);
    view->SelectTool(&tool);
    ASSERT_EQ(view->GetObject(), &tool);
    EXPECT_FALSE(tool.m_bHaveBox);
  }
  // Without a box the tool is left and entered again and again while frames draw it.
  for (int round = 0; round < 40; ++round) {
    view->SelectTool(nullptr);
    view->SelectTool(&tool);
  }
  EXPECT_EQ(view->GetObject(), &tool);
  frames.Stop();
  wnd.DeliverAll();
}

}  // namespace
