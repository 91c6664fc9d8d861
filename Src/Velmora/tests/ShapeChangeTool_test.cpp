// The warp tool on a real edit page of the fake window, its runs on a real algorithm thread
// posting to the window: the sizing rules, what a drag moves and how far, runs collapsed while
// one is in flight, the end messages it takes and the ones it leaves, undo/redo of the last
// drag, the reset, leaving with runs still going, a floating layer growing and the keys. A
// suite of ...Threads runs a long drag against the render thread for ThreadSanitizer.
#include "ShapeChangeTool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "AlgorithmThread.h"
#include "TestAlgorithmThread.h"
#include "ToolManagement.h"
#include "support/PaintToolTestSupport.h"

namespace {

const CPixel16 kWhite(60000, 60000, 60000, 65535);
const CPixel16 kInk(2000, 2000, 2000, 65535);

class ShapeChangeToolTest : public PaintToolTest {
 protected:
  void SetUp() override {
    PaintToolTest::SetUp();
    m_pThread = StartTestAlgorithmThread(wnd);
    ASSERT_TRUE(m_pThread);
  }
  void TearDown() override {
    PaintToolTest::TearDown();
    StopTestAlgorithmThread(m_pThread);
  }

  // A white base layer of w x h with an ink column 4 pixels wide from x = ink (none for -1).
  void Open(int w, int h, int ink = -1) {
    AddLayer(Size(w, h), kWhite);
    for (int y = 0; y < h && ink >= 0; ++y)
      for (int x = ink; x < ink + 4; ++x) Layer(0).m_Bmp.PutPixel(uint32_t(x), uint32_t(y), kInk);
    Opened();
    view->SetRatio(1.0);
  }
  // Entered, with the brush of the given size (and its grid) when one is given.
  void EnterWith(int size = 0) {
    ASSERT_TRUE(Enter(tool));
    if (size == 0) return;
    tool.m_Brush.m_nSize = size;
    tool.m_Brush.UpdateBrush();
    tool.OnBrushChanged();
  }
  // A drag in image pixels through the points, one move each, with nothing delivered between.
  void Drag(const std::vector<Point>& points) {
    Press(At(points.front()));
    for (size_t i = 1; i < points.size(); ++i) Move(At(points[i]));
    Release(At(points.back()));
  }
  // From a to b in steps of n image pixels.
  static std::vector<Point> Line(Point a, Point b, int n) {
    std::vector<Point> points{a};
    const int steps = std::max(1, int(Distance(a, b) / n));
    for (int i = 1; i <= steps; ++i) points.push_back(a + Point((b.x - a.x) * i / steps, (b.y - a.y) * i / steps));
    return points;
  }
  // Runs end and their messages are delivered until nothing more comes.
  void Settle() {
    do {
      if (CAlgorithmThread* thread = g_AThread) thread->WaitWhileBusy();
    } while (Deliver() != 0);
  }
  // The end messages of runs posted to the view so far.
  size_t RunEnds() const {
    size_t n = 0;
    for (const SPRITE_MES& m : wnd.PostedTo(view, SPM_ALGORITHM_PROGRESS)) n += m.wParam >= ALGORITHM_END_OFFSET;
    return n;
  }
  // What the tool's grid renders from the picture before the drag, done here.
  std::vector<CPixel16> Expected() {
    CMeshTransform mesh;
    CTarnholtImage16 out;
    EXPECT_TRUE(mesh.SetMesh(tool.m_pGrid.get(), tool.m_nGridStep, tool.m_nGridCols, tool.m_nGridRows));
    EXPECT_TRUE(mesh.RunSynchronously(&tool.m_LastImage, &out, nullptr));
    return {out.m_pBuffer, out.m_pBuffer + out.m_nTotalPixel};
  }
  // Layer i drawn at its place on a transparent canvas.
  std::vector<CPixel16> OnCanvas(int i) {
    const Size canvas = page->m_Doc.m_sizeCavas;
    const CBVLayer& layer = Layer(i);
    std::vector<CPixel16> out(size_t(canvas.width) * size_t(canvas.height), CPixel16(0, 0, 0, 0));
    for (uint32_t y = 0; y < layer.m_Bmp.m_nHeight; ++y)
      for (uint32_t x = 0; x < layer.m_Bmp.m_nWidth; ++x) {
        const Point c = layer.m_ptOffset + Point(int(x), int(y));
        if (Rect(Point(0, 0), canvas).Contains(c)) out[size_t(c.y * canvas.width + c.x)] = layer.m_Bmp.GetPixel(x, y);
      }
    return out;
  }
  // The middle of the darkest run of row y.
  double InkAt(int y) {
    double sum = 0, weight = 0;
    const CTarnholtImage16& image = Layer(0).m_Bmp;
    for (uint32_t x = 0; x < image.m_nWidth; ++x) {
      // Only what is still opaque: a push brings transparency in from beyond the edge.
      const CPixel16 p = image.GetPixel(x, uint32_t(y));
      const double dark = p.a == 65535 ? std::max(0, 60000 - int(p.r)) : 0;
      sum += dark * x;
      weight += dark;
    }
    return weight > 0 ? sum / weight : -1;
  }

