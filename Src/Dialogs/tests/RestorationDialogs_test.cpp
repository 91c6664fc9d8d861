// The restoration and effect filter dialogs on their shipped layouts over a small photo: the
// blur's units and its radius rule, the diffuse glow's modes and Apply, the noise reduction's
// estimate and modes, the sketch's tone steps and its refusal without sliders, the defog's
// window and the shake-blur removal's unreplayable step; each OK in golden bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "AdvBlurDlg.h"
#include "AntiShakeBlurDlg.h"
#include "DefogDlg.h"
#include "DiffuseDlg.h"
#include "NRDlg.h"
#include "SCheckBox.h"
#include "SketchDlg.h"
#include "support/PatternedObject.h"
#include "support/ToneDialogFixture.h"

namespace {

// Opens each filter dialog over the fixture's small photo and drives it by direct calls: Open,
// then Slide, Toggle or Press, then OnOK, OnCancel or Apply. The checks follow a setting along its
// whole path, from the control to the dialog's parameters and on to the bytes of the recorded
// history step. The expected bytes are built by hand as offsets and values, so a changed field
// position or size in a record shows up here. The radius and tone step formulas are tested on
// their own, without a dialog.
class RestorationDialogsTest : public ToneDialogFixture {
 protected:
  // An id that is missing or belongs to no CMessageSprite also gives false, because the cast then
  // yields null.
  static bool Enabled(const CFilterDialog& dialog, unsigned int id) {
    auto* control = dynamic_cast<CMessageSprite*>(dialog.GetDlgItem(id));
    return control && control->m_bEnable;
  }
  static bool Checked(const CFilterDialog& dialog, unsigned int id) {
    auto* box = dynamic_cast<CSCheckBox*>(dialog.GetDlgItem(id));
    return box && box->m_bChecked;
  }
  // A user's click on a check box or radio button: its mark, then its message.
  void Toggle(CFilterDialog& dialog, unsigned int id, bool bChecked) {
    auto* box = dynamic_cast<CSCheckBox*>(dialog.GetDlgItem(id));
    // The assertion leaves only Toggle, which must return void for it to compile; the calling test
    // runs on with the failure recorded.
    ASSERT_NE(box, nullptr) << id;
    box->SetCheck(bChecked);
    dialog.SendMessage(SPM_CHECK_TOGGLED, id, 0, box);
    // Callers read m_param and the other controls right after Toggle, so what the message set
    // going has to be finished here.
    Drain();
  }
  // Copies the eight bytes in the machine's own order, with no need for an aligned offset. The
  // vector must already hold offset + 8 bytes, as nothing here grows or checks it.
  static void PutDouble(std::vector<unsigned char>& bytes, int offset, double v) {
    std::memcpy(bytes.data() + offset, &v, sizeof(v));
  }
};

// ---- Blur

TEST(AdvBlurRadiusTest, PixelsAsSetPercentOfTheShorterSideAndNeverZero) {
  // A percent value is scaled by side / 300: 60 on a side of 2000 gives 60 * 2000 / 300 = 400, so
  // 100 would mean a third of the side. Pixels pass through even when larger than the side, as 32
  // on 10 does. Zero pixels and a zero side both end at the floor of 0.1.
  const struct {
    bool bPixel;
    double value;
    int side;
    double radius;
  } kCases[] = {
      {false, 60, 2000, 400.0}, {false, 1, 3000, 10.0}, {true, 0.5, 2000, 0.5},
      {true, 32, 10, 32.0},     {true, 0, 100, 0.1},    {false, 30, 0, 0.1},
  };
  for (const auto& c : kCases)
    EXPECT_DOUBLE_EQ(AdvBlurRadius(c.bPixel, c.value, c.side), c.radius) << c.bPixel << " " << c.value << " " << c.side;
}

TEST_F(RestorationDialogsTest, BlurUnitsResetTheRadiusAndPercentRecordsPixels) {
  CPatternedObject<CAdvBlurDlg> dialog;
  Open(*dialog, L"IDD_DLG_BLUR");
  EXPECT_STREQ(dialog->m_unit->GetText(), Str(L"dlginpixel"));
  EXPECT_EQ(SliderValue(*dialog, CAdvBlurDlg::kRadiusID), 0.5);
  EXPECT_EQ(dialog->m_dRadius, 0.5);
  // Opening alone has already previewed the half pixel blur on the layer.
  EXPECT_FALSE(LayerUnchanged());
  Slide(*dialog, CAdvBlurDlg::kRadiusID, 7.3);
  EXPECT_DOUBLE_EQ(dialog->m_dRadius, 7.3);
  Press(*dialog, CAdvBlurDlg::kUnitID);
  Drain();
  EXPECT_STREQ(dialog->m_unit->GetText(), Str(L"dlginpercent"));
  // The 7.3 is not converted to the new unit; the slider starts again at 1, which makes the radius
  // kSide / 300.
  EXPECT_EQ(SliderValue(*dialog, CAdvBlurDlg::kRadiusID), 1);
  EXPECT_DOUBLE_EQ(dialog->m_dRadius, kSide / 300.0);
  Slide(*dialog, CAdvBlurDlg::kRadiusID, 60);
  EXPECT_DOUBLE_EQ(dialog->m_dRadius, kSide * 60 / 300.0);
  dialog->OnOK();
  // The record is a single double, the radius in pixels. It holds no unit, so the 60 percent must
  // be turned into pixels before it is stored.
  std::vector<unsigned char> golden(8);
  PutDouble(golden, 0, kSide * 60 / 300.0);
  ExpectOneStep(L"hisAdvBlur", 27, golden);
}

TEST_F(RestorationDialogsTest, BlurApplyComesBackToHalfAPixelAndPreviews) {
  CAdvBlurDlg dialog;
  Open(dialog, L"IDD_DLG_BLUR");
  // Leaves the starting unit first, so that pixels after Apply prove a reset and not just an
  // untouched setting.
  Press(dialog, CAdvBlurDlg::kUnitID);
  Slide(dialog, CAdvBlurDlg::kRadiusID, 40);
  Press(dialog, CFilterDialog::kApplyId);
  Drain();
  EXPECT_TRUE(dialog.m_bPixelUnit);
  EXPECT_STREQ(dialog.m_unit->GetText(), Str(L"dlginpixel"));
  EXPECT_EQ(SliderValue(dialog, CAdvBlurDlg::kRadiusID), 0.5);
  EXPECT_EQ(dialog.m_dRadius, 0.5);
  // The new preview ran on the applied picture: Apply is offered again.
  EXPECT_TRUE(Enabled(dialog, CFilterDialog::kApplyId));
  dialog.OnOK();
  ExpectOneStep(L"hisAdvBlur", 27, {}, false);
}

// ---- Diffuse glow

TEST_F(RestorationDialogsTest, DiffuseHighlightModeDisablesTheShadowButSendsIt) {
  CPatternedObject<CDiffuseDlg> dialog;
  Open(*dialog, L"IDD_DLG_DIFFUSE");
  EXPECT_EQ(SliderValue(*dialog, CDiffuseDlg::kRadiusID), 3.0);
  EXPECT_EQ(SliderValue(*dialog, CDiffuseDlg::kAmountID), 35);
  EXPECT_TRUE(Checked(*dialog, CDiffuseDlg::kNormalID));
  EXPECT_FALSE(Checked(*dialog, CDiffuseDlg::kHighlightModeID));
  // The start values' notifications previewed.
  EXPECT_EQ(dialog->m_param.m_nAmount, 35);
  // Moved while the slider is still enabled; the 20 in the record then shows that disabling it
  // does not clear its value.
  Slide(*dialog, CDiffuseDlg::kShadowID, 20);
  Toggle(*dialog, CDiffuseDlg::kHighlightModeID, true);
  EXPECT_FALSE(Enabled(*dialog, CDiffuseDlg::kShadowID));
  EXPECT_TRUE(Checked(*dialog, CDiffuseDlg::kHighlightModeID));
  // Toggle marks only the box it is given, so clearing the other radio button is the dialog's own
  // work.
  EXPECT_FALSE(Checked(*dialog, CDiffuseDlg::kNormalID));
  Slide(*dialog, CDiffuseDlg::kHighlightID, 12);
  dialog->OnOK();
  // The pairs are offset and value: amount 35 at 16, highlight 12 at 20 and the disabled shadow's
  // 20 at 24. The mode is the byte at 2, and the radius a double at 8, its 3 scaled by kSide / 300
  // as in the blur.
  std::vector<unsigned char> golden = Golden(32, {{16, 35}, {20, 12}, {24, 20}});
  golden[2] = 1;
  PutDouble(golden, 8, kSide * 3.0 / 300.0);
  ExpectOneStep(L"hisDiffuse", 28, golden);
}

TEST_F(RestorationDialogsTest, DiffuseApplyResetsTheSlidersAndKeepsTheMode) {
  CDiffuseDlg dialog;
  Open(dialog, L"IDD_DLG_DIFFUSE");
  Toggle(dialog, CDiffuseDlg::kHighlightModeID, true);
  // All four sliders leave their start values, so each one found back there was really reset.
  Slide(dialog, CDiffuseDlg::kRadiusID, 10);
  Slide(dialog, CDiffuseDlg::kAmountID, 80);
  Slide(dialog, CDiffuseDlg::kHighlightID, 30);
  Slide(dialog, CDiffuseDlg::kShadowID, 40);
  Press(dialog, CFilterDialog::kApplyId);
  Drain();
  const struct {
    unsigned int id;
    double value;
  } kReset[] = {{CDiffuseDlg::kRadiusID, 3.0}, {CDiffuseDlg::kAmountID, 35}, {CDiffuseDlg::kHighlightID, 0},
                {CDiffuseDlg::kShadowID, 0}};
  for (const auto& r : kReset) EXPECT_EQ(SliderValue(dialog, r.id), r.value) << r.id;
  EXPECT_TRUE(dialog.m_bHighlightMode);
  // The parameters must follow the sliders back, or the next preview would still use the applied
  // 80 and 40.
  EXPECT_EQ(dialog.m_param.m_nAmount, 35);
  EXPECT_EQ(dialog.m_param.m_nShadow, 0);
  dialog.OnCancel();
}

// ---- Noise reduction

class CEstimatedNRDlg : public CNRDlg {
 public:
  explicit CEstimatedNRDlg(double dLevel) : m_dLevel(dLevel) {}
  // Replaces only the measured level; the rule that turns it into an amount is the real one, so
  // 2000 must give 60 and 200 must give 30.
  int EstimateAmount() override { return CNoiseReductionNLM::AmountForLevel(m_dLevel); }
  double m_dLevel;
};

TEST_F(RestorationDialogsTest, NoiseReductionStartsFromTheEstimate) {
  const struct {
    double level;
    double amount;
  } kCases[] = {{2000, 60}, {200, 30}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.level);
    CEstimatedNRDlg dialog(c.level);
    Open(dialog, L"IDD_DLG_NR");
    EXPECT_EQ(SliderValue(dialog, CNRDlg::kAmountID), c.amount);
    EXPECT_EQ(dialog.m_param.m_nAmount, int(c.amount));
    dialog.OnCancel();
  }
  // Without a fake, the working copy's own estimate.
  CNRDlg dialog;
  Open(dialog, L"IDD_DLG_NR");
  CNoiseReductionNLM estimator;
  // The expected amount is worked out from the dialog's own image, so the test depends on no fixed
  // number for the sample photo.
  EXPECT_EQ(SliderValue(dialog, CNRDlg::kAmountID), estimator.AutoGetAmount(&dialog.m_imgOrg));
  EXPECT_TRUE(Checked(dialog, CNRDlg::kClearChromaID));
  EXPECT_TRUE(Checked(dialog, CNRDlg::kTextureID));
  dialog.OnCancel();
}

