#pragma once
// The chroma-key page's settings panel: the picker button with the backdrop colour picker it
// owns, the hue range round the sampled backdrop, the feather, edge-refine and reflection
// sliders, the mask-level curve over the last key's histogram, the batch button that keys a
// list of files the same way, and the apply button. It runs no algorithm itself: the page
// reads its controls when it keys and calls UpdateCurve when a key has ended.
// User-interface thread, except RenderBaseLayer.
#include <memory>

#include "AutoSchemeSteps.h"
#include "ColorPicker.h"
#include "CurveBox.h"
#include "SButton.h"
#include "SChromeRange.h"
#include "SStaticText.h"
#include "STabFrame.h"
#include "SliderSprite.h"

class CBlueMaskPage;

class CBlueMaskParamPage : public CSTabPage {
 public:
  static constexpr unsigned int kPickerID = 1, kHueRangeID = 1001, kFeatherID = 1002, kEdgeID = 1004,
                                kReflectionID = 1005, kCurveID = 1007, kBatchID = 1009, kApplyID = 1010,
                                kCaptionID = 9999;
  // The icon frames of the joined "history.png" and "inouttool.png" strips.
  static constexpr int kBatchFrame = 2, kApplyFrame = 8;
  static constexpr int kHistogramSide = 512;
  // The scheme step of a batch chroma key.
  static constexpr uint16_t kChromakeyStep = 38;

  explicit CBlueMaskParamPage(const wchar_t* name);
  ~CBlueMaskParamPage() override;

  // Needs m_pPage. False at the first control, tool or icon strip that cannot be made.
  bool OnCreate() override;
  bool RenderBaseLayer(unsigned int tick) override;
  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;

  // The colour picker becomes the page's tool (as its button does), the view's show mode kept
  // for its leaving.
  void SelectPicker();
  // Called by the page after each colour pick; the panel has nothing to refresh.
  void UpdateInterface() {}
  // Shows the key result's alpha as the curve's histogram, then shapes that alpha by the curve.
  void UpdateCurve(CTarnholtImage16* pResult);
  // The one-step scheme a batch keys with: the page's record as last used, with the current
  // level curve in its 256 bytes. Null when memory runs out.
  std::shared_ptr<CAutoSchemeSteps> MakeBatchScheme() const;
  // Keys a list of files with that scheme in the batch chroma-key dialog; the current photo
  // is saved with its key result as it stands.
  void OnBatchChromakey();

  CBlueMaskPage* m_pPage = nullptr;  // borrowed; set by the page before creation
  CColorPicker m_ColorPicker;
  CSButton m_btnPicker;
  CSButton m_btnBatch;
  CSChromeRange m_HueRange;
  CSStaticText m_txtSensitive;
  CSStaticText m_txtLevel;
  CSStaticText m_txtFeather;
  CSStaticText m_txtEdge;
  CSStaticText m_txtReflection;
  CSliderSprite m_sldFeather;
  CSliderSprite m_sldEdge;
  CSliderSprite m_sldReflection;
  CCurveBox m_CurveBox;
  CSButton m_btnApply;
  // The view's show mode when the picker was chosen; the picker gives it back as it leaves.
  int m_nSavedShowMode = 1;
  // A grey copy of the last key result, at most kHistogramSide on its longer side.
  CTarnholtImage16 m_HistogramImage;
};
