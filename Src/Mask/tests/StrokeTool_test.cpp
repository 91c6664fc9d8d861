// The keep/drop brush tools on small documents without a page: the marks each mode and value
// puts down, Shift erasing only for keep and drop strokes, whole segments for coverage above
// 128, the boundary relabelling, the first entry's brush sizes and the reset item.
#include <algorithm>
#include <optional>

#include <wx/defs.h>

#include "MaskToolTestSupport.h"
#include "StrokeTool.h"

namespace {
// The same opaque grey at any coordinate, so the marks a test expects cannot come from differences
// in the picture.
CPixel16 StrokeToolGrey(uint32_t, uint32_t) { return CPixel16(30000, 30000, 30000, 65535); }

// Fixture for tools that are built with a value and a mode. Tests take a tool from Tool, lay out
// the document and its three channels, then read the result back through At. Channels 0 and 1 hold
// the trimap (keep, inside) and channel 2 the strokes.
class StrokeToolTest : public MaskToolTest {
 protected:
  // A w x h document whose trimap is (keep 255, inside 0) everywhere, so any mark shows, and no
  // strokes; the tool created and entered.
  void Enter(CStrokeTool& tool, uint32_t w = 40, uint32_t h = 30) {
    Make(w, h, StrokeToolGrey, 300, 260);
    Channels([](int k, uint32_t, uint32_t) { return uint8_t(k == 0 ? 255 : 0); });
    // A failed ASSERT leaves Enter only; the calling test carries on after it.
    ASSERT_TRUE(tool.Create(1016, nullptr, L"Stroke"));
    ASSERT_TRUE(Select(&tool));
  }
  uint8_t At(int k, uint32_t x, uint32_t y) { return doc.m_rgpChannels[size_t(k)]->Get(x, y); }
  // One stroke from a to b with the tool's brush.
  void Paint(CStrokeTool& tool, Point a, Point b) {
    // The stroke calls are made directly, in the order begin, segment, end, so no mouse event or
    // view coordinate is involved.
    tool.StartPaint();
    tool.UpdateMask(a, b, true);
    tool.EndPaint();
  }
  // Owned here, so that the tear-down's leave finds it alive.
  CStrokeTool& Tool(uint8_t value, int mode) { return m_tool.emplace(value, mode); }

