// The brush tools' base: the stroke weight plane (the dab of a click, segments by the distance
// to them, merging by maximum, opacity, stamping for the largest brushes, the stroke's box), the
// size keys and the brush kept per tool in the settings, the history steps of a stroke, the
// pointer's way in and out of the image, and the brush outline.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cwchar>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

#include <wx/defs.h>

#include "BrushOutline.h"
#include "GlobalData.h"
#include "MaskPaintTool.h"
#include "MaskToolTestSupport.h"

namespace {
CPixel16 MaskPaintToolOpaque(uint32_t, uint32_t) { return CPixel16(40000, 30000, 20000, 0xFFFF); }

// Applies nothing: counts the updates.
class CWeightTool : public CMaskPaintTool {
 public:
  void OnUpdateImage() override { ++m_nUpdates; }
  int m_nUpdates = 0;
};

class MaskPaintToolTest : public MaskToolTest {
 protected:
  // A w x h document in a 300 x 260 view (display area (0, 40, 280, 200)), the tool entered
  // with a brush of its own.
  void Enter(uint32_t w, uint32_t h, int size, int softness, int opacity) {
    Make(w, h, MaskPaintToolOpaque, 300, 260);
    MakeHistory();
    ASSERT_TRUE(tool.Create(3050, nullptr, L"Brush"));
    ASSERT_TRUE(Select(&tool));
    SetBrush(size, softness, opacity);
  }
  void SetBrush(int size, int softness, int opacity) {
    tool.m_Brush.m_nSize = size;
    tool.m_Brush.m_nSoftness = softness;
    tool.m_Brush.m_nOpacity = opacity;
    tool.m_Brush.UpdateBrush();
  }
  // The weights of one stroke along the points, from a cleared plane, without the dab a press
  // leaves.
  std::vector<uint8_t> Stroke(const std::vector<Point>& points) {
    tool.StartPaint();
    for (size_t i = 1; i < points.size(); ++i) tool.UpdateMask(points[i - 1], points[i], true);
    if (points.size() == 1) tool.UpdateMask(points[0], points[0], true);
    tool.EndPaint();
    return Weights();
  }
  std::vector<uint8_t> Weights() const {
    const CChannel8& m = tool.m_StrokeMask;
    return std::vector<uint8_t>(m.m_pBuffer, m.m_pBuffer + m.m_nTotalPixel);
  }
  uint8_t W(int x, int y) const { return tool.m_StrokeMask.Get(uint32_t(x), uint32_t(y)); }
  // The brush profile at a distance, interpolated between whole pixels of the mask's middle
  // row, zero from half the side on.
  double Profile(double d) const {
    const CChannel8& m = tool.m_Brush.m_Mask;
    const int s = int(m.m_nWidth), half = s / 2, len = s - half;
    const auto at = [&](int k) { return k < len ? double(m.Get(uint32_t(half + k), uint32_t(s / 2))) : 0.0; };
    const int k = int(d);
    return at(k) * (1 - (d - k)) + at(k + 1) * (d - k);
  }
  void Move(Point pt, bool left) {
    MouseEvent event;
    event.leftDown = left;
    view.OnMouseMove(pt, event);
  }

  CWeightTool tool;
};

TEST_F(MaskPaintToolTest, AClickLeavesOneDabOfTheBrushsRadialProfile) {
  Enter(64, 64, 15, 60, 100);
  const CChannel8& mask = tool.m_Brush.m_Mask;
  const int s = int(mask.m_nWidth), half = s / 2, len = s - half;
  const Point c(30, 28);
  Stroke({c});
  EXPECT_EQ(tool.m_nUpdates, 1);
  for (int k = 0; k < len; ++k) {
    const uint8_t want = mask.Get(uint32_t(half + k), uint32_t(s / 2));
    EXPECT_EQ(W(c.x + k, c.y), want) << k;
    EXPECT_EQ(W(c.x - k, c.y), want) << k;
    EXPECT_EQ(W(c.x, c.y + k), want) << k;
    EXPECT_EQ(W(c.x, c.y - k), want) << k;
  }
  // Round: nothing at or beyond half the side, the same weight at the same distance.
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const double d = std::hypot(x - c.x, y - c.y);
      if (d >= len) {
        ASSERT_EQ(W(x, y), 0) << x << "," << y;
      }
      if (d >= len) continue;
      ASSERT_EQ(W(x, y), W(2 * c.x - x, y)) << x << "," << y;
      ASSERT_EQ(W(x, y), W(c.x + (y - c.y), c.y + (x - c.x))) << x << "," << y;
    }
}

