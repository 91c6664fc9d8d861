// The brush tools' common part, through the paint brush on a real edit page of the fake window:
// the stroke plane (dab, segments, opacity cap, the stamp path for the widest masks and its
// folding into one whole-layer step), the stroke's end on a release outside the view and on a
// lost capture, the size keys, the largest brush, the brush settings, the brush dialog, the
// outline and the refusals (a hidden layer, a layer removed while the tool is active).
#include "PaintTool.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GlobalData.h"
#include "ToolManagement.h"
#include "support/PaintToolTestSupport.h"

namespace {

constexpr CPixel16 kGrey(30000, 30000, 30000, 65535);

// The coverage the stroke formula gives a pixel at distance d from the stroke: the right half of
// the mask's middle row read between entries, times the opacity.
int ProfileAt(const CChannel8& mask, int opacity, double d) {
  const int w = int(mask.m_nWidth), half = w / 2, reach = w - half;
  const auto P = [&](int k) { return k < reach ? int(mask.Get(uint32_t(half + k), mask.m_nHeight / 2)) : 0; };
  const int D = int(d);
  if (D > reach + 1) return 0;
  const double f = d - D;
  return int(P(D) * (1 - f) + P(D + 1) * f + 0.5) * opacity / 100;
}

// The distance of (x, y) from the segment p1-p2 as the stroke formula measures it.
double SegmentDistance(Point p1, Point p2, int x, int y) {
  const double t = double(x - p1.x) * (x - p1.x) + double(y - p1.y) * (y - p1.y);
  const double u = double(x - p2.x) * (x - p2.x) + double(y - p2.y) * (y - p2.y);
  const double L = std::sqrt(double(p2.x - p1.x) * (p2.x - p1.x) + double(p2.y - p1.y) * (p2.y - p1.y));
  const double b = t + L * L - u, e = u + L * L - t;
  if (b > 0 && e > 0) return std::sqrt(std::max(0.0, t - (b / (2 * L)) * (b / (2 * L))));
  return std::sqrt(b <= 0 ? t : u);
}

class CPaintBaseTest : public PaintToolTest {
 protected:
  // One base layer of w x h, opened, with the brush's settings stored for the paint brush.
  void Open(int w, int h, int size = 8, int opacity = 100, int soft = 50) {
    AddLayer(Size(w, h), kGrey);
    Opened();
    Store(size, opacity, soft);
  }
  static void Store(int size, int opacity, int soft) {
    ASSERT_TRUE(g_Data.WriteProfileInt(L"PaintSettings", L"PaintSize_FreePaintTool", size, true));
    ASSERT_TRUE(g_Data.WriteProfileInt(L"PaintSettings", L"PaintOpacity_FreePaintTool", opacity, true));
    ASSERT_TRUE(g_Data.WriteProfileInt(L"PaintSettings", L"PaintSoft_FreePaintTool", soft, true));
  }
  static int Stored(const wchar_t* what) {
    return g_Data.GetProfileInt(L"PaintSettings", std::wstring(what) + L"_FreePaintTool", -1, true);
  }
  CFreePaintTool& tool = g_Tools.m_FreePaintTool;
};

// ---- The stroke plane

TEST_F(CPaintBaseTest, ADabAndEverySegmentFollowTheRadialProfile) {
  Open(90, 70, 11, 80, 70);
  ASSERT_TRUE(Enter(tool));
  const CChannel8& mask = tool.m_Brush.m_Mask;
  const int W = 90, H = 70;
  // A click: every pixel takes the profile at its own distance from the point.
  const Point click(30, 40);
  Press(At(click));
  ASSERT_TRUE(tool.m_bPainting);
  const std::vector<uint8_t> dab = Coverage(tool);
  int touched = 0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const double d = std::sqrt(double((x - click.x) * (x - click.x) + (y - click.y) * (y - click.y)));
      ASSERT_EQ(dab[size_t(y * W + x)], ProfileAt(mask, 80, d)) << x << "," << y;
      touched += dab[size_t(y * W + x)] != 0;
    }
  EXPECT_GT(touched, 50);
  Release(At(click));

