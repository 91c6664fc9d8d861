/*
 * Edits a width to height ratio with its lock, and keeps named ratios in a preset file. Values
 * pass between the controls and the members through UpdateData, which refuses a zero on the way
 * in. The preset menu is rebuilt and sorted at each opening, and its commands come back through
 * ProcessMessage to add, remove or choose a preset.
 */
#include "LockRatioDlg.h"

#include <cwchar>

#include "Application.h"
#include "DialogSprite.h"
#include "RenderWindow.h"
#include "RenderWindowHooks.h"

// Case is ignored, so "Wide" and "wide" count as one preset. The same order serves the menu's
// sorting and the search for an existing name.
int CompareLockRatio(const LOCK_RATIO* a, const LOCK_RATIO* b) {
  // The names come from a file: never read past the field.
  wchar_t left[LOCK_RATIO::kNameChars + 1] = {}, right[LOCK_RATIO::kNameChars + 1] = {};
  // The copies are one character longer than the field and zeroed, so a name that fills the whole
  // field still ends.
  std::wmemcpy(left, a->szName, LOCK_RATIO::kNameChars);
  std::wmemcpy(right, b->szName, LOCK_RATIO::kNameChars);
  return wcscasecmp(left, right);
}

CLockRatioDlg::CLockRatioDlg() = default;

CLockRatioDlg::~CLockRatioDlg() = default;

bool CLockRatioDlg::OnInitDialog() {
  if (!CDialogSprite::OnInitDialog()) return false;
  if (!m_PresetFile.Load(kLockRatioFile)) return false;
  if (!m_PresetMenu.Create(nullptr, m_pTopWnd, kMenuID, Rect(0, 0, 100, 100), 201)) return false;
  // The lock is registered ahead of the numbers; the handling of its check box relies on that
  // order.
  AddUpdateDataPair(kLockID, &m_bLock, DATA_INT, 0, 0);
  AddUpdateDataPair(kWidthID, &m_nRatioW, DATA_UINT, 0, 0);
  AddUpdateDataPair(kHeightID, &m_nRatioH, DATA_UINT, 0, 0);
  UpdateData(false);
  UpdateInterface();
  ArrangeOKCancel();
  return true;
}

void CLockRatioDlg::UpdateInterface() {
  for (unsigned int id : {kWidthID, kHeightID}) {
    // This reads the member and not the box, so UpdateData must have run first.
    if (CDialogControl* edit = GetDlgItem(id)) edit->Enable(m_bLock != 0);
  }
}

bool CLockRatioDlg::UpdateData(bool bSave) {
  if (!CDialogSprite::UpdateData(bSave)) return false;
  // The base has already stored the values by now, so a refused zero stays in the members until
  // the next exchange.
  if (bSave && (m_nRatioW == 0 || m_nRatioH == 0)) {
    ShowOkBox(Str(L"Valuenotzero"), MessageIcon::Notice);
    return false;
  }
  return true;
}

void CLockRatioDlg::PopupPresetMenu() {
  CDialogControl* button = GetDlgItem(kPresetID);
  if (!button || !m_pTopWnd) return;
  m_PresetMenu.Free(false);
  // Sorting the stored list itself keeps menu and list in step: item i + 1 stands for m_rgItems[i]
  // when the command arrives.
  m_PresetFile.Sort(CompareLockRatio);
  const std::vector<LOCK_RATIO>& presets = m_PresetFile.m_rgItems;
  for (size_t i = 0; i < presets.size(); ++i) {
    wchar_t name[LOCK_RATIO::kNameChars + 1] = {};
    std::wmemcpy(name, presets[i].szName, LOCK_RATIO::kNameChars);
    m_PresetMenu.AddMenuItem(nullptr, unsigned(i + 1), name, nullptr, nullptr, nullptr, wxITEM_NORMAL);
  }
  if (!presets.empty()) m_PresetMenu.AddMenuItem(nullptr, 0, nullptr, nullptr, nullptr, nullptr, wxITEM_SEPARATOR);
  m_PresetMenu.AddMenuItem(nullptr, kAddCommand, Str(L"dlgAdd to preset"), nullptr, nullptr, nullptr,
                           wxITEM_NORMAL);
  m_PresetMenu.AddMenuItem(nullptr, kRemoveCommand, Str(L"Remove current"), nullptr, nullptr, nullptr,
                           wxITEM_NORMAL);
  const Point corner = button->ClientToTop(Point(button->m_rectInParent.width, 0));
  m_pTopWnd->PopupMenu(&m_PresetMenu, corner, true, true, this);
}

