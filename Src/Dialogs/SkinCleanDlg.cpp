/*
 * Drives the skin smoothing filter from four sliders, two boxes and a colour picked from the
 * photo. Changes to sliders and boxes ask for a preview, and OnPreview copies the whole state into
 * the parameter record before it runs the filter. That same record is what the history step
 * stores.
 */
#include "SkinCleanDlg.h"

bool CSkinCleanDlg::OnInitDialog() {
  if (!CFilterDialog::OnInitDialog()) return false;
  m_pink = dynamic_cast<CSliderSprite*>(GetDlgItem(kPinkID));
  m_light = SetUpSlider(kLightID, -3, 7, 0);
  m_radius = SetUpSlider(kRadiusID, 1, 16, 4);
  m_amount = SetUpSlider(kAmountID, 0, 100, 50);
  const _CTRL_INFO_* frame = GetCtrlInfo(kPickFrameID);
  // OnPreview reads all four sliders without testing them, so the dialog refuses to open if one is
  // absent.
  if (!m_pink || !m_light || !m_radius || !m_amount || !frame) return false;
  AddUpdateDataPair(kNRMethodID, &m_bNRMethod, DATA_UINT, 0, 0);
  AddUpdateDataPair(kFakeTextureID, &m_bFakeTexture, DATA_UINT, 0, 0);
  // A square item as high as the frame.
  if (!SetUpPicker(2, frame->rect.height)) return false;
  UpdateInterface();
  UpdateData(false);
  Preview();
  return true;
}

void CSkinCleanDlg::UpdateInterface() { UpdateSwatch(); }

bool CSkinCleanDlg::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  // A message the picker has handled skips the preview test here but still goes on to the base
  // class.
  if (pMes && !OnPickerMessage(*pMes)) {
    if (pMes->nMsg == SPM_VALUE_CHANGED ||
        (pMes->nMsg == SPM_CHECK_TOGGLED && (pMes->wParam == kNRMethodID || pMes->wParam == kFakeTextureID)))
      Preview();
  }
  return CFilterDialog::ProcessMessage(pMes);
}

void CSkinCleanDlg::OnPreview() {
  if (!UpdateData(true)) return;
  m_param.m_nRadius = int32_t(m_radius->GetValue());
  m_param.m_nAmount = int32_t(m_amount->GetValue());
  m_param.m_nLight = int32_t(m_light->GetValue());
  m_param.m_nPink = int32_t(m_pink->GetValue());
  m_param.m_bNRMethod = m_bNRMethod ? 1 : 0;
  m_param.m_bFakeTexture = m_bFakeTexture ? 1 : 0;
  m_param.m_SkinColor = m_clrSample;
  RunPreview(&m_filter, &m_param);
}

void CSkinCleanDlg::ResetParameters() {
  m_pink->SetValue(0, true);
  m_light->SetValue(0, true);
  m_amount->SetValue(50, true);
}

void CSkinCleanDlg::RecordHistoryStep() { Backup(L"hisSkin", kStepKind, &m_param, sizeof(m_param)); }
