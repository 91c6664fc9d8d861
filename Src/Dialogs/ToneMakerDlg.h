#pragma once
// The toning dialog: the current layer turned into a monochrome mix of its red, green and blue
// (set on a strip of three bands), then tinted by three reference colours for the shadows, the
// midtones and the highlights, with a ramp that shows what the tint does from black to white.
// OK records one replayable step of kind 21 carrying the 48-byte record.
#include "FilterDialog.h"
#include "ToneMaker.h"

// A strip of three bands whose widths, in percent, are the red, green and blue weights of a
// mix; two handles move the boundaries. A finished drag posts kMsgDragEnded to the parent (both
// parameters 0). The widths and positions are written on the user-interface thread and by the
// drawing on the render thread, so both sides take the sprite's lock.
class CRGBBlender : public CMessageSprite {
 public:
  static constexpr unsigned int kMsgDragEnded = 10003;
  static constexpr int kHandleSide = 16;
  static constexpr int kHoverReach = 8;  // pixels either side of a boundary that grab its handle
  static constexpr int kNoHandle = -1;

  bool OnCreate() override;
  bool RenderBaseLayer(unsigned int tick) override;
  void OnMouseMove(Point pt, MouseEvent& event) override;
  void OnLButtonDown(Point pt, MouseEvent& event) override;
  void OnLButtonUp(Point pt, MouseEvent& event) override;
  bool OnSetCursor(Point pt) override;
  void OnLossMouseCapture() override;

  // The widths back to a sum of 100 (31 / 60 / 9 for a sum of 0).
  void UniformRGB() { CToneMaker::UniformRGB(m_nRed, m_nGreen, m_nBlue); }
  // Both handles' pictures, centred on the boundaries at p1 and p2.
  void DrawHandles(int p1, int p2);

  CTarnholtImage8 m_imgHandle;
  bool m_bDragging = false;
  int32_t m_nHot = kNoHandle;  // 1 the first handle, 2 the second
  int32_t m_nPos1 = 0;         // boundaries in strip pixels, as last drawn
  int32_t m_nPos2 = 0;
  int32_t m_nRed = 31;
  int32_t m_nGreen = 60;
  int32_t m_nBlue = 9;
};

// What the tint of three reference colours does to a grey ramp from black to white, drawn
// into ramp on canvas (columns left to right, every row alike, opaque). False, canvas as it
// was, when the tables cannot be had. Any thread: it builds its own tables.
bool DrawToneRamp(CTarnholtImage8* canvas, Rect ramp, const CPixel16 refs[3]);
// The panel item's icon becomes swatch, remade at the size and filled with the colour as the
// screen shows it; nothing when the swatch cannot be had.
void SetSwatchIcon(CPanelSprite* panel, unsigned int id, CTarnholtImage8* swatch, Size size, CPixel16 colour);

class CToneMakerDlg : public CFilterDialog {
 public:
  static constexpr unsigned int kOpacityID = 1062, kAmountID = 1118, kBlenderFrameID = 1115;
  static constexpr unsigned int kHelpID = 1116, kRefFrameID = 1117;
  static constexpr unsigned int kPanelRefID = 9990, kBlenderID = 9991;
  static constexpr unsigned int kItemShadow = 9001;  // then midtones and highlights
  static constexpr unsigned int kStepKind = 21;
  static constexpr int kSwatchWidth = 40, kSwatchHeight = 10;
  static const CPixel16 kDefaultRefs[3];

  bool OnInitDialog() override;
  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;
  void OnPreview() override;
  void RecordHistoryStep() override;
  // The base's frame, then the tone ramp while the frame is drawn anew. Render thread.
  bool RenderBaseLayer(unsigned int tick) override;

  // The three swatches as the items' icons.
  void UpdateInterface();
  // Reference colour index through the picker; a cancelled pick keeps it as it was.
  void OnSetRefColor(int index);

  CPanelSprite m_panelRef;
  CPixel16 m_clrRef[3];  // written under the sprite lock, read by the ramp
  CTarnholtImage8 m_imgRef[3];
  CSliderSprite* m_opacity = nullptr;
  CSliderSprite* m_amount = nullptr;
  CRGBBlender m_blender;
  CToneMaker m_ToneMaker;
  CToneMaker::_PARAM_ m_param;
  Rect m_rectRamp;
};