  // Random segments, some reaching past the canvas: the plane is the largest value any of
  // them gives, pixel by pixel over the whole canvas.
  std::mt19937 random(93);
  std::uniform_int_distribution<int> xs(-8, W + 8), ys(-8, H + 8);
  ASSERT_TRUE(tool.StartPaint());
  std::vector<int> want(size_t(W * H), 0);
  for (int k = 0; k < 12; ++k) {
    const Point p1(xs(random), ys(random)), p2(xs(random), ys(random));
    tool.UpdateMask(p1, p2, true, true);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        int& v = want[size_t(y * W + x)];
        v = std::max(v, ProfileAt(mask, 80, SegmentDistance(p1, p2, x, y)));
      }
    const std::vector<uint8_t> got = Coverage(tool);
    for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], want[i]) << "segment " << k << " pixel " << i;
  }
  tool.EndPaint();
}

TEST_F(CPaintBaseTest, HalfOpacityCapsTheCoverageAtHalfHoweverOftenTheStrokeCrossesItself) {
  Open(80, 60, 6, 50, 0);
  ASSERT_TRUE(Enter(tool));
  std::vector<Point> zigzag;
  for (int i = 0; i < 30; ++i) zigzag.push_back(i % 2 ? Point(70, 10 + i) : Point(10, 50 - i));
  Stroke(zigzag);
  const std::vector<uint8_t> plane = Coverage(tool);
  EXPECT_EQ(*std::max_element(plane.begin(), plane.end()), 255 * 50 / 100);
  // The painted white keeps to the same half.
  EXPECT_EQ(Pixel(0, 40, 30).r, (30000 * 128 + 65535 * 127) / 255);
}

TEST_F(CPaintBaseTest, MasksFromTheProfileWidthOnAreStampedAndFoldedIntoOneLayerStepOnLeaving) {
  // Two layers, so that a layer step stays one.
  AddLayer(Size(60, 40), kGrey);
  AddLayer(Size(60, 40), CPixel16(0, 0, 0, 0));
  Opened();
  Store(4, 100, 0);
  ASSERT_TRUE(Enter(tool));
  const std::vector<CPixel16> opened = Pixels(Layer(1));
  const size_t first = Steps().size();
  // A small brush: an ordinary rectangle step.
  Stroke({Point(5, 5), Point(20, 5)});
  ASSERT_EQ(Steps().size(), first + 1);
  EXPECT_EQ(Steps().back().nType, HIS_HEAD::kLayerRect);
  EXPECT_EQ(Steps().back().nKind, 16);
  EXPECT_FALSE(tool.m_bCommitLayer);

  // 100 everywhere but the middle row, which is the smooth path's whole profile: it paints
  // nothing through a 1023-pixel mask and a full stamp through a 1024-pixel one.
  for (const int w : {1023, 1024}) {
    SCOPED_TRACE(w);
    SetMask(tool, w, [w](int, int y) { return uint8_t(y == w / 2 ? 0 : 100); });
    ASSERT_TRUE(tool.StartPaint());
    tool.UpdateMask(Point(30, 20), Point(30, 20), true, true);
    const std::vector<uint8_t> plane = Coverage(tool);
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 60; ++x) ASSERT_EQ(plane[size_t(y * 60 + x)], w == 1023 || y == 20 ? 0 : 100) << x << "," << y;
    EXPECT_EQ(tool.m_bCommitLayer, w == 1024);
    tool.EndPaint();
  }
  // A stamped stroke with the mouse; its rectangle steps are kept only until the tool is left.
  Stroke({Point(10, 30), Point(50, 35)});
  const std::vector<CPixel16> painted = Pixels(Layer(1));
  ASSERT_NE(painted, opened);
  Leave();
  ASSERT_EQ(Steps().size(), first + 1);
  EXPECT_EQ(Steps().back().nType, HIS_HEAD::kLayer);
  EXPECT_EQ(Steps().back().Label(), Str(L"hisFreePaint"));
  EXPECT_FALSE(tool.m_bCommitLayer);
  EXPECT_EQ(Pixels(Layer(1)), painted);
  // One undo goes back to the document as opened.
  ASSERT_TRUE(page->m_History.Restore(int(first) - 1, false));
  EXPECT_EQ(Pixels(Layer(1)), opened);
}

