#pragma once
// The film look of the current layer: exposure (in tenths of a stop), dynamic range, colour
// temperature, colour boost, sharpness and grain. The edit page also opens it by itself after a
// RAW photo. OK records one replayable step of kind 1 carrying the 28-byte record, also with
// every slider at 0.
#include "FilmAdjust.h"
#include "FilterDialog.h"

class CFilmFilter : public CFilterDialog {
 public:
  static constexpr unsigned int kExposureID = 1024, kDynamicID = 1025, kTemperatureID = 1026;
  static constexpr unsigned int kBoostID = 1033, kSharpnessID = 1028, kGrainID = 1027;
  // The exposure slider counts tenths of a stop.
  static constexpr int kExposureScale = 10;
  static constexpr unsigned int kStepKind = 1;

  bool OnInitDialog() override;
  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;
  void OnPreview() override;
  void RecordHistoryStep() override;

  CSliderSprite* m_exposure = nullptr;
  CSliderSprite* m_dynamic = nullptr;
  CSliderSprite* m_temperature = nullptr;
  CSliderSprite* m_boost = nullptr;
  CSliderSprite* m_sharpness = nullptr;
  CSliderSprite* m_grain = nullptr;
  CAFilmAdjust m_alg;
  CAFilmAdjust::_PARAM_ m_param;
};
