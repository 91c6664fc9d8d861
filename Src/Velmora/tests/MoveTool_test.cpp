// The move tool on a real edit page of the fake window: the mode it takes from the document,
// the cut into "Temp" and what leaving does with it (put back exactly, or merged with the
// source layer's settings kept), the selection rebuilt from its copy, the arrow-key step, the
// history steps and the keys it leaves to the view.
#include "MoveTool.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/defs.h>

#include "BVHistory.h"
#include "BVLayer.h"
#include "CommandIDs.h"
#include "SpriteMessage.h"
#include "support/ToolHarness.h"

namespace {

// The canvas is larger than the floating layer on all sides, so that layer can be moved a few
// pixels and still lie inside it.
constexpr int kMoveW = 60, kMoveH = 40;
// The floating layer: 30 x 20 at (10, 10); its first 10 columns are transparent.
constexpr Point kTopOffset{10, 10};
// On the canvas the layer covers x 10 to 39 and y 10 to 29. With the clear columns taken off, its
// visible pixels start at x = 20, which decides whether a selection finds anything to cut.
constexpr int kTopW = 30, kTopH = 20, kClearColumns = 10;

// Builds a two-layer document on the harness's page, then drives the move tool by selecting it in
// the view, sending it mouse and key events, and deselecting it. The tests compare layers,
// selection and history before and after.
class MoveToolTest : public ToolHarness {
 protected:
  void AddBase() {
    CTarnholtImage16 image;
    ASSERT_TRUE(image.Create(kMoveW, kMoveH));
    // One opaque grey everywhere, so a stray write to the base layer shows up in a comparison of
    // its pixels.
    std::fill_n(image.m_pBuffer, image.m_nTotalPixel, CPixel16(1000, 1000, 1000, 65535));
    ASSERT_GT(page->m_Doc.AddImageLayer(&image, L"base", -1), 0);
  }
  // alpha(x, y) gives each pixel's coverage.
  void AddTop(const wchar_t* name, Point offset, uint16_t (*alpha)(int x, int y)) {
    CTarnholtImage16 image;
    ASSERT_TRUE(image.Create(kTopW, kTopH));
    for (int y = 0; y < kTopH; ++y)
      for (int x = 0; x < kTopW; ++x)
        image.PutPixel(uint32_t(x), uint32_t(y), CPixel16(uint16_t(x * 2000), uint16_t(y * 3000), 500, alpha(x, y)));
    ASSERT_GT(page->m_Doc.AddImageLayer(&image, name, -1), 0);
    // This relies on AddImageLayer having made the new layer the current one. Colours differ from
    // pixel to pixel, so a shifted copy cannot pass for the right one.
    page->m_Doc.GetCurLayer()->m_ptOffset = offset;
  }
  static uint16_t Opaque(int x, int) { return x < kClearColumns ? 0 : 65535; }
  // Gives partly transparent pixels of many strengths: 0 at (0, 0), 4099 at (1, 0), and at (29, 0)
  // 118871 wraps round to 53335. Rounding losses in splitting and merging alpha would show here,
  // where plain 0 and 65535 could hide them.
  static uint16_t Varied(int x, int y) { return uint16_t((x * 4099 + y * 977) % 65536); }
  // The base layer and the floating one, current.
  void AddLayers(uint16_t (*alpha)(int, int) = Opaque) {
    AddBase();
    AddTop(L"top", kTopOffset, alpha);
  }
  // The canvas selection: value(x, y) inside rect, 0 elsewhere.
  void Select(Rect rect, uint8_t (*value)(int x, int y)) {
    // The channel is made anew and zeroed, so nothing of an earlier selection remains. The
    // rectangle has to lie inside the canvas, since its coordinates are cast to unsigned without
    // clipping.
    CChannel8& s = page->m_Doc.m_Selection;
    ASSERT_TRUE(s.Create(kMoveW, kMoveH));
    std::fill_n(s.m_pBuffer, s.m_nTotalPixel, 0);
    for (int y = rect.y; y < rect.GetBottom(); ++y)
      for (int x = rect.x; x < rect.GetRight(); ++x) s.Set(uint32_t(x), uint32_t(y), value(x, y));
  }
  void Select(Rect rect, uint8_t value = 255) {
    // The other overload takes a plain function pointer, which a capturing lambda cannot become. A
    // static variable can be read without a capture, and it is set again on each call.
    static uint8_t v;
    v = value;
    Select(rect, [](int, int) { return v; });
  }
  // An uneven selection with many partial values; for example (30, 10) gives 340, which wraps to
  // 84.
  static uint8_t Soft(int x, int y) { return uint8_t((x * 7 + y * 13) % 256); }
  // Fits the view first, as that changes the zoom, then offers the tool. The result is false when
  // the tool refuses and the view does not keep it, as happens in mode kNothing.
  bool Enter() {
    FitView();
    view->SelectTool(&tool);
    return view->GetObject() == &tool;
  }
  // Deselecting the tool is what makes it merge or put back its cut and record its history step.
  void Leave() { view->SelectTool(nullptr); }