void CLockRatioDlg::OnAddToFile() {
  if (!UpdateData(true)) return;
  LOCK_RATIO record = {};
  record.nWidth = m_nRatioW;
  record.nHeight = m_nRatioH;
  wchar_t name[LOCK_RATIO::kMaxNameLength + 1] = {};
  if (!GetStringFromUser(name, LOCK_RATIO::kMaxNameLength, Str(L"dlgPreset"), Str(L"Give a name"),
                         Point(-1, -1)))
    return;
  std::wcsncpy(record.szName, name, LOCK_RATIO::kMaxNameLength);
  // An existing name gets the new numbers but keeps its stored spelling, and no second entry is
  // made.
  if (LOCK_RATIO* same = m_PresetFile.FindSame(CompareLockRatio, &record)) {
    same->nWidth = record.nWidth;
    same->nHeight = record.nHeight;
  } else {
    m_PresetFile.m_rgItems.push_back(record);
  }
  // A failed save keeps the change for this opening only; there is nothing better to offer.
  m_PresetFile.Save(kLockRatioFile);
}

void CLockRatioDlg::OnDeleteFromFile() {
  if (!UpdateData(true)) return;
  std::vector<LOCK_RATIO>& presets = m_PresetFile.m_rgItems;
  for (auto it = presets.begin(); it != presets.end(); ++it) {
    // The match is by numbers, not by name, and without reducing them: 4 x 6 does not match 2 x 3.
    // If two presets share the numbers, only the first one goes.
    if (it->nWidth == m_nRatioW && it->nHeight == m_nRatioH) {
      presets.erase(it);
      m_PresetFile.Save(kLockRatioFile);
      // The erase invalidates the iterator, so the loop must not go on.
      return;
    }
  }
}

void CLockRatioDlg::OnChoosePreset(size_t i) {
  if (i >= m_PresetFile.m_rgItems.size()) return;
  m_nRatioW = m_PresetFile.m_rgItems[i].nWidth;
  m_nRatioH = m_PresetFile.m_rgItems[i].nHeight;
  // Choosing a preset also turns the lock on, which enables both fields when UpdateInterface runs.
  m_bLock = 1;
  UpdateData(false);
  UpdateInterface();
}

bool CLockRatioDlg::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  if (pMes) {
    switch (pMes->nMsg) {
      case SPM_BTNCLICKED:
        if (pMes->wParam == kPresetID) PopupPresetMenu();
        break;
      case SPM_CHECK_TOGGLED:
        if (pMes->wParam == kLockID) {
          // The lock is exchanged first, so it follows the box even when the numbers after it
          // are refused.
          UpdateData(true);
          UpdateInterface();
        }
        break;
      case SPM_MENU_COMMAND:
        if (pMes->pSender == &m_PresetMenu) {
          const unsigned long long command = pMes->wParam;
          // The two fixed commands are tested before the range of preset ids, which start at 1;
          // the separator's 0 matches nothing.
          if (command == kRemoveCommand) {
            OnDeleteFromFile();
          } else if (command == kAddCommand) {
            OnAddToFile();
          } else if (command >= 1 && command <= m_PresetFile.m_rgItems.size()) {
            OnChoosePreset(size_t(command - 1));
          }
        }
        break;
      default: break;
    }
  }
  return CDialogSprite::ProcessMessage(pMes);
}
