/*
 * Puts star glints on a photo from a chosen shape, four sliders and a choice between two colour
 * modes. The large and small shape images are loaded while the dialog opens, and the first preview
 * is asked for after that because it needs them. Later messages update the shape or mode, refresh
 * the checked controls and preview again. Each preview copies the chosen shape into a channel that
 * the filter parameters point to.
 */
#include "StarlightDlg.h"

#include "Application.h"
#include "MainWindowServices.h"
#include "ShapeStrip.h"

CStarlightDlg::CStarlightDlg() = default;

CStarlightDlg::~CStarlightDlg() = default;

bool CStarlightDlg::OnInitDialog() {
  if (!CFilterDialog::OnInitDialog()) return false;
  m_radius = SetUpSlider(kRadiusID, 1, 64, 32);
  m_highlight = dynamic_cast<CSliderSprite*>(GetDlgItem(kHighlightID));
  m_amount = dynamic_cast<CSliderSprite*>(GetDlgItem(kAmountID));
  m_rotate = SetUpSlider(kRotateID, 0, 360, 0);
  const _CTRL_INFO_* panel = GetCtrlInfo(kPanelFrameID);
  // The two radios are tested here because UpdateInterface casts and uses them with no test of its
  // own.
  if (!m_radius || !m_highlight || !m_amount || !m_rotate || !panel ||
      !dynamic_cast<CSCheckBox*>(GetDlgItem(kOriginalID)) || !dynamic_cast<CSCheckBox*>(GetDlgItem(kColorfulID)))
    return false;
  m_highlight->SetValue(50, true);
  m_amount->SetValue(50, true);
  if (!m_panelAperture.Create(this, nullptr, kPanelID, panel->rect, 2)) return false;
  m_rgpChild.push_back(&m_panelAperture);
  m_panelAperture.SetBackground(0);
  if (!FillShapePanel(&m_panelAperture, L"starlight.png", kShapes, 1, &m_listAperture, &m_listApertureSmall,
                      &m_nCellSize))
    return false;
  UpdateInterface();
  Preview();
  return true;
}

void CStarlightDlg::UpdateInterface() {
  CheckShapeItem(&m_panelAperture, kShapes, m_nAperture);
  dynamic_cast<CSCheckBox*>(GetDlgItem(kOriginalID))->SetCheck(!m_bColorful);
  // The two radios are set to opposite states from one flag, so exactly one of them is checked.
  dynamic_cast<CSCheckBox*>(GetDlgItem(kColorfulID))->SetCheck(m_bColorful);
}

bool CStarlightDlg::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  if (pMes) {
    switch (pMes->nMsg) {
      case SPM_VALUE_CHANGED: Preview(); break;
      case SPM_CHECK_TOGGLED:
        // The radio stands for its mode whatever its checked flag says.
        if (pMes->wParam == kColorfulID || pMes->wParam == kOriginalID) {
          m_bColorful = pMes->wParam == kColorfulID;
          UpdateInterface();
          Preview();
        }
        break;
      case SPM_PANEL_ITEM_CLICKED:
        // The item number becomes an index into the shape list in OnPreview, so numbers from 6 up
        // are ignored.
        if (pMes->wParam < unsigned(kShapes)) {
          m_nAperture = int(pMes->wParam);
          UpdateInterface();
          Preview();
        }
        break;
      default: break;
    }
  }
  return CFilterDialog::ProcessMessage(pMes);
}

void CStarlightDlg::OnPreview() {
  // The shape is rebuilt only here, while the thread is idle.
  if (!m_chnAperture.DuplicateFrom(m_listAperture[m_nAperture], 1)) return;
  // The parameters hold the channel's address, not its pixels, so the channel is a member that
  // outlives this call. If the shape could not be copied, the method has already returned and no
  // preview starts.
  m_param.m_pShape = &m_chnAperture;
  m_param.m_nRadius = int32_t(m_radius->GetValue());
  m_param.m_nHighlight = int32_t(m_highlight->GetValue());
  m_param.m_nAmount = int32_t(m_amount->GetValue());
  m_param.m_bColorful = m_bColorful;
  m_param.m_dAngle = ShapeAngle(m_rotate->GetValue());
  RunPreview(&m_alg, &m_param);
}

void CStarlightDlg::OnApply() {
  // The base applies first, while the sliders still hold the user's values; resetting them earlier
  // would change what is applied. The chosen shape and colour mode stay.
  CFilterDialog::OnApply();
  m_radius->SetValue(32, true);
  m_rotate->SetValue(0, true);
  m_highlight->SetValue(50, true);
  m_amount->SetValue(50, true);
}

void CStarlightDlg::RecordHistoryStep() {
  // Not replayable: the step carries no kind and no record.
  if (m_bRecordHistory && m_pHistory) m_pHistory->Backup(12, -1, Str(L"hisStarlight"), false, 0, nullptr, 0);
}