TEST_F(MaskPaintToolTest, ASegmentWeighsByTheDistanceToItMergedByMaximumAndScaledByOpacity) {
  Enter(64, 48, 9, 80, 100);
  // (12, 14) lies square beside the start point: its distance is the start's.
  const Point a(10, 20), b(40, 30);
  const std::vector<uint8_t> full = Stroke({a, b});
  EXPECT_GT(W(12, 14), 0);
  // Against the distance to the segment found by projection.
  const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
  int differ = 0;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) {
      const double t = std::clamp(((x - a.x) * dx + (y - a.y) * dy) / l2, 0.0, 1.0);
      const double d = std::hypot(x - (a.x + t * dx), y - (a.y + t * dy));
      const int want = int(Profile(d) + 0.5);
      // Both sides of a rounding step may meet a value that lies on it.
      ASSERT_LE(std::abs(W(x, y) - want), 1) << x << "," << y;
      differ += W(x, y) != want;
    }
  EXPECT_LT(differ, 10);
  // Half the opacity halves every weight, rounded down.
  SetBrush(9, 80, 50);
  const std::vector<uint8_t> half = Stroke({a, b});
  for (size_t i = 0; i < full.size(); ++i) ASSERT_EQ(half[i], full[i] * 50 / 100) << i;
  // A fainter segment across the first lowers nothing.
  SetBrush(13, 20, 30);
  const std::vector<uint8_t> across = Stroke({Point(20, 5), Point(25, 45)});
  SetBrush(9, 80, 100);
  tool.StartPaint();
  tool.UpdateMask(a, b, true);
  SetBrush(13, 20, 30);
  tool.UpdateMask(Point(20, 5), Point(25, 45), true);
  for (size_t i = 0; i < full.size(); ++i) ASSERT_EQ(tool.m_StrokeMask.m_pBuffer[i], std::max(full[i], across[i])) << i;
}

TEST_F(MaskPaintToolTest, TheLargestBrushesStampOneMaskPerStepAlongTheSegment) {
  Enter(200, 120, 512, 100, 100);
  const CChannel8& mask = tool.m_Brush.m_Mask;
  ASSERT_EQ(mask.m_nWidth, 1153u);
  const int s = int(mask.m_nWidth);
  const Point from(90, 50), to(96, 54);
  tool.StartPaint();
  tool.UpdateMask(from, to, true);
  // Six steps along the longer axis: seven masks, each at its centre's truncated position.
  std::vector<uint8_t> want(200 * 120, 0);
  for (int i = 0; i <= 6; ++i) {
    const Point c(from.x + 6 * i / 6, from.y + 4 * i / 6);
    for (int y = 0; y < 120; ++y)
      for (int x = 0; x < 200; ++x) {
        uint8_t& w = want[size_t(y) * 200 + size_t(x)];
        w = std::max(w, mask.Get(uint32_t(x - c.x + s / 2), uint32_t(y - c.y + s / 2)));
      }
  }
  EXPECT_EQ(Weights(), want);
  EXPECT_EQ(tool.m_rcStroke, Rect(0, 0, 200, 120));
  // Centres outside the plane place nothing, though their masks would reach into it, and the
  // stroke's box stays empty.
  tool.StartPaint();
  tool.UpdateMask(Point(-6, 40), Point(-1, 42), true);
  EXPECT_TRUE(std::all_of(tool.m_StrokeMask.m_pBuffer, tool.m_StrokeMask.m_pBuffer + 200 * 120,
                          [](uint8_t w) { return w == 0; }));
  EXPECT_TRUE(tool.m_rcStroke.IsEmpty());
}

