/*
 * Lets the user pick an opacity and a blend mode. A click on the mode button opens a popup menu
 * filled by the main window services; the chosen entry comes back to this dialog as a menu
 * command, which ProcessMessage turns into m_nBlendMode and UpdateInterface into the button's
 * caption.
 */
#include "FilterBlendDlg.h"

#include "Application.h"
#include "BlendPixel.h"
#include "MainWindowServices.h"
#include "RenderWindow.h"

const wchar_t* BlendModeKey(int mode) {
  switch (mode) {
    case BLEND_DARKEN: return L"bmdarken";
    case BLEND_LIGHTEN: return L"bmlighten";
    case BLEND_MULTIPLY: return L"bmmul";
    case BLEND_SCREEN: return L"bmscreen";
    case BLEND_OVERLAY: return L"bmoverlay";
    case BLEND_HARDLIGHT: return L"bmhardlight";
    case BLEND_SOFTLIGHT: return L"bmsoftlight";
    case BLEND_DIFFERENCE: return L"bmdif";
    // A mode without its own case is captioned as normal.
    default: return L"bmnormal";
  }
}

CFilterBlendDlg::CFilterBlendDlg() = default;

CFilterBlendDlg::~CFilterBlendDlg() = default;

bool CFilterBlendDlg::OnInitDialog() {
  if (!CDialogSprite::OnInitDialog()) return false;
  // The pair has to be registered before UpdateData runs below.
  AddUpdateDataPair(kOpacitySlider, &m_nOpacity, DATA_INT_RANGE, 100, 0);
  m_mode = dynamic_cast<CSButton*>(GetDlgItem(kModeButton));
  if (m_mode) m_mode->SetComboMode();
  if (!m_menuBlend.Create(nullptr, m_pTopWnd, 2, Rect(0, 0, 100, 100), 201)) return false;
  UpdateData(false);
  UpdateInterface();
  return true;
}

void CFilterBlendDlg::UpdateInterface() {
  if (m_mode) m_mode->SetText(Str(BlendModeKey(m_nBlendMode)));
}

void CFilterBlendDlg::PopupBlendMenu() {
  IMainWindowServices* services = MainWindowServices();
  if (!m_mode || !m_pTopWnd || !services) return;
  services->PrepareMenu(&m_menuBlend, kBlendMenuKind, nullptr, nullptr);
  // The menu opens at the button's top right corner, converted to the top window's coordinates.
  const Point corner = m_mode->ClientToTop(Point(m_mode->m_rectInParent.width, 0));
  m_pTopWnd->PopupMenu(&m_menuBlend, corner, true, false, this);
}

bool CFilterBlendDlg::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  if (pMes && pMes->nMsg == SPM_MENU_COMMAND && pMes->wParam >= kModeCommandFirst &&
      pMes->wParam <= kModeCommandLast) {
    // Commands are numbered in mode order, so kModeCommandFirst + 3 selects mode 3.
    m_nBlendMode = uint16_t(pMes->wParam - kModeCommandFirst);
    UpdateInterface();
  } else if (pMes && pMes->nMsg == SPM_BTNCLICKED && pMes->wParam == kModeButton) {
    PopupBlendMenu();
  }
  return CDialogSprite::ProcessMessage(pMes);
}
