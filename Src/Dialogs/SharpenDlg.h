#pragma once
// Advanced sharpening: unsharp masking whose added contrast follows a response curve the user
// shapes over the size of the local difference, with the radius in pixels or relative to the
// picture, an amount, four presets (one of which the caller may have applied at opening), and
// OK recording a replayable step of the record and the compressed curve.
#include <cstdint>

#include "CurveBox.h"
#include "FilterDialog.h"
#include "SButton.h"
#include "Sharpen.h"

// Gives the box the points of sharpen response n: 0 to 2 the general curve, 3 the texture
// curve, which adds nothing to differences of 2000 and more; another n keeps the points. The
// table is rebuilt either way, under the box's lock when bLock (a shown box).
void PrepareSharpenCurve(CCurveBox& box, int n, bool bLock);
// The blur radius for the slider's value: pixels as they stand, or else the shorter side of
// the image times the value over 300; a radius of exactly 0 becomes 0.1.
double SharpenRadius(bool bPixelUnit, double value, Size image);

class CSharpenDlg : public CFilterDialog {
 public:
  static constexpr unsigned int kRadiusID = 1130, kAmountID = 1118, kUnitID = 1132, kPresetID = 1052;
  static constexpr unsigned int kCurveFrameID = 1123, kCurveID = 9990, kMenuID = 9991;
  // The preset menu: pixel sharpening, sensor, contrast, texture.
  static constexpr unsigned int kPresetPixel = 201, kPresetCCD = 202, kPresetContrast = 203, kPresetTexture = 204;
  static constexpr unsigned short kStepKind = 25;

  CSharpenDlg();
  ~CSharpenDlg() override;

  bool OnInitDialog() override;
  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;
  void OnPreview() override;
  // The base's Apply, then the opening settings on the new source, previewed.
  void OnApply() override;
  // The record with the curve at the moment of OK.
  void RecordHistoryStep() override;

  void PrepareCurve(int n);
  // The unit button's text and the radius slider's range, its value reset.
  void UpdateInterface();
  void OnSetUnit();
  // Pops the preset menu up at the preset button.
  void OnPreset();
  // Presets 201 to 204; any other command does nothing.
  void ApplyPreset(unsigned int nCommand);

  bool m_bContrastPreset = false;
  CSharpen m_alg;
  // What the runs execute: m_alg, or a stand-in a test puts around it.
  CAlgorithm* m_pRun = &m_alg;
  CSharpen::_PARAM_ m_param;
  CSliderSprite* m_radius = nullptr;
  CSliderSprite* m_amount = nullptr;
  CSButton* m_unit = nullptr;
  CSButton* m_preset = nullptr;
  CCurveBox m_curve;
  CSMenu m_menuPreset;
  bool m_bPixelUnit = true;
  // What a run reads: the curve as it was when the run started, so that editing the curve
  // meanwhile cannot change that run's output.
  uint16_t m_rgRunCurve[65536] = {};
};
