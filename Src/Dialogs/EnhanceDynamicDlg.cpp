/*
 * Runs the enhancement from four sliders and three method radios, with previews held back until
 * m_bPreviewDue is set. OnFirstPreviewDue sets it, either from the delayed call or at once; from
 * then on a slider or radio message previews through OnPreview, which fills m_param from the
 * controls. RecordHistoryStep stores a copy of that m_param.
 */
#include "EnhanceDynamicDlg.h"

#include "MemIDList.h"
#include "RenderWindow.h"
#include "SCheckBox.h"

bool CEnhanceDynamicDlg::OnInitDialog() {
  if (!CFilterDialog::OnInitDialog()) return false;
  m_shadow = dynamic_cast<CSliderSprite*>(GetDlgItem(kShadowID));
  m_highlight = dynamic_cast<CSliderSprite*>(GetDlgItem(kHighlightID));
  m_sliderRadius = SetUpSlider(kRadiusID, 0, 100, 10);
  m_sliderEnhance = SetUpSlider(kEnhanceID, 0, 100, 50);
  if (!m_shadow || !m_highlight || !m_sliderRadius || !m_sliderEnhance) return false;
  // Shadow and highlight keep the slider's own range; each reports its start value.
  m_shadow->SetValue(50, true);
  m_highlight->SetValue(50, true);
  UpdateInterface();
  // Without a top window there is nothing to run the delayed call, so the first preview is due at
  // once.
  if (!m_pTopWnd) {
    OnFirstPreviewDue();
    return true;
  }
  // A waiting call goes with the window, not with the dialog: it asks after the dialog first.
  const unsigned int id = m_nMemID;
  // The id is captured by value because reading m_nMemID through this would already touch a dialog
  // that may be gone.
  m_pTopWnd->CallAfterDelay(kFirstPreviewDelay, [this, id] {
    if (g_MemID.IsMemValid(id)) OnFirstPreviewDue();
  });
  return true;
}

void CEnhanceDynamicDlg::OnFirstPreviewDue() {
  // A non-zero result means the dialog has been closed while its object still exists, which the id
  // test alone does not catch.
  if (GetResult() != 0) return;
  m_bPreviewDue = true;
  Preview();
}

void CEnhanceDynamicDlg::UpdateInterface() {
  const struct {
    unsigned int id;
    int method;
  } radios[] = {{kCurveID, CEnhanceDynamic::METHOD_CURVE},
                {kBlendingID, CEnhanceDynamic::METHOD_BLENDING},
                {kHDRID, CEnhanceDynamic::METHOD_HDR}};
  for (const auto& radio : radios) {
    if (auto* box = dynamic_cast<CSCheckBox*>(GetDlgItem(radio.id))) box->SetCheck(m_nMethod == radio.method);
  }
  m_sliderEnhance->Enable(m_nMethod == CEnhanceDynamic::METHOD_HDR);
  m_sliderRadius->Enable(m_nMethod == CEnhanceDynamic::METHOD_HDR);
}

bool CEnhanceDynamicDlg::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  if (pMes) {
    switch (pMes->nMsg) {
      case SPM_VALUE_CHANGED: Preview(); break;
      case SPM_CHECK_TOGGLED: {
        const unsigned long long id = pMes->wParam;
        if (id == kHDRID || id == kBlendingID || id == kCurveID) {
          m_nMethod = id == kHDRID       ? CEnhanceDynamic::METHOD_HDR
                      : id == kBlendingID ? CEnhanceDynamic::METHOD_BLENDING
                                          : CEnhanceDynamic::METHOD_CURVE;
          UpdateInterface();
          Preview();
        }
        break;
      }
      default: break;
    }
  }
  return CFilterDialog::ProcessMessage(pMes);
}

void CEnhanceDynamicDlg::OnPreview() {
  // Changes made during the wait are not lost: the first preview reads the sliders and m_nMethod
  // as they stand then.
  if (!m_bPreviewDue) return;
  m_param.m_nMethod = m_nMethod;
  m_param.m_nShadow = int32_t(m_shadow->GetValue());
  m_param.m_nHighlight = int32_t(m_highlight->GetValue());
  m_param.m_nRadius = int32_t(m_sliderRadius->GetValue());
  m_param.m_nEnhance = int32_t(m_sliderEnhance->GetValue());
  RunPreview(&m_alg, &m_param);
}

void CEnhanceDynamicDlg::RecordHistoryStep() {
  CEnhanceDynamic::_PARAM_ stored = m_param.StoredCopy();
  Backup(L"hisEnhanceDynamic", kStepKind, &stored, sizeof(stored));
}