TEST_F(MaskPaintToolTest, TheStrokesBoxGrowsBySegmentsAndStaysInTheDocument) {
  // Size 6 at softness 40: a side of 10, five pixels on either side of a point.
  Enter(64, 64, 6, 40, 100);
  ASSERT_EQ(tool.m_Brush.m_Mask.m_nWidth, 10u);
  tool.StartPaint();
  const struct {
    Point from, to;
    Rect box;
  } steps[] = {
      {{2, 3}, {2, 3}, Rect(0, 0, 7, 8)},
      {{2, 3}, {20, 10}, Rect(0, 0, 25, 15)},
      {{30, 40}, {31, 41}, Rect(0, 0, 36, 46)},
      {{60, 62}, {61, 63}, Rect(0, 0, 64, 64)},
  };
  for (const auto& step : steps) {
    tool.UpdateMask(step.from, step.to, true);
    EXPECT_EQ(tool.m_rcStroke, step.box) << step.to.x;
  }
  // Every weighted pixel lies in the box.
  tool.StartPaint();
  tool.UpdateMask(Point(20, 20), Point(30, 25), true);
  const Rect box = tool.m_rcStroke;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      if (W(x, y)) {
        ASSERT_TRUE(box.Contains(x, y)) << x << "," << y;
      }
}

TEST_F(MaskPaintToolTest, PlusAndMinusStepTheSizeBetweenOneAndTheLimit) {
  Enter(64, 64, 6, 40, 100);
  for (const int want : {4, 2, 1, 1}) {
    EXPECT_FALSE(tool.OnChar('-'));
    EXPECT_EQ(tool.m_Brush.m_nSize, want);
  }
  // The mask follows the size.
  EXPECT_EQ(tool.m_Brush.m_Mask.m_nWidth, 2u);
  // The limit by the document's sides, never above the dialog's 512.
  const struct {
    uint32_t w, h;
    int max, limit;
  } docs[] = {{400, 300, 37, 37}, {8000, 10, 400, 400}, {20000, 10, 1000, 512}};
  for (const auto& d : docs) {
    CTarnholtImage16 image;
    ASSERT_TRUE(image.Create(d.w, d.h));
    CMaskDoc other;
    ASSERT_TRUE(other.Create(&image));
    tool.m_pDoc = &other;
    EXPECT_EQ(tool.GetMaxBrushSize(), d.max) << d.w;
    SetBrush(6, 40, 100);
    std::vector<int> sizes;
    for (int z = 6; z < d.limit; z = std::min((4 * z + 2) / 3, d.limit)) sizes.push_back(z);
    for (size_t i = 1; i < sizes.size(); ++i) {
      EXPECT_FALSE(tool.OnChar(i % 2 ? '+' : '='));
      EXPECT_EQ(tool.m_Brush.m_nSize, sizes[i]) << d.w;
    }
    tool.OnChar('+');
    tool.OnChar('+');
    EXPECT_EQ(tool.m_Brush.m_nSize, d.limit) << d.w;
    tool.m_pDoc = &doc;
  }
}

TEST_F(MaskPaintToolTest, OneKeyPressThroughTheViewStepsTheSizeOnce) {
  // A press reaches the view as its key-down event, then as its character: "+" typed with
  // Shift on "=", the keypad's minus, and "-".
  const struct {
    int down, character, want;
  } keys[] = {{'=', '+', 8}, {WXK_NUMPAD_SUBTRACT, '-', 5}, {'-', '-', 3}};
  Enter(64, 64, 6, 40, 100);
  for (const auto& k : keys) {
    KeyEvent down;
    down.keyCode = k.down;
    view.OnKeyDown(down);
    KeyEvent character;
    character.keyCode = k.character;
    view.OnChar(character);
    EXPECT_EQ(tool.m_Brush.m_nSize, k.want) << k.character;
  }
}

