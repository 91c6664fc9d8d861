#pragma once
// The channel mixer of the current layer: each output channel (red, green, blue, or the
// luminance alone) a weighted sum of the source channels plus a constant. The output button
// chooses the row being edited, and with it the mode: the luminance row means luminance mode,
// a colour row red-green-blue mode. OK records one replayable step of kind 19 carrying the
// whole 72-byte record.
#include "ColorMixer.h"
#include "FilterDialog.h"

class CColorMixerDlg : public CFilterDialog {
 public:
  static constexpr unsigned int kOutputID = 1102, kRedID = 1103, kGreenID = 1104, kBlueID = 1105, kConstID = 1106;
  static constexpr unsigned int kMenuID = 100;
  // The output menu: the two modes, then the four rows.
  static constexpr unsigned int kCmdRGB = 200, kCmdYUV = 201, kCmdRowRed = 202, kCmdRowLum = 205;
  static constexpr int ROW_RED = 0, ROW_LUMINANCE = 3;
  static constexpr unsigned int kStepKind = 19;

  bool OnInitDialog() override;
  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;
  void OnPreview() override;
  // The mode goes back to red-green-blue with the identity rows; the row being edited stays.
  void OnApply() override;
  void RecordHistoryStep() override;

  // The output button shows the row being edited and the sliders its values; each slider
  // then reports its value, which stores the row again and previews.
  void UpdateInterface();
  // The sliders into the row being edited.
  void UpdateValue();
  void OnOutput();
  void OnOutputCommand(unsigned int nCommand);
  // The row's four values, red weight first; null outside 0..3.
  int32_t* Row(int nOutput);

  CColorMixer m_alg;
  CColorMixer::_PARAM_ m_param;
  CSliderSprite* m_red = nullptr;
  CSliderSprite* m_green = nullptr;
  CSliderSprite* m_blue = nullptr;
  CSliderSprite* m_c = nullptr;
  CSButton* m_output = nullptr;
  CSMenu m_menuOutput;
  int m_nOutput = ROW_RED;
};