TEST_F(RestorationDialogsTest, NoiseReductionModesDecideTheChromaBytes) {
  CPatternedObject<CEstimatedNRDlg> dialog(200.0);
  Open(*dialog, L"IDD_DLG_NR");
  // Texture-based with the box ticked: the chroma spots are cleaned after the luminance.
  EXPECT_EQ(dialog->m_param.m_bCleanColor, 1);
  EXPECT_EQ(dialog->m_param.m_bColorOnly, 0);
  // Unticked before the mode changes, so that m_bCleanColor going back to 1 below can only come
  // from the chroma only mode.
  Toggle(*dialog, CNRDlg::kClearChromaID, false);
  EXPECT_EQ(dialog->m_param.m_bCleanColor, 0);
  EXPECT_EQ(dialog->m_param.m_bColorOnly, 0);
  // Chroma only, whatever the box shows.
  Toggle(*dialog, CNRDlg::kChromaOnlyID, true);
  EXPECT_FALSE(Enabled(*dialog, CNRDlg::kAmountID));
  EXPECT_FALSE(Enabled(*dialog, CNRDlg::kClearChromaID));
  EXPECT_FALSE(Checked(*dialog, CNRDlg::kTextureID));
  EXPECT_EQ(dialog->m_param.m_bCleanColor, 1);
  EXPECT_EQ(dialog->m_param.m_bColorOnly, 1);
  dialog->OnOK();
  // The 30 is the amount for level 200, recorded although its slider is now disabled. Bytes 8 and
  // 9 are the two chroma flags, both set in this mode.
  std::vector<unsigned char> golden = Golden(12, {{4, 30}});
  golden[8] = golden[9] = 1;
  ExpectOneStep(L"hisNR", 29, golden);
}

