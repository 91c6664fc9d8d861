#pragma once
// The haze removal of the current layer: one amount. OK records one replayable step of kind
// 30 carrying the 12-byte record, whose window is always the dialog's 40.
#include "Defog.h"
#include "FilterDialog.h"

class CDefogDlg : public CFilterDialog {
 public:
  static constexpr unsigned int kAmountID = 1163;
  static constexpr unsigned int kStepKind = 30;

  bool OnInitDialog() override;
  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;
  void OnPreview() override;
  void RecordHistoryStep() override;

  CSliderSprite* m_amount = nullptr;
  CDefog m_filter;
  CDefog::_PARAM_ m_param;
};