TEST_F(MaskPaintToolTest, EachNamedToolKeepsItsBrushInTheSettings) {
  const auto stored = [](const wchar_t* what) {
    return g_Data.GetProfileInt(L"PaintSettings", wxString(what) + L"_Feather", -1, true);
  };
  // 400 x 300: the limit is 37.
  Make(400, 300, MaskPaintToolOpaque, 300, 260);
  std::wcscpy(tool.m_szSettingName, L"Feather");
  ASSERT_TRUE(Select(&tool));
  EXPECT_EQ(tool.m_Brush.m_nSize, 8);
  EXPECT_EQ(tool.m_Brush.m_nOpacity, 100);
  EXPECT_EQ(tool.m_Brush.m_nSoftness, 50);
  SetBrush(20, 70, 45);
  view.SelectTool(nullptr);
  EXPECT_EQ(stored(L"PaintSize"), 20);
  EXPECT_EQ(stored(L"PaintOpacity"), 45);
  EXPECT_EQ(stored(L"PaintSoft"), 70);
  ASSERT_TRUE(Select(&tool));
  EXPECT_EQ(tool.m_Brush.m_nSize, 20);
  EXPECT_EQ(tool.m_Brush.m_nSoftness, 70);
  EXPECT_EQ(tool.m_Brush.m_nOpacity, 45);
  view.SelectTool(nullptr);
  // Out of range in the file: too large for this document, or beyond the brush's ranges.
  const struct {
    int size, opacity, soft;
    int wantSize, wantOpacity, wantSoft;
  } cases[] = {{300, 100, 50, 37, 100, 50}, {0, 0, -5, 1, 1, 0}, {-40, 500, 400, 1, 100, 100}};
  for (const auto& c : cases) {
    ASSERT_TRUE(g_Data.WriteProfileInt(L"PaintSettings", L"PaintSize_Feather", c.size, true));
    ASSERT_TRUE(g_Data.WriteProfileInt(L"PaintSettings", L"PaintOpacity_Feather", c.opacity, true));
    ASSERT_TRUE(g_Data.WriteProfileInt(L"PaintSettings", L"PaintSoft_Feather", c.soft, true));
    ASSERT_TRUE(Select(&tool));
    EXPECT_EQ(tool.m_Brush.m_nSize, c.wantSize) << c.size;
    EXPECT_EQ(tool.m_Brush.m_nOpacity, c.wantOpacity) << c.opacity;
    EXPECT_EQ(tool.m_Brush.m_nSoftness, c.wantSoft) << c.soft;
    EXPECT_TRUE(tool.m_Brush.m_Mask.m_pBuffer);
    view.SelectTool(nullptr);
  }
  // Without a name: the fixed brush every time, and nothing written.
  CWeightTool nameless;
  ASSERT_TRUE(Select(&nameless));
  EXPECT_EQ(nameless.m_Brush.m_nSize, 6);
  EXPECT_EQ(nameless.m_Brush.m_nOpacity, 100);
  EXPECT_EQ(nameless.m_Brush.m_nSoftness, 40);
  nameless.m_Brush.m_nSize = 30;
  view.SelectTool(nullptr);
  EXPECT_EQ(g_Data.GetProfileInt(L"PaintSettings", L"PaintSize_", -1, true), -1);
  ASSERT_TRUE(Select(&nameless));
  EXPECT_EQ(nameless.m_Brush.m_nSize, 6);
  EXPECT_EQ(nameless.m_StrokeMask.m_nWidth, 400u);
  EXPECT_EQ(nameless.m_StrokeMask.m_nHeight, 300u);
  // The view must not keep this test's tool past its end.
  view.SelectTool(nullptr);
}