  CBVLayer& Layer(int i) { return *page->m_Doc.GetLayer(i); }
  // Returns a copy, so it can still be compared after the tool has changed or replaced the layer.
  static std::vector<CPixel16> Pixels(const CBVLayer& layer) {
    return {layer.m_Bmp.m_pBuffer, layer.m_Bmp.m_pBuffer + layer.m_Bmp.m_nTotalPixel};
  }
  std::vector<uint8_t> Selection() {
    const CChannel8& s = page->m_Doc.m_Selection;
    return {s.m_pBuffer, s.m_pBuffer + s.m_nTotalPixel};
  }
  // This is the live list, not a copy: take its size before the action whose steps are to be
  // counted.
  const std::vector<HIS_HEAD>& Steps() { return page->m_History.m_rgSteps; }
  // Turns an image pixel into the coordinates the mouse helpers take, relative to the top left
  // corner of the shown rectangle. It depends on the current zoom, so call it after the view is
  // fitted.
  Point At(Point image) const { return view->ImageToClient(image) - view->GetRectShow().GetTopLeft(); }

  // The tool is the global one, so its fields outlive a single case; the tests read its mode after
  // entering it.
  CMoveTool& tool = g_Tools.m_MoveTool;
};

// ---- Modes

TEST_F(MoveToolTest, TheModeFollowsTheSelectionAndTheCurrentLayer) {
  // The selection {0, 0, 20, 40} ends at x = 19 and so meets just the clear columns of the
  // floating layer, at x 10 to 19: nothing to cut, the outline moves instead. {12, 12, 20, 10}
  // reaches x = 31 and takes in visible pixels from x = 20 on.
  struct CASE {
    const char* what;
    bool floating;
    Rect selection;  // empty: none
    int mode;
  } cases[] = {
      {"no selection, base layer", false, {}, CMoveTool::kNothing},
      {"no selection, floating layer", true, {}, CMoveTool::kLayer},
      {"selection, base layer", false, {12, 12, 20, 10}, CMoveTool::kOutline},
      {"selection over transparent pixels", true, {0, 0, 20, 40}, CMoveTool::kOutline},
      {"selection over visible pixels", true, {12, 12, 20, 10}, CMoveTool::kCut},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs a fresh page, because layers, selection and history of the case before would
    // change the mode and the counts.
    TearDown();
    SetUp();
    hooks.m_rgBoxes.clear();
    AddLayers();
    if (!c.floating) page->m_Doc.SetCurLayer(0);
    if (!c.selection.IsEmpty()) Select(c.selection);
    const size_t steps = Steps().size();
    EXPECT_EQ(Enter(), c.mode != CMoveTool::kNothing);
    EXPECT_EQ(tool.m_nMovingMode, c.mode);
    // A cut adds the "Temp" layer to the two that were there.
    EXPECT_EQ(page->m_Doc.GetLayerCount(), c.mode == CMoveTool::kCut ? 3 : 2);
    if (c.mode == CMoveTool::kNothing) {
      ASSERT_EQ(hooks.m_rgBoxes.size(), 1u);
      EXPECT_EQ(hooks.m_rgBoxes[0].text, Str(L"toolMoveNothing"));
      EXPECT_EQ(Steps().size(), steps);  // the refused tool is left at once, recording nothing
    } else {
      EXPECT_TRUE(hooks.m_rgBoxes.empty());
    }
  }
}

TEST_F(MoveToolTest, ARectangleSelectionOnAFloatingLayerIsCutWhenTheMoveToolComes) {
  AddLayers();
  FitView();
  view->SelectTool(&g_Tools.m_RectSelTool);
  // The drag runs from clear columns into visible ones, so the selection it leaves has something
  // to cut.
  Press(At({15, 12}));
  Move(At({30, 25}));
  Release(At({30, 25}));
  ASSERT_TRUE(page->m_Doc.GetCurSelection());
  ASSERT_TRUE(Enter());
  EXPECT_EQ(tool.m_nMovingMode, CMoveTool::kCut);
}

// ---- The cut

TEST_F(MoveToolTest, ASoftCutSplitsAlphaIntoTempDirectlyAboveTheLayer) {
  // A third layer above the source shows that "Temp" goes in between the two, and that leaving
  // merges down into the source and not into its upper neighbour.
  AddLayers();
  AddTop(L"above", Point(0, 0), Opaque);
  const std::vector<CPixel16> above = Pixels(Layer(2));
  page->m_Doc.SetCurLayer(1);
  Select(Rect(0, 0, kMoveW, kMoveH), 128);
  ASSERT_TRUE(Enter());
  ASSERT_EQ(page->m_Doc.GetLayerCount(), 4);
  EXPECT_EQ(page->m_Doc.m_nCurLayer, 2);
  CBVLayer& temp = Layer(2);
  EXPECT_EQ(std::wstring(temp.m_szName), L"Temp");
  // The cut box starts at the first visible column.
  EXPECT_EQ(temp.m_ptOffset, kTopOffset + Point(kClearColumns, 0));
  // The selection value 128 takes 65535 * 128 / 255 = 32896 of the alpha, and the source keeps the
  // other 32639. The two parts add up to 65535 again; colour is copied unchanged.
  EXPECT_EQ(temp.m_Bmp.GetPixel(0, 0).a, 32896);
  EXPECT_EQ(temp.m_Bmp.GetPixel(0, 0).r, Layer(1).m_Bmp.GetPixel(kClearColumns, 0).r);
  EXPECT_EQ(Layer(1).m_Bmp.GetPixel(kClearColumns, 0).a, 32639);
  EXPECT_EQ(Layer(1).m_Bmp.GetPixel(0, 0).a, 0);

  Leave();
  ASSERT_EQ(page->m_Doc.GetLayerCount(), 3);
  EXPECT_EQ(std::wstring(Layer(2).m_szName), L"above");
  EXPECT_EQ(Pixels(Layer(2)), above);
}

TEST_F(MoveToolTest, EnteringAndLeavingWithoutANetMoveChangesNoPixel) {
  struct CASE {
    const char* what;
    std::vector<int> keys;
  } cases[] = {
      {"nothing moved", {}},
      {"moved and moved back", {WXK_RIGHT, WXK_DOWN, WXK_DOWN, WXK_LEFT, WXK_UP, WXK_UP}},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    // Uneven alpha under an uneven selection makes nearly each pixel split differently, so the
    // comparison below is exact only if the source is restored without rounding.
    AddLayers(Varied);
    Select(Rect(5, 5, 40, 30), Soft);
    const std::vector<CPixel16> before = Pixels(Layer(1));
    const std::vector<uint8_t> selection = Selection();
    const int id = Layer(1).m_nLayerID;
    ASSERT_TRUE(Enter());
    ASSERT_EQ(tool.m_nMovingMode, CMoveTool::kCut);
    for (const int key : c.keys) {
      KeyDown(key);
      KeyUp(key);
    }
    // Counted after the keys and before leaving, so the check below concerns the step that leaving
    // itself might add.
    const size_t steps = Steps().size();
    Leave();
    ASSERT_EQ(page->m_Doc.GetLayerCount(), 2);
    EXPECT_EQ(Layer(1).m_ptOffset, kTopOffset);
    EXPECT_EQ(Layer(1).m_nLayerID, id);
    EXPECT_EQ(std::wstring(Layer(1).m_szName), L"top");
    EXPECT_TRUE(Pixels(Layer(1)) == before);
    EXPECT_EQ(Selection(), selection);
    // Nothing changed: there is no step to record.
    EXPECT_EQ(Steps().size(), steps);
  }
}

TEST_F(MoveToolTest, AMovedSoftCutLeavesTheRemainderBehind) {
  AddLayers();
  // The cut covers x 20 to 24 and y 12 to 16. Moved down by 10 it lands on y 22 to 26, still
  // within the layer, which ends at y = 29.
  Select(Rect(20, 12, 5, 5), 128);
  ASSERT_TRUE(Enter());
  tool.Move(0, 10);
  Leave();
  ASSERT_EQ(page->m_Doc.GetLayerCount(), 2);
  const CBVLayer& top = Layer(1);
  // Takes canvas coordinates, and reads the layer's offset at each call because the merge may have
  // changed it.
  const auto alphaAt = [&top](int x, int y) {
    return top.m_Bmp.GetPixelWithNull(x - top.m_ptOffset.x, y - top.m_ptOffset.y).a;
  };
  EXPECT_EQ(alphaAt(22, 14), 65535 - 32896);  // the hole left behind
  EXPECT_EQ(alphaAt(26, 14), 65535);          // beside it, untouched
  // Half the pixel over the opaque rest: as opaque as before.
  EXPECT_EQ(alphaAt(22, 24), 65535);
}

TEST_F(MoveToolTest, AFullCutMovedAndLeftKeepsTheSourceLayersSettings) {
  AddLayers();
  CBVLayer& top = Layer(1);
  top.m_nOpacity = 200;
  top.m_nBlendMode = 3;
  top.m_bVisible = false;
  // Identity and corner pixel are read before the tool comes, since the cut empties the source
  // layer.
  const int id = top.m_nLayerID;
  const CPixel16 corner = top.m_Bmp.GetPixel(kClearColumns, 0);
  Select(Rect(0, 0, kMoveW, kMoveH));
  ASSERT_TRUE(Enter());
  tool.Move(5, -3);
  Leave();
  ASSERT_EQ(page->m_Doc.GetLayerCount(), 2);
  const CBVLayer& moved = Layer(1);
  EXPECT_EQ(std::wstring(moved.m_szName), L"top");
  EXPECT_EQ(moved.m_nOpacity, 200);
  EXPECT_EQ(moved.m_nBlendMode, 3);
  EXPECT_FALSE(moved.m_bVisible);
  EXPECT_EQ(moved.m_nLayerID, id);
  // The merged layer starts where the cut box did, not at the old clear columns: x is 10 + 10 + 5
  // = 25 and y is 10 - 3 = 7. Its first pixel is therefore the former column 10.
  EXPECT_EQ(moved.m_ptOffset, kTopOffset + Point(kClearColumns + 5, -3));
  EXPECT_TRUE(moved.m_Bmp.GetPixel(0, 0) == corner);
}

// ---- The outline

TEST_F(MoveToolTest, ASelectionMovedOffTheCanvasAndBackIsWhole) {
  AddLayers();
  page->m_Doc.SetCurLayer(0);
  Select(Rect(2, 3, 50, 30), Soft);
  const std::vector<uint8_t> selection = Selection();
  const std::vector<CPixel16> base = Pixels(Layer(0));
  ASSERT_TRUE(Enter());
  ASSERT_EQ(tool.m_nMovingMode, CMoveTool::kOutline);
  // Columns 2 to 19 of the selection leave the canvas here. Pixel (10, 10) now shows what was at
  // (30, 10).
  tool.Move(-20, 0);
  EXPECT_EQ(page->m_Doc.m_Selection.Get(10, 10), Soft(30, 10));
  // 100 rows down is past the 40 rows of the canvas, so nothing of the selection is left in the
  // channel. Shifting the channel itself would lose it for good; the tool's copy brings it back.
  tool.Move(0, 100);
  const std::vector<uint8_t> away = Selection();
  EXPECT_TRUE(std::all_of(away.begin(), away.end(), [](uint8_t v) { return v == 0; }));
  // Moves add up: -20 + 20 and 100 - 100 give no offset at all.
  tool.Move(20, -100);
  EXPECT_EQ(Selection(), selection);
  const size_t steps = Steps().size();
  Leave();
  EXPECT_EQ(Steps().size(), steps);
  EXPECT_TRUE(Pixels(Layer(0)) == base);
}

TEST_F(MoveToolTest, DraggingACutCarriesTheSelectionAlong) {
  AddLayers();
  Select(Rect(20, 12, 8, 6));
  ASSERT_TRUE(Enter());
  const Point start = Layer(2).m_ptOffset;
  Press(At({22, 14}));
  Move(At({30, 20}));
  // Worked out with the tool's own conversion instead of assuming (8, 6), since screen positions
  // are rounded at the fitted zoom.
  const Point delta = tool.ScreenToLogic(At({30, 20})) - tool.ScreenToLogic(At({22, 14}));
  EXPECT_EQ(Layer(2).m_ptOffset, start + delta);
  EXPECT_EQ(tool.m_ptSelOffset, delta);
  EXPECT_EQ(page->m_Doc.m_Selection.Get(uint32_t(20 + delta.x), uint32_t(12 + delta.y)), 255);
  Release(At({30, 20}));
  EXPECT_FALSE(tool.IsMouseCapture());
}

// ---- Keys

TEST_F(MoveToolTest, AnArrowKeyMovesAboutOneScreenPixel) {
  struct CASE {
    double zoom;
    int step;
  } cases[] = {{0.25, 4}, {1, 1}, {3, 1}};
  AddLayers();
  ASSERT_TRUE(Enter());
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.zoom);
    // Set after entering, because Enter fits the view and would replace the zoom.
    ASSERT_TRUE(view->SetRatio(c.zoom));
    const Point before = Layer(1).m_ptOffset;
    const struct {
      int key;
      Point move;
    } keys[] = {{WXK_RIGHT, {c.step, 0}}, {WXK_DOWN, {0, c.step}}, {WXK_LEFT, {-c.step, 0}}, {WXK_UP, {0, -c.step}}};
    for (const auto& k : keys) {
      const Point from = Layer(1).m_ptOffset;
      KeyDown(k.key);
      KeyUp(k.key);
      EXPECT_EQ(Layer(1).m_ptOffset, from + k.move) << k.key;
    }
    EXPECT_EQ(Layer(1).m_ptOffset, before);
  }
}

