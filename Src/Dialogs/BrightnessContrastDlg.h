#pragma once
// Brightness and contrast of the current layer, each a slider from -100 to 100, previewed in
// place; OK records one replayable step of kind 18 carrying the 12-byte record.
#include "Curve.h"
#include "FilterDialog.h"

class CBrightnessContrastDlg : public CFilterDialog {
 public:
  static constexpr unsigned int kBrightnessID = 1100, kContrastID = 1101;
  static constexpr unsigned int kStepKind = 18;

  bool OnInitDialog() override;
  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;
  void OnPreview() override;
  // The applied result stays; both sliders go back to 0 so the next change starts from it.
  void OnApply() override;
  void RecordHistoryStep() override;

  CBrightnessContrast::_PARAM_ m_param;
  CBrightnessContrast m_alg;
  CSliderSprite* m_bri = nullptr;
  CSliderSprite* m_con = nullptr;
};