// ---- Ends of a stroke

TEST_F(CPaintBaseTest, AReleaseOutsideTheViewEndsTheStrokeAtTheFirstMoveBackInside) {
  Open(80, 60);
  ASSERT_TRUE(Enter(tool));
  const size_t before = Steps().size();
  Press(At(Point(20, 20)));
  Move(At(Point(40, 20)));
  // Off the window: neither the move nor the release reach the tool.
  const Point away = view->TopToClient(Point(-10, -10)) - view->GetRectShow().GetTopLeft();
  Move(away);
  Release(away);
  EXPECT_TRUE(tool.m_bPainting);
  EXPECT_EQ(Steps().size(), before);
  Move(At(Point(60, 30)));
  EXPECT_FALSE(tool.m_bPainting);
  ASSERT_EQ(Steps().size(), before + 1);
  // The segment back in was not painted: the stroke ended where the button was let go.
  EXPECT_EQ(Pixel(0, 60, 30), kGrey);
  EXPECT_NE(Pixel(0, 40, 20), kGrey);
}

TEST_F(CPaintBaseTest, ALostCaptureEndsTheStrokeHidesTheOutlineAndTheNextMoveTakesThePointer) {
  Open(80, 60);
  ASSERT_TRUE(Enter(tool));
  const size_t before = Steps().size();
  Press(At(Point(20, 20)));
  Move(At(Point(30, 25)));
  tool.OnLossCapture();
  EXPECT_FALSE(tool.m_bPainting);
  EXPECT_EQ(Steps().size(), before + 1);
  EXPECT_EQ(tool.m_ptCursor, Point(-1, -1));
  EXPECT_FALSE(tool.IsMouseCapture());
  Move(At(Point(40, 30)));
  EXPECT_TRUE(tool.IsMouseCapture());
  EXPECT_EQ(tool.m_ptCursor, At(Point(40, 30)));
}

// ---- The brush

TEST_F(CPaintBaseTest, TheLargestBrushFollowsTheCanvas) {
  const struct {
    int w, h, max;
  } cases[] = {
      {600, 400, 50},  // 400 / 8 beats 600 / 20
      {400, 600, 50},
      {2000, 100, 100},  // 2000 / 20 beats 100 / 8
      {7, 7, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    TearDown();
    SetUp();
    Open(c.w, c.h);
    ASSERT_TRUE(Enter(tool));
    EXPECT_EQ(tool.GetMaxBrushSize(), c.max);
  }
}

TEST_F(CPaintBaseTest, PlusAndMinusStepTheSizeBetweenOneAndTheLimit) {
  const struct {
    int w, h;
    int stored;
    wchar_t key;
    int entered, after;
  } cases[] = {
      {80, 60, 1, '+', 1, 2},     // (4 + 2) / 3
      {80, 60, 2, '-', 2, 1},     // 4 / 3
      {80, 60, 1, '-', 1, 1},     // never below 1
      {80, 60, 6, '=', 6, 7},     // = is +; 26 / 3 held to the canvas's 7
      {80, 60, 40, '+', 7, 7},    // a stored size above the canvas's largest comes down on entering
      {10300, 8, 400, '+', 400, 512},  // the canvas allows 515; the brush dialog's 512 holds
      {10300, 8, 515, '+', 515, 512},  // above 512 after entering; the first + drops it
      {10300, 8, 515, '-', 515, 343},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.stored) + char(c.key));
    TearDown();
    SetUp();
    Open(c.w, c.h, c.stored);
    ASSERT_TRUE(Enter(tool));
    EXPECT_EQ(tool.m_Brush.m_nSize, c.entered);
    KeyEvent event;
    EXPECT_FALSE(tool.OnChar(uint16_t(c.key), false, event));
    EXPECT_EQ(tool.m_Brush.m_nSize, c.after);
    // The mask and the outline follow at once.
    CPaintBrush fresh;
    fresh.m_nSize = c.after;
    fresh.m_nSoftness = tool.m_Brush.m_nSoftness;
    fresh.UpdateBrush();
    EXPECT_EQ(tool.m_Brush.m_Mask.m_nWidth, fresh.m_Mask.m_nWidth);
    EXPECT_EQ(tool.m_Outline.m_dRatio, view->GetRatio());
  }
}