TEST_F(MoveToolTest, DeleteAndLettersGoOnToTheView) {
  AddLayers();
  page->m_Doc.SetCurLayer(0);
  Select(Rect(2, 3, 10, 10));
  ASSERT_TRUE(Enter());
  KeyEvent e;
  // False means the tool did not use the key. An arrow's code with the flag false is not taken as
  // an arrow either.
  EXPECT_FALSE(tool.OnChar(WXK_DELETE, true, e));
  EXPECT_FALSE(tool.OnChar(L'a', false, e));
  EXPECT_FALSE(tool.OnChar(WXK_RIGHT, false, e));
  // Messages posted earlier are skipped, so the command found below comes from this Delete key.
  const size_t posted = wnd.Posted().size();
  KeyDown(WXK_DELETE);
  KeyUp(WXK_DELETE);
  const std::vector<SPRITE_MES> after = wnd.Posted();
  ASSERT_GT(after.size(), posted);
  EXPECT_TRUE(std::any_of(after.begin() + long(posted), after.end(), [](const SPRITE_MES& m) {
    return m.nMsg == SPM_MENU_COMMAND && m.wParam == cmd::kDeleteSelected;
  }));
}

// ---- History

TEST_F(MoveToolTest, LeavingRecordsAMovedLayerOrCutOnly) {
  // A moved outline records nothing, because it changes no layer. The start point (20, 15) lies
  // inside the selection and on the first visible column.
  struct CASE {
    const char* what;
    bool floating;
    bool selection;
    bool moved;
    int type;  // 0: no step
  } cases[] = {
      {"whole layer", true, false, true, 32},
      {"whole layer not moved", true, false, false, 0},
      {"cut", true, true, true, 12},
      {"cut not moved", true, true, false, 0},
      {"outline", false, true, true, 0},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    AddLayers();
    if (!c.floating) page->m_Doc.SetCurLayer(0);
    if (c.selection) Select(Rect(12, 12, 20, 10));
    ASSERT_TRUE(Enter());
    // A drag that goes somewhere, or nowhere.
    const Point to = c.moved ? At({26, 11}) : At({20, 15});
    Press(At({20, 15}));
    Move(to);
    Release(to);
    // The size is taken after the drag, so the one step expected below is added on leaving.
    const size_t steps = Steps().size();
    Leave();
    if (c.type == 0) {
      EXPECT_EQ(Steps().size(), steps);
      continue;
    }
    ASSERT_EQ(Steps().size(), steps + 1);
    EXPECT_EQ(Steps().back().nType, c.type);
    EXPECT_EQ(Steps().back().Label(), Str(L"hisMove"));
  }
}

