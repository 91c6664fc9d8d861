// The free transform tool on a real edit page of the fake window: the parameter record, the
// base layer refused, applying an untouched box, the selection, leaving with and without
// changes, the three modes, turning and leaving the canvas, and a collapsed box. The final run
// goes through a stand-in for the progress box that runs the transform on this thread.
#include "TransTool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <wx/defs.h>

#include "BVLayer.h"
#include "SMessageDlg.h"
#include "support/ToolHarness.h"

namespace {

class TransToolTest : public ToolHarness {
 protected:
  // A 200 x 150 base layer and over it the floating layer of w x h at (50, 40), current; then
  // the tool entered.
  void Open(int w = 40, int h = 30, bool flat = false) {
    CTarnholtImage16 base, top;
    ASSERT_TRUE(base.Create(200, 150));
    std::fill_n(base.m_pBuffer, base.m_nTotalPixel, CPixel16(1000, 1000, 1000, 65535));
    ASSERT_TRUE(top.Create(uint32_t(w), uint32_t(h)));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        top.PutPixel(uint32_t(x), uint32_t(y),
                     flat ? CPixel16(20000, 30000, 40000, 65535) : CPixel16(uint16_t(x * 1500), uint16_t(y * 2000), 7, 65535));
    ASSERT_EQ(page->m_Doc.AddImageLayer(&base, L"base", -1), 1);
    ASSERT_EQ(page->m_Doc.AddImageLayer(&top, L"top", -1), 2);
    page->m_Doc.GetLayer(1)->m_ptOffset = Point(50, 40);
    FitView();
    m_nFinalRuns = 0;
    tool.m_fnFinalRun = [this](CAlgorithm* algorithm, void* param, const wchar_t*, CTarnholtImage16* image,
                               const Point* offset, bool whole) {
      ++m_nFinalRuns;
      // The source copy is no layer's image: never placed, never confined.
      EXPECT_EQ(offset, nullptr);
      EXPECT_TRUE(whole);
      CTarnholtImage16 out;
      if (!algorithm->RunSynchronously(image, &out, param)) return false;
      image->Swap(out);
      return true;
    };
    view->SelectTool(&tool);
    ASSERT_EQ(view->GetObject(), &tool);
  }
  void TearDown() override {
    tool.m_fnFinalRun = nullptr;
    ToolHarness::TearDown();
  }
  CBVLayer& Layer() { return *page->m_Doc.GetLayer(1); }
  std::vector<CPixel16> Pixels() {
    const CTarnholtImage16& b = Layer().m_Bmp;
    return {b.m_pBuffer, b.m_pBuffer + b.m_nTotalPixel};
  }
  Point At(Point image) const { return tool.LogicToScreen(image); }
  void SetCorners(Point tl, Point tr, Point bl, Point br) {
    tool.m_rgCtrlPt[CCropTool::TL] = tl;
    tool.m_rgCtrlPt[CCropTool::TR] = tr;
    tool.m_rgCtrlPt[CCropTool::BL] = bl;
    tool.m_rgCtrlPt[CCropTool::BR] = br;
  }

