#pragma once
// The spill brush of the general tool panel: it takes the cast a blue or green backdrop leaves
// on hair and edges out of the object. The user picks the spill's colour in the picture, which
// sets a band of hues round the spill's hue; a stroke then gives every covered pixel whose hue
// lies in that band the hue and saturation of a target colour, keeping its lightness and its
// alpha. The target starts as a grey, so by default the spill is desaturated; it can be picked
// or chosen as well. Mode 0 paints, 1 picks the spill, 2 picks the target.
// User-interface thread, except OnRender (the base's).
#include <cstdint>

#include "MaskPaintTool.h"

class CMaskDesatTool : public CMaskPaintTool {
 public:
  static constexpr unsigned int kSpillItem = 30002, kToLabel = 30003, kTargetItem = 30004;
  enum { MODE_PAINT = 0, MODE_PICK_SPILL = 1, MODE_PICK_TARGET = 2 };
  // The spill band: full up to kFullBand hue steps from the spill's hue, fading to nothing at
  // kBandEnd.
  static constexpr int kFullBand = 2500, kBandEnd = 5000;
  static constexpr int kSwatchSide = 24;
  // A working-image sample this opaque counts over the source's (its colours are corrected).
  static constexpr int kOpaqueSample = 16;

  CMaskDesatTool();

  bool OnButtonDown(bool bLeft, Point pt, MouseEvent& event) override;
  bool OnMouseMove(MouseEvent& event, bool bDown, Point ptPrev, Point pt) override;
  // Starts picking the spill, with no spill hue and a black target.
  bool OnEnterTool() override;
  void ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;
  bool Create(unsigned int nID, CTarnholtImage8* pIcon, const wchar_t* pName) override;
  void OnUpdateImage() override;
  void OnPaintEnd() override {}
  void OnSetCursor() override;

  // The check marks of the two swatch items and their colours.
  void UpdateInterface();
  // After a new spill hue: its swatch colour, a grey target while none was chosen, the band.
  void UpdateSrcColor();
  // The colour round a document point becomes the spill (mode 1) or the target (mode 2); then
  // painting.
  void PickColor(Point q);

  int m_nMode = MODE_PICK_SPILL;
  uint8_t m_HueMap[65536] = {};  // how much of each hue the band takes, 0 to 255
  int m_nSrcHue = -1;            // -1 none
  CPixel16 m_SrcColor = CPixel16(0, 0, 0, 0);  // the spill hue at full saturation and half lightness
  CPixel16 m_DstColor = CPixel16(0, 0, 0, 0);  // the target, linear RGB
  CPixel16 m_DstHSL = CPixel16(0, 0, 0, 0);    // the target: hue in red, saturation in green, lightness in blue
};

// The band of hues round a spill hue, as the tool's m_HueMap holds it.
void BuildSpillHueMap(int nSpillHue, uint8_t* pHueMap);

// One dab over box: every covered pixel of snapshot whose hue the band takes gets, in image,
// the target's hue and saturation with its own lightness, blended by coverage times the
// band's weight; alpha is left as it is in image.
void DesatSpillDab(const CChannel8& coverage, const CTarnholtImage16& snapshot, const uint8_t* pHueMap,
                   CPixel16 targetHSL, Rect box, CTarnholtImage16* image);
