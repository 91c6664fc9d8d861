// The noise reduction and sketch dialogs in the real window over the sample photo, driven by
// real clicks on their mode button and box; OK records the step. The pictures go to the folder
// VELMORA_FILTER_DIALOG_DOCS names (docs/ keeps them at half size).
#include <gtest/gtest.h>

#include <string>

#include "NRDlg.h"
#include "SketchDlg.h"
#include "support/DialogWindowFixture.h"

namespace {

class RestorationDialogsGuiTest : public DialogWindowFixture {
 protected:
  void SetUp() override {
    DialogWindowFixture::SetUp();
    if (HasFatalFailure()) return;
    EditSamplePhoto(&m_doc, &m_history);
  }
  bool Shoot(const CSprite& sprite, const std::string& name) {
    CTarnholtImage8 shot;
    return RunTool("xdotool mousemove --sync 5 900") && ShootInto(sprite, "VELMORA_FILTER_DIALOG_DOCS", name, &shot);
  }

  CBVDoc m_doc;
  CFakeHistory m_history;
};

TEST_F(RestorationDialogsGuiTest, NoiseReductionOnColourNoiseOnly) {
  CNRDlg dialog;
  ASSERT_TRUE(dialog.Create(L"IDD_DLG_NR", Rect()));
  bool shot = false;
  Later([&] {
    Click(*dialog.GetDlgItem(CNRDlg::kChromaOnlyID));
    m_pWnd->CallAfterDelay(2500, [&] {
      shot = Shoot(dialog, "noise-reduction-dialog.png");
      dialog.SendMessage(SPM_BTNCLICKED, CDialogSprite::kIdOK, 0, nullptr);
    });
  });
  EXPECT_EQ(dialog.DoModal(), CDialogSprite::kIdOK);
  EXPECT_TRUE(shot);
  EXPECT_EQ(dialog.m_nMode, CNRDlg::MODE_CHROMA_ONLY);
  ASSERT_EQ(m_history.m_rgSteps.size(), 1u);
  EXPECT_EQ(m_history.m_rgSteps[0].nStepKind, CNRDlg::kStepKind);
}

TEST_F(RestorationDialogsGuiTest, ColourfulSketch) {
  CSketchDlg dialog;
  ASSERT_TRUE(dialog.Create(L"IDD_DLG_SKETCH", Rect()));
  bool shot = false;
  Later([&] {
    Click(*dialog.GetDlgItem(CSketchDlg::kColorfulID));
    m_pWnd->CallAfterDelay(2500, [&] {
      shot = Shoot(dialog, "sketch-dialog.png");
      dialog.SendMessage(SPM_BTNCLICKED, CDialogSprite::kIdOK, 0, nullptr);
    });
  });
  EXPECT_EQ(dialog.DoModal(), CDialogSprite::kIdOK);
  EXPECT_TRUE(shot);
  EXPECT_EQ(dialog.m_bColorful, 1u);
  ASSERT_EQ(m_history.m_rgSteps.size(), 1u);
  EXPECT_EQ(m_history.m_rgSteps[0].nStepKind, CSketchDlg::kStepKind);
}

}  // namespace
