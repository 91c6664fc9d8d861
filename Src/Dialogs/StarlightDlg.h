#pragma once
// Star light: star-shaped glints on the photo's small highlights, from one of six shapes, with
// their size, how bright a spot must be, the strength, the shape's rotation and the highlights'
// own colours or rainbow ones. OK records a plain step of the layer, not replayable.
#include "Channel.h"
#include "FilterDialog.h"
#include "ImageList.h"
#include "SCheckBox.h"
#include "Starlight.h"

class CStarlightDlg : public CFilterDialog {
 public:
  static constexpr unsigned int kRadiusID = 1130, kHighlightID = 1140, kAmountID = 1118, kRotateID = 1149;
  static constexpr unsigned int kPanelFrameID = 1121, kOriginalID = 1150, kColorfulID = 1151;
  static constexpr unsigned int kPanelID = 9990;
  static constexpr int kShapes = 6;

  CStarlightDlg();
  ~CStarlightDlg() override;

  bool OnInitDialog() override;
  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;
  void OnPreview() override;
  // The base's Apply, then radius 32, rotation 0, highlight 50 and amount 50, each previewed.
  void OnApply() override;
  void RecordHistoryStep() override;

  // The checked shape and colour radio.
  void UpdateInterface();

  CSliderSprite* m_radius = nullptr;
  CSliderSprite* m_highlight = nullptr;
  CSliderSprite* m_amount = nullptr;
  CSliderSprite* m_rotate = nullptr;
  CPanelSprite m_panelAperture;
  CTarnholtImageList m_listAperture;
  CTarnholtImageList m_listApertureSmall;
  int m_nCellSize = 0;
  int m_nAperture = 4;
  bool m_bColorful = false;
  CStarlight m_alg;
  CStarlight::_PARAM_ m_param;
  CChannel8 m_chnAperture;
};
