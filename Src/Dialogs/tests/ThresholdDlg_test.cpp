// The threshold dialog on the shipped layout: its start and first preview, the method menu and
// the sliders each method enables, commands that must not change the method, and the golden
// step of OK with disabled sliders still recorded.
#include "ThresholdDlg.h"

#include "support/ToneDialogFixture.h"

namespace {

using D = CThresholdDlg;

// Each test opens the dialog on the shipped layout, changes controls, lets the preview run through
// Drain, then compares the method, the parameters or the recorded step. Closing with OnCancel must
// give the layer back; closing with OnOK must leave one history step.
class ThresholdDlgTest : public ToneDialogFixture {
 protected:
  // Delivers a menu command straight to the dialog, without opening the popup. The menu goes along
  // as the sender, so a test can pair an id with either the method menu or the mask menu.
  static void Choose(CThresholdDlg& dialog, unsigned int command, CMessageSprite* menu) {
    dialog.SendMessage(SPM_MENU_COMMAND, command, 0, menu);
  }
};

TEST_F(ThresholdDlgTest, OpensOnTheFixedThresholdAndPreviewsAtOnce) {
  CThresholdDlg dialog;
  Open(dialog, L"IDD_DLG_THRESHOLD");
  EXPECT_EQ(dialog.m_nMethod, 0);
  EXPECT_STREQ(dialog.m_method->GetText(), Str(L"TM_fix"));
  EXPECT_EQ(SliderValue(dialog, D::kThresholdID), 30);
  EXPECT_EQ(SliderValue(dialog, D::kLevelID), 0);
  EXPECT_EQ(SliderValue(dialog, D::kSizeID), 5);
  EXPECT_FALSE(LayerUnchanged());
  EXPECT_EQ(dialog.m_param.nThreshold, 30);
  // The method button opens its menu at its top-right corner.
  Press(dialog, D::kMethodID);
  ASSERT_FALSE(wnd.GetPopups().empty());
  EXPECT_EQ(wnd.GetPopups().back(), &dialog.m_menuMethod);
  std::vector<std::wstring> texts;
  // Item ids run from 200 in menu order, so the id less 200 is the method: 203 is the fourth
  // entry, method 3.
  for (size_t i = 0; i < dialog.m_menuMethod.GetItemCount(); ++i) {
    const SPRITE_MENU_ITEM* item = dialog.m_menuMethod.GetItem(int(i));
    EXPECT_EQ(item->nID, 200 + i);
    texts.push_back(item->szText);
  }
  EXPECT_EQ(texts, (std::vector<std::wstring>{Str(L"TM_fix"), Str(L"TM_adaptive"),
                                              Str(L"TM_Diffuse"),
                                              Str(L"TM_Halftone")}));
  dialog.OnCancel();
  EXPECT_TRUE(LayerUnchanged());
}

TEST_F(ThresholdDlgTest, EachMethodEnablesTheSlidersItUses) {
  CThresholdDlg dialog;
  Open(dialog, L"IDD_DLG_THRESHOLD");
  const struct {
    int method;
    bool threshold, level, size;
    const wchar_t* key;
  } kCases[] = {
      {1, true, true, true, L"TM_adaptive"},
      {2, false, false, false, L"TM_Diffuse"},
      {3, false, false, false, L"TM_Halftone"},
      {0, true, true, false, L"TM_fix"},
  };
  // The dialog opens on method 0, so the table starts at 1 and comes back to 0 last. That way the
  // fixed threshold has to switch its two sliders on again after method 3 disabled all three.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.method);
    Choose(dialog, 200 + unsigned(c.method), &dialog.m_menuMethod);
    Drain();
    EXPECT_EQ(dialog.m_nMethod, c.method);
    EXPECT_EQ(dialog.m_param.nMethod, c.method);
    EXPECT_STREQ(dialog.m_method->GetText(), Str(c.key));
    EXPECT_EQ(SliderEnabled(dialog, D::kThresholdID), c.threshold);
    EXPECT_EQ(SliderEnabled(dialog, D::kLevelID), c.level);
    EXPECT_EQ(SliderEnabled(dialog, D::kSizeID), c.size);
  }
  dialog.OnCancel();
}

TEST_F(ThresholdDlgTest, OtherCommandsNeverChangeTheMethod) {
  CThresholdDlg dialog;
  Open(dialog, L"IDD_DLG_THRESHOLD");
  // Method 1 is the starting point because a stray reset to the default 0 would then be noticed.
  Choose(dialog, 201, &dialog.m_menuMethod);
  Drain();
  ASSERT_EQ(dialog.m_nMethod, 1);
  // 199 and 204 lie just outside the method ids 200 to 203; the rest are mask commands sent from
  // the mask menu.
  std::vector<std::pair<unsigned int, CMessageSprite*>> commands = {
      {204, &dialog.m_menuMethod},
      {199, &dialog.m_menuMethod},
      {CFilterDialog::kMaskWhole, &dialog.m_menuMask},
      {CFilterDialog::kMaskSelection, &dialog.m_menuMask},
  };
  for (unsigned int id = CFilterDialog::kMaskSavedFirst; id <= CFilterDialog::kMaskSavedLast; ++id)
    commands.emplace_back(id, &dialog.m_menuMask);
  for (const auto& [command, menu] : commands) {
    Choose(dialog, command, menu);
    EXPECT_EQ(dialog.m_nMethod, 1) << command;
  }
  Drain();
  EXPECT_EQ(dialog.m_param.nMethod, 1);
  dialog.OnCancel();
}

TEST_F(ThresholdDlgTest, OKRecordsTheDisabledSlidersToo) {
  CPatternedObject<CThresholdDlg> dialog;
  Open(*dialog, L"IDD_DLG_THRESHOLD");
  Slide(*dialog, D::kThresholdID, 55);
  Slide(*dialog, D::kLevelID, 12);
  Slide(*dialog, D::kSizeID, 9);
  // Method 3 disables all three sliders only after they were moved, so the step must still hold
  // 55, 12 and 9.
  Choose(*dialog, 203, &dialog->m_menuMethod);
  Drain();
  ASSERT_FALSE(SliderEnabled(*dialog, D::kThresholdID));
  dialog->OnOK();
  // Twenty bytes, given as offset and value: method 3 at 4, threshold 55 at 8, level 12 at 12,
  // size 9 at 16.
  ExpectOneStep(L"hisThreshold", 24, Golden(20, {{4, 3}, {8, 55}, {12, 12}, {16, 9}}));
}

TEST_F(ThresholdDlgTest, AfterApplyTheStepIsNotReplayable) {
  CThresholdDlg dialog;
  Open(dialog, L"IDD_DLG_THRESHOLD");
  Press(dialog, CFilterDialog::kApplyId);
  Drain();
  // The controls keep their values.
  EXPECT_EQ(SliderValue(dialog, D::kThresholdID), 30);
  dialog.OnOK();
  ExpectOneStep(L"hisThreshold", 24, {}, false);
}

}  // namespace
