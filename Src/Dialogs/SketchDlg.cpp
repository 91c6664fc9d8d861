/*
 * Feeds two sliders and a colour box into the sketch filter. A changed control asks for a preview,
 * which gathers the parameters afresh; the history step then stores a copy of the parameters last
 * gathered.
 */
#include "SketchDlg.h"

#include <cmath>

// The exponent runs from 2 to 6 as the accuracy falls; 75 gives 2 + 4 * 25 / 100 = 3, so a step of
// 8. Adding 0.5 rounds, since the cast alone truncates.
int SketchToneStep(double dAccuracy) { return int(std::pow(2.0, 2 + 4 * (100 - dAccuracy) / 100) + 0.5); }

bool CSketchDlg::OnInitDialog() {
  if (!CFilterDialog::OnInitDialog()) return false;
  m_detail = SetUpSlider(kDetailID, CSketchSim::MIN_SMOOTH, CSketchSim::MAX_SMOOTH, 2);
  m_accuracy = dynamic_cast<CSliderSprite*>(GetDlgItem(kAccuracyID));
  if (!m_detail || !m_accuracy) return false;
  m_accuracy->SetValue(75, true);
  AddUpdateDataPair(kColorfulID, &m_bColorful, DATA_UINT, 0, 0);
  return true;
}

bool CSketchDlg::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  if (pMes && (pMes->nMsg == SPM_VALUE_CHANGED || pMes->nMsg == SPM_CHECK_TOGGLED)) Preview();
  return CFilterDialog::ProcessMessage(pMes);
}

void CSketchDlg::OnPreview() {
  UpdateData(true);
  m_param.m_bColor = m_bColorful != 0;
  m_param.m_nStep = SketchToneStep(m_accuracy->GetValue());
  m_param.m_nSmooth = int32_t(m_detail->GetValue());
  RunPreview(&m_filter, &m_param);
}

void CSketchDlg::RecordHistoryStep() {
  CSketchSim::_PARAM_ stored = m_param.StoredCopy();
  Backup(L"hisSketch", kStepKind, &stored, stored.nSize);
}
