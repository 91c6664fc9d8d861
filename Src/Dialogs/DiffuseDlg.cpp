/*
 * Drives the glow filter from four sliders and a two-way mode switch. Slider and mode messages
 * lead through Preview to OnPreview, which copies the controls into m_param and hands it with
 * m_filter to RunPreview. RecordHistoryStep stores a copy of that same m_param, so the step
 * carries the values OnPreview last filled in. OnInitDialog must have found the sliders before any
 * of this runs.
 */
#include "DiffuseDlg.h"

#include <algorithm>

#include "SCheckBox.h"

bool CDiffuseDlg::OnInitDialog() {
  if (!CFilterDialog::OnInitDialog()) return false;
  m_radius = SetUpSlider(kRadiusID, 0, 250, 30, 10, L"%");
  m_amount = dynamic_cast<CSliderSprite*>(GetDlgItem(kAmountID));
  m_highlight = dynamic_cast<CSliderSprite*>(GetDlgItem(kHighlightID));
  m_shadow = dynamic_cast<CSliderSprite*>(GetDlgItem(kShadowID));
  if (!m_radius || !m_amount || !m_highlight || !m_shadow) return false;
  m_amount->SetValue(kAmount, true);
  m_highlight->SetValue(0, true);
  UpdateInterface();
  return true;
}

void CDiffuseDlg::UpdateInterface() {
  if (auto* normal = dynamic_cast<CSCheckBox*>(GetDlgItem(kNormalID))) normal->SetCheck(!m_bHighlightMode);
  if (auto* highlight = dynamic_cast<CSCheckBox*>(GetDlgItem(kHighlightModeID))) highlight->SetCheck(m_bHighlightMode);
  m_shadow->Enable(!m_bHighlightMode);
}

bool CDiffuseDlg::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  if (pMes) {
    switch (pMes->nMsg) {
      case SPM_VALUE_CHANGED: Preview(); break;
      case SPM_CHECK_TOGGLED:
        if (pMes->wParam == kNormalID || pMes->wParam == kHighlightModeID) {
          m_bHighlightMode = pMes->wParam == kHighlightModeID;
          UpdateInterface();
          Preview();
        }
        break;
      default: break;
    }
  }
  return CFilterDialog::ProcessMessage(pMes);
}

void CDiffuseDlg::OnPreview() {
  m_param.m_bHighlight = m_bHighlightMode;
  const int side = m_pDst ? int(std::min(m_pDst->m_nWidth, m_pDst->m_nHeight)) : 0;
  // The slider's value is a percentage: with a shorter side of 600 and 3.0 shown, 600 * 3.0 / 300
  // gives 6. Without m_pDst the side is 0, and so is the radius.
  m_param.m_dRadius = side * m_radius->GetValue() / 300.0;
  m_param.m_nAmount = int32_t(m_amount->GetValue());
  m_param.m_nHighlight = int32_t(m_highlight->GetValue());
  m_param.m_nShadow = int32_t(m_shadow->GetValue());
  RunPreview(&m_filter, &m_param);
}

void CDiffuseDlg::ResetParameters() {
  m_radius->SetValue(kRadius, true);
  m_amount->SetValue(kAmount, true);
  m_highlight->SetValue(0, true);
  m_shadow->SetValue(0, true);
}

void CDiffuseDlg::RecordHistoryStep() {
  CDiffuseFilter::_PARAM_ stored = m_param.StoredCopy();
  Backup(L"hisDiffuse", kStepKind, &stored, sizeof(stored));
}