TEST_F(CPaintBaseTest, TheBrushSettingsAreReadOnEnteringAndWrittenOnLeaving) {
  const struct {
    const char* what;
    int size, opacity, soft;  // stored; -1 none
    int wantSize, wantOpacity, wantSoft;
  } cases[] = {
      {"stored", 5, 40, 20, 5, 40, 20},
      {"out of range", 500, 0, 300, 20, 1, 100},
      {"none", -1, -1, -1, 8, 100, 50},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    AddLayer(Size(200, 160), kGrey);  // the largest brush is 20
    Opened();
    // "none" reads a profile of its own that nothing was written to.
    const char* saved = std::getenv("XDG_DATA_HOME");
    const std::string savedData = saved ? saved : "";
    if (c.size >= 0) {
      Store(c.size, c.opacity, c.soft);
    } else {
      setenv("XDG_DATA_HOME", (std::string(std::getenv("HOME")) + "/empty-profile").c_str(), 1);
    }
    ASSERT_TRUE(Enter(tool));
    EXPECT_EQ(tool.m_Brush.m_nSize, c.wantSize);
    EXPECT_EQ(tool.m_Brush.m_nOpacity, c.wantOpacity);
    EXPECT_EQ(tool.m_Brush.m_nSoftness, c.wantSoft);
    Type('-');
    const int size = tool.m_Brush.m_nSize;
    Leave();
    EXPECT_EQ(Stored(L"PaintSize"), size);
    EXPECT_EQ(Stored(L"PaintOpacity"), c.wantOpacity);
    EXPECT_EQ(Stored(L"PaintSoft"), c.wantSoft);
    if (saved) {
      setenv("XDG_DATA_HOME", savedData.c_str(), 1);
    } else {
      unsetenv("XDG_DATA_HOME");
    }
  }
}

TEST_F(CPaintBaseTest, TheBrushButtonRunsTheBrushDialogUpToTheLargestBrush) {
  Open(400, 240);  // the largest brush is 30
  ASSERT_TRUE(Enter(tool));
  static int s_nMax;
  static Point s_pt;
  static bool s_bOK;
  SetBrushDialogRunner([](BRUSH_SETTINGS& settings, int nMax, Point pt, bool bSizeOnly) {
    s_nMax = nMax;
    s_pt = pt;
    EXPECT_FALSE(bSizeOnly);
    if (!s_bOK) return false;
    settings = {12, 30, 60};
    return true;
  });
  for (const bool ok : {false, true}) {
    SCOPED_TRACE(ok);
    s_bOK = ok;
    const int width = int(tool.m_Brush.m_Mask.m_nWidth);
    PanelClick(tool, CPaintTool::kBrushItem);
    EXPECT_EQ(s_nMax, 30);
    EXPECT_EQ(s_pt, tool.m_Panel.ClientToTop(Point(38, 38)));
    EXPECT_EQ(tool.m_Brush.m_nSize, ok ? 12 : 8);
    EXPECT_EQ(tool.m_Brush.m_nOpacity, ok ? 60 : 100);
    EXPECT_EQ(int(tool.m_Brush.m_Mask.m_nWidth) != width, ok);
  }
  SetBrushDialogRunner(nullptr);
  // The icon on the button is the new brush's.
  tool.m_Brush.BuildIcon(CPaintTool::kIconSize);
  const CTarnholtImage8& icon = tool.m_Panel.GetItem(CPaintTool::kBrushItem)->imgIcon;
  ASSERT_EQ(icon.m_nWidth, 35u);
  EXPECT_TRUE(std::equal(icon.m_pBuffer, icon.m_pBuffer + icon.m_nTotalPixel, tool.m_Brush.m_bmpIcon.m_pBuffer));
}

