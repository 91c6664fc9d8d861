// The repair and red-eye tools on a real edit page of the fake window: the green marking of
// each, the strokes a lost capture, a cancel or a failed run drop, the undo step of a stroke,
// stamped strokes folded into one layer step on leaving, and the result confined to the
// selection where it lies on the canvas, also for a layer at an offset. The progress box is
// stood in for by a run on this thread that confines the result through the box's own
// selection blend, placed by the offset the tool passes.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BrushStroke.h"
#include "ProgDlg.h"
#include "RedeyeTool.h"
#include "RepairTool.h"
#include "TarnholtNew.h"
#include "ToolManagement.h"
#include "support/PaintToolTestSupport.h"

namespace {

constexpr int kW = 120, kH = 90;
const CPixel16 kRepairRedeyeToolsGrey(30000, 30000, 30000, 65535);
// Red enough, and light enough, for the red-eye filter to take it for a pupil.
const CPixel16 kPupil(40000, 3000, 3000, 65535);

// A soft ramp across, so that a fill from around a spot has something to match.
CPixel16 Ramp(int x, int y) { return CPixel16(uint16_t(20000 + x * 150), uint16_t(24000 + y * 120), 26000, 65535); }

struct TOOL_CASE {
  CPaintTool* tool;
  int strength;         // the marking's divisor of the coverage
  const wchar_t* title;  // of the progress box
  const wchar_t* layerLabel;  // of the whole-layer step
  unsigned int id;
};

std::vector<TOOL_CASE> Tools() {
  return {{&g_Tools.m_RepairTool, 1, L"selinpaint", L"hismarterase", 8},
          {&g_Tools.m_RedeyeTool, 2, L"hisRedeye", L"hisRedeye", 9}};
}

class RepairRedeyeTest : public PaintToolTest {
 protected:
  void SetUp() override {
    PaintToolTest::SetUp();
    for (const TOOL_CASE& c : Tools()) c.tool->m_fnProgressBox = [this](auto... args) { return FakeBox(args...); };
  }
  void TearDown() override {
    TarnholtFailAllocationForTest(0);
    for (const TOOL_CASE& c : Tools()) c.tool->m_fnProgressBox = nullptr;
    PaintToolTest::TearDown();
  }

  // Runs the filter here; a cancelled box leaves the image alone.
  ProgressOutcome FakeBox(CAlgorithm* algorithm, void* param, const wchar_t* title, CTarnholtImage16* image,
                          const Point* offset, bool whole) {
    m_rgTitles.emplace_back(title);
    if (m_bCancel) return ProgressOutcome::Cancelled;
    CProgDlg box;
    box.m_pDoc = &page->m_Doc;
    box.m_pTarget = image;
    if (offset) box.m_ptCanvasOffset = *offset;
    if (!algorithm->RunSynchronously(image, &box.m_imgResult, param)) return ProgressOutcome::Failed;
    if (CChannel8* selection = page->m_Doc.GetCurSelection(); selection && !whole) box.ApplyMask(selection);
    const int layer = page->m_Doc.GetLayerIndexByImage(image);
    wxCriticalSectionLocker lock(page->m_Doc.GetLayer(layer < 0 ? 0 : layer)->m_csLayer);
    return image->DuplicateFrom(&box.m_imgResult) ? ProgressOutcome::Done : ProgressOutcome::Failed;
  }

  // The base layer: the ramp with a pupil of radius 5 at (60, 45).
  void Open(CPixel16 spot = kPupil) {
    AddLayer(Size(kW, kH), CPixel16());
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) Layer(0).m_Bmp.PutPixel(uint32_t(x), uint32_t(y), InPupil(x, y, 60, 45) ? spot : Ramp(x, y));
    Opened();
  }
  static bool InPupil(int x, int y, int cx, int cy) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= 25; }
  // Entered with a brush of size 12 at full opacity, whatever the settings held.
  bool EnterWith(CPaintTool& tool, int size = 12) {
    if (!Enter(tool)) return false;
    tool.m_Brush.m_nSize = size;
    tool.m_Brush.m_nSoftness = 50;
    tool.m_Brush.m_nOpacity = 100;
    tool.m_Brush.UpdateBrush();
    return true;
  }

  std::vector<std::wstring> m_rgTitles;
  bool m_bCancel = false;
};

