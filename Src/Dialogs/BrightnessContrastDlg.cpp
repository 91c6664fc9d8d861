/*
 * Turns two sliders into one parameter record: a value notice previews with it, and the history
 * step stores a copy made from it.
 */
#include "BrightnessContrastDlg.h"

bool CBrightnessContrastDlg::OnInitDialog() {
  if (!CFilterDialog::OnInitDialog()) return false;
  m_bri = SetUpSlider(kBrightnessID, -100, 100, 0);
  m_con = SetUpSlider(kContrastID, -100, 100, 0);
  return m_bri && m_con;
}

bool CBrightnessContrastDlg::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  if (pMes && pMes->nMsg == SPM_VALUE_CHANGED) Preview();
  return CFilterDialog::ProcessMessage(pMes);
}

void CBrightnessContrastDlg::OnPreview() {
  if (!UpdateData(true)) return;
  m_param.m_nBrightness = int(m_bri->GetValue());
  m_param.m_nContrast = int(m_con->GetValue());
  RunPreview(&m_alg, &m_param);
}

void CBrightnessContrastDlg::OnApply() {
  CFilterDialog::OnApply();
  // Set without a notice, so zeroing the sliders does not start a new preview over the result just
  // applied.
  m_bri->SetValue(0, false);
  m_con->SetValue(0, false);
}

void CBrightnessContrastDlg::RecordHistoryStep() {
  CBrightnessContrast::_PARAM_ stored = m_param.StoredCopy();
  Backup(L"hisBricon", kStepKind, &stored, sizeof(stored));
}
