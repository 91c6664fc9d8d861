// The free paint brush: painting in with and without the source's colours, erasing, half
// coverage, Shift read only between strokes, the option items, and no progress box while the
// smart edge is off; a whole stroke is one history step that undoes exactly.
#include <vector>

#include <wx/defs.h>

#include "MaskFreePaint.h"
#include "MaskToolTestSupport.h"

namespace {
CPixel16 Source(uint32_t x, uint32_t y) { return CPixel16(uint16_t(x * 900), uint16_t(y * 800), 20000, 65535); }

class MaskFreePaintTest : public MaskToolTest {
 protected:
  void Enter() {
    Make(60, 50, Source, 300, 260);
    for (uint32_t i = 0; i < doc.m_Image.m_nTotalPixel; ++i) doc.m_Image.m_pBuffer[i] = CPixel16(100, 200, 300, 65535);
    MakeHistory();
    ASSERT_TRUE(tool.Create(3021, nullptr, L"Paint"));
    ASSERT_TRUE(Select(&tool));
    wnd.m_fnModalPass = [] { ADD_FAILURE() << "a progress box opened"; };
  }
  void TearDown() override {
    wnd.m_fnModalPass = nullptr;
    MaskToolTest::TearDown();
  }
  // The window's key state, then the view as the focused sprite would hear it; mouse events
  // carry the modifiers too, as the toolkit's do.
  void Key(int code, bool down) {
    if (code == WXK_SHIFT) mouse.modifiers.shift = down;
    KeyToView(code, down);
  }
  // One dab of coverage a at (x, y) in a fresh stroke, left open.
  void Dab(uint32_t x, uint32_t y, uint8_t a) {
    tool.StartPaint();
    tool.m_StrokeMask.Set(x, y, a);
    tool.m_rcStroke = Rect(int(x), int(y), 1, 1);
    tool.OnUpdateImage();
  }
  std::vector<CPixel16> Pixels() const { return {doc.m_Image.m_pBuffer, doc.m_Image.m_pBuffer + doc.m_Image.m_nTotalPixel}; }

  CMaskFreePaint tool;
};

TEST_F(MaskFreePaintTest, PaintingInAndErasingFollowTheCoverage) {
  Enter();
  const struct {
    bool paintIn, restore;
    uint16_t before;
    uint8_t a;
    CPixel16 expected;
  } cases[] = {
      {true, true, 0, 255, CPixel16(Source(5, 6).r, Source(5, 6).g, Source(5, 6).b, 65535)},
      {true, false, 0, 255, CPixel16(100, 200, 300, 65535)},
      {false, true, 40000, 255, CPixel16(100, 200, 300, 0)},
      {false, true, 65535, 128, CPixel16(100, 200, 300, 32639)},
      {true, false, 1000, 128, CPixel16(100, 200, 300, uint16_t((1000 * 127 + 128 * 65535) / 255))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "in " << c.paintIn << " a " << int(c.a));
    doc.m_Image.GetBuffer(5, 6)->a = c.before;
    tool.m_bPaintIn = c.paintIn;
    tool.m_bRestoreColor = c.restore;
    Dab(5, 6, c.a);
    // Dabs recompute from the snapshot: a second one does not add up.
    tool.OnUpdateImage();
    EXPECT_EQ(doc.m_Image.GetPixel(5, 6), c.expected);
    EXPECT_EQ(doc.m_Image.GetPixel(6, 6), CPixel16(100, 200, 300, 65535));
    tool.EndPaint();
    *doc.m_Image.GetBuffer(5, 6) = CPixel16(100, 200, 300, 65535);
  }
}

TEST_F(MaskFreePaintTest, ShiftIsReadOnlyBetweenStrokes) {
  Enter();
  const Point at = view.SrcToClient(Point(20, 20));
  view.OnLButtonDown(at, mouse);
  ASSERT_TRUE(tool.m_bPainting);
  Key(WXK_SHIFT, true);
  EXPECT_TRUE(tool.m_bPaintIn);
  view.OnLButtonUp(at, mouse);
  // The stroke's end reads the key again.
  EXPECT_FALSE(tool.m_bPaintIn);
  view.OnLButtonDown(at, mouse);
  Key(WXK_SHIFT, false);
  EXPECT_FALSE(tool.m_bPaintIn);
  view.OnLButtonUp(at, mouse);
  // The brush's middle, nearly fully covered, is all but erased.
  EXPECT_LT(doc.m_Image.GetPixel(20, 20).a, 1000);
  EXPECT_TRUE(tool.m_bPaintIn);
  // Entering always starts painting in.
  Key(WXK_SHIFT, true);
  EXPECT_FALSE(tool.m_bPaintIn);
  view.SelectTool(nullptr);
  ASSERT_TRUE(Select(&tool));
  EXPECT_TRUE(tool.m_bPaintIn);
  Key(WXK_SHIFT, false);
}

TEST_F(MaskFreePaintTest, AStrokeIsOneStepThatUndoesExactly) {
  Enter();
  for (uint32_t x = 0; x < 60; ++x) doc.m_Image.GetBuffer(x, 25)->a = uint16_t(x * 1000);
  ASSERT_TRUE(history.Backup(0, L"start", 0, nullptr));
  const std::vector<CPixel16> before = Pixels();
  Key(WXK_SHIFT, true);
  Key(WXK_SHIFT, false);
  tool.m_bPaintIn = false;
  view.OnLButtonDown(view.SrcToClient(Point(10, 25)), mouse);
  mouse.leftDown = true;
  view.OnMouseMove(view.SrcToClient(Point(40, 25)), mouse);
  mouse.leftDown = false;
  view.OnLButtonUp(view.SrcToClient(Point(40, 25)), mouse);
  EXPECT_NE(Pixels(), before);
  ASSERT_EQ(Kinds(), "0 1 ");
  history.Undo();
  EXPECT_EQ(Pixels(), before);
}

TEST_F(MaskFreePaintTest, TheItemsToggleTheirOptions) {
  Enter();
  EXPECT_TRUE(tool.m_bRestoreColor);
  EXPECT_FALSE(tool.m_bSmartEdge);
  const auto click = [&](unsigned int id) {
    wxSharedPtr<SPRITE_MES> m(new SPRITE_MES);
    m->nMsg = SPM_PANEL_ITEM_CLICKED;
    m->wParam = id;
    tool.ProcessMessage(m);
  };
  click(CMaskFreePaint::kRestoreItem);
  click(CMaskFreePaint::kSmartEdgeItem);
  EXPECT_FALSE(tool.m_bRestoreColor);
  EXPECT_TRUE(tool.m_bSmartEdge);
  EXPECT_NE(tool.m_OptionPanel.GetItem(CMaskFreePaint::kSmartEdgeItem), nullptr);
}
}  // namespace
