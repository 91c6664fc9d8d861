// The brightness and contrast dialog on the shipped layout: the sliders' start, nothing run
// before a change, the golden step of OK (also over pattern-filled memory), and Apply putting
// the sliders back to 0 and making the step not replayable.
#include "BrightnessContrastDlg.h"

#include "support/ToneDialogFixture.h"

namespace {

class BrightnessContrastDlgTest : public ToneDialogFixture {};

TEST_F(BrightnessContrastDlgTest, OpensNeutralAndRunsNothingBeforeAChange) {
  CBrightnessContrastDlg dialog;
  Open(dialog, L"IDD_DLG_BRICON");
  for (unsigned int id : {CBrightnessContrastDlg::kBrightnessID, CBrightnessContrastDlg::kContrastID}) {
    EXPECT_EQ(SliderValue(dialog, id), 0);
    EXPECT_EQ(dialog.GetCtrlInfo(id)->type, CDialogSprite::CTRL_TYPE_SLIDER);
  }
  EXPECT_EQ(dialog.m_bri->m_nMin, -100);
  EXPECT_EQ(dialog.m_bri->m_nMax, 100);
  EXPECT_TRUE(LayerUnchanged());
  Slide(dialog, CBrightnessContrastDlg::kBrightnessID, 40);
  EXPECT_FALSE(LayerUnchanged());
  dialog.OnCancel();
  EXPECT_TRUE(LayerUnchanged());
}

TEST_F(BrightnessContrastDlgTest, OKRecordsTheGoldenStepWhateverTheMemoryHeld) {
  CPatternedObject<CBrightnessContrastDlg> dialog;
  Open(*dialog, L"IDD_DLG_BRICON");
  Slide(*dialog, CBrightnessContrastDlg::kBrightnessID, 25);
  Slide(*dialog, CBrightnessContrastDlg::kContrastID, -10);
  dialog->OnOK();
  EXPECT_EQ(dialog->GetResult(), CDialogSprite::kIdOK);
  ExpectOneStep(L"hisBricon", 18, Golden(12, {{4, 25}, {8, -10}}));
}

TEST_F(BrightnessContrastDlgTest, ApplyResetsTheSlidersAndTheStepIsNoLongerReplayable) {
  CBrightnessContrastDlg dialog;
  Open(dialog, L"IDD_DLG_BRICON");
  Slide(dialog, CBrightnessContrastDlg::kBrightnessID, 30);
  Press(dialog, CFilterDialog::kApplyId);
  Drain();
  EXPECT_EQ(SliderValue(dialog, CBrightnessContrastDlg::kBrightnessID), 0);
  EXPECT_EQ(SliderValue(dialog, CBrightnessContrastDlg::kContrastID), 0);
  // The applied result is the next change's source.
  const CPixel16 applied = m_photo.GetCurImage()->GetPixel(3, 3);
  EXPECT_NE(applied, Photo(3, 3));
  EXPECT_EQ(dialog.m_imgOrg.GetPixel(3, 3), applied);
  dialog.OnOK();
  ExpectOneStep(L"hisBricon", 18, {}, false);
}

}  // namespace
