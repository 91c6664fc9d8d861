// The two curve dialogs in the real window over the sample photo, driven by real clicks: the
// picker item, a click on the photo that takes the colour and marks it under the curves, the
// automatic curve and a point dragged on the hue curves; OK records the step. The pictures go
// to the folder VELMORA_CURVE_DIALOG_DOCS names (docs/ keeps them at half size).
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "CurveDlg.h"
#include "HSBCurveDlg.h"
#include "support/DialogWindowFixture.h"

namespace {

class CurveDialogsGuiTest : public DialogWindowFixture {
 protected:
  void SetUp() override {
    DialogWindowFixture::SetUp();
    if (HasFatalFailure()) return;
    EditSamplePhoto(&m_doc, &m_history);
  }
  // A click on the 30-pixel panel item at x in the panel.
  bool ClickItem(const CPanelSprite& panel, int x) {
    const Point at = panel.ClientToTop(Point(x + 15, 15));
    return RunTool("xdotool mousemove --sync " + ScreenPoint(m_pWnd, at) + " click 1");
  }
  // A click at fractions of the before view's picture.
  bool ClickPhoto(const CSPicView& view, double fx, double fy) {
    const Rect r = view.GetRectDraw();
    const Point at = view.ClientToTop(Point(r.x + int(r.width * fx), r.y + int(r.height * fy)));
    return RunTool("xdotool mousemove --sync " + ScreenPoint(m_pWnd, at) + " click 1");
  }
  bool Shoot(const CSprite& sprite, const std::string& name) {
    CTarnholtImage8 shot;
    return RunTool("xdotool mousemove --sync 5 900") &&
           ShootInto(sprite, "VELMORA_CURVE_DIALOG_DOCS", name, &shot);
  }

  // The curve the curves widget shows.
  static std::vector<uint16_t> ShownCurve(CCurveDlg& dialog) {
    CSpriteLock lock(&dialog.m_curveBox);
    return std::vector<uint16_t>(std::begin(dialog.m_curveBox.m_rgCurve), std::end(dialog.m_curveBox.m_rgCurve));
  }

  CBVDoc m_doc;
  CFakeHistory m_history;
};

TEST_F(CurveDialogsGuiTest, TheCurvesWithAPickedColour) {
  CCurveDlg dialog;
  ASSERT_TRUE(dialog.Create(L"IDD_DLG_CURVE", Rect()));
  bool shot = false;
  std::vector<uint16_t> flat;
  // Each click once the window has taken the one before; the picture once the automatic
  // curve's preview is done.
  When([&] { return Up(dialog) && !m_pThread->IsBusy(); }, [&] {
    ASSERT_TRUE(ClickItem(dialog.m_panelTools, 210));
    When([&] { return dialog.m_bPicking; }, [&] {
      EXPECT_TRUE(dialog.m_bPicking);
      // The ball.
      ASSERT_TRUE(ClickPhoto(dialog.m_viewBefore, 0.5, 0.55));
      When([&] { return !dialog.m_bPicking && !m_pThread->IsBusy(); }, [&] {
        flat = ShownCurve(dialog);
        ASSERT_TRUE(ClickItem(dialog.m_panelTools, 140));
        When([&] { return ShownCurve(dialog) != flat && !m_pThread->IsBusy(); }, [&] {
          shot = Shoot(dialog, "curve-dialog.png");
          dialog.SendMessage(SPM_BTNCLICKED, CDialogSprite::kIdOK, 0, nullptr);
        });
      });
    });
  });
  EXPECT_EQ(dialog.DoModal(), CDialogSprite::kIdOK);
  EXPECT_TRUE(shot);
  EXPECT_FALSE(dialog.m_bPicking);
  EXPECT_NE(dialog.m_clrPicked.GetGray2(), 0);
  ASSERT_EQ(m_history.m_rgSteps.size(), 1u);
  EXPECT_EQ(m_history.m_rgSteps[0].nStepKind, CCurveDlg::kStepKind);
  EXPECT_EQ(m_history.m_rgSteps[0].rgParam.size(), 265u);
}

TEST_F(CurveDialogsGuiTest, TheHueCurvesWithAPickedColour) {
  CHSBCurveDlg dialog;
  ASSERT_TRUE(dialog.Create(L"IDD_DLG_HSBCURVE", Rect()));
  bool shot = false;
  int startY = 0;
  const auto pointY = [&] {
    CSpriteLock lock(&dialog.m_curveBox);
    return dialog.m_curveBox.m_rgPoints[1].y;
  };
  When([&] { return Up(dialog) && !m_pThread->IsBusy(); }, [&] {
    ASSERT_TRUE(ClickItem(dialog.m_panelPick, 0));
    When([&] { return dialog.m_bPicking; }, [&] {
      ASSERT_TRUE(ClickPhoto(dialog.m_viewBefore, 0.5, 0.55));
      When([&] { return !dialog.m_bPicking && !m_pThread->IsBusy(); }, [&] {
        startY = pointY();
        // The saturation of the oranges, up by a third of the area.
        const CHSBCurveBox& box = dialog.m_curveBox;
        const Rect p = box.m_rgPoints[1].rect;
        const Point from = box.ClientToTop(Point(p.x + 3, p.y + 3));
        const Point to(from.x, from.y - box.m_rcCurve.height / 3);
        ASSERT_TRUE(RunTool("xdotool mousemove --sync " + ScreenPoint(m_pWnd, from)));
        m_pWnd->CallAfterDelay(300, [&, to] {
          ASSERT_TRUE(RunTool("xdotool mousedown 1 sleep 0.2 mousemove --sync " + ScreenPoint(m_pWnd, to) +
                              " sleep 0.2 mouseup 1"));
          When([&] { return pointY() != startY && !m_pThread->IsBusy(); }, [&] {
            shot = Shoot(dialog, "hsb-curve-dialog.png");
            dialog.SendMessage(SPM_BTNCLICKED, CDialogSprite::kIdOK, 0, nullptr);
          });
        });
      });
    });
  });
  EXPECT_EQ(dialog.DoModal(), CDialogSprite::kIdOK);
  EXPECT_TRUE(shot);
  EXPECT_NE(dialog.m_clrPicked.GetGray2(), 0);
  EXPECT_GT(dialog.m_curveBox.m_rgPoints[1].y, 0x8000);
  ASSERT_EQ(m_history.m_rgSteps.size(), 1u);
  EXPECT_EQ(m_history.m_rgSteps[0].nStepKind, CHSBCurveDlg::kStepKind);
  EXPECT_EQ(m_history.m_rgSteps[0].rgParam.size(), 792u);
}

}  // namespace
