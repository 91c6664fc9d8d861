/*
 * Drives the noise reduction from an amount slider, two mode marks and a chroma box. A change of
 * any of them leads to Preview, and OnPreview gathers the controls into m_param before it runs the
 * filter. RecordHistoryStep stores a copy made from that same m_param, so the step carries the
 * values of the last preview.
 */
#include "NRDlg.h"

#include "SCheckBox.h"

bool CNRDlg::OnInitDialog() {
  if (!CFilterDialog::OnInitDialog()) return false;
  // UpdateInterface uses m_amount, so the slider has to exist before the first call.
  m_amount = SetUpSlider(kAmountID, 1, 100, EstimateAmount());
  if (!m_amount) return false;
  AddUpdateDataPair(kClearChromaID, &m_bClearChroma, DATA_UINT, 0, 0);
  UpdateInterface();
  UpdateData(false);
  Preview();
  return true;
}

int CNRDlg::EstimateAmount() { return m_filter.AutoGetAmount(&m_imgOrg); }

void CNRDlg::UpdateInterface() {
  const bool bTexture = m_nMode != MODE_CHROMA_ONLY;
  m_amount->Enable(bTexture);
  EnableControl(kClearChromaID, bTexture);
  if (auto* texture = dynamic_cast<CSCheckBox*>(GetDlgItem(kTextureID))) texture->SetCheck(m_nMode == MODE_TEXTURE);
  if (auto* chroma = dynamic_cast<CSCheckBox*>(GetDlgItem(kChromaOnlyID))) chroma->SetCheck(!bTexture);
}

bool CNRDlg::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  if (pMes) {
    switch (pMes->nMsg) {
      case SPM_VALUE_CHANGED: Preview(); break;
      case SPM_CHECK_TOGGLED:
        if (pMes->wParam == kTextureID || pMes->wParam == kChromaOnlyID) {
          m_nMode = pMes->wParam == kChromaOnlyID ? MODE_CHROMA_ONLY : MODE_TEXTURE;
          UpdateInterface();
          Preview();
        } else if (pMes->wParam == kClearChromaID) {
          Preview();
        }
        break;
      default: break;
    }
  }
  return CFilterDialog::ProcessMessage(pMes);
}

void CNRDlg::OnPreview() {
  UpdateData(true);
  m_param.m_nAmount = int32_t(m_amount->GetValue());
  // Chroma-only mode sets both flags whatever the disabled box holds; texture mode sets
  // m_bColorOnly to 0 and lets the box decide m_bCleanColor.
  m_param.m_bCleanColor = m_nMode == MODE_CHROMA_ONLY || m_bClearChroma ? 1 : 0;
  m_param.m_bColorOnly = m_nMode != MODE_TEXTURE ? 1 : 0;
  RunPreview(&m_filter, &m_param);
}

void CNRDlg::RecordHistoryStep() {
  CNoiseReductionNLM::_PARAM_ stored = m_param.StoredCopy();
  Backup(L"hisNR", kStepKind, &stored, sizeof(stored));
}
