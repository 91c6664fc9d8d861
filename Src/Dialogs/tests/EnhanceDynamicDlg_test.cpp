// The dynamic-range dialog on the shipped layout: its start, the first preview held back by
// the one-second timer while input goes on, the dialog gone before the timer, the method
// radios and what they enable, and the golden step of OK with the automatic ratio.
#include "EnhanceDynamicDlg.h"

#include "SCheckBox.h"
#include "support/ToneDialogFixture.h"

namespace {

using EnhanceDlg = CEnhanceDynamicDlg;

class EnhanceDynamicDlgTest : public ToneDialogFixture {
 protected:
  static bool Checked(const CEnhanceDynamicDlg& dialog, unsigned int id) {
    auto* box = dynamic_cast<CSCheckBox*>(dialog.GetDlgItem(id));
    return box && box->IsCheck();
  }
  void Radio(CEnhanceDynamicDlg& dialog, unsigned int id) {
    dialog.SendMessage(SPM_CHECK_TOGGLED, id, 1, dialog.GetDlgItem(id));
    Drain();
  }
  // Opened, and the first preview's second gone by.
  void OpenAndWait(CEnhanceDynamicDlg& dialog) {
    Open(dialog, L"IDD_DLG_DYNAMIC");
    wnd.AdvanceTimers(EnhanceDlg::kFirstPreviewDelay);
    Drain();
  }
};

TEST_F(EnhanceDynamicDlgTest, TheFirstPreviewWaitsForTheTimerWhileInputGoesOn) {
  CEnhanceDynamicDlg dialog;
  Open(dialog, L"IDD_DLG_DYNAMIC");
  EXPECT_EQ(dialog.m_nMethod, 2);
  EXPECT_TRUE(Checked(dialog, EnhanceDlg::kHDRID));
  EXPECT_FALSE(Checked(dialog, EnhanceDlg::kCurveID));
  EXPECT_FALSE(Checked(dialog, EnhanceDlg::kBlendingID));
  EXPECT_EQ(SliderValue(dialog, EnhanceDlg::kShadowID), 50);
  EXPECT_EQ(SliderValue(dialog, EnhanceDlg::kHighlightID), 50);
  EXPECT_EQ(SliderValue(dialog, EnhanceDlg::kRadiusID), 10);
  EXPECT_EQ(SliderValue(dialog, EnhanceDlg::kEnhanceID), 50);
  // The start values' own messages ran nothing, and neither does a change now.
  EXPECT_EQ(wnd.DelayedCount(), 1u);
  Slide(dialog, EnhanceDlg::kShadowID, 70);
  Radio(dialog, EnhanceDlg::kHDRID);
  wnd.AdvanceTimers(EnhanceDlg::kFirstPreviewDelay - 1);
  Drain();
  EXPECT_TRUE(LayerUnchanged());
  EXPECT_EQ(dialog.m_param.m_nShadow, 0);
  // Its time come, the first run takes the values as they are then.
  wnd.AdvanceTimers(1);
  EXPECT_EQ(wnd.DelayedCount(), 0u);
  Drain();
  EXPECT_FALSE(LayerUnchanged());
  EXPECT_EQ(dialog.m_param.m_nShadow, 70);
  EXPECT_EQ(dialog.m_param.m_nHighlight, 50);
  // From then on each change previews.
  Slide(dialog, EnhanceDlg::kHighlightID, 20);
  EXPECT_EQ(dialog.m_param.m_nHighlight, 20);
  dialog.OnCancel();
  EXPECT_TRUE(LayerUnchanged());
}

TEST_F(EnhanceDynamicDlgTest, ATimerOutlivingItsDialogDoesNothing) {
  {
    CEnhanceDynamicDlg dialog;
    Open(dialog, L"IDD_DLG_DYNAMIC");
    dialog.OnCancel();
    // Closed but not yet gone: still nothing.
    wnd.AdvanceTimers(EnhanceDlg::kFirstPreviewDelay / 2);
  }
  {
    CEnhanceDynamicDlg closed;
    Open(closed, L"IDD_DLG_DYNAMIC");
    closed.OnCancel();
    wnd.AdvanceTimers(EnhanceDlg::kFirstPreviewDelay);
    Drain();
    EXPECT_EQ(closed.m_param.m_nShadow, 0);
  }
  wnd.AdvanceTimers(EnhanceDlg::kFirstPreviewDelay);
  Drain();
  EXPECT_TRUE(LayerUnchanged());
}

TEST_F(EnhanceDynamicDlgTest, TheRadiosChooseTheMethodAndOnlyHDRUsesRadiusAndEnhancement) {
  CEnhanceDynamicDlg dialog;
  OpenAndWait(dialog);
  const struct {
    unsigned int radio;
    int method;
  } kCases[] = {{EnhanceDlg::kCurveID, 0}, {EnhanceDlg::kBlendingID, 1}, {EnhanceDlg::kHDRID, 2}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.method);
    Radio(dialog, c.radio);
    EXPECT_EQ(dialog.m_nMethod, c.method);
    EXPECT_EQ(dialog.m_param.m_nMethod, c.method);
    for (const auto& other : kCases) EXPECT_EQ(Checked(dialog, other.radio), other.radio == c.radio);
    EXPECT_EQ(SliderEnabled(dialog, EnhanceDlg::kRadiusID), c.method == 2);
    EXPECT_EQ(SliderEnabled(dialog, EnhanceDlg::kEnhanceID), c.method == 2);
  }
  dialog.OnCancel();
}

TEST_F(EnhanceDynamicDlgTest, OKRecordsTheGoldenStepWithTheAutomaticRatio) {
  CPatternedObject<CEnhanceDynamicDlg> dialog;
  OpenAndWait(*dialog);
  Slide(*dialog, EnhanceDlg::kRadiusID, 30);
  Radio(*dialog, EnhanceDlg::kCurveID);
  dialog->OnOK();
  // Disabled radius and enhancement still go into the record; the ratio at 8 stays 0.
  ExpectOneStep(L"hisEnhanceDynamic", 35, Golden(40, {{16, 0}, {20, 50}, {24, 50}, {28, 30}, {32, 50}}));
}

}  // namespace
