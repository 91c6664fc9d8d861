// The free crop tool on a real edit page of the fake window: the one-layer rule and the
// selection question, the corner rules, drawing and giving up a box, applying, and a failed
// crop that restores the document.
#include "FreeCropTool.h"

#include <string>

#include <gtest/gtest.h>

#include "BVLayer.h"
#include "SMessageDlg.h"
#include "support/DocumentState.h"
#include "support/ToolHarness.h"

namespace {

class FreeCropToolTest : public ToolHarness {
 protected:
  // A w x h picture (layers of it), every pixel different, with the tool entered.
  void Open(int w, int h, int layers = 1) {
    CTarnholtImage16 image;
    ASSERT_TRUE(image.Create(uint32_t(w), uint32_t(h)));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) image.PutPixel(uint32_t(x), uint32_t(y), CPixel16(uint16_t(x), uint16_t(y), 7, 65535));
    for (int i = 0; i < layers; ++i) ASSERT_GT(page->m_Doc.AddImageLayer(&image, L"layer", -1), 0);
    FitView();
  }
  void Enter() { view->SelectTool(&tool); }
  Point At(Point image) const { return tool.LogicToScreen(image); }
  void Draw(Point a, Point b) {
    Press(At(a));
    Move(At(b));
    Release(At(b));
  }
  void Select() {
    ASSERT_TRUE(page->m_Doc.m_Selection.Create(uint32_t(page->m_Doc.m_sizeCavas.width),
                                               uint32_t(page->m_Doc.m_sizeCavas.height)));
    std::fill_n(page->m_Doc.m_Selection.m_pBuffer, page->m_Doc.m_Selection.m_nTotalPixel, uint8_t(255));
  }

  CFreeCropTool& tool = g_Tools.m_FreeCropTool;
};

TEST_F(FreeCropToolTest, ASecondLayerIsRefused) {
  Open(60, 40, 2);
  Enter();
  EXPECT_EQ(view->GetObject(), nullptr);
  ASSERT_EQ(hooks.m_rgBoxes.size(), 1u);
  EXPECT_EQ(hooks.m_rgBoxes[0].text, Str(L"freecropnolayer"));
}

TEST_F(FreeCropToolTest, ASelectionOrASavedOneAsksFirst) {
  Open(60, 40);
  const struct {
    const char* name;
    bool selection, saved;
    int answer;
  } cases[] = {
      {"selection, No", true, false, CDialogSprite::kIdNo},
      {"saved selection, No", false, true, CDialogSprite::kIdNo},
      {"selection, Yes", true, false, CDialogSprite::kIdYes},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    view->SelectTool(nullptr);
    page->m_Doc.m_Selection.Free();
    page->m_Doc.m_rgpSelMasks.clear();
    if (c.selection) Select();
    if (c.saved) page->m_Doc.m_rgpSelMasks.push_back(wxSharedPtr<SEL_MASK>(new SEL_MASK));
    hooks.m_rgBoxes.clear();
    hooks.m_rgAnswers.push_back(c.answer);
    Enter();
    ASSERT_EQ(hooks.m_rgBoxes.size(), 1u);
    EXPECT_EQ(hooks.m_rgBoxes[0].text, Str(L"freecropwarning"));
    EXPECT_EQ(view->GetObject(), c.answer == CDialogSprite::kIdYes ? &tool : nullptr);
  }
}