TEST_F(CPaintBaseTest, TheOutlineShowsAQuarterOfTheBrushHoveringAndAnEighthPainting) {
  Open(80, 60, 7, 100, 0);
  ASSERT_TRUE(Enter(tool));
  const Rect show = view->GetRectShow();
  CTarnholtImage8 canvas;
  ASSERT_TRUE(canvas.Create(uint32_t(show.width), uint32_t(show.height)));
  const Point at = At(Point(40, 30));
  Move(at);
  tool.OnRender(&canvas, 0);
  const CTarnholtImage8& outline = tool.m_Outline.m_Image;
  ASSERT_EQ(int(outline.m_nWidth), std::max(1, int(tool.m_Brush.m_Mask.m_nWidth * view->GetRatio())));
  const auto alpha = [&](Point p) { return int(canvas.GetPixel(uint32_t(p.x), uint32_t(p.y)).a); };
  EXPECT_EQ(canvas.GetPixel(uint32_t(at.x), uint32_t(at.y)), CPixel8(255, 255, 255, 64 * 255 / 256));
  EXPECT_EQ(alpha(at + Point(int(outline.m_nWidth), 0)), 0);
  Press(at);
  tool.OnRender(&canvas, 0);
  EXPECT_EQ(alpha(at), 32 * 255 / 256);
  Release(at);
  // A lost capture hides it.
  tool.OnLossCapture();
  tool.OnRender(&canvas, 0);
  EXPECT_TRUE(std::all_of(canvas.m_pBuffer, canvas.m_pBuffer + canvas.m_nTotalPixel, [](CPixel8 p) { return p.a == 0; }));
}

// ---- Refusals

TEST_F(CPaintBaseTest, AHiddenLayerRefusesTheToolAndKeepsTheStoredBrush) {
  Open(80, 60, 5);
  page->m_Doc.GetCurLayer()->m_bVisible = false;
  EXPECT_FALSE(Enter(tool));
  EXPECT_EQ(view->GetObject(), nullptr);
  ASSERT_EQ(hooks.m_rgBoxes.size(), 1u);
  EXPECT_EQ(hooks.m_rgBoxes[0].text, Str(L"paintinvisible"));
  EXPECT_FALSE(page->m_ToolPage.m_Panel.GetItem(16)->bChecked);
  // The refused tool was left at once without writing its unread brush over the user's.
  EXPECT_EQ(Stored(L"PaintSize"), 5);
}

TEST_F(CPaintBaseTest, APressAfterThePaintedLayerWentDeselectsTheToolThroughTheToolPage) {
  AddLayer(Size(80, 60), kGrey);
  AddLayer(Size(40, 30), kGrey, Point(10, 10));
  Opened();
  Store(6, 100, 50);
  ASSERT_TRUE(Enter(tool));
  EXPECT_TRUE(page->m_ToolPage.m_Panel.GetItem(16)->bChecked);
  Type('-');  // size 4
  page->m_Doc.DeleteLayer(1);
  const std::vector<CPixel16> base = Pixels(Layer(0));
  const size_t steps = Steps().size();
  Press(At(Point(20, 20)));
  Release(At(Point(20, 20)));
  EXPECT_EQ(view->GetObject(), nullptr);
  EXPECT_FALSE(page->m_ToolPage.m_Panel.GetItem(16)->bChecked);
  EXPECT_FALSE(tool.m_bPainting);
  EXPECT_EQ(Steps().size(), steps);
  EXPECT_EQ(Pixels(Layer(0)), base);
  EXPECT_EQ(Stored(L"PaintSize"), 4);
}

