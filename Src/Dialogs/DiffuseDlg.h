#pragma once
// The diffuse glow of the current layer: a blurred copy of a tonal range mixed in (normal) or
// added as light (highlight), its radius in percent of the layer's shorter side. OK records
// one replayable step of kind 28 carrying the 32-byte record.
#include "DiffuseFilter.h"
#include "FilterDialog.h"

class CDiffuseDlg : public CFilterDialog {
 public:
  static constexpr unsigned int kNormalID = 1137, kHighlightModeID = 1041;
  static constexpr unsigned int kRadiusID = 1130, kAmountID = 1118, kHighlightID = 1140, kShadowID = 1141;
  static constexpr unsigned int kStepKind = 28;
  static constexpr double kRadius = 3.0;
  static constexpr int kAmount = 35;

  // The first preview comes from the start values' own notifications.
  bool OnInitDialog() override;
  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;
  void OnPreview() override;
  // After an Apply: the start values again, each previewing.
  void ResetParameters() override;
  void RecordHistoryStep() override;

  // The mode marks; the shadow slider only in normal mode (its value is still sent).
  void UpdateInterface();

  CDiffuseFilter m_filter;
  CDiffuseFilter::_PARAM_ m_param;
  bool m_bHighlightMode = false;
  CSliderSprite* m_radius = nullptr;
  CSliderSprite* m_amount = nullptr;
  CSliderSprite* m_highlight = nullptr;
  CSliderSprite* m_shadow = nullptr;
};
