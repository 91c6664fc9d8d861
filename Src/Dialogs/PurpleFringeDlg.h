#pragma once
// The colour fringes along high-contrast edges: purple fringes of a colour picked from the
// photo (mode 0), or the red and blue channels scaled to meet the green one (mode 1, the
// chromatic aberration). OK records one replayable step of kind 34 carrying the 24-byte
// record.
#include "ColorSampleDlg.h"
#include "PurpleFringe.h"

class CPurpleFringeDlg : public CColorSampleDlg {
 public:
  static constexpr unsigned int kFringeID = 1150, kAberrationID = 1151, kRedID = 1170, kBlueID = 1171;
  static constexpr unsigned int kItemPicker = 9001;
  static constexpr int kPickRadius = 1, kItemSide = 40;
  enum { MODE_FRINGE = 0, MODE_ABERRATION = 1 };
  static constexpr unsigned int kStepKind = 34;
  // A purple, in linear values.
  static constexpr CPixel16 kStartColour{20000, 0, 40000, 65535};

  CPurpleFringeDlg() : CColorSampleDlg(kItemPicker, kPickRadius, kStartColour) {}

  bool OnInitDialog() override;
  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;
  // The mode's radio; the picker in mode 0, the two shifts in mode 1; the swatch.
  void UpdateInterface() override;
  void OnPreview() override;
  void RecordHistoryStep() override;
  // A picking still on ends when its item is disabled, so the views come back.
  void SetMode(int nMode);

  CSliderSprite* m_red = nullptr;
  CSliderSprite* m_blue = nullptr;
  int m_nMode = MODE_FRINGE;
  CPurpleFringe::_PARAM_ m_param;
  CPurpleFringe m_filter;
};