// ---- Sketch

TEST(SketchToneStepTest, AccuracyHalvesTheStepEveryQuarter) {
  // The step is 64 halved once for every 25 of accuracy: 75 gives 64 / 8 = 8. Between the quarters
  // the curve is smooth and the result whole: 33 gives 64 / 2^1.32, about 25.6, expected as 26.
  const struct {
    double accuracy;
    int step;
  } kCases[] = {{100, 4}, {75, 8}, {50, 16}, {33, 26}, {0, 64}};
  for (const auto& c : kCases) EXPECT_EQ(SketchToneStep(c.accuracy), c.step) << c.accuracy;
}

TEST_F(RestorationDialogsTest, SketchRecordsStepDetailAndColour) {
  CPatternedObject<CSketchDlg> dialog;
  Open(*dialog, L"IDD_DLG_SKETCH");
  EXPECT_EQ(SliderValue(*dialog, CSketchDlg::kAccuracyID), 75);
  EXPECT_EQ(dialog->m_param.m_nStep, 8);
  EXPECT_EQ(dialog->m_param.m_nSmooth, 2);
  // The detail stays within 1 to 5.
  for (const auto& [set, held] : {std::pair{9.0, 5.0}, std::pair{-3.0, 1.0}, std::pair{4.0, 4.0}}) {
    // The order of the pairs matters: the last one leaves the detail at 4, the value expected at
    // offset 12 of the record.
    Slide(*dialog, CSketchDlg::kDetailID, set);
    EXPECT_EQ(SliderValue(*dialog, CSketchDlg::kDetailID), held);
  }
  Slide(*dialog, CSketchDlg::kAccuracyID, 50);
  Toggle(*dialog, CSketchDlg::kColorfulID, true);
  EXPECT_TRUE(dialog->m_param.m_bColor);
  dialog->OnOK();
  // Accuracy 50 is stored as its tone step, 16, and not as the slider's value.
  std::vector<unsigned char> golden = Golden(16, {{4, 16}, {12, 4}});
  golden[8] = 1;
  ExpectOneStep(L"hisSketch", 40, golden);
}