TEST_F(MaskPaintToolTest, StrokesRecordTheirBoxAndTheFirstOneTheWholeDocument) {
  Enter(120, 80, 6, 40, 100);
  ASSERT_EQ(history.GetTotalStep(), 0);
  // A press, a drag and a release through the view.
  MouseEvent up;
  view.OnLButtonDown(V(Point(20, 20)), mouse);
  Move(V(Point(30, 25)), true);
  view.OnLButtonUp(V(Point(30, 25)), up);
  EXPECT_FALSE(tool.m_bPainting);
  EXPECT_EQ(Kinds(), "0 1 ");
  EXPECT_GT(W(25, 22), 0);
  EXPECT_EQ(tool.m_rcStroke, Rect(15, 15, 20, 15));
  view.OnLButtonDown(V(Point(60, 70)), mouse);
  view.OnLButtonUp(V(Point(60, 70)), up);
  EXPECT_EQ(Kinds(), "0 1 1 ");
  // Pressed beside the picture, farther than the brush reaches: no step.
  const Point beside(view.GetRectDraw().x - 20, 100);
  view.OnLButtonDown(beside, mouse);
  view.OnLButtonUp(beside, up);
  EXPECT_EQ(Kinds(), "0 1 1 ");
  // A tool that records its own steps records none here.
  tool.m_bRecordHistory = false;
  view.OnLButtonDown(V(Point(60, 70)), mouse);
  view.OnLButtonUp(V(Point(60, 70)), up);
  EXPECT_EQ(Kinds(), "0 1 1 ");
}

// A stroke that leaves the image and comes back marks up to its edge both ways; a segment
// wholly beside it, farther than the brush reaches, marks nothing.
TEST_F(MaskPaintToolTest, ASegmentAcrossTheImageEdgeMarksItsPartOnTheImage) {
  Enter(120, 80, 6, 40, 100);
  const Rect display(Point(0, 0), view.GetRectShow().GetSize());
  for (const Point q : {Point(130, 34), Point(140, 30)})
    ASSERT_TRUE(display.Contains(V(q) - view.GetRectShow().GetTopLeft())) << q.x;
  view.OnLButtonDown(V(Point(100, 40)), mouse);
  const int updates = tool.m_nUpdates;
  Move(V(Point(130, 34)), true);
  EXPECT_EQ(tool.m_nUpdates, updates + 1);
  EXPECT_GT(W(119, 36), 0);
  Move(V(Point(140, 30)), true);
  EXPECT_EQ(tool.m_nUpdates, updates + 1);
  EXPECT_EQ(tool.m_ptCursor, V(Point(140, 30)) - view.GetRectShow().GetTopLeft());
  Move(V(Point(110, 25)), true);
  EXPECT_EQ(tool.m_nUpdates, updates + 2);
  EXPECT_GT(W(119, 26), 0);
  EXPECT_GT(W(112, 25), 0);
  // A move with the button released ends the stroke, and the stroke is one step.
  Move(V(Point(140, 30)), false);
  EXPECT_FALSE(tool.m_bPainting);
  EXPECT_EQ(Kinds(), "0 1 ");
}

