#pragma once
// The chroma-key page's settings panel: the picker button and its colour picker, the hue range
// round the key, the edge refinement, reflection removal and feather values, the apply and
// batch buttons (both disabled until there is something to apply) and the mask-level
// histogram. User-interface thread.
#include <cstdint>

#include "ColorPicker.h"
#include "MaskLevels.h"
#include "Pixel.h"
#include "SButton.h"
#include "STabFrame.h"

class CBlueMaskPage;

class CBlueMaskParamPage : public CSTabPage {
 public:
  static constexpr unsigned int kPickerID = 1, kBatchID = 1009, kApplyID = 1010;
  // The hue range's tags at the start, below and above the key's hue.
  static constexpr int kHueLeft = 5000, kHueRight = 3333;

  explicit CBlueMaskParamPage(const wchar_t* name);
  ~CBlueMaskParamPage() override;

  // Needs m_pPage.
  bool OnCreate() override;
  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;

  void UpdateCurve(const CTarnholtImage16* pImage);
  void UpdateInterface() {}
  // The hue range shows the range round this colour.
  void SetSampleColor(CPixel16 colour) { m_clrSample = colour; }
  int GetLeftValue() const { return m_nHueLeft; }
  int GetRightValue() const { return m_nHueRight; }

  CBlueMaskPage* m_pPage = nullptr;  // borrowed; set by the page before creation
  CColorPicker m_Picker;
  CSButton m_btnPicker;
  CSButton m_btnBatch;
  CSButton m_btnApply;
  int m_nHueLeft = kHueLeft;
  int m_nHueRight = kHueRight;
  CPixel16 m_clrSample;
  // The sliders' values.
  double m_fFeather = 0;
  double m_fEdgeRefine = 2;
  double m_fReflection = 0;
  MASK_LEVELS m_Levels{};
  // The view's show mode when the picker was chosen; the picker gives it back as it leaves.
  // Negative before.
  int m_nSavedShowMode = -1;
};
