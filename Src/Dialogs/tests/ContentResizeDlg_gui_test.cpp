// The content-aware resize in the real window over the sample photo: the real pointer over the
// handle asks for the diagonal cursor, a drag along the bottom edge computes nothing until the
// release and previews once then, and the picture with its frames and handle goes where
// VELMORA_CAR_DOCS says.
#include "ContentResizeDlg.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include "AlgorithmThread.h"
#include "BVDoc.h"
#include "support/DialogWindowFixture.h"

namespace {

// The scaling, counting its preview runs.
class CCountedScale : public CContentAwareScale {
 public:
  bool DoAlgorithm() override {
    if (!static_cast<const _PARAM_*>(m_pParam)->bAnalyse) ++m_nPreviews;
    return CContentAwareScale::DoAlgorithm();
  }
  std::atomic<int> m_nPreviews{0};
};

class ContentResizeDlgGuiTest : public DialogWindowFixture {
 protected:
  bool MoveTo(const CContentResizeDlg& d, Point pt) {
    return RunTool("xdotool mousemove --sync " + ScreenPoint(m_pWnd, d.ClientToTop(pt)));
  }
};

TEST_F(ContentResizeDlgGuiTest, ARealDragOfTheHandlePreviewsOnceOnRelease) {
  CBVDoc doc;
  ASSERT_NO_FATAL_FAILURE(OpenSamplePhoto(&doc));
  ASSERT_NO_FATAL_FAILURE(StartAlgorithmThread());
  m_services.m_pDoc = &doc;
  CContentResizeDlg dialog;
  CCountedScale scale;
  dialog.m_pRun = &scale;
  ASSERT_TRUE(dialog.Create(L"IDD_DLG_CAR", Rect()));
  const Size source(int(doc.m_sizeCavas.width), int(doc.m_sizeCavas.height));
  Point from, to;
  bool hover = false;
  CursorKind cursor = CursorKind::Blank;
  int previewsBefore = -1, previewsWhileDragging = -1;
  Size target, result;
  CTarnholtImage8 shot;
  const auto idle = [&] { return !m_pThread->IsBusy(); };
  // A hand's drag: one step of four at a time, each seen by the window before the next; then
  // the release, and once its preview has ended the picture and Cancel.
  std::function<void(int)> dragStep = [&](int step) {
    if (step <= 4) {
      EXPECT_TRUE(MoveTo(dialog, Point(from.x + (to.x - from.x) * step / 4, from.y + (to.y - from.y) * step / 4)));
      Later([&, step] { dragStep(step + 1); });
      return;
    }
    previewsWhileDragging = scale.m_nPreviews;
    EXPECT_TRUE(RunTool("xdotool mouseup 1"));
    When([&] { return !dialog.m_bHandleDrag && idle() && dialog.m_bResultValid; }, [&] {
      target = dialog.m_sizeTarget;
      result = Size(int(dialog.m_imgResult.m_nWidth), int(dialog.m_imgResult.m_nHeight));
      EXPECT_TRUE(MoveTo(dialog, Point(dialog.m_rectPicOrg.GetRight() + 8, dialog.m_rectPicOrg.y - 20)));
      Later([&] {
        EXPECT_TRUE(ShootInto(dialog, "VELMORA_CAR_DOCS", "content-aware-resize-dialog.png", &shot));
        Click(*dialog.GetDlgItem(CDialogSprite::kIdCancel));
      });
    });
  };
  // The first preview ended: the handle at the picture's bottom-right.
  When([&] { return dialog.m_nRX != -1 && !dialog.m_bAnalysing && idle() && dialog.m_bResultValid; }, [&] {
    previewsBefore = scale.m_nPreviews;
    from = Point(dialog.m_nRX - 6, dialog.m_nRY - 6);
    // Along the bottom edge to a third of the width from the left.
    to = Point(dialog.m_rectPicOrg.x + dialog.m_rectPicOrg.width / 3, dialog.m_nRY - 4);
    EXPECT_TRUE(MoveTo(dialog, from));
    Later([&] {
      hover = dialog.m_bHover;
      cursor = m_pWnd->GetCursorKind();
      EXPECT_TRUE(RunTool("xdotool mousedown 1"));
      When([&] { return dialog.m_bHandleDrag; }, [&] { dragStep(1); });
    });
  });
  EXPECT_EQ(dialog.DoModal(), CDialogSprite::kIdCancel);
  EXPECT_TRUE(hover);
  EXPECT_EQ(cursor, CursorKind::SizeNWSE);
  EXPECT_EQ(previewsBefore, 1);
  EXPECT_EQ(previewsWhileDragging, previewsBefore);
  EXPECT_EQ(scale.m_nPreviews, previewsBefore + 1);
  // About a third of the width, the full height.
  EXPECT_NEAR(target.width, source.width / 3, source.width / 50);
  EXPECT_EQ(target.height, source.height);
  EXPECT_EQ(result, target);
  EXPECT_GT(shot.m_nTotalPixel, 0u);
  // Cancel left the photo as it was.
  EXPECT_EQ(doc.GetCurImage()->m_nWidth, uint32_t(source.width));
}

}  // namespace
