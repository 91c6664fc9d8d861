/*
 * Carries the user's settings from the profile into a dialog and back. Opening copies the stored
 * values into members, binds them to their controls and shows them; after OK, RunSettingsDialog
 * writes the same members to the profile, so both halves meet in the members. A control that is
 * absent or of the wrong type makes the opening fail.
 */
#include "SettingsDlg.h"

#include "Application.h"
#include "EditSprite.h"
#include "GlobalData.h"

bool CSettingsDlg::OnInitDialog() {
  if (!CDialogSprite::OnInitDialog()) return false;
  m_bAnimation = g_bAnimation ? 1 : 0;
  m_bAutoWizard = unsigned(g_Data.GetProfileInt(L"Editor", L"AutoWizard", 1, true));
  m_bFilmForRAW = unsigned(g_Data.GetProfileInt(L"Editor", L"FilmForRAW", 1, true));
  m_bDbClickForEdit = unsigned(g_Data.GetProfileInt(L"Editor", L"DbClickForEdit", 0, true));
  const struct {
    unsigned int id;
    unsigned int* value;
  } kBoxes[] = {{kAnimationID, &m_bAnimation},
                {kAutoWizardID, &m_bAutoWizard},
                {kFilmForRAWID, &m_bFilmForRAW},
                {kDbClickForEditID, &m_bDbClickForEdit}};
  for (const auto& box : kBoxes) {
    const _CTRL_INFO_* info = GetCtrlInfo(box.id);
    if (!info || info->type != CTRL_TYPE_CHECK) return false;
    AddUpdateDataPair(box.id, box.value, DATA_UINT, 0, 0);
  }
  const _CTRL_INFO_* host = GetCtrlInfo(kTaskHostID);
  if (!host || host->type != CTRL_TYPE_EDIT) return false;
  // The type check just above is what makes this unchecked cast valid.
  static_cast<CEditSprite*>(host->pSprite)->SetMaxLen(kMaxHostLength);
  wxString value;
  g_Data.GetProfileString(wxS("TaskService"), wxS("Host"), wxEmptyString, value, true);
  m_strTaskHost = value.wc_str();
  AddUpdateDataPair(kTaskHostID, &m_strTaskHost, DATA_STRING, 0, 0);
  GetDlgItem(kAutoWizardID)->ShowSprite(false);
  // Runs after the last AddUpdateDataPair, because it fills the controls from the registered
  // pairs.
  UpdateData(false);
  ArrangeOKCancel();
  return true;
}

bool RunSettingsDialog() {
  CSettingsDlg dialog;
  if (!dialog.Create(L"IDD_DLG_SETTING", Rect()) || dialog.DoModal() != CDialogSprite::kIdOK) return false;
  g_bAnimation = dialog.m_bAnimation != 0;
  g_Data.WriteProfileInt(L"Editor", L"AutoWizard", int(dialog.m_bAutoWizard), true);
  g_Data.WriteProfileInt(L"Program", L"Animation", g_bAnimation ? 1 : 0, true);
  g_Data.WriteProfileInt(L"Editor", L"FilmForRAW", int(dialog.m_bFilmForRAW), true);
  g_Data.WriteProfileInt(L"Editor", L"DbClickForEdit", int(dialog.m_bDbClickForEdit), true);
  wxString host(dialog.m_strTaskHost.c_str());
  // Trim edits the string in place, first the right end and then the left, so a host of nothing
  // but blanks is stored as empty.
  g_Data.WriteProfileString(wxS("TaskService"), wxS("Host"), host.Trim(true).Trim(false), true);
  return true;
}