// Ctrl+Z after a move puts the layer or the cut back where it was and undoes no step; the
// next one undoes the step before. The tool stays all along, and its leaving records nothing.
TEST_F(MoveToolTest, CtrlZTakesTheMoveBackAloneAndTheNextOneUndoes) {
  for (const bool cut : {false, true}) {
    SCOPED_TRACE(cut ? "cut" : "whole layer");
    TearDown();
    SetUp();
    AddLayers();
    // Two steps give the second Ctrl+Z something to undo: the first holds opacity 255, the second
    // 100.
    ASSERT_TRUE(page->m_History.Backup(255, -1, L"fixture", false, 0, nullptr, 0));
    Layer(1).m_nOpacity = 100;
    ASSERT_TRUE(page->m_History.Backup(32, -1, L"opacity", false, 0, nullptr, 0));
    if (cut) Select(Rect(12, 12, 20, 10));
    const std::vector<uint8_t> selection = cut ? Selection() : std::vector<uint8_t>();
    ASSERT_TRUE(Enter());
    const int layers = page->m_Doc.GetLayerCount();
    // The current layer is "Temp" with a cut and the floating layer without one, so the same check
    // serves both.
    const Point entered = page->m_Doc.GetCurLayer()->m_ptOffset;
    Press(At({20, 15}));
    Move(At({26, 11}));
    Release(At({26, 11}));
    ASSERT_NE(page->m_Doc.GetCurLayer()->m_ptOffset, entered);
    const size_t steps = Steps().size();
    CtrlKey('Z');
    EXPECT_EQ(Steps().size(), steps);
    // The current step is still the last one: the first Ctrl+Z was used up by the move.
    EXPECT_EQ(page->m_History.m_nCurStep, int(steps) - 1);
    EXPECT_EQ(page->m_Doc.GetLayerCount(), layers);
    EXPECT_EQ(page->m_Doc.GetCurLayer()->m_ptOffset, entered);
    if (cut) {
      EXPECT_EQ(Selection(), selection);
    }
    EXPECT_EQ(view->GetObject(), &tool);
    CtrlKey('Z');
    EXPECT_EQ(Steps().size(), steps);
    // Now the history has gone back one step, to opacity 255, with its list as long as before.
    EXPECT_EQ(page->m_History.m_nCurStep, int(steps) - 2);
    EXPECT_EQ(Layer(1).m_nOpacity, 255);
    EXPECT_EQ(Layer(1).m_ptOffset, kTopOffset);
    EXPECT_EQ(view->GetObject(), &tool);
  }
}

TEST_F(MoveToolTest, DraggingMovesTheWholeLayer) {
  AddLayers();
  ASSERT_TRUE(Enter());
  Press(At({20, 15}));
  Move(At({26, 11}));
  Release(At({26, 11}));
  const Point delta = tool.ScreenToLogic(At({26, 11})) - tool.ScreenToLogic(At({20, 15}));
  EXPECT_EQ(Layer(1).m_ptOffset, kTopOffset + delta);
  // Without this, a drag too short to move anything would pass the check above.
  EXPECT_NE(delta, Point());
}

}  // namespace