// The cases both tools share, once for each.
class BothToolsTest : public RepairRedeyeTest, public ::testing::WithParamInterface<int> {
 protected:
  const TOOL_CASE& Case() const {
    static const std::vector<TOOL_CASE> cases = Tools();
    return cases[size_t(GetParam())];
  }
};
INSTANTIATE_TEST_SUITE_P(Tools, BothToolsTest, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& info) { return info.param ? "Redeye" : "Repair"; });

TEST_P(BothToolsTest, TheMarkingTintsGreenByTheCoverageAndKeepsAlpha) {
  const TOOL_CASE& c = Case();
  Open();
  // Alpha and colour differ from pixel to pixel, so a swapped channel or a lost alpha shows.
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      Layer(0).m_Bmp.PutPixel(uint32_t(x), uint32_t(y),
                              CPixel16(uint16_t(x * 800), uint16_t(y * 1000), uint16_t(50000 - x * 300), uint16_t(20000 + y * 700)));
  const std::vector<CPixel16> opened = Pixels(Layer(0));
  ASSERT_TRUE(EnterWith(*c.tool));
  Press(At(Point(20, 20)));
  Move(At(Point(35, 25)));
  Move(At(Point(50, 22)));
  const std::vector<uint8_t> coverage = Coverage(*c.tool);
  int soft = 0, core = 0;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const CPixel16 S = opened[size_t(y * kW + x)];
      const int f = coverage[size_t(y * kW + x)], d = f / c.strength;
      soft += f > 0 && f < 128;
      core += f > 240;
      const CPixel16 expected(uint16_t(S.r * (255 - d) / 255), uint16_t(((255 - d) * S.g + d * 65535) / 255),
                              uint16_t(S.b * (255 - d) / 255), S.a);
      ASSERT_EQ(Pixel(0, x, y), f ? expected : S) << x << "," << y << " f " << f;
    }
  }
  // The stroke had a core and a soft edge.
  EXPECT_GT(core, 0);
  EXPECT_GT(soft, 0);
  c.tool->OnLossCapture();
}

TEST_F(RepairRedeyeTest, ARepairStrokeWhoseCaptureWasLostLeavesTheLayerAsBeforeAndNoStep) {
  Open();
  CRepairTool& tool = g_Tools.m_RepairTool;
  ASSERT_TRUE(EnterWith(tool));
  const std::vector<CPixel16> opened = Pixels(Layer(0));
  const size_t steps = Steps().size();
  Press(At(Point(55, 45)));
  Move(At(Point(65, 45)));
  ASSERT_NE(Pixels(Layer(0)), opened);
  tool.OnLossCapture();
  EXPECT_FALSE(tool.m_bPainting);
  EXPECT_FALSE(tool.m_bCancel);
  EXPECT_EQ(Pixels(Layer(0)), opened);
  EXPECT_EQ(Steps().size(), steps);
  EXPECT_TRUE(m_rgTitles.empty());
  // The next stroke fills as usual.
  Stroke({Point(57, 45), Point(63, 45)});
  EXPECT_EQ(Steps().size(), steps + 1);
}

TEST_P(BothToolsTest, ACancelledRunRestoresTheLayerWithNoStep) {
  const TOOL_CASE& c = Case();
  Open();
  const std::vector<CPixel16> opened = Pixels(Layer(0));
  ASSERT_TRUE(EnterWith(*c.tool));
  m_bCancel = true;
  const size_t steps = Steps().size();
  Stroke({Point(56, 43), Point(64, 47)});
  EXPECT_EQ(Pixels(Layer(0)), opened);
  EXPECT_EQ(Steps().size(), steps);
  // The user's own cancel: nothing said.
  EXPECT_TRUE(hooks.m_rgBoxes.empty());
}

