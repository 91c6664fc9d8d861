#pragma once
// The Gaussian blur of the current layer, its radius set in pixels or in percent of the
// layer's shorter side. OK records one replayable step of kind 27: the radius in pixels that
// the last preview used, whichever unit was shown.
#include "FilterDialog.h"
#include "GaussBlur.h"

// The radius in pixels that the slider's value gives: the value itself in pixel units, else the
// target's shorter side times the percent over 300 (60 % is a fifth of the side); a radius of
// exactly 0 becomes 0.1.
double AdvBlurRadius(bool bPixelUnit, double dValue, int nShortSide);

class CAdvBlurDlg : public CFilterDialog {
 public:
  static constexpr unsigned int kRadiusID = 1130, kUnitID = 1132;
  static constexpr unsigned int kStepKind = 27;

  bool OnInitDialog() override;
  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;
  void OnPreview() override;
  // After an Apply: pixel units at 0.5 and a new preview.
  void ResetParameters() override;
  void RecordHistoryStep() override;

  // The unit button's text and the slider's range, start value and unit for the current unit.
  void UpdateInterface();
  void OnSetUnit();

  CGaussBlur m_filter;
  double m_dRadius = 0.5;  // the record: pixels, as the last preview ran
  CSliderSprite* m_radius = nullptr;
  CSButton* m_unit = nullptr;
  bool m_bPixelUnit = true;
};
