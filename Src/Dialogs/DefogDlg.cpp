/*
 * Previews the haze removal with the slider's amount, anew at each value change, and records the
 * parameters of the latest preview.
 */
#include "DefogDlg.h"

bool CDefogDlg::OnInitDialog() {
  if (!CFilterDialog::OnInitDialog()) return false;
  m_amount = SetUpSlider(kAmountID, 0, 100, 50);
  if (!m_amount) return false;
  // OnPreview reads m_amount, so the slider must exist by now.
  Preview();
  return true;
}

bool CDefogDlg::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  if (pMes && pMes->nMsg == SPM_VALUE_CHANGED) Preview();
  return CFilterDialog::ProcessMessage(pMes);
}

void CDefogDlg::OnPreview() {
  m_param.m_nWindow = CDefog::DIALOG_WINDOW;
  m_param.m_nStrength = int32_t(m_amount->GetValue());
  RunPreview(&m_filter, &m_param);
}

void CDefogDlg::RecordHistoryStep() { Backup(L"hisDefog", kStepKind, &m_param, sizeof(m_param)); }