// ---- Threads

// A suite named ...Threads: the ThreadSanitizer stage of CI runs these alone of the folder.
class PaintToolThreads : public PaintToolTest {};

TEST_F(PaintToolThreads, TheBrushChangesWhileFramesRebuildItsOutline) {
  AddLayer(Size(120, 90), CPixel16(30000, 30000, 30000, 65535));
  Opened();
  wnd.SetClientSizeCache(Size(kFrameRect.width, kFrameRect.height));
  CFrameThread frames(wnd, [this] { view->m_Overlay.SetRedrawFlag(); });
  // Entered, the tools' outlines are rebuilt on the render thread from their brushes as the
  // brushes are made and stepped on this one.
  for (CTool* tool : {static_cast<CTool*>(&g_Tools.m_FreePaintTool), static_cast<CTool*>(&g_Tools.m_ShapeChangeTool)}) {
    for (int round = 0; round < 2; ++round) {
      EXPECT_TRUE(Enter(*tool));
      Move(At(Point(40, 30)));
      frames.DrawTwice();
      for (int step = 0; step < 3; ++step) {
        Type(round % 2 ? L'-' : L'+');
        frames.DrawTwice();
      }
      Leave();
    }
  }
  frames.Stop();
  wnd.DeliverAll();
}

TEST_F(PaintToolThreads, ABrushFromTheDialogComesInWhileFramesRebuildItsOutline) {
  AddLayer(Size(120, 90), CPixel16(30000, 30000, 30000, 65535));
  Opened();
  wnd.SetClientSizeCache(Size(kFrameRect.width, kFrameRect.height));
  CFrameThread frames(wnd, [this] { view->m_Overlay.SetRedrawFlag(); });
  // The dialog stands for a while at another zoom, so that frames rebuild the outline from the
  // mask while it is up and the new mask comes in with no lock taken since.
  static CSEditView* s_pView;
  static int s_nRound;
  s_pView = view;
  SetBrushDialogRunner([](BRUSH_SETTINGS& settings, int nMax, Point, bool) {
    s_pView->SetRatio(++s_nRound % 2 ? 2.0 : 1.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    settings.nSize = std::min(nMax, 3 + s_nRound % 4 * 3);
    return true;
  });
  const struct {
    CTool* tool;
    const CPaintBrush* brush;
  } kTools[] = {{&g_Tools.m_FreePaintTool, &g_Tools.m_FreePaintTool.m_Brush},
                {&g_Tools.m_ShapeChangeTool, &g_Tools.m_ShapeChangeTool.m_Brush}};
  for (const auto& t : kTools) {
    EXPECT_TRUE(Enter(*t.tool));
    Move(At(Point(40, 30)));
    for (int round = 0; round < 3; ++round) {
      PanelClick(*t.tool, CPaintTool::kBrushItem);
      // The mask is the one of the dialog's numbers.
      CPaintBrush expected;
      expected.m_nSize = t.brush->m_nSize;
      expected.m_nSoftness = t.brush->m_nSoftness;
      expected.UpdateBrush();
      EXPECT_EQ(t.brush->m_Mask.m_nWidth, expected.m_Mask.m_nWidth) << round;
    }
    Leave();
  }
  SetBrushDialogRunner(nullptr);
  frames.Stop();
  wnd.DeliverAll();
}

}  // namespace
