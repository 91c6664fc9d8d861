// The film-look dialog on the shipped layout: the six sliders' ranges and units, the first
// preview leaving the layer as it was, the exposure recorded in tenths, a step of kind 1 even
// with every slider at 0, and the step after an Apply.
#include "FilmFilter.h"

#include "support/ToneDialogFixture.h"

namespace {

using FilmDlg = CFilmFilter;

class FilmFilterTest : public ToneDialogFixture {};

TEST_F(FilmFilterTest, OpensOnSixNeutralSlidersWithTheirRangesAndUnits) {
  CFilmFilter dialog;
  Open(dialog, L"IDD_FILTER_FILM");
  const struct {
    unsigned int id;
    int min, max, scale;
    const wchar_t* unit;
  } kCases[] = {
      {FilmDlg::kExposureID, -10, 10, 10, L"Ev"}, {FilmDlg::kDynamicID, -70, 30, 1, L""}, {FilmDlg::kTemperatureID, -1500, 1500, 1, L"K"},
      {FilmDlg::kBoostID, -50, 50, 1, L""},       {FilmDlg::kSharpnessID, -50, 50, 1, L""}, {FilmDlg::kGrainID, 0, 100, 1, L""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.id);
    auto* slider = dynamic_cast<CSliderSprite*>(dialog.GetDlgItem(c.id));
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->m_nMin, c.min);
    EXPECT_EQ(slider->m_nMax, c.max);
    EXPECT_EQ(slider->m_nScale, c.scale);
    EXPECT_EQ(slider->m_nValue, 0);
    EXPECT_STREQ(slider->m_szUnit, c.unit);
  }
  // The first preview ran with nothing to change.
  EXPECT_TRUE(LayerUnchanged());
  dialog.OnCancel();
}

TEST_F(FilmFilterTest, OKRecordsTheExposureInTenthsAndEverySlider) {
  CPatternedObject<CFilmFilter> dialog;
  Open(*dialog, L"IDD_FILTER_FILM");
  Slide(*dialog, FilmDlg::kExposureID, 0.5);
  EXPECT_FALSE(LayerUnchanged());
  Slide(*dialog, FilmDlg::kDynamicID, -20);
  Slide(*dialog, FilmDlg::kTemperatureID, 700);
  Slide(*dialog, FilmDlg::kBoostID, 15);
  Slide(*dialog, FilmDlg::kGrainID, 40);
  Slide(*dialog, FilmDlg::kSharpnessID, -25);
  dialog->OnOK();
  ExpectOneStep(L"hisFilmAdjust", 1, Golden(28, {{4, 5}, {8, -20}, {12, 700}, {16, 15}, {20, 40}, {24, -25}}));
}

TEST_F(FilmFilterTest, EveryTenthOfTheExposureIsRecordedWhole) {
  CFilmFilter dialog;
  Open(dialog, L"IDD_FILTER_FILM");
  for (int tenths = -10; tenths <= 10; ++tenths) {
    Slide(dialog, FilmDlg::kExposureID, tenths / 10.0);
    EXPECT_EQ(dialog.m_param.m_nExposure, tenths);
  }
  dialog.OnCancel();
}

TEST_F(FilmFilterTest, AllSlidersAtZeroStillRecordAStep) {
  CPatternedObject<CFilmFilter> dialog;
  Open(*dialog, L"IDD_FILTER_FILM");
  dialog->OnOK();
  EXPECT_TRUE(LayerUnchanged());
  ExpectOneStep(L"hisFilmAdjust", 1, Golden(28, {}));
}

TEST_F(FilmFilterTest, AfterApplyTheStepIsNotReplayable) {
  CFilmFilter dialog;
  Open(dialog, L"IDD_FILTER_FILM");
  Slide(dialog, FilmDlg::kBoostID, 30);
  Press(dialog, CFilterDialog::kApplyId);
  Drain();
  EXPECT_EQ(SliderValue(dialog, FilmDlg::kBoostID), 30);
  dialog.OnOK();
  ExpectOneStep(L"hisFilmAdjust", 1, {}, false);
}

}  // namespace
