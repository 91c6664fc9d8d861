#pragma once
// The colour adjustment of the current layer in one of two modes: shifts of red, green and
// blue (a colour swatch at each end of their sliders), or shifts of hue, saturation and
// lightness; either can be limited to a range of hues set on a bar under the hue-range box.
// The sliders of the mode not in use keep their values. OK records one replayable step of
// kind 20 carrying the 56-byte record.
#include "ColorAdjust.h"
#include "FilterDialog.h"
#include "RangeSelector.h"
#include "SCheckBox.h"

class CColorAdjDlg : public CFilterDialog {
 public:
  static constexpr unsigned int kRedID = 1109, kGreenID = 1108, kBlueID = 1110;
  static constexpr unsigned int kHueID = 1111, kSatID = 1112, kLumID = 1113;
  static constexpr unsigned int kHueRangeID = 1106, kRadioRGBID = 1104, kRadioHSLID = 1105;
  static constexpr unsigned int kRangeID = 9999;
  static constexpr unsigned int kStepKind = 20;
  // The swatches' channel level in the mode they belong to, and dimmed in the other.
  static constexpr uint8_t kSwatchActive = 200, kSwatchInactive = 64;
  static constexpr int kSwatchWidth = 20, kSwatchGap = 5;

  bool OnInitDialog() override;
  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;
  void OnPreview() override;
  // The six sliders back to 0; the mode and the hue range stay.
  void OnApply() override;
  void RecordHistoryStep() override;
  // The base's frame, then the six swatches while the frame is drawn anew. Render thread.
  bool RenderBaseLayer(unsigned int tick) override;

  // The mode's sliders enabled and its radio checked, the bar enabled with the box.
  void UpdateInterface();

  // One swatch: where on the canvas and its opaque colour.
  struct SWATCH {
    Rect rect;
    CPixel8 colour;
  };
  // Left of each red, green and blue slider its colour, right of it the opposite colour.
  std::vector<SWATCH> Swatches() const;

  CColorAdjust m_alg;
  CColorAdjust::_PARAM_ m_param;
  CSliderSprite* m_red = nullptr;
  CSliderSprite* m_green = nullptr;
  CSliderSprite* m_blue = nullptr;
  CSliderSprite* m_hue = nullptr;
  CSliderSprite* m_sat = nullptr;
  CSliderSprite* m_lum = nullptr;
  CSCheckBox* m_checkHueRange = nullptr;
  CSCheckBox* m_radioRGB = nullptr;
  CSCheckBox* m_radioHSL = nullptr;
  CRangeSelector m_rangeHue;
  unsigned int m_bHueRange = 0;  // bound to the hue-range box
  bool m_bRGB = false;           // written under the sprite lock, read by the render step
};
