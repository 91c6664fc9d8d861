#pragma once
// The paint brush: paints the chosen colour into the current layer, or, with Shift held on a
// floating layer, erases the layer's opacity (the eraser). Each stroke is one undo step; the
// colour is kept in the settings.
#include "PaintTool.h"
#include "Pixel.h"

class CFreePaintTool : public CPaintTool {
 public:
  static constexpr unsigned int kColorItem = 30010;
  static constexpr int kSwatchSize = 24;
  static constexpr int kEraserCursor = 24;

  CFreePaintTool();

  // Shift on a floating layer switches to the eraser, its release back; on the base layer the
  // brush keeps painting colour.
  bool OnKeyStateChanged(KeyEvent& event) override;
  // Reads the colour ("FreePaintTool" "R", "G", "B").
  bool OnEnterTool() override;
  void OnLeaveTool() override;
  // With the colour button beside the brush button.
  bool Create(unsigned int nID, CTarnholtImage8* pIcon, const wchar_t* pszName) override;
  // The colour button opens the colour picker.
  void ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;
  void OnUpdateImage() override;
  void OnPaintEnd() override;
  void OnSaveHistory() override;

  // The colour button shows m_Color.
  void UpdateColor();

  CPixel16 m_Color{65535, 65535, 65535, 65535};  // linear 16-bit
  bool m_bEraser = false;

 private:
  // The colour came from the settings on entering, so leaving may write it back.
  bool m_bColorRead = false;
  CTarnholtImage8 m_Swatch;
};