  // Empty until Tool builds it, since value and mode are constructor arguments. A second call to
  // Tool destroys the first tool, and references to it dangle.
  std::optional<CStrokeTool> m_tool;
};

// The last three fields are the values expected in channels 0, 1 and 2 under the brush.
struct MarkCase {
  uint8_t value;
  int mode;
  uint8_t keep, inside, stroke;
};

class StrokeMarkTest : public StrokeToolTest, public ::testing::WithParamInterface<MarkCase> {};

// Smart mode must leave the trimap at its starting (255, 0) and write only the stroke channel: 3
// for keep, 1 for drop, 0 for unsure. Paint mode does the reverse: the strokes stay 0 and the
// trimap becomes (255, 255) for keep, (0, 255) for unsure and (0, 0) for drop.
TEST_P(StrokeMarkTest, EachModeAndValuePutsItsMarks) {
  const MarkCase& c = GetParam();
  CStrokeTool& tool = Tool(c.value, c.mode);
  Enter(tool);
  Paint(tool, Point(10, 15), Point(30, 15));
  // (20, 15) is the middle of the painted line; (20, 1), read further down, lies 14 rows above it.
  EXPECT_EQ(At(0, 20, 15), c.keep);
  EXPECT_EQ(At(1, 20, 15), c.inside);
  EXPECT_EQ(At(2, 20, 15), c.stroke);
  // Far from the brush nothing changes.
  EXPECT_EQ(At(0, 20, 1), 255);
  EXPECT_EQ(At(1, 20, 1), 0);
  EXPECT_EQ(At(2, 20, 1), 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, StrokeMarkTest,
                         ::testing::Values(MarkCase{CStrokeTool::MARK_KEEP, CStrokeTool::MODE_SMART, 255, 0, 3},
                                           MarkCase{CStrokeTool::MARK_DROP, CStrokeTool::MODE_SMART, 255, 0, 1},
                                           MarkCase{CStrokeTool::MARK_UNSURE, CStrokeTool::MODE_SMART, 255, 0, 0},
                                           MarkCase{CStrokeTool::MARK_KEEP, CStrokeTool::MODE_PAINT, 255, 255, 0},
                                           MarkCase{CStrokeTool::MARK_UNSURE, CStrokeTool::MODE_PAINT, 0, 255, 0},
                                           MarkCase{CStrokeTool::MARK_DROP, CStrokeTool::MODE_PAINT, 0, 0, 0}));

// The field erases says whether Shift turns this tool into an eraser; normal is the cursor
// expected whenever it is not erasing.
struct ShiftCase {
  uint8_t value;
  int mode;
  bool erases;
  CursorKind normal;
};

class StrokeShiftTest : public StrokeToolTest, public ::testing::WithParamInterface<ShiftCase> {};

TEST_P(StrokeShiftTest, ShiftErasesOnlyWithAKeepOrDropStrokeTool) {
  const ShiftCase& c = GetParam();
  CStrokeTool& tool = Tool(c.value, c.mode);
  Make(40, 30, StrokeToolGrey, 300, 260);
  // Strokes of 3 everywhere, so that an erased pixel shows as 0.
  Channels([](int k, uint32_t, uint32_t) { return uint8_t(k == 2 ? 3 : 0); });
  ASSERT_TRUE(tool.Create(1016, nullptr, L"Stroke"));
  // Document and view are attached by hand, so the key handler is tried without entering the tool.
  tool.m_pDoc = &doc;
  tool.m_pView = &view;
  // One default event serves both the press and the release, so the tool has to take Shift from
  // the keyboard state set by KeyState.
  KeyEvent key;
  KeyState(WXK_SHIFT, true);
  EXPECT_TRUE(tool.OnKeyStateChanged(key));
  EXPECT_EQ(tool.m_bErase, c.erases);
  EXPECT_EQ(wnd.CursorKinds().back(), c.erases ? CursorKind::Drop : c.normal);
  if (c.erases) {
    // Erasing clears the strokes under the brush only.
    tool.m_pDoc = nullptr;
    ASSERT_TRUE(Select(&tool));
    // Set by hand after the entry, so the stroke erases whatever entering the tool did to the
    // flag.
    tool.m_bErase = true;
    Paint(tool, Point(10, 15), Point(30, 15));
    EXPECT_EQ(At(2, 20, 15), 0);
    EXPECT_EQ(At(2, 20, 1), 3);
  }
  KeyState(WXK_SHIFT, false);
  EXPECT_TRUE(tool.OnKeyStateChanged(key));
  EXPECT_FALSE(tool.m_bErase);
  EXPECT_EQ(wnd.CursorKinds().back(), c.normal);
}

INSTANTIATE_TEST_SUITE_P(
    Tools, StrokeShiftTest,
    ::testing::Values(ShiftCase{CStrokeTool::MARK_KEEP, CStrokeTool::MODE_SMART, true, CursorKind::PickGreen},
                      ShiftCase{CStrokeTool::MARK_DROP, CStrokeTool::MODE_SMART, true, CursorKind::PickBlue},
                      ShiftCase{CStrokeTool::MARK_UNSURE, CStrokeTool::MODE_PAINT, false, CursorKind::PickRed},
                      ShiftCase{CStrokeTool::MARK_KEEP, CStrokeTool::MODE_PAINT, false, CursorKind::PickGreen},
                      ShiftCase{CStrokeTool::MARK_DROP, CStrokeTool::MODE_SEGMENT, false, CursorKind::PickBlue}));

// The keep channel starts at 0 and a keep mark raises it to 255, so it tells which segment was
// painted. Labels and coverage are filled in by hand, which makes the threshold exact.
TEST_F(StrokeToolTest, ASegmentIsPaintedWholeWhenOnePixelIsCoveredAbove128) {
  CStrokeTool& tool = Tool(CStrokeTool::MARK_KEEP, CStrokeTool::MODE_SEGMENT);
  Make(40, 30, StrokeToolGrey, 300, 260);
  Channels([](int k, uint32_t, uint32_t) { return uint8_t(k == 0 ? 0 : 255); });
  ASSERT_TRUE(tool.Create(1019, nullptr, L"Segment"));
  tool.m_pDoc = &doc;
  tool.m_pView = &view;
  // Left half segment 1, right half segment 2.
  ASSERT_TRUE(tool.m_SegmentLabels.Create(40, 30));
  for (uint32_t y = 0; y < 30; ++y)
    for (uint32_t x = 0; x < 40; ++x) *tool.m_SegmentLabels.GetBuffer(x, y) = x < 20 ? 1 : 2;
  ASSERT_TRUE(tool.m_StrokeMask.Create(40, 30));
  std::fill_n(tool.m_StrokeMask.m_pBuffer, tool.m_StrokeMask.m_nTotalPixel, uint8_t(0));
  *tool.m_StrokeMask.GetBuffer(5, 5) = 128;
  *tool.m_StrokeMask.GetBuffer(35, 25) = 129;
  // Segment 1 has a single pixel at 128, which is not enough; segment 2 has a single one at 129,
  // which is. Pixels far from both are read as well, because a segment is painted whole or not at
  // all.
  tool.OnUpdateImage();
  EXPECT_EQ(At(0, 5, 5), 0);
  EXPECT_EQ(At(0, 0, 29), 0);
  EXPECT_EQ(At(0, 20, 0), 255);
  EXPECT_EQ(At(0, 39, 29), 255);
  // The stroke mask is widened too: (21, 0) had no coverage before the call.
  EXPECT_EQ(*tool.m_StrokeMask.GetBuffer(21, 0), 255);
}

TEST(StrokeToolRelabel, BoundaryPixelsTakeTheFirstNonBoundaryNeighbour) {
  constexpr uint16_t B = CStrokeTool::kBoundary;
  // 4 x 3; the last column's middle pixel has boundary above, left and below.
  const uint16_t in[3][4] = {{1, B, 2, B}, {B, 5, B, B}, {3, 4, 6, B}};
  // The pixel above wins over the others: (2, 1) has 2 above, 5 to the left and 6 below, and
  // becomes 2. Left comes before right and below: (1, 0) has 1, 2 and 5 there and becomes 1. (3,
  // 1) stays a boundary although (3, 0) and (2, 1) both become 2, so neighbours are read from the
  // input and never from labels just written.
  const uint16_t want[3][4] = {{1, 1, 2, 2}, {1, 5, 2, B}, {3, 4, 6, 6}};
  CChannel16 labels, out;
  ASSERT_TRUE(labels.Create(4, 3));
  for (uint32_t y = 0; y < 3; ++y)
    for (uint32_t x = 0; x < 4; ++x) *labels.GetBuffer(x, y) = in[y][x];
  ASSERT_TRUE(CStrokeTool::RelabelBoundaries(labels, &out));
  for (uint32_t y = 0; y < 3; ++y)
    for (uint32_t x = 0; x < 4; ++x) EXPECT_EQ(out.Get(x, y), want[y][x]) << x << "," << y;
}

// The field size is the brush size expected after the first entry.
struct SizeCase {
  uint32_t w, h;
  int mode, size;
};

class StrokeSizeTest : public StrokeToolTest, public ::testing::WithParamInterface<SizeCase> {};

// The same 4000-pixel photo gives 50, 200 or 2 depending on the mode. The small smart case shows
// that the size does not simply scale: 50 for 4000 would make 3.75 for 300, yet 5 is expected.
TEST_P(StrokeSizeTest, TheFirstEntrySizesTheBrushByThePhotoAndTheMode) {
  const SizeCase& c = GetParam();
  CStrokeTool& tool = Tool(CStrokeTool::MARK_KEEP, c.mode);
  Make(c.w, c.h, StrokeToolGrey, 300, 260);
  ASSERT_TRUE(doc.PrepareMask(3));
  ASSERT_TRUE(tool.Create(1016, nullptr, L"Stroke"));
  tool.m_pDoc = &doc;
  tool.m_pView = &view;
  // Called directly in place of selecting the tool, so this step alone has to set the brush.
  tool.OnDocumentInit();
  EXPECT_EQ(tool.m_Brush.m_nSize, c.size);
  EXPECT_EQ(tool.m_Brush.m_nSoftness, 1);
}

// A thin 4000-pixel photo stands for any with that longer side.
INSTANTIATE_TEST_SUITE_P(Photos, StrokeSizeTest,
                         ::testing::Values(SizeCase{4000, 8, CStrokeTool::MODE_SMART, 50},
                                           SizeCase{4000, 8, CStrokeTool::MODE_PAINT, 200},
                                           SizeCase{4000, 8, CStrokeTool::MODE_SEGMENT, 2},
                                           SizeCase{300, 200, CStrokeTool::MODE_SMART, 5}));

// The size is changed to 9, unlike the 5 of the first entry, so a second sizing on return would
// show.
TEST_F(StrokeToolTest, OnlyTheFirstEntrySizesTheBrush) {
  CStrokeTool& tool = Tool(CStrokeTool::MARK_DROP, CStrokeTool::MODE_SMART);
  Enter(tool, 400, 300);
  EXPECT_EQ(tool.m_Brush.m_nSize, 5);
  EXPECT_STREQ(tool.m_szSettingName, L"MaskStrokeDrop");
  tool.m_Brush.m_nSize = 9;
  view.SelectTool(nullptr);
  ASSERT_TRUE(Select(&tool));
  EXPECT_EQ(tool.m_Brush.m_nSize, 9);
}

TEST_F(StrokeToolTest, ResetEmptiesTheStrokesAndKeepsTheTrimap) {
  CStrokeTool& tool = Tool(CStrokeTool::MARK_KEEP, CStrokeTool::MODE_SMART);
  Enter(tool);
  Paint(tool, Point(10, 15), Point(30, 15));
  // Makes sure there is a stroke to clear; without it the checks after the reset would prove
  // little.
  ASSERT_EQ(At(2, 20, 15), 3);
  wxSharedPtr<SPRITE_MES> reset(new SPRITE_MES);
  reset->nMsg = SPM_PANEL_ITEM_CLICKED;
  reset->wParam = CStrokeTool::kResetItem;
  tool.ProcessMessage(reset);
  // Emptying drops the channel's buffer and does not fill it with zeros, while the channel object
  // itself stays.
  EXPECT_FALSE(doc.m_rgpChannels[2]->m_pBuffer);
  EXPECT_EQ(At(0, 20, 15), 255);
  EXPECT_EQ(At(1, 20, 15), 0);
  EXPECT_TRUE(tool.m_OptionPanel.GetItem(CStrokeTool::kResetItem));
}
}  // namespace