// A fill that fails (a stroke over more than a third of the picture) says so, unlike a cancel.
TEST_F(RepairRedeyeTest, ARepairFillThatFailsSaysSoAndRestoresTheLayer) {
  Open();
  const std::vector<CPixel16> opened = Pixels(Layer(0));
  ASSERT_TRUE(EnterWith(g_Tools.m_RepairTool, 60));
  const size_t steps = Steps().size();
  Stroke({Point(2, 45), Point(60, 45), Point(118, 45)});
  ASSERT_EQ(m_rgTitles.size(), 1u);
  EXPECT_EQ(Pixels(Layer(0)), opened);
  EXPECT_EQ(Steps().size(), steps);
  ASSERT_EQ(hooks.m_rgBoxes.size(), 1u);
  EXPECT_EQ(hooks.m_rgBoxes[0].text, Str(L"smarterasefaild"));
}

TEST_F(RepairRedeyeTest, ARedEyeRunTheFilterRefusesRestoresTheLayerSilently) {
  Open();
  const std::vector<CPixel16> opened = Pixels(Layer(0));
  // A one-pixel dab: the filter takes no area under 4 x 4 pixels.
  ASSERT_TRUE(EnterWith(g_Tools.m_RedeyeTool, 1));
  const size_t steps = Steps().size();
  Stroke({Point(60, 45)});
  ASSERT_EQ(m_rgTitles.size(), 1u);
  EXPECT_EQ(Pixels(Layer(0)), opened);
  EXPECT_EQ(Steps().size(), steps);
  EXPECT_TRUE(hooks.m_rgBoxes.empty());
}

TEST_P(BothToolsTest, TheStrokeStepCoversTheWholeStroke) {
  const TOOL_CASE& c = Case();
  // A long pupil-coloured bar, so that every segment of the stroke changes something.
  AddLayer(Size(kW, kH), kRepairRedeyeToolsGrey);
  for (int y = 41; y < 49; ++y)
    for (int x = 36; x < 84; ++x) Layer(0).m_Bmp.PutPixel(uint32_t(x), uint32_t(y), kPupil);
  Opened();
  ASSERT_TRUE(EnterWith(*c.tool));
  const std::vector<CPixel16> opened = Pixels(Layer(0));
  Stroke({Point(40, 45), Point(48, 45), Point(56, 45), Point(64, 45), Point(72, 45), Point(80, 45)});
  const std::vector<CPixel16> stroked = Pixels(Layer(0));
  ASSERT_NE(stroked, opened);
  ASSERT_EQ(Steps().back().nKind, c.id);
  EXPECT_EQ(Steps().back().Label(), Str(L"hisTempPainting"));
  const int strokeStep = page->m_History.m_nCurStep;
  // A later stroke elsewhere, undone and redone. A part of the stroke the step left out would
  // come back as the bar's red.
  Stroke({Point(60, 12), Point(62, 14)});
  ASSERT_EQ(page->m_History.m_nCurStep, strokeStep + 1);
  const std::vector<CPixel16> later = Pixels(Layer(0));
  ASSERT_TRUE(page->m_History.Restore(strokeStep, true));
  EXPECT_LT(MaxDifference(Pixels(Layer(0)), stroked), kStored);
  ASSERT_TRUE(page->m_History.Restore(strokeStep + 1, true));
  EXPECT_LT(MaxDifference(Pixels(Layer(0)), later), kStored);
  ASSERT_TRUE(page->m_History.Restore(strokeStep - 1, true));
  EXPECT_LT(MaxDifference(Pixels(Layer(0)), opened), kStored);
}

TEST_P(BothToolsTest, AStrokeMaskThatCannotBeMappedRestoresTheLayer) {
  const TOOL_CASE& c = Case();
  Open();
  const std::vector<CPixel16> opened = Pixels(Layer(0));
  ASSERT_TRUE(EnterWith(*c.tool));
  const size_t steps = Steps().size();
  Press(At(Point(56, 45)));
  Move(At(Point(64, 45)));
  // The layer-sized mask is the stroke end's first block.
  TarnholtFailAllocationForTest(1);
  c.tool->EndPaint();
  TarnholtFailAllocationForTest(0);
  EXPECT_EQ(Pixels(Layer(0)), opened);
  EXPECT_EQ(Steps().size(), steps);
  EXPECT_TRUE(m_rgTitles.empty());
  Release(At(Point(64, 45)));
}

