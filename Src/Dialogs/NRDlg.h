#pragma once
// The noise reduction of the current layer: texture-based (luminance by non-local means, the
// chroma spots on request) or the chroma noise only. The amount starts from the layer's own
// estimated noise, measured once when the dialog opens. OK records one replayable step of
// kind 29 carrying the 12-byte record.
#include "FilterDialog.h"
#include "NoiseReductionNLM.h"

class CNRDlg : public CFilterDialog {
 public:
  static constexpr unsigned int kTextureID = 1150, kAmountID = 1118, kClearChromaID = 1154, kChromaOnlyID = 1155;
  static constexpr unsigned int kStepKind = 29;
  enum { MODE_TEXTURE = 1, MODE_CHROMA_ONLY = 2 };

  bool OnInitDialog() override;
  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;
  void OnPreview() override;
  void RecordHistoryStep() override;

  // The mode marks; the amount and the chroma box only for the texture-based mode.
  void UpdateInterface();
  // The starting amount for the working copy.
  virtual int EstimateAmount();

  CSliderSprite* m_amount = nullptr;
  unsigned int m_bClearChroma = 1;  // the box, by data exchange
  CNoiseReductionNLM m_filter;
  CNoiseReductionNLM::_PARAM_ m_param;
  int m_nMode = MODE_TEXTURE;
};