  CShapeChangeTool& tool = g_Tools.m_ShapeChangeTool;
  CAlgorithmThread* m_pThread = nullptr;
};

TEST_F(ShapeChangeToolTest, TheBrushAndTheGridFollowTheCanvas) {
  struct CASE {
    Size canvas;
    int brush, step;
    Size nodes;
  };
  const CASE cases[] = {
      {Size(3000, 2000), 666, 166, Size(20, 14)},
      {Size(2000, 3000), 666, 166, Size(14, 20)},
      // A panorama: the longer side rules.
      {Size(4000, 600), 400, 100, Size(41, 7)},
      // A small picture: the node distance stays 4.
      {Size(40, 30), 10, 4, Size(11, 9)},
  };
  for (const CASE& c : cases) {
    const int brush = CShapeChangeTool::BrushSizeFor(c.canvas);
    EXPECT_EQ(brush, c.brush) << c.canvas.width;
    EXPECT_EQ(CShapeChangeTool::GridStepFor(brush), c.step) << c.canvas.width;
    EXPECT_EQ(CShapeChangeTool::GridSizeFor(c.canvas, c.step), c.nodes) << c.canvas.width;
  }
  // Entering applies them to the canvas.
  Open(600, 450);
  EnterWith();
  EXPECT_EQ(tool.m_Brush.m_nSize, 150);
  EXPECT_EQ(tool.m_Brush.m_nSoftness, 50);
  EXPECT_EQ(tool.m_Brush.m_nOpacity, 100);
  EXPECT_EQ(tool.m_nGridStep, 37);
  EXPECT_EQ(tool.m_nGridCols, 18);
  EXPECT_EQ(tool.m_nGridRows, 14);
}

TEST_F(ShapeChangeToolTest, AClickWithoutMovementStartsNoRunAndLeavesNoStep) {
  Open(300, 200, 150);
  EnterWith();
  const std::vector<CPixel16> opened = Pixels(Layer(0));
  const size_t steps = Steps().size();
  Press(At(Point(150, 100)));
  Release(At(Point(150, 100)));
  Settle();
  EXPECT_EQ(RunEnds(), 0u);
  EXPECT_EQ(Pixels(Layer(0)), opened);
  Leave();
  EXPECT_EQ(Steps().size(), steps);
}

TEST_F(ShapeChangeToolTest, ADragMovesTheContentUnderItsStartByAboutHalf) {
  Open(700, 500, 148);
  EnterWith(600);
  ASSERT_NEAR(InkAt(200), 149.5, 0.5);
  Drag(Line(Point(150, 200), Point(250, 200), 10));
  Settle();
  const double moved = InkAt(200) - 149.5;
  EXPECT_GE(moved, 45);
  EXPECT_LE(moved, 55);
  Leave();
  ASSERT_EQ(Steps().back().Label(), Str(L"hisShape"));
  EXPECT_EQ(Steps().back().nKind, 0);
}

TEST_F(ShapeChangeToolTest, SegmentsWhileARunIsInFlightCollapseIntoOneFurtherRun) {
  Open(300, 200, 100);
  EnterWith(120);
  Press(At(Point(100, 100)));
  // The first segment starts a run; the rest find it in flight, its end not heard yet.
  for (const Point p : Line(Point(100, 100), Point(160, 120), 6)) Move(At(p));
  g_AThread->WaitWhileBusy();
  EXPECT_EQ(RunEnds(), 1u);
  EXPECT_TRUE(tool.m_bPending);
  wnd.DeliverQueued();
  g_AThread->WaitWhileBusy();
  EXPECT_EQ(RunEnds(), 2u);
  EXPECT_FALSE(tool.m_bPending);
  Settle();
  EXPECT_EQ(RunEnds(), 2u);
  // The second run rendered the grid of the last segment.
  EXPECT_EQ(Pixels(Layer(0)), Expected());
  Release(At(Point(160, 120)));
}

TEST_F(ShapeChangeToolTest, OnlyTheEndOfARunPutsItsResultIntoTheLayer) {
  Open(300, 200, 100);
  EnterWith(120);
  const std::vector<CPixel16> opened = Pixels(Layer(0));
  Press(At(Point(100, 100)));
  Move(At(Point(130, 100)));
  g_AThread->WaitWhileBusy();
  // A percentage, even of a run that is over, changes nothing.
  wxSharedPtr<SPRITE_MES> progress(new SPRITE_MES);
  progress->nMsg = SPM_ALGORITHM_PROGRESS;
  progress->wParam = 50;
  tool.ProcessMessage(progress);
  EXPECT_EQ(Pixels(Layer(0)), opened);
  EXPECT_TRUE(tool.m_bRunning);
  Settle();
  EXPECT_NE(Pixels(Layer(0)), opened);
  EXPECT_FALSE(tool.m_bRunning);
  Release(At(Point(130, 100)));
}

TEST_F(ShapeChangeToolTest, TheUndoButtonTwiceReturnsToTheWarpedPicture) {
  Open(300, 200, 100);
  EnterWith(120);
  const std::vector<CPixel16> opened = Pixels(Layer(0));
  Drag(Line(Point(100, 100), Point(140, 100), 8));
  Settle();
  const std::vector<CPixel16> warped = Pixels(Layer(0));
  ASSERT_NE(warped, opened);
  PanelClick(tool, CShapeChangeTool::kUndoItem);
  EXPECT_EQ(Pixels(Layer(0)), opened);
  PanelClick(tool, CShapeChangeTool::kUndoItem);
  EXPECT_EQ(Pixels(Layer(0)), warped);
}

TEST_F(ShapeChangeToolTest, AResetShowsTheRecordedStepAndLeavingStillRecordsTheWarp) {
  Open(300, 200, 100);
  EnterWith(120);
  const std::vector<CPixel16> opened = Pixels(Layer(0));
  const size_t steps = Steps().size();
  Drag(Line(Point(100, 100), Point(140, 100), 8));
  Settle();
  ASSERT_NE(Pixels(Layer(0)), opened);
  PanelClick(tool, CShapeChangeTool::kResetItem);
  EXPECT_EQ(Pixels(Layer(0)), opened);
  // The source is taken again from the restored document once the posted item arrives.
  EXPECT_EQ(tool.m_pWarpImage, nullptr);
  Deliver();
  EXPECT_EQ(tool.m_pWarpImage, &Layer(0).m_Bmp);
  Leave();
  ASSERT_EQ(Steps().size(), steps + 1);
  EXPECT_EQ(Steps().back().Label(), Str(L"hisShape"));
}

TEST_F(ShapeChangeToolTest, RunsStillGoingWhenTheToolIsLeftReachTheFloatingLayerBeforeTheStep) {
  Open(300, 200);
  AddLayer(Size(120, 80), kInk, Point(90, 60));
  Opened();
  view->SetRatio(1.0);
  EnterWith(100);
  const size_t steps = Steps().size();
  Press(At(Point(150, 100)));
  // One run in flight, one pending, neither heard of.
  for (const Point p : Line(Point(150, 100), Point(200, 100), 10)) Move(At(p));
  ASSERT_TRUE(tool.m_bRunning);
  ASSERT_TRUE(tool.m_bPending);
  const std::vector<CPixel16> expected = Expected();
  Leave();
  ASSERT_EQ(Steps().size(), steps + 1);
  EXPECT_EQ(Steps().back().Label(), Str(L"hisShape"));
  EXPECT_EQ(OnCanvas(1), expected);
  EXPECT_EQ(g_AThread->GetCallSprite(), nullptr);
  // The ends heard now change nothing; the step holds the warped layer.
  Deliver();
  EXPECT_EQ(OnCanvas(1), expected);
  ASSERT_TRUE(page->m_History.Restore(int(steps) - 1, true));
  ASSERT_TRUE(page->m_History.Restore(int(steps), true));
  EXPECT_LT(MaxDifference(OnCanvas(1), expected), kStored);
}

TEST_F(ShapeChangeToolTest, AFloatingLayerWarpedPastItsBoundsGrowsAndAClearOneKeepsItsRectangle) {
  for (const bool clear : {false, true}) {
    SCOPED_TRACE(clear ? "clear" : "ink");
    page->m_ToolPage.SelectTool(nullptr);
    while (page->m_Doc.GetLayerCount() > 0) page->m_Doc.DeleteLayer(0);
    Open(400, 300);
    AddLayer(Size(100, 80), clear ? CPixel16(0, 0, 0, 0) : kInk, Point(100, 100));
    Opened();
    view->SetRatio(1.0);
    EnterWith(120);
    // Pushed from the layer's right part out to the right.
    Drag(Line(Point(180, 140), Point(260, 140), 8));
    Settle();
    const Rect range = Layer(1).GetRangeRect();
    if (clear) {
      EXPECT_EQ(range, Rect(100, 100, 100, 80));
    } else {
      EXPECT_GT(range.GetRight(), 200);
      EXPECT_LE(range.x, 100);
    }
  }
}

TEST_F(ShapeChangeToolTest, TheKeysStepTheBrushAndKeepTheGrid) {
  struct CASE {
    wchar_t key;
    int size;
  };
  // From 30: up (4 x 30 + 2) / 3, down 2 x 30 / 3.
  const CASE cases[] = {{L'+', 40}, {L'=', 40}, {L'A', 40}, {L'a', 40}, {L'-', 20}, {L'Z', 20}, {L'z', 20}, {L'x', 30}};
  Open(300, 200);
  EnterWith(30);
  const int step = tool.m_nGridStep;
  for (const CASE& c : cases) {
    tool.m_Brush.m_nSize = 30;
    Type(c.key);
    EXPECT_EQ(tool.m_Brush.m_nSize, c.size) << char(c.key);
    EXPECT_EQ(tool.m_nGridStep, step);
  }
  // Up stops at the canvas's limit, the larger of 200 / 2 and 300 / 5.
  tool.m_Brush.m_nSize = 99;
  Type(L'+');
  EXPECT_EQ(tool.m_Brush.m_nSize, 100);
}

TEST_F(ShapeChangeToolTest, TheBrushDialogOffersTheCanvasLimitAndANewBrushGetsAnEmptyGrid) {
  static int s_nMax;
  static Point s_pt;
  static bool s_bOK;
  SetBrushDialogRunner([](BRUSH_SETTINGS& settings, int nMax, Point pt, bool) {
    s_nMax = nMax;
    s_pt = pt;
    if (!s_bOK) return false;
    settings = {40, 50, 100};
    return true;
  });
  Open(300, 200, 100);
  EnterWith(120);
  Drag(Line(Point(100, 100), Point(140, 100), 8));
  Settle();
  for (const bool ok : {false, true}) {
    SCOPED_TRACE(ok);
    s_bOK = ok;
    PanelClick(tool, CShapeChangeTool::kBrushItem);
    // The larger of 200 / 2 and 300 / 5, below the left-bottom corner of the brush button.
    EXPECT_EQ(s_nMax, 100);
    EXPECT_EQ(s_pt, tool.m_Panel.ClientToTop(Point(0, 35)));
    EXPECT_EQ(tool.m_Brush.m_nSize, ok ? 40 : 120);
    EXPECT_EQ(tool.m_nGridStep, ok ? 10 : 30);
  }
  SetBrushDialogRunner(nullptr);
  const GRID_POINT* grid = tool.m_pGrid.get();
  EXPECT_TRUE(std::all_of(grid, grid + tool.m_nGridCols * tool.m_nGridRows,
                          [](const GRID_POINT& p) { return p.dx == 0 && p.dy == 0; }));
  EXPECT_EQ(tool.m_nGridCols, 31);
}

TEST_F(ShapeChangeToolTest, TheOutlineShowsAQuarterOfTheBrushHoveringAndAnEighthDragging) {
  Open(300, 200);
  EnterWith(20);
  const Rect show = view->GetRectShow();
  CTarnholtImage8 canvas;
  ASSERT_TRUE(canvas.Create(uint32_t(show.width), uint32_t(show.height)));
  const Point at = At(Point(150, 100));
  const auto alpha = [&] {
    tool.OnRender(&canvas, 0);
    return canvas.GetPixel(uint32_t(at.x), uint32_t(at.y)).a;
  };
  Move(at);
  // The brush's middle is 255: 255 x 64 / 256.
  EXPECT_EQ(alpha(), 63);
  Press(at);
  EXPECT_EQ(alpha(), 31);
  Release(at);
  // Off the canvas the outline goes.
  Move(At(Point(-20, 100)));
  EXPECT_EQ(alpha(), 0);
  EXPECT_EQ(tool.m_ptCursor, Point(-1, -1));
}

// Under ThreadSanitizer: the render thread draws the view and the outline while a long drag
// starts runs, collapses others and takes their results.
class ShapeChangeToolThreads : public ShapeChangeToolTest {};

TEST_F(ShapeChangeToolThreads, ALongDragWithPendingRunsRacesNothing) {
  Open(400, 300, 150);
  EnterWith(100);
  wnd.SetClientSizeCache(Size(int(kFrameRect.width), int(kFrameRect.height)));
  std::atomic<bool> stop = false;
  std::thread render([&] {
    for (unsigned int tick = 1; !stop; tick += 1010) {
      wnd.RenderOneTime(tick);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  Press(At(Point(150, 150)));
  Point last(150, 150);
  for (int i = 1; i <= 120; ++i) {
    last = Point(150 + i % 60, 150 + (i / 60) * 20 + i % 7);
    Move(At(last));
    if (i % 5 == 0) wnd.DeliverQueued();
  }
  Release(At(last));
  Settle();
  stop = true;
  render.join();
  EXPECT_FALSE(tool.m_bRunning);
  EXPECT_FALSE(tool.m_bPending);
  EXPECT_EQ(Pixels(Layer(0)), Expected());
}

}  // namespace