TEST_F(MaskPaintToolTest, TheBrushOutlineFollowsThePointerFaintlyAndHidesAfterALostCapture) {
  Enter(120, 80, 20, 0, 100);
  const int side = int(tool.m_Brush.m_Mask.m_nWidth);
  const Rect show = view.GetRectShow();
  CTarnholtImage8 canvas;
  ASSERT_TRUE(canvas.Create(uint32_t(show.width), uint32_t(show.height)));
  const Point over = V(Point(50, 30));
  const auto centre = [&] {
    tool.OnRender(&canvas, 0);
    return canvas.GetPixel(uint32_t(tool.m_ptCursor.x), uint32_t(tool.m_ptCursor.y));
  };
  Move(over, false);
  EXPECT_EQ(tool.m_BrushPreview.m_nWidth, 0u);
  EXPECT_EQ(centre(), CPixel8(255, 255, 255, 63));
  EXPECT_EQ(int(tool.m_BrushPreview.m_nWidth), side);
  // Lighter while painting.
  view.OnLButtonDown(over, mouse);
  EXPECT_EQ(centre().a, 31);
  MouseEvent up;
  view.OnLButtonUp(over, up);
  // Zoomed, the outline is rebuilt at the new scale.
  view.SetRatio(2.0);
  Move(V(Point(50, 30)), false);
  centre();
  EXPECT_EQ(int(tool.m_BrushPreview.m_nWidth), 2 * side);
  // Nothing once the capture was lost; coming back takes the capture.
  tool.OnLossCapture();
  EXPECT_EQ(tool.m_ptCursor, Point(-1, -1));
  tool.OnRender(&canvas, 0);
  EXPECT_TRUE(std::all_of(canvas.m_pBuffer, canvas.m_pBuffer + canvas.m_nTotalPixel, [](CPixel8 p) { return p.a == 0; }));
  Move(V(Point(52, 30)), false);
  EXPECT_TRUE(tool.IsMouseCapture());
  EXPECT_GT(centre().a, 0);
  // Not at the display area's left edge.
  tool.m_ptCursor = Point(0, 30);
  tool.OnRender(&canvas, 0);
  EXPECT_TRUE(std::all_of(canvas.m_pBuffer, canvas.m_pBuffer + canvas.m_nTotalPixel, [](CPixel8 p) { return p.a == 0; }));
}

TEST_F(MaskPaintToolTest, TheBrushItemOpensTheDialogWithTheLimitAndSizeOnlyFlag) {
  Enter(400, 300, 6, 40, 100);
  struct {
    int max = 0;
    bool sizeOnly = false;
    bool ok = true;
  } seen;
  static decltype(seen)* s_pSeen;
  s_pSeen = &seen;
  SetBrushDialogRunner([](BRUSH_SETTINGS& settings, int nMaxSize, Point, bool bSizeOnly) {
    s_pSeen->max = nMaxSize;
    s_pSeen->sizeOnly = bSizeOnly;
    if (s_pSeen->ok) settings = {25, 10, 80};
    return s_pSeen->ok;
  });
  tool.m_bSizeOnlyBrush = true;
  wxSharedPtr<SPRITE_MES> click(new SPRITE_MES);
  click->nMsg = SPM_PANEL_ITEM_CLICKED;
  click->wParam = CMaskPaintTool::kBrushItem;
  tool.ProcessMessage(click);
  EXPECT_EQ(seen.max, 37);
  EXPECT_TRUE(seen.sizeOnly);
  EXPECT_EQ(tool.m_Brush.m_nSize, 25);
  EXPECT_EQ(int(tool.m_BrushPreview.m_nWidth), int(tool.m_Brush.m_Mask.m_nWidth));
  // Cancel leaves the brush.
  seen.ok = false;
  tool.OnSetBrush();
  EXPECT_EQ(tool.m_Brush.m_nSize, 25);
  SetBrushDialogRunner(nullptr);
}