  CTransTool& tool = g_Tools.m_TransTool;
  int m_nFinalRuns = 0;
};

TEST_F(TransToolTest, TheParameterRecordFollowsTheCorners) {
  Open();
  // A quadrilateral: top edge 60 long, bottom 30, left 50, right 40 (roughly).
  SetCorners(Point(20, 10), Point(80, 10), Point(30, 60), Point(60, 50));
  Rect bounds;
  ASSERT_TRUE(tool.FillParam(true, &bounds));
  const CShapeTransform::_PARAM_& p = tool.m_Param;
  EXPECT_EQ(p.nSize, 168);
  EXPECT_EQ(bounds, Rect(20, 10, 60, 50));
  const Point expected[6] = {Point(0, 0), Point(60, 0), Point(10, 50), Point(40, 40),
                             Point(25, 45),   // middle of the bottom edge
                             Point(50, 20)};  // middle of the right edge
  for (int i = 0; i < 6; ++i) EXPECT_EQ(p.m_rgptCtrl[i], expected[i]) << i;
  const double d01 = 60, d32 = Distance(Point(60, 50), Point(30, 60));
  const double d31 = Distance(Point(60, 50), Point(80, 10)), d02 = Distance(Point(20, 10), Point(30, 60));
  const double ratios[12] = {0, 1, 0, 1, d32 / (d01 + d32), 1, 0, 0, 1, 1, 1, d31 / (d31 + d02)};
  for (int i = 0; i < 12; ++i) EXPECT_DOUBLE_EQ(p.m_rgdEdgeRatio[i], ratios[i]) << i;
  EXPECT_EQ(p.m_nDstWidth, 60);
  EXPECT_EQ(p.m_nDstHeight, 50);
  EXPECT_EQ(p.m_nStep, 1);
  EXPECT_EQ(p.nPadding0, 0);
  EXPECT_EQ(p.nPadding1, 0);
  // The preview's step: every n-th pixel, n = max(2, 1 / zoom).
  for (const auto& [zoom, step] : {std::pair(1.0, 2), std::pair(0.25, 4), std::pair(0.1, 10)}) {
    view->SetRatio(zoom);
    ASSERT_TRUE(tool.FillParam(false, &bounds));
    EXPECT_EQ(tool.m_Param.m_nStep, step) << zoom;
  }
  // A box of no width gives no record.
  SetCorners(Point(20, 10), Point(20, 10), Point(20, 60), Point(20, 60));
  tool.m_Param.m_nDstWidth = 77;
  EXPECT_FALSE(tool.FillParam(false, &bounds));
  EXPECT_EQ(tool.m_Param.m_nDstWidth, 77);
}

TEST_F(TransToolTest, TheBaseLayerIsRefused) {
  Open();
  view->SelectTool(nullptr);
  page->m_Doc.SetCurLayer(0);
  hooks.m_rgBoxes.clear();
  view->SelectTool(&tool);
  EXPECT_EQ(view->GetObject(), nullptr);
  ASSERT_EQ(hooks.m_rgBoxes.size(), 1u);
  EXPECT_EQ(hooks.m_rgBoxes[0].text, Str(L"toolCannotTrans"));
}

TEST_F(TransToolTest, AnUntouchedApplyKeepsTheLayer) {
  for (const bool flat : {true, false}) {
    SCOPED_TRACE(flat ? "flat" : "detailed");
    TearDown();
    SetUp();
    Open(40, 30, flat);
    // A selection over part of the layer does not confine the result.
    ASSERT_TRUE(page->m_Doc.m_Selection.Create(200, 150));
    std::fill_n(page->m_Doc.m_Selection.m_pBuffer, 200 * 150, uint8_t(0));
    std::fill_n(page->m_Doc.m_Selection.m_pBuffer, 200 * 60, uint8_t(255));
    const std::vector<CPixel16> before = Pixels();
    const size_t steps = page->m_History.m_rgSteps.size();
    ASSERT_TRUE(tool.Crop());
    EXPECT_EQ(m_nFinalRuns, 1);
    EXPECT_EQ(Layer().GetRangeRect(), Rect(50, 40, 40, 30));
    const std::vector<CPixel16> after = Pixels();
    if (flat) {
      EXPECT_TRUE(after == before);
    } else {
      // The final sampling averages four samples a quarter of a pixel apart: each pixel lies
      // within its neighbours' range.
      for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 40; ++x) {
          const CPixel16 got = after[size_t(y * 40 + x)];
          uint16_t lo = 65535, hi = 0;
          for (int j = std::max(0, y - 1); j <= std::min(29, y + 1); ++j)
            for (int i = std::max(0, x - 1); i <= std::min(39, x + 1); ++i) {
              lo = std::min(lo, before[size_t(j * 40 + i)].r);
              hi = std::max(hi, before[size_t(j * 40 + i)].r);
            }
          ASSERT_TRUE(got.r >= lo && got.r <= hi) << x << "," << y << " " << got.r;
          ASSERT_EQ(got.a, 65535) << x << "," << y;
        }
      }
    }
    EXPECT_EQ(page->m_History.m_rgSteps.size(), steps + 1);
    EXPECT_EQ(page->m_History.m_rgSteps.back().nType, 12);
  }
}

TEST_F(TransToolTest, LeavingUnchangedAsksNothingEvenAfterAPreview) {
  Open();
  const std::vector<CPixel16> before = Pixels();
  // A click inside the box renders a preview of the untouched box.
  Press(At(Point(70, 55)));
  Release(At(Point(70, 55)));
  EXPECT_FALSE(tool.IsAdjusted());
  EXPECT_NE(Layer().m_Bmp.m_nWidth * Layer().m_Bmp.m_nHeight, 0u);
  hooks.m_rgBoxes.clear();
  view->SelectTool(nullptr);
  EXPECT_TRUE(hooks.m_rgBoxes.empty());
  EXPECT_EQ(Layer().GetRangeRect(), Rect(50, 40, 40, 30));
  EXPECT_TRUE(Pixels() == before);
}

