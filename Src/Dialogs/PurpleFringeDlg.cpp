/*
 * Drives the purple fringe filter from one of two modes, keeping the controls, the parameter
 * record and the preview in step. A mode change or a moved slider ends in Preview, and OnPreview
 * copies the sampled colour, both shifts and the mode into m_param. The history step stores that
 * same record.
 */
#include "PurpleFringeDlg.h"

#include "SCheckBox.h"

bool CPurpleFringeDlg::OnInitDialog() {
  if (!CFilterDialog::OnInitDialog()) return false;
  m_red = SetUpSlider(kRedID, -CPurpleFringe::MAX_SHIFT, CPurpleFringe::MAX_SHIFT, 0);
  m_blue = SetUpSlider(kBlueID, -CPurpleFringe::MAX_SHIFT, CPurpleFringe::MAX_SHIFT, 0);
  // UpdateInterface and OnPreview use both sliders unchecked, so a missing one must fail the
  // dialog here.
  if (!m_red || !m_blue || !SetUpPicker(1, kItemSide)) return false;
  UpdateInterface();
  Preview();
  return true;
}

void CPurpleFringeDlg::UpdateInterface() {
  const bool bAberration = m_nMode == MODE_ABERRATION;
  if (auto* fringe = dynamic_cast<CSCheckBox*>(GetDlgItem(kFringeID))) fringe->SetCheck(!bAberration);
  if (auto* aberration = dynamic_cast<CSCheckBox*>(GetDlgItem(kAberrationID))) aberration->SetCheck(bAberration);
  m_red->Enable(bAberration);
  m_blue->Enable(bAberration);
  m_panelPick.EnableItem(kItemPicker, bAberration ? 0 : 1);
  UpdateSwatch();
}

void CPurpleFringeDlg::SetMode(int nMode) {
  m_nMode = nMode;
  if (m_nMode == MODE_ABERRATION && m_bPicking) TogglePicking();
  UpdateInterface();
  Preview();
}

bool CPurpleFringeDlg::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  // Messages the picker consumed are not read again here, yet the base class still gets them.
  if (pMes && !OnPickerMessage(*pMes)) {
    if (pMes->nMsg == SPM_VALUE_CHANGED) Preview();
    if (pMes->nMsg == SPM_CHECK_TOGGLED && (pMes->wParam == kFringeID || pMes->wParam == kAberrationID))
      SetMode(pMes->wParam == kAberrationID ? MODE_ABERRATION : MODE_FRINGE);
  }
  return CFilterDialog::ProcessMessage(pMes);
}

void CPurpleFringeDlg::OnPreview() {
  m_param.m_FringeColor = m_clrSample;
  m_param.m_nRedShift = int32_t(m_red->GetValue());
  m_param.m_nBlueShift = int32_t(m_blue->GetValue());
  m_param.m_nMode = m_nMode;
  RunPreview(&m_filter, &m_param);
}

void CPurpleFringeDlg::RecordHistoryStep() {
  // Stores m_param as the last OnPreview filled it.
  Backup(L"hisPurpleFringe", kStepKind, &m_param, sizeof(m_param));
}