TEST_P(BothToolsTest, StampedStrokesRecordNoStrokeStepAndOneLayerStepOnLeaving) {
  const TOOL_CASE& c = Case();
  Open();
  const std::vector<CPixel16> opened = Pixels(Layer(0));
  ASSERT_TRUE(EnterWith(*c.tool));
  // As wide as the stamp path begins, with a pupil-sized disc at its centre.
  SetMask(*c.tool, BRUSH_PROFILE_SIZE,
          [](int x, int y) { return uint8_t(InPupil(x, y, BRUSH_PROFILE_SIZE / 2, BRUSH_PROFILE_SIZE / 2) ? 255 : 0); });
  const size_t steps = Steps().size();
  Stroke({Point(60, 45)});
  Stroke({Point(61, 46)});
  EXPECT_EQ(Steps().size(), steps);
  const std::vector<CPixel16> filtered = Pixels(Layer(0));
  EXPECT_NE(filtered, opened);
  Leave();
  ASSERT_EQ(Steps().size(), steps + 1);
  EXPECT_EQ(Steps().back().Label(), Str(c.layerLabel));
  EXPECT_EQ(Pixels(Layer(0)), filtered);
}

TEST_F(RepairRedeyeTest, ARedEyeRunLeavesNoTintOnlyDarkerPupils) {
  Open();
  const std::vector<CPixel16> opened = Pixels(Layer(0));
  ASSERT_TRUE(EnterWith(g_Tools.m_RedeyeTool, 16));
  Stroke({Point(58, 45), Point(62, 45)});
  const std::vector<uint8_t> coverage = Coverage(g_Tools.m_RedeyeTool);
  ASSERT_EQ(m_rgTitles, std::vector<std::wstring>{Str(L"hisRedeye")});
  int darker = 0;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const CPixel16 before = opened[size_t(y * kW + x)], after = Pixel(0, x, y);
      // Nothing of the tint's green, inside the stroke or out; outside it nothing changes.
      ASSERT_LE(after.g, before.g + 256) << x << "," << y;
      if (coverage[size_t(y * kW + x)] == 0) {
        ASSERT_EQ(after, before) << x << "," << y;
      }
      if (InPupil(x, y, 60, 45)) darker += after.r < before.r / 2;
    }
  }
  EXPECT_GT(darker, 40);
  EXPECT_EQ(Steps().back().nKind, 9);
}

TEST_P(BothToolsTest, OnALayerAtAnOffsetTheResultStaysWhereTheSelectionLiesOnTheCanvas) {
  const TOOL_CASE& c = Case();
  AddLayer(Size(kW, kH), kRepairRedeyeToolsGrey);
  // A floating layer at (20, 15) with a pupil at its centre, canvas (60, 45).
  AddLayer(Size(80, 60), CPixel16(), Point(20, 15));
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 80; ++x) Layer(1).m_Bmp.PutPixel(uint32_t(x), uint32_t(y), InPupil(x, y, 40, 30) ? kPupil : Ramp(x, y));
  // The left half of the canvas selected, up to the pupil's centre.
  ASSERT_TRUE(page->m_Doc.m_Selection.Create(kW, kH));
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) page->m_Doc.m_Selection.Set(uint32_t(x), uint32_t(y), uint8_t(x < 60 ? 255 : 0));
  Opened();
  const std::vector<CPixel16> opened = Pixels(Layer(1));
  ASSERT_TRUE(EnterWith(*c.tool, 10));
  Stroke({Point(57, 45), Point(63, 45)});
  ASSERT_EQ(m_rgTitles.size(), 1u);
  EXPECT_EQ(m_rgTitles[0], Str(c.title));
  int changedLeft = 0, changedRight = 0;
  for (int y = 0; y < 60; ++y) {
    for (int x = 0; x < 80; ++x) {
      const bool changed = Pixel(1, x, y) != opened[size_t(y * 80 + x)];
      (x < 40 ? changedLeft : changedRight) += changed;
    }
  }
  EXPECT_GT(changedLeft, 10);
  EXPECT_EQ(changedRight, 0);
}

}  // namespace
