// The white balance in the real window over the sample photo: a real click on the grey sky of
// the source view samples it, previews and turns to before and after. The pictures go where
// VELMORA_CLICK_DIALOG_DOCS says (docs/ keeps them at half size).
#include "ClickDlg.h"

#include <gtest/gtest.h>

#include <string>

#include "support/DialogWindowFixture.h"

namespace {

class ClickDlgGuiTest : public DialogWindowFixture {
 protected:
  void SetUp() override {
    DialogWindowFixture::SetUp();
    if (HasFatalFailure()) return;
    EditSamplePhoto(&m_doc, &m_history);
  }
  bool Shoot(const CSprite& sprite, const std::string& name) {
    CTarnholtImage8 shot;
    return ShootInto(sprite, "VELMORA_CLICK_DIALOG_DOCS", name, &shot);
  }

  CBVDoc m_doc;
  CFakeHistory m_history;
};

TEST_F(ClickDlgGuiTest, AClickOnTheSkySamplesItAndShowsBeforeAndAfter) {
  CWBDlg dialog;
  ASSERT_TRUE(dialog.Create(L"IDD_DLG_CLICK", Rect()));
  int shots = 0;
  int modeBeforeClick = -1;
  CTarnholtImage8 shot;
  Later([&] {
    if (Shoot(dialog, "white-balance-open.png")) ++shots;
    modeBeforeClick = dialog.m_nViewMode;
    // The sky: right of the ball, in the upper third of the view.
    const CSPicView& view = dialog.m_viewBefore;
    const Rect r = view.ClientToTop(Rect(0, 0, view.m_rectInParent.width, view.m_rectInParent.height));
    const Point sky(r.x + r.width * 3 / 4, r.y + r.height * 3 / 10);
    ASSERT_TRUE(RunTool("xdotool mousemove --sync " + ScreenPoint(m_pWnd, sky) + " click 1"));
    // Until the preview of the sample has run and the screen shows it.
    When(
        [&] {
          return dialog.m_nViewMode == CFilterDialog::VIEW_SIDE_BY_SIDE &&
                 PreviewShown(dialog, "VELMORA_CLICK_DIALOG_DOCS", "white-balance.png", &shot);
        },
        [&] {
          if (shot.m_nTotalPixel) ++shots;
          dialog.SendMessage(SPM_BTNCLICKED, CDialogSprite::kIdOK, 0, nullptr);
        });
  });
  EXPECT_EQ(dialog.DoModal(), CDialogSprite::kIdOK);
  EXPECT_EQ(shots, 2);
  EXPECT_EQ(modeBeforeClick, CFilterDialog::VIEW_BEFORE);
  EXPECT_EQ(dialog.m_nViewMode, CFilterDialog::VIEW_SIDE_BY_SIDE);
  // The bluish grey sky was sampled: blue above red, fully opaque.
  EXPECT_EQ(dialog.m_pxSample.a, 65535);
  EXPECT_GT(dialog.m_pxSample.b, dialog.m_pxSample.r);
  ASSERT_EQ(m_history.m_rgSteps.size(), 1u);
}

}  // namespace
