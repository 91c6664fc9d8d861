#pragma once
// The threshold of the current layer: black and white by a fixed or an adaptive threshold,
// error diffusion or halftone, chosen on the method button's menu. Sliders a method does not
// use are disabled but keep their values, which the record still carries. OK records one
// replayable step of kind 24 carrying the 20-byte record.
#include "FilterDialog.h"
#include "Threshold.h"

class CThresholdDlg : public CFilterDialog {
 public:
  static constexpr unsigned int kMethodID = 1069, kThresholdID = 1128, kLevelID = 1129, kSizeID = 1130;
  static constexpr unsigned int kMenuID = 200;
  // The method menu: 200 + method.
  static constexpr unsigned int kCmdFirst = 200;
  static constexpr int kMethods = 4;
  static constexpr unsigned int kStepKind = 24;

  bool OnInitDialog() override;
  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;
  void OnPreview() override;
  void RecordHistoryStep() override;

  // The method's text on its button; threshold and transition for the two threshold
  // methods, the area for the adaptive one alone.
  void UpdateInterface();
  void OnSetMethod();

  CSButton* m_method = nullptr;
  CSliderSprite* m_threshold = nullptr;
  CSliderSprite* m_level = nullptr;
  CSliderSprite* m_size = nullptr;
  int m_nMethod = CThreshold::METHOD_FIXED;
  CSMenu m_menuMethod;
  CThreshold::_PARAM_ m_param;
  CThreshold m_alg;
};

// The string-table key of a method's name; null outside 0..3.
const wchar_t* ThresholdMethodKey(int nMethod);
