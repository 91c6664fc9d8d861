/*
 * Turns the slider's value into a blur radius in pixels and previews it. A slider change or unit
 * switch leads to OnPreview, which computes m_dRadius and hands it to the filter; the history step
 * stores that same member. UpdateInterface has to run before the first preview, as it sets the
 * slider's range.
 */
#include "AdvBlurDlg.h"

#include <algorithm>

#include "Application.h"

double AdvBlurRadius(bool bPixelUnit, double dValue, int nShortSide) {
  // At 30 percent a short side of 1000 gives 1000 * 30 / 300 = 100 pixels.
  const double radius = bPixelUnit ? dValue : nShortSide * dValue / 300.0;
  // A zero radius would blur nothing at all.
  return radius == 0 ? 0.1 : radius;
}

bool CAdvBlurDlg::OnInitDialog() {
  if (!CFilterDialog::OnInitDialog()) return false;
  m_radius = dynamic_cast<CSliderSprite*>(GetDlgItem(kRadiusID));
  m_unit = dynamic_cast<CSButton*>(GetDlgItem(kUnitID));
  if (!m_radius || !m_unit) return false;
  m_unit->SetComboMode();
  UpdateInterface();
  Preview();
  return true;
}

void CAdvBlurDlg::UpdateInterface() {
  if (m_bPixelUnit) {
    m_unit->SetText(Str(L"dlginpixel"));
    m_radius->SetRange(1, 320, 5, 10, L"");
  } else {
    m_unit->SetText(Str(L"dlginpercent"));
    m_radius->SetRange(1, 60, 1, 1, L"%");
  }
}

void CAdvBlurDlg::OnSetUnit() {
  m_bPixelUnit = !m_bPixelUnit;
  UpdateInterface();
}

bool CAdvBlurDlg::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  if (pMes) {
    switch (pMes->nMsg) {
      case SPM_VALUE_CHANGED: Preview(); break;
      case SPM_BTNCLICKED:
        if (pMes->wParam == kUnitID) {
          OnSetUnit();
          Preview();
        }
        break;
      default: break;
    }
  }
  return CFilterDialog::ProcessMessage(pMes);
}

void CAdvBlurDlg::OnPreview() {
  // Without a target the side is 0, so percent units end at the fallback of 0.1.
  const int side = m_pDst ? int(std::min(m_pDst->m_nWidth, m_pDst->m_nHeight)) : 0;
  m_dRadius = AdvBlurRadius(m_bPixelUnit, m_radius->GetValue(), side);
  RunPreview(&m_filter, &m_dRadius);
}

void CAdvBlurDlg::ResetParameters() {
  m_bPixelUnit = true;
  UpdateInterface();
  Preview();
}

void CAdvBlurDlg::RecordHistoryStep() { Backup(L"hisAdvBlur", kStepKind, &m_dRadius, sizeof(m_dRadius)); }
