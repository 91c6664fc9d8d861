/*
 * Runs a threshold filter from a method menu and three sliders. A menu choice or a slider change
 * asks for a preview, and OnPreview gathers the method and the slider values into m_param, which
 * RunPreview takes together with m_alg. RecordHistoryStep copies that same m_param, so a recorded
 * step holds the values of the last OnPreview. The controls must have been found before
 * UpdateInterface or OnPreview runs, because both use the pointers unchecked.
 */
#include "ThresholdDlg.h"

#include "Application.h"
#include "RenderWindow.h"

const wchar_t* ThresholdMethodKey(int nMethod) {
  static const wchar_t* const kKeys[CThresholdDlg::kMethods] = {L"TM_fix", L"TM_adaptive", L"TM_Diffuse",
                                                                L"TM_Halftone"};
  return nMethod >= 0 && nMethod < CThresholdDlg::kMethods ? kKeys[nMethod] : nullptr;
}

bool CThresholdDlg::OnInitDialog() {
  if (!CFilterDialog::OnInitDialog()) return false;
  m_method = dynamic_cast<CSButton*>(GetDlgItem(kMethodID));
  m_threshold = SetUpSlider(kThresholdID, 0, 100, 30);
  m_level = SetUpSlider(kLevelID, 0, 100, 0);
  m_size = SetUpSlider(kSizeID, 0, 100, 5);
  if (!m_method || !m_threshold || !m_level || !m_size) return false;
  m_method->SetComboMode();
  if (!m_menuMethod.Create(nullptr, m_pTopWnd, kMenuID, Rect(0, 0, 100, 100), 201)) return false;
  UpdateInterface();
  Preview();
  return true;
}

void CThresholdDlg::UpdateInterface() {
  if (const wchar_t* key = ThresholdMethodKey(m_nMethod)) m_method->SetText(Str(key));
  m_size->Enable(m_nMethod == CThreshold::METHOD_ADAPTIVE);
  // This comparison relies on the fixed and adaptive methods being numbered below METHOD_DIFFUSE;
  // a new method that needs these two sliders must be too.
  m_threshold->Enable(m_nMethod < CThreshold::METHOD_DIFFUSE);
  m_level->Enable(m_nMethod < CThreshold::METHOD_DIFFUSE);
}

void CThresholdDlg::OnSetMethod() {
  m_menuMethod.Free(false);
  for (int method = 0; method < kMethods; ++method)
    m_menuMethod.AddMenuItem(nullptr, kCmdFirst + unsigned(method), Str(ThresholdMethodKey(method)),
                             nullptr, nullptr, nullptr, wxITEM_NORMAL);
  if (!m_pTopWnd) return;
  const Rect& button = m_method->m_rectInParent;
  m_pTopWnd->PopupMenu(&m_menuMethod, ClientToTop(Point(button.GetRight(), button.y)), true, true, this);
}

bool CThresholdDlg::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  if (pMes) {
    switch (pMes->nMsg) {
      case SPM_VALUE_CHANGED: Preview(); break;
      case SPM_BTNCLICKED:
        if (pMes->wParam == kMethodID) OnSetMethod();
        break;
      case SPM_MENU_COMMAND:
        // Commands 200 to 203 stand for methods 0 to 3, so 202 selects method 2. The sender test
        // keeps out equal numbers coming from another menu.
        if (pMes->pSender == &m_menuMethod && pMes->wParam >= kCmdFirst && pMes->wParam < kCmdFirst + kMethods) {
          m_nMethod = int(pMes->wParam - kCmdFirst);
          UpdateInterface();
          Preview();
        }
        break;
      default: break;
    }
  }
  return CFilterDialog::ProcessMessage(pMes);
}

void CThresholdDlg::OnPreview() {
  m_param.nMethod = m_nMethod;
  m_param.nThreshold = int32_t(m_threshold->GetValue());
  m_param.nLevel = int32_t(m_level->GetValue());
  m_param.nSize = int32_t(m_size->GetValue());
  RunPreview(&m_alg, &m_param);
}

void CThresholdDlg::RecordHistoryStep() {
  CThreshold::_PARAM_ stored = m_param.StoredCopy();
  Backup(L"hisThreshold", kStepKind, &stored, sizeof(stored));
}
