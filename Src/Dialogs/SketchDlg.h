#pragma once
// The pencil sketch of the current layer: how fine the darkness bands are (accuracy), how much
// detail survives the smoothing, and grey or coloured. OK records one replayable step of kind
// 40 carrying the 16-bit record.
#include "FilterDialog.h"
#include "SketchSim.h"

// The tone step between stroke layers for an accuracy of 0 to 100: 4 at 100, 64 at 0, halving
// every 25.
int SketchToneStep(double dAccuracy);

class CSketchDlg : public CFilterDialog {
 public:
  static constexpr unsigned int kDetailID = 1071, kAccuracyID = 1072, kColorfulID = 1036;
  static constexpr unsigned int kStepKind = 40;

  // False without either slider. The first preview comes from the accuracy's notification.
  bool OnInitDialog() override;
  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;
  void OnPreview() override;
  void RecordHistoryStep() override;

  CSketchSim m_filter;
  CSketchSim::_PARAM_ m_param;
  CSliderSprite* m_detail = nullptr;
  CSliderSprite* m_accuracy = nullptr;
  unsigned int m_bColorful = 0;  // the box, by data exchange
};
