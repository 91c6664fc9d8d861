#pragma once
// The brush dialog of the paint, mask and warp tools: size, softness and opacity on three
// sliders above a live preview of the brush tip, which is rebuilt on every change so that it
// shows what OK gives. CPaintBrush::SetBrush reaches it through the runner registered by
// InstallBrushDialog.
#include "DialogSprite.h"
#include "PaintBrush.h"

class CSliderSprite;

// The preview square inside an area: the longer side shrinks on both ends by half the
// difference (rounded down), so an odd difference leaves that side one pixel longer.
Rect BrushPreviewSquare(const Rect& area);

class CBrushDlg : public CDialogSprite {
 public:
  static constexpr int kSizeID = 1060, kSoftID = 1061, kOpacityID = 1062;
  // The separator under the preview; its top ends the preview area.
  static constexpr int kSeparatorID = 1057;

  CBrushDlg();
  ~CBrushDlg() override;

  bool RenderBaseLayer(unsigned int tick) override;
  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;
  bool OnInitDialog() override;

  // The caller's numbers before the run, the user's after OK.
  CPaintBrush m_brush;
  int m_nMaxSize = 256;
  // Where the dialog's top-left corner goes; x = -1 keeps the framework's placement.
  Point m_ptPos{-1, -1};
  bool m_bSizeOnly = false;
  CSliderSprite* m_pSizeSlider = nullptr;
  CSliderSprite* m_pSoftSlider = nullptr;
  CSliderSprite* m_pOpacitySlider = nullptr;
  Rect m_rectPreview;  // dialog coordinates

 private:
  CSliderSprite* SliderOf(unsigned int id) const;
  // The mask and, under the sprite lock the render step draws it with, the icon.
  void RebuildPreview();
};

// What CPaintBrush::SetBrush runs: the dialog from "IDD_DLG_BRUSH" on the settings; OK writes
// the three values back and returns true.
bool RunBrushDialog(BRUSH_SETTINGS& settings, int nMaxSize, Point pt, bool bSizeOnly);
// The size label of a shrunk brush icon: the text in the default face at 10, bold, in skin
// colour 1, at the icon's top-left corner.
bool PaintBrushLabel(CTarnholtImage8* pIcon, const wchar_t* szText);
// Registers both with the brush; the program calls it once at start-up.
void InstallBrushDialog();