TEST_F(TransToolTest, LeavingAChangeAsksYesAppliesNoRestores) {
  for (const int answer : {CDialogSprite::kIdYes, CDialogSprite::kIdNo}) {
    SCOPED_TRACE(answer);
    TearDown();
    SetUp();
    Open();
    const std::vector<CPixel16> before = Pixels();
    const size_t steps = page->m_History.m_rgSteps.size();
    // The bottom-right corner dragged out: the preview already shows it.
    Press(At(Point(90, 70)));
    ASSERT_EQ(tool.m_nState, CCropTool::BR);
    Move(At(Point(110, 85)));
    Move(At(Point(130, 100)));
    Release(At(Point(130, 100)));
    ASSERT_TRUE(tool.IsAdjusted());
    EXPECT_GT(Layer().m_Bmp.m_nWidth, 40u);
    hooks.m_rgBoxes.clear();
    hooks.m_rgAnswers.push_back(answer);
    view->SelectTool(nullptr);
    ASSERT_EQ(hooks.m_rgBoxes.size(), 1u);
    EXPECT_EQ(hooks.m_rgBoxes[0].text, Str(L"confirmtrans"));
    if (answer == CDialogSprite::kIdYes) {
      EXPECT_EQ(page->m_History.m_rgSteps.size(), steps + 1);
      EXPECT_EQ(page->m_History.m_rgSteps.back().nType, 12);
      EXPECT_EQ(Layer().GetRangeRect(), Rect(50, 40, 80, 60));
    } else {
      EXPECT_EQ(page->m_History.m_rgSteps.size(), steps);
      EXPECT_EQ(Layer().GetRangeRect(), Rect(50, 40, 40, 30));
      EXPECT_TRUE(Pixels() == before);
    }
  }
}

// Ctrl+Z over a pending transform takes the layer back, asking nothing and undoing no step;
// the box is back on the layer and the tool stays.
TEST_F(TransToolTest, CtrlZDropsThePendingTransformAlone) {
  Open();
  ASSERT_TRUE(page->m_History.Backup(255, -1, L"fixture", false, 0, nullptr, 0));
  const int step = page->m_History.m_nCurStep;
  const std::vector<CPixel16> before = Pixels();
  Press(At(Point(90, 70)));
  Move(At(Point(110, 85)));
  Move(At(Point(130, 100)));
  Release(At(Point(130, 100)));
  ASSERT_TRUE(tool.IsAdjusted());
  hooks.m_rgBoxes.clear();
  CtrlKey('Z');
  EXPECT_TRUE(hooks.m_rgBoxes.empty());
  EXPECT_EQ(page->m_History.m_nCurStep, step);
  EXPECT_EQ(view->GetObject(), &tool);
  EXPECT_FALSE(tool.IsAdjusted());
  EXPECT_EQ(Layer().GetRangeRect(), Rect(50, 40, 40, 30));
  EXPECT_TRUE(Pixels() == before);
}

TEST_F(TransToolTest, TheModesKeepTheRatioTheShapeOrNothing) {
  Open(40, 30);
  // Keep ratio, on entering: a corner drag keeps 4 : 3.
  EXPECT_TRUE(tool.m_bLock);
  Press(At(Point(90, 70)));
  Move(At(Point(150, 80)));
  Release(At(Point(150, 80)));
  const auto size = [&] {
    return Size(tool.m_rgCtrlPt[CCropTool::BR].x - tool.m_rgCtrlPt[CCropTool::TL].x,
                tool.m_rgCtrlPt[CCropTool::BR].y - tool.m_rgCtrlPt[CCropTool::TL].y);
  };
  EXPECT_EQ(size(), Size(100, 75));

  const auto pick = [&](unsigned int item) {
    wxSharedPtr<SPRITE_MES> click(new SPRITE_MES);
    click->pSender = &tool.m_Panel;
    click->nMsg = SPM_PANEL_ITEM_CLICKED;
    click->wParam = item;
    tool.ProcessMessage(click);
  };
  // Keep shape: any aspect, the last ratio with Shift.
  pick(CTransTool::kKeepShapeItem);
  EXPECT_FALSE(tool.m_bLock);
  EXPECT_FALSE(tool.m_bFreeCorner);
  Press(At(Point(150, 115)));
  ASSERT_EQ(tool.m_nState, CCropTool::BR);
  Move(At(Point(170, 120)));
  Release(At(Point(170, 120)));
  EXPECT_EQ(size(), Size(120, 80));
  KeyDown(WXK_SHIFT);
  Press(At(Point(170, 120)));
  Move(At(Point(130, 130)));
  Release(At(Point(130, 130)));
  KeyUp(WXK_SHIFT);
  EXPECT_EQ(size(), Size(80, 60));

  // Free: a corner moves alone, and stops short of the other diagonal.
  pick(CTransTool::kFreeItem);
  EXPECT_TRUE(tool.m_bFreeCorner);
  const Point tr = tool.m_rgCtrlPt[CCropTool::TR], bl = tool.m_rgCtrlPt[CCropTool::BL];
  const Point br = tool.m_rgCtrlPt[CCropTool::BR];
  Press(At(br));
  ASSERT_EQ(tool.m_nState, CCropTool::BR);
  Move(At(br + Point(7, -4)));
  EXPECT_EQ(tool.m_rgCtrlPt[CCropTool::BR], br + Point(7, -4));
  EXPECT_EQ(tool.m_rgCtrlPt[CCropTool::TR], tr);
  EXPECT_EQ(tool.m_rgCtrlPt[CCropTool::BL], bl);
  // Toward the top-left corner, across the other diagonal: it stops on the near side.
  Move(At(tool.m_rgCtrlPt[CCropTool::TL] + Point(5, 5)));
  Release(At(tool.m_rgCtrlPt[CCropTool::TL] + Point(5, 5)));
  const Point* c = tool.m_rgCtrlPt;
  const double diagonal = Distance(c[CCropTool::TR], c[CCropTool::BL]);
  const double d = DistanceForLine(c[3].x, c[3].y, c[1].x, c[1].y, c[2].x, c[2].y);
  EXPECT_GE(d, diagonal / 10 - 1.5);
  EXPECT_LT(d, diagonal / 10 + 3);
  // Exactly one mode is checked at a time.
  EXPECT_TRUE(tool.m_Panel.GetItem(CTransTool::kFreeItem)->bChecked);
  EXPECT_FALSE(tool.m_Panel.GetItem(CTransTool::kKeepRatioItem)->bChecked);
}