TEST_F(FreeCropToolTest, RegularCtrlPtKeepsTheCornersApartAndOnTheCanvas) {
  Open(100, 80);
  Enter();
  const struct {
    const char* name;
    int corner;
    Point to;
    Point expected;
  } cases[] = {
      {"top-left past the top-right", CFreeCropTool::TL, Point(75, 20), Point(60, 20)},
      {"top-left past the bottom-left", CFreeCropTool::TL, Point(20, 65), Point(20, 50)},
      // The rules run from the top-left corner on: the corners before the moved one give way.
      {"bottom-right past the top-left", CFreeCropTool::BR, Point(15, 15), Point(15, 15)},
      {"top-right past the bottom-left", CFreeCropTool::TR, Point(10, 70), Point(30, 50)},
      {"top-left off the canvas", CFreeCropTool::TL, Point(-20, -30), Point(1, 1)},
      {"bottom-right off the canvas", CFreeCropTool::BR, Point(150, 120), Point(99, 79)},
      {"bottom-left off the canvas", CFreeCropTool::BL, Point(-5, 200), Point(1, 79)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tool.UpdateCropRect(Rect(20, 20, 50, 40), Point());  // corners (20, 20) to (70, 60)
    tool.m_nState = c.corner;
    MouseEvent e;
    ASSERT_TRUE(tool.AdjustPoint(c.to, e));
    EXPECT_EQ(tool.m_rgCorner[c.corner], c.expected);
  }
}

TEST_F(FreeCropToolTest, BoxesAreClippedClicksMakeNoneAndAClickAwayGivesItUp) {
  Open(100, 80);
  Enter();
  // A click without a drag makes no box.
  Press(At(Point(30, 30)));
  Release(At(Point(30, 30)));
  EXPECT_FALSE(tool.m_bHaveBox);
  // A box drawn past the canvas is clipped to its last column and row.
  Draw(Point(40, 30), Point(130, 95));
  ASSERT_TRUE(tool.m_bHaveBox);
  EXPECT_EQ(tool.m_rgCorner[CFreeCropTool::TL], Point(40, 30));
  EXPECT_EQ(tool.m_rgCorner[CFreeCropTool::BR], Point(99, 79));
  // A click inside, away from the corners and the OK button, gives it up.
  Press(At(Point(50, 40)));
  Release(At(Point(50, 40)));
  EXPECT_FALSE(tool.m_bHaveBox);
  EXPECT_EQ(tool.m_rectBox, Rect(-1, -1, -1, -1));
  // Leaving without a box asks nothing.
  hooks.m_rgBoxes.clear();
  view->SelectTool(nullptr);
  EXPECT_TRUE(hooks.m_rgBoxes.empty());
}

TEST_F(FreeCropToolTest, ApplyingStraightensTheQuadrilateralAndDropsEverySelection) {
  Open(120, 90);
  Select();
  wxSharedPtr<SEL_MASK> saved(new SEL_MASK);
  ASSERT_TRUE(saved->m_Mask.Create(4, 4));
  page->m_Doc.m_rgpSelMasks.push_back(saved);
  hooks.m_rgAnswers.push_back(CDialogSprite::kIdYes);
  Enter();
  ASSERT_EQ(view->GetObject(), &tool);
  Draw(Point(20, 10), Point(100, 70));
  tool.m_nState = CFreeCropTool::TR;
  MouseEvent e;
  ASSERT_TRUE(tool.AdjustPoint(Point(90, 20), e));
  const size_t steps = page->m_History.m_rgSteps.size();
  // The OK button, where the last frame drew it, applies and leaves.
  CTarnholtImage8 canvas;
  ASSERT_TRUE(canvas.Create(uint32_t(view->GetRectShow().width), uint32_t(view->GetRectShow().height)));
  tool.OnRender(&canvas, 0);
  const Point ok = tool.ScreenToLogic(tool.m_rectOK.GetTopLeft() + Point(5, 5));
  Move(At(ok));
  ASSERT_EQ(tool.m_nState, CFreeCropTool::kStateOK);
  Press(At(ok));
  Release(At(ok));
  EXPECT_EQ(view->GetObject(), nullptr);
  EXPECT_EQ(page->m_Doc.GetCurSelection(), nullptr);
  EXPECT_TRUE(page->m_Doc.m_rgpSelMasks.empty());
  EXPECT_EQ(page->m_History.m_rgSteps.size(), steps + 1);
  EXPECT_EQ(page->m_History.m_rgSteps.back().nType, 255);
  // The means of opposite sides: top 70.7 and bottom 80, left 60 and right 51.
  EXPECT_EQ(page->m_Doc.m_sizeCavas.width, 75);
  EXPECT_NEAR(page->m_Doc.m_sizeCavas.height, 55.5, 1);
}

TEST_F(FreeCropToolTest, AFailedCropRestoresTheDocumentAndRecordsNothing) {
  Open(80, 60);
  Enter();
  page->m_Doc.m_bChanged = false;
  const DOC_STATE before = DocumentState(page->m_Doc);
  const size_t steps = page->m_History.m_rgSteps.size();
  // Sides of 4 pixels: too small to crop to.
  tool.UpdateCropRect(Rect(10, 10, 4, 4), Point());
  EXPECT_FALSE(tool.Crop());
  EXPECT_TRUE(DocumentState(page->m_Doc) == before);
  EXPECT_FALSE(page->m_Doc.m_bChanged);
  EXPECT_EQ(page->m_History.m_rgSteps.size(), steps);
}

}  // namespace
