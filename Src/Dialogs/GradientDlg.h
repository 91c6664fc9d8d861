#pragma once
// The graduated filter: the current layer changed progressively along a straight direction,
// by an exposure pair (black-and-white mode) or by two tints (colour mode), with a strip that
// sets where the transition lies and a demonstration disc that shows direction, transition and
// colours on a checkerboard. OK records one replayable step of kind 31 carrying the 48-byte
// record.
#include "GradientFilter.h"
#include "SCheckBox.h"
#include "ToneMakerDlg.h"

// The transition strip: the first band (m_nRed percent) in the start colour, the second the
// transition, the rest in the end colour. Mouse handling is the mix strip's. The colours are
// read by the drawing, so they change under the sprite's lock.
class CColorBlender : public CRGBBlender {
 public:
  CColorBlender();
  bool RenderBaseLayer(unsigned int tick) override;

  CPixel16 m_clrFrom;
  CPixel16 m_clrTo;
};

// What the demonstration disc shows: the controls' values.
struct GRADIENT_DISC {
  bool bBlackWhite = true;
  int nExposure = 0;  // tenths of an Ev
  int nAngle = 0;     // degrees
  int nAmount = 0;    // percent of the overlay
  int nStart = 0;     // the transition along the direction, percent: its start and width
  int nWidth = 0;
  CPixel16 from, to;
};
// The disc of radius min(w, h) / 2 - 5 in the middle of a w x h checkerboard: inside, the
// checkerboard darkened or brightened by the exposure under the gradient's overlay, turned by
// the angle (0 puts the start at the top); a dark outline; every pixel opaque. False when the
// picture cannot be had.
bool DrawGradientDisc(CTarnholtImage8* disc, int w, int h, const GRADIENT_DISC& d);

class CGradientDlg : public CFilterDialog {
 public:
  static constexpr unsigned int kRadioBlackWhiteID = 1150, kRadioColorID = 1151;
  static constexpr unsigned int kExposureID = 1164, kAmountID = 1118, kRotateID = 1149;
  static constexpr unsigned int kColorFrameID = 1165, kBlenderFrameID = 1168, kDemoFrameID = 1099;
  static constexpr unsigned int kBlenderID = 9990, kPanelColorID = 9991;
  static constexpr unsigned int kItemFrom = 9001, kItemTo = 9002;
  static constexpr unsigned int kStepKind = 31;
  static constexpr int kSwatchWidth = 30, kSwatchHeight = 10;
  // The strip's ends in black-and-white mode: at opening and after Apply the end is a shade
  // below white; back from colour mode it is white.
  static const CPixel16 kBlack, kNearWhite, kWhite;
  static const CPixel16 kUserFrom, kUserTo;

  CGradientDlg();

  bool OnInitDialog() override;
  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;
  void OnPreview() override;
  // The base's Apply, then every control back to its opening value but 0.0 Ev, each change
  // notified so that a preview on the new source follows.
  void OnApply() override;
  void RecordHistoryStep() override;
  // The base's frame, then the disc while the frame is drawn anew. Render thread.
  bool RenderBaseLayer(unsigned int tick) override;

  // Swatches, radios and which controls are enabled.
  void UpdateInterface();
  // Start (0) or end (1) colour through the picker; nothing in black-and-white mode, and a
  // cancelled pick keeps the colour.
  void OnSetRefColor(int index);
  void SetBlackWhite(bool bBlackWhite);
  // m_imgDemo from the current controls.
  void PrepareFilterBmp();
  void SetStripColors(CPixel16 from, CPixel16 to);

  CGradientFilter m_GradientFilter;
  CGradientFilter::_PARAM_ m_param;
  CSliderSprite* m_exposure = nullptr;
  CSliderSprite* m_amount = nullptr;
  CSliderSprite* m_rotate = nullptr;
  CSCheckBox* m_radioBlackWhite = nullptr;
  CSCheckBox* m_radioColor = nullptr;
  Rect m_rectDemo;
  CColorBlender m_blender;
  CPanelSprite m_panelColor;
  bool m_bBlackWhite = true;
  CTarnholtImage8 m_imgColor[2];
  CPixel16 m_clrColor[2];  // the user's colours, kept while black-and-white mode shows
  CTarnholtImage8 m_imgDemo;  // written under the sprite lock, read by the drawing
};