// A suite named ...Threads: the ThreadSanitizer stage of CI runs these alone of the folder.
// The loop every brush's dab runs: only the covered pixels of the box inside the image, each
// with its weight and the same position's snapshot, source and working pixel.
TEST(MaskDabPixelsTest, OnlyCoveredPixelsOfTheBoxInsideTheImageAreVisitedInPlace) {
  constexpr uint32_t w = 7, h = 5;
  CChannel8 coverage;
  CTarnholtImage16 snapshot, source, image;
  ASSERT_TRUE(coverage.Create(w, h) && snapshot.Create(w, h) && source.Create(w, h) && image.Create(w, h));
  // Each pixel tells its position; every third one is uncovered.
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const uint16_t at = uint16_t(y * w + x);
      coverage.Set(x, y, uint8_t((y * w + x) % 3 == 0 ? 0 : 10 + at));
      snapshot.PutPixel(x, y, CPixel16(at, 1, 0, 0));
      source.PutPixel(x, y, CPixel16(at, 2, 0, 0));
      image.PutPixel(x, y, CPixel16(at, 3, 0, 0));
    }
  const struct {
    Rect box;
    Rect inside;  // the box clipped to the image
  } cases[] = {
      {Rect(0, 0, int(w), int(h)), Rect(0, 0, int(w), int(h))},
      {Rect(2, 1, 3, 2), Rect(2, 1, 3, 2)},
      {Rect(-3, -2, 6, 4), Rect(0, 0, 3, 2)},
      {Rect(5, 3, 10, 10), Rect(5, 3, 2, 2)},
      {Rect(20, 0, 4, 4), Rect()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.box.x << "," << c.box.y << " " << c.box.width << "x" << c.box.height);
    std::vector<int> visited;
    ForEachCoveredPixel(coverage, snapshot, source, c.box, &image,
                        [&](int weight, const CPixel16& t, const CPixel16& s, CPixel16& px) {
                          EXPECT_EQ(t.r, px.r);
                          EXPECT_EQ(s.r, px.r);
                          EXPECT_EQ(t.g + s.g + px.g, 6);
                          EXPECT_EQ(weight, 10 + px.r);
                          visited.push_back(px.r);
                          ++px.b;
                        });
    std::vector<int> want;
    for (int y = c.inside.y; y < c.inside.GetBottom(); ++y)
      for (int x = c.inside.x; x < c.inside.GetRight(); ++x)
        if ((y * int(w) + x) % 3 != 0) want.push_back(y * int(w) + x);
    EXPECT_EQ(visited, want);
    // The working pixel handed over is the image's own.
    for (const int at : want) EXPECT_EQ(image.m_pBuffer[at].b, 1) << at;
    for (uint32_t i = 0; i < image.m_nTotalPixel; ++i) image.m_pBuffer[i].b = 0;
  }
}

class MaskPaintToolThreads : public MaskPaintToolTest {};

TEST_F(MaskPaintToolThreads, TheBrushChangesWhileFramesRebuildItsPreview) {
  Enter(400, 300, 6, 40, 100);
  const Rect show = view.GetRectShow();
  CTarnholtImage8 canvas;
  ASSERT_TRUE(canvas.Create(uint32_t(show.width), uint32_t(show.height)));
  Move(V(Point(50, 30)), false);
  std::atomic<bool> stop = false;
  // The render thread's part: the tool's overlay under the view's lock, which rebuilds the
  // preview from the brush whenever the zoom changed.
  std::thread render([&] {
    while (!stop) {
      {
        CSpriteLock lock(&view);
        tool.OnRender(&canvas, 0);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  // The dialog stands for a while at another zoom, so that frames rebuild the preview from the
  // mask while it is up and the new mask comes in with no lock taken since.
  static CMaskView* s_pView;
  static int s_nRound;
  s_pView = &view;
  SetBrushDialogRunner([](BRUSH_SETTINGS& settings, int nMaxSize, Point, bool) {
    s_pView->SetRatio(++s_nRound % 2 ? 2.0 : 1.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    settings.nSize = std::min(nMaxSize, 4 + s_nRound % 4 * 5);
    return true;
  });
  for (int round = 0; round < 4; ++round) {
    tool.OnSetBrush();
    view.SetRatio(round % 2 ? 0.5 : 1.5);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    tool.OnChar(round % 2 ? '-' : '+');
  }
  SetBrushDialogRunner(nullptr);
  stop = true;
  render.join();
  // The preview is the last brush's, at the last zoom.
  tool.OnRender(&canvas, 0);
  CTarnholtImage8 expected;
  ASSERT_TRUE(BuildBrushOutline(tool.m_Brush.m_Mask, view.GetRatio(), &expected));
  EXPECT_EQ(tool.m_BrushPreview.m_nWidth, expected.m_nWidth);
}
}  // namespace
