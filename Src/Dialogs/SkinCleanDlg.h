#pragma once
// The skin smoothing of a portrait: the skin colour picked from the photo, how much rosier
// and brighter the skin becomes, the smoothing's radius and amount, the smoothing method and
// an added texture. OK records one replayable step of kind 37 carrying the 40-byte record.
#include "ColorSampleDlg.h"
#include "SkinClean.h"

class CSkinCleanDlg : public CColorSampleDlg {
 public:
  static constexpr unsigned int kPinkID = 1157, kLightID = 1158, kRadiusID = 1130, kAmountID = 1118;
  static constexpr unsigned int kNRMethodID = 1161, kFakeTextureID = 1162;
  static constexpr unsigned int kItemPicker = 1;
  static constexpr int kPickRadius = 5;
  static constexpr unsigned int kStepKind = CSkinClean::STEP_KIND;
  // A light skin tone, in linear values.
  static constexpr CPixel16 kStartColour{30000, 18000, 12000, 65535};

  CSkinCleanDlg() : CColorSampleDlg(kItemPicker, kPickRadius, kStartColour) {}

  bool OnInitDialog() override;
  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;
  void UpdateInterface() override;
  // Nothing runs when a box's value is refused.
  void OnPreview() override;
  // After an Apply: pink and light 0, amount 50; radius, boxes and colour stay.
  void ResetParameters() override;
  void RecordHistoryStep() override;

  CSliderSprite* m_pink = nullptr;
  CSliderSprite* m_light = nullptr;
  CSliderSprite* m_radius = nullptr;
  CSliderSprite* m_amount = nullptr;
  unsigned int m_bNRMethod = 0;     // the box, by data exchange
  unsigned int m_bFakeTexture = 0;  // the box, by data exchange
  CSkinClean m_filter;
  CSkinClean::_PARAM_ m_param;
};