TEST_F(TransToolTest, TheOutsideTurnsTheBoxAndCornersMayLeaveTheCanvas) {
  Open();
  ASSERT_EQ(page->m_Doc.GetLayerCount(), 2);
  Move(At(Point(150, 55)));
  ASSERT_EQ(tool.m_nState, CCropTool::kStateRotate);
  Press(At(Point(150, 55)));
  Move(At(Point(150, 70)));
  Move(At(Point(150, 90)));
  Release(At(Point(150, 90)));
  EXPECT_GT(tool.m_dAngle, 0.2);
  // A corner pulled off the canvas goes there.
  Move(At(tool.m_rgCtrlPt[CCropTool::BR]));
  ASSERT_EQ(tool.m_nState, CCropTool::BR);
  Press(At(tool.m_rgCtrlPt[CCropTool::BR]));
  Move(At(Point(230, 190)));
  Release(At(Point(230, 190)));
  const Point br = tool.m_rgCtrlPt[CCropTool::BR];
  EXPECT_TRUE(br.x > 200 || br.y > 150) << br.x << "," << br.y;
}

TEST_F(TransToolTest, ACollapsedBoxFailsToApplyAndRestores) {
  Open();
  const std::vector<CPixel16> before = Pixels();
  SetCorners(Point(60, 40), Point(60, 40), Point(60, 70), Point(60, 70));
  const size_t steps = page->m_History.m_rgSteps.size();
  EXPECT_FALSE(tool.Crop());
  EXPECT_EQ(m_nFinalRuns, 0);
  EXPECT_EQ(page->m_History.m_rgSteps.size(), steps);
  EXPECT_EQ(Layer().GetRangeRect(), Rect(50, 40, 40, 30));
  EXPECT_TRUE(Pixels() == before);
}

// The render thread draws the box's handles by the tool's mode while this thread enters the tool
// again, as an undo under it does, and switches its mode from the panel. Under ThreadSanitizer
// (tools/dev tsan) a mode written outside the view's lock shows.
class TransToolThreads : public TransToolTest {};

TEST_F(TransToolThreads, TheModeChangesUnderTheViewLockWhileTheBoxIsDrawn) {
  Open();
  CTarnholtImage8 canvas;
  ASSERT_TRUE(canvas.Create(uint32_t(view->m_rectInParent.width), uint32_t(view->m_rectInParent.height)));
  std::atomic<bool> done{false};
  std::thread render([&] {
    while (!done) {
      {
        CSpriteLock lock(view->GetViewSprite());
        tool.OnRender(&canvas, 0);
      }
      // A frame at a time, as the render thread draws.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  const unsigned int modes[] = {CTransTool::kFreeItem, CTransTool::kKeepShapeItem, CTransTool::kKeepRatioItem};
  for (int i = 0; i < 30; ++i) {
    wxSharedPtr<SPRITE_MES> click(new SPRITE_MES);
    click->pSender = &tool.m_Panel;
    click->nMsg = SPM_PANEL_ITEM_CLICKED;
    click->wParam = modes[i % 3];
    tool.ProcessMessage(click);
    view->SelectTool(nullptr);
    view->SelectTool(&tool);
  }
  done = true;
  render.join();
  EXPECT_EQ(view->GetObject(), &tool);
  EXPECT_TRUE(tool.m_bLock);
  EXPECT_FALSE(tool.m_bFreeCorner);
}

}  // namespace
