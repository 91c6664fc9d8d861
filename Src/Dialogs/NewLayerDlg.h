#pragma once
// The new-layer dialog: the name and the fill colour of a new blank layer, the fill shown as a
// swatch over a checkerboard. The layer page fills in the name, runs it and on OK reads both.
#include "DialogSprite.h"
#include "VarStr.h"

// The swatch of a fill: the fill in 8-bit sRGB over a checkerboard of 8-pixel cells (white
// and grey 128) by the fill's alpha, opaque. A transparent fill leaves the bare checkerboard.
void PaintFillSwatch(CPixel16 fill, CTarnholtImage8* swatch);

class CNewLayerDlg : public CDialogSprite {
 public:
  static constexpr unsigned int kNameID = 1234, kSwatchID = 1063, kColorButtonID = 1252;
  // Layer names hold 32 characters with the terminating zero.
  static constexpr unsigned int kMaxNameLength = 31;

  CNewLayerDlg();
  ~CNewLayerDlg() override;

  bool RenderBaseLayer(unsigned int tick) override;
  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;
  void OnSetDefaultFocus() override;
  bool OnInitDialog() override;
  // Repaints the swatch from the fill, under the sprite lock the render step draws it with.
  void UpdateBmpIcon();

  VAR_STR m_strName;
  // Linear light with alpha; transparent black until a colour is chosen.
  CPixel16 m_pxFill;
  CTarnholtImage8 m_imgSwatch;
};
