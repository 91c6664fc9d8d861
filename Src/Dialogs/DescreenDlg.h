#pragma once
// The removal of a printing screen's dots from a scanned picture: three pictures of screens
// to pick the dot size from, and fast processing of the brightness only. OK records one
// replayable step of kind 32 carrying the 16-byte record, whose strength is always 50.
#include "Descreen.h"
#include "FilterDialog.h"

class CDescreenDlg : public CFilterDialog {
 public:
  static constexpr unsigned int kPatternFrameID = 1121, kFastID = 1169;
  static constexpr unsigned int kPatternPanelID = 9990, kItemSmall = 9000;  // 9000 + pattern size
  static constexpr int kPatterns = 3, kPatternWidth = 60;
  static constexpr int32_t kStrength = 50;
  static constexpr unsigned int kStepKind = 32;

  bool OnInitDialog() override;
  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;
  // Nothing runs when the box's value is refused.
  void OnPreview() override;
  void RecordHistoryStep() override;

  // Marks the item of the pattern size alone.
  void UpdateInterface();

  CPanelSprite m_panelPattern;
  CTarnholtImageList m_listIcons;
  unsigned int m_bFast = 1;  // the box, by data exchange
  int m_nPatternSize = CDescreen::PATTERN_MEDIUM;
  CDescreen m_filter;
  CDescreen::_PARAM_ m_param;
};
