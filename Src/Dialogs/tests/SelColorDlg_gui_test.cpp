// Select by colour in the real window over the sample photo: the yellow preset chosen, the
// preview that follows a few frames later, then a real click on "Mask" for the grey mask. The
// pictures go where VELMORA_SEL_COLOR_DOCS says (docs/ keeps them at half size).
#include "SelColorDlg.h"

#include <gtest/gtest.h>

#include <string>

#include "support/DialogWindowFixture.h"

namespace {

class SelColorDlgGuiTest : public DialogWindowFixture {
 protected:
  void SetUp() override {
    DialogWindowFixture::SetUp();
    if (HasFatalFailure()) return;
    OpenSamplePhoto(&m_doc);
    m_services.m_pDoc = &m_doc;
  }
  CBVDoc m_doc;
};

TEST_F(SelColorDlgGuiTest, TheYellowPresetPreviewsTheBallAsTransparencyAndAsAMask) {
  CSelColorDlg dialog;
  ASSERT_TRUE(dialog.Create(L"IDD_DLG_COLOR_RANGE", Rect()));
  int shots = 0;
  CTarnholtImage8 shot, mask;
  CPixel8 ball, sky, ballMask, skyMask;
  // The ball sits left of the middle, the grey sky above it.
  const Point ballAt(420, 300), skyAt(80, 60);
  Later([&] {
    dialog.SendMessage(SPM_MENU_COMMAND, 2, 0, &dialog.m_PresetMenu);
    // The dialog's tick previews the changed settings within a few frames; until the screen
    // shows the preview.
    When(
        [&] {
          {
            CSpriteLock lock(&dialog.m_Preview);
            if (!dialog.m_PreviewImage.m_pBuffer) return false;
            ball = dialog.m_PreviewImage.GetPixel(ballAt.x, ballAt.y);
            sky = dialog.m_PreviewImage.GetPixel(skyAt.x, skyAt.y);
          }
          return int(ball.r) - int(ball.b) > 60 &&
                 ShootSettled(dialog, "VELMORA_SEL_COLOR_DOCS", "select-by-colour.png", &shot);
        },
        [&] {
          if (shot.m_nTotalPixel) ++shots;
          Click(*dialog.GetDlgItem(CSelColorDlg::kMaskViewID));
          When(
              [&] {
                {
                  CSpriteLock lock(&dialog.m_Preview);
                  if (dialog.m_nPreviewMode != CSelColorDlg::PREVIEW_MASK) return false;
                  ballMask = dialog.m_PreviewImage.GetPixel(ballAt.x, ballAt.y);
                  skyMask = dialog.m_PreviewImage.GetPixel(skyAt.x, skyAt.y);
                }
                return ballMask.r > 200 &&
                       ShootSettled(dialog, "VELMORA_SEL_COLOR_DOCS", "select-by-colour-mask.png", &mask);
              },
              [&] {
                if (mask.m_nTotalPixel) ++shots;
                Keys("Escape");
              });
        });
  });
  EXPECT_EQ(dialog.DoModal(), CDialogSprite::kIdCancel);
  EXPECT_EQ(shots, 2);
  // The orange ball keeps its colour; the sky is the checkerboard behind it.
  EXPECT_GT(int(ball.r) - int(ball.b), 60);
  EXPECT_TRUE(sky == CPixel8(240, 240, 240, 255) || sky == CPixel8(160, 160, 160, 255));
  EXPECT_GT(ballMask.r, 200);
  EXPECT_EQ(skyMask, CPixel8(0, 0, 0, 255));
  EXPECT_EQ(dialog.m_nPreviewMode, CSelColorDlg::PREVIEW_MASK);
  // Cancel leaves the document without a selection.
  EXPECT_EQ(m_doc.GetCurSelection(), nullptr);
}

}  // namespace
