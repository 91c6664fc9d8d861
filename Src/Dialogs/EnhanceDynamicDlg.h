#pragma once
// The dynamic-range enhancement of the current layer: a tone curve, blending or single-photo
// HDR, with shadow and highlight strengths and, for HDR, the radius and the local enhancement.
// The first preview waits a second after opening, on a one-shot timer, so the dialog is shown
// and takes input before the long first run; nothing previews before that. OK records one
// replayable step of kind 35 carrying the 40-byte record, whose ratio stays 0 (automatic).
#include "EnhanceDynamic.h"
#include "FilterDialog.h"

class CEnhanceDynamicDlg : public CFilterDialog {
 public:
  static constexpr unsigned int kShadowID = 1141, kHighlightID = 1140, kRadiusID = 1130, kEnhanceID = 1205;
  static constexpr unsigned int kCurveID = 1150, kBlendingID = 1151, kHDRID = 1155;
  static constexpr unsigned int kFirstPreviewDelay = 1000;  // ms
  static constexpr unsigned int kStepKind = 35;

  bool OnInitDialog() override;
  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;
  // Nothing before the first preview's time has come.
  void OnPreview() override;
  void RecordHistoryStep() override;

  // The method's radio checked; radius and enhancement for HDR only.
  void UpdateInterface();
  // The timer's end: the first preview, unless the dialog has closed meanwhile.
  void OnFirstPreviewDue();

  CSliderSprite* m_shadow = nullptr;
  CSliderSprite* m_highlight = nullptr;
  CSliderSprite* m_sliderRadius = nullptr;
  CSliderSprite* m_sliderEnhance = nullptr;
  int m_nMethod = CEnhanceDynamic::METHOD_HDR;
  bool m_bPreviewDue = false;
  CEnhanceDynamic m_alg;
  CEnhanceDynamic::_PARAM_ m_param;
};
