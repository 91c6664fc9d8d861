// Free rotation in the real window over the sample photo: the real pointer over the vertical
// guide asks for the left-right cursor, a drag moves the guide with it and stops at the left edge
// of the drawn picture, and the dialog with the photo turned and both guides goes where
// VELMORA_FREE_ROTATE_DOCS says.
#include "FreeRotateDlg.h"

#include <gtest/gtest.h>

#include <functional>

#include "AlgorithmThread.h"
#include "BVDoc.h"
#include "PictureFit.h"
#include "support/DialogWindowFixture.h"

namespace {

class FreeRotateDlgGuiTest : public DialogWindowFixture {
 protected:
  bool MoveTo(const CFreeRotateDlg& d, Point pt) {
    return RunTool("xdotool mousemove --sync " + ScreenPoint(m_pWnd, d.ClientToTop(pt)));
  }
};

TEST_F(FreeRotateDlgGuiTest, ARealDragMovesTheVerticalGuideAndStopsAtThePicturesEdge) {
  CBVDoc doc;
  ASSERT_NO_FATAL_FAILURE(OpenSamplePhoto(&doc));
  ASSERT_NO_FATAL_FAILURE(StartAlgorithmThread());
  m_services.m_pDoc = &doc;
  CFreeRotateDlg dialog;
  ASSERT_TRUE(dialog.Create(L"IDD_DLG_FREE_ROTATE", Rect()));
  Rect image;
  int startX = 0, midX = 0, endX = 0, endY = 0, startY = 0;
  CursorKind cursor = CursorKind::Blank;
  CTarnholtImage8 shot;
  // The turned result in hand and drawn: the render thread has placed the picture for it.
  const auto drawn = [&] {
    CSpriteLock lock(&dialog);
    const Size result(int(dialog.m_bmpResult.m_nWidth), int(dialog.m_bmpResult.m_nHeight));
    return !m_pThread->IsBusy() && result.width > doc.m_sizeCavas.width &&
           dialog.m_rectImage == FitPicture(dialog.m_rectView, result)
                                         .Deflate(CFreeRotateDlg::kViewInset, CFreeRotateDlg::kViewInset);
  };
  const auto guideX = [&] {
    CSpriteLock lock(&dialog);
    return dialog.m_nGuideX;
  };
  // A hand's drag in steps, each seen by the window (the guide has moved) before the next: to
  // the middle of the picture, then past its left edge, then the release.
  std::function<void(int)> dragStep = [&](int step) {
    // Well below the horizontal guide, which a third of the way down would take the press.
    const int y = image.y + image.height * 2 / 3;
    if (step == 1) {
      EXPECT_TRUE(MoveTo(dialog, Point((startX + image.x + image.width / 2) / 2, y)));
    } else if (step == 2) {
      EXPECT_TRUE(MoveTo(dialog, Point(image.x + image.width / 2, y)));
    } else if (step == 3) {
      midX = dialog.m_nGuideX;
      EXPECT_TRUE(MoveTo(dialog, Point(image.x - 40, y)));
    } else {
      endX = dialog.m_nGuideX;
      endY = dialog.m_nGuideY;
      EXPECT_TRUE(RunTool("xdotool mouseup 1"));
      When([&] { return dialog.m_nDragLine == CFreeRotateDlg::GUIDE_NONE; }, [&] {
        // For the picture the guide goes back to where the drag passed, left of the middle.
        {
          CSpriteLock lock(&dialog);
          dialog.m_nGuideX = midX - image.width / 8;
        }
        dialog.SetRedrawFlag();
        Later([&] {
          Later([&] {
            EXPECT_TRUE(RunTool("xdotool mousemove --sync 5 900"));
            Later([&] {
              EXPECT_TRUE(ShootInto(dialog, "VELMORA_FREE_ROTATE_DOCS", "free-rotation-dialog.png", &shot));
              Click(*dialog.GetDlgItem(CDialogSprite::kIdCancel));
            });
          });
        });
      });
      return;
    }
    When([&, step, from = guideX()] { return guideX() != from; }, [&, step] { dragStep(step + 1); });
  };
  // Once the photo is drawn, a turn of 4.5 degrees previewed, then the pointer onto the
  // vertical guide.
  const auto opened = [&] {
    CSpriteLock lock(&dialog);
    return dialog.m_angle && dialog.m_rectImage.width > 0;
  };
  When(opened, [&] { dialog.m_angle->SetValue(4.5, true); });
  When(drawn, [&] {
    {
      CSpriteLock lock(&dialog);
      image = dialog.m_rectImage;
      startX = dialog.m_nGuideX;
      startY = dialog.m_nGuideY;
    }
    EXPECT_TRUE(MoveTo(dialog, Point(startX + 1, image.y + image.height * 2 / 3)));
    When([&] { return m_pWnd->GetCursorKind() == CursorKind::SizeWE; }, [&] {
      cursor = m_pWnd->GetCursorKind();
      EXPECT_TRUE(RunTool("xdotool mousedown 1"));
      When([&] { return dialog.m_nDragLine == CFreeRotateDlg::GUIDE_VERTICAL; }, [&] { dragStep(1); });
    });
  });
  EXPECT_EQ(dialog.DoModal(), CDialogSprite::kIdCancel);
  EXPECT_EQ(cursor, CursorKind::SizeWE);
  EXPECT_EQ(midX, image.x + image.width / 2);
  EXPECT_EQ(endX, image.x);
  EXPECT_EQ(endY, startY);
  EXPECT_GT(shot.m_nTotalPixel, 0u);
  // Cancel left the photo as it was.
  EXPECT_EQ(doc.GetCurImage()->m_nWidth, uint32_t(doc.m_sizeCavas.width));
}

}  // namespace