TEST_F(RestorationDialogsTest, SketchRefusesALayoutWithoutItsSliders) {
  // Both layouts have the two buttons and one slider each, so the absent slider is what tells them
  // from a usable layout.
  const std::string buttons = Control("wxButton", "wxID_OK", "10,170 50,20") +
                              Control("wxButton", "wxID_CANCEL", "70,170 50,20");
  const struct {
    const char* name;
    std::string slider;
  } kCases[] = {{"IDD_TEST_NODETAIL", Control("wxSlider", "1072", "10,40 150,20")},
                {"IDD_TEST_NOACCURACY", Control("wxSlider", "1071", "10,40 150,20")}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    WriteLayout(c.name, buttons + c.slider);
    CSketchDlg dialog;
    ASSERT_TRUE(dialog.Create(Utf8ToWide(c.name), Rect()));
    // Create accepts such a layout; the refusal comes from OnInitDialog, called directly here to
    // see its result.
    EXPECT_FALSE(dialog.OnInitDialog());
    // Neither OnOK nor OnCancel runs in this test, so it frees the dialog itself.
    dialog.Free(false);
  }
}

// ---- Defog and shake-blur removal

TEST_F(RestorationDialogsTest, DefogSendsItsAmountWithTheWindowOf40) {
  CPatternedObject<CDefogDlg> dialog;
  Open(*dialog, L"IDD_DLG_DEFOG");
  EXPECT_EQ(SliderValue(*dialog, CDefogDlg::kAmountID), 50);
  EXPECT_EQ(dialog->m_param.m_nStrength, 50);
  Slide(*dialog, CDefogDlg::kAmountID, 72);
  dialog->OnOK();
  // Only the 72 comes from the slider; the 40 at offset 4 is the dialog's own window size.
  ExpectOneStep(L"hisDefog", 30, Golden(12, {{4, 40}, {8, 72}}));
}

TEST_F(RestorationDialogsTest, ShakeRemovalRecordsAStepWithoutARecord) {
  CAntiShakeBlurDlg dialog;
  // Too small a photo to find smeared points in: the preview fails, the step is still one.
  Open(dialog, L"IDD_DLG_ANTISHAKEBLUR");
  dialog.OnOK();
  // Stops the test when there is no step, since the next line indexes the first one.
  ASSERT_EQ(m_history.m_rgSteps.size(), 1u);
  const CFakeHistory::STEP& step = m_history.m_rgSteps[0];
  EXPECT_EQ(step.nType, 12);
  EXPECT_EQ(step.nLayer, -1);
  EXPECT_EQ(step.strLabel, Str(L"hisAntiShake"));
  EXPECT_FALSE(step.bAutomation);
  // Kind 0 and empty parameters go together: the step carries nothing from which the filter could
  // be run again, unlike the byte records of the other dialogs.
  EXPECT_EQ(step.nStepKind, 0);
  EXPECT_TRUE(step.rgParam.empty());
}

}  // namespace
