/*
 * Collects six film-look sliders into one parameter record and previews it. A value change goes
 * through Preview to OnPreview, which refills m_param and passes it to RunPreview;
 * RecordHistoryStep stores a copy of what OnPreview last filled in. All six sliders must be found
 * first, since OnPreview reads them without a check.
 */
#include "FilmFilter.h"

#include <cmath>

bool CFilmFilter::OnInitDialog() {
  if (!CFilterDialog::OnInitDialog()) return false;
  // The raw range -10 to 10 at scale 10 is shown as -1.0 to 1.0 Ev.
  m_exposure = SetUpSlider(kExposureID, -10, 10, 0, kExposureScale, L"Ev");
  m_dynamic = SetUpSlider(kDynamicID, -70, 30, 0);
  m_temperature = SetUpSlider(kTemperatureID, -1500, 1500, 0, 1, L"K");
  m_boost = SetUpSlider(kBoostID, -50, 50, 0);
  m_sharpness = SetUpSlider(kSharpnessID, -50, 50, 0);
  // Grain keeps the slider's own range, 0 to 100.
  m_grain = dynamic_cast<CSliderSprite*>(GetDlgItem(kGrainID));
  if (!m_exposure || !m_dynamic || !m_temperature || !m_boost || !m_sharpness || !m_grain) return false;
  Preview();
  return true;
}

bool CFilmFilter::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  if (pMes && pMes->nMsg == SPM_VALUE_CHANGED) Preview();
  return CFilterDialog::ProcessMessage(pMes);
}

void CFilmFilter::OnPreview() {
  // Rounded: the shown value times the scale is the slider's whole raw value.
  m_param.m_nExposure = int32_t(std::lround(m_exposure->GetValue() * kExposureScale));
  m_param.m_nDynamic = int32_t(m_dynamic->GetValue());
  m_param.m_nTemperature = int32_t(m_temperature->GetValue());
  m_param.m_nColorBoost = int32_t(m_boost->GetValue());
  m_param.m_nGrain = int32_t(m_grain->GetValue());
  m_param.m_nSharpness = int32_t(m_sharpness->GetValue());
  RunPreview(&m_alg, &m_param);
}

void CFilmFilter::RecordHistoryStep() {
  CAFilmAdjust::_PARAM_ stored = m_param.StoredCopy();
  Backup(L"hisFilmAdjust", kStepKind, &stored, sizeof(stored));
}
