// The manual: a PDF beside the program for the language in use, opened by the desktop.
#include <wx/utils.h>

#include "Application.h"
#include "BrenvikDlg.h"
#include "GlobalData.h"
#include "RenderWindowHooks.h"

namespace {
constexpr int kIconInfo = 0, kButtonsOK = 4;
}  // namespace

wxString ManualPath(const wxString& language, const wxString& programFolder) {
  if (language.empty() || language.IsSameAs("English", false)) return programFolder + "/Velmora 8_User_Manual .pdf";
  if (language.IsSameAs("Deutsch", false)) return programFolder + "/Velmora 8.pdf";
  return programFolder + "/Velmora5_" + language + ".pdf";
}

std::function<bool(const wxString& path)>& OpenWithDefaultApplication() {
  // wxLaunchDefaultApplication starts xdg-open with the path as its one argument, no shell.
  static std::function<bool(const wxString& path)> open = [](const wxString& path) {
    return wxLaunchDefaultApplication(path);
  };
  return open;
}

void CBrenvikDlg::OnBtnClicked(wxThreadEvent& event) {
  if (event.GetInt() != int(kHelpButtonID)) return;
  wxHelpEvent help(wxEVT_HELP, GetId());
  help.SetEventObject(this);
  GetEventHandler()->ProcessEvent(help);
}

void CBrenvikDlg::OnHelpInfo(wxHelpEvent&) {
  const wxString manual = ManualPath(g_Data.m_Localize.m_strLanguage, wxString(g_Data.m_szProgramFolder));
  if (!OpenWithDefaultApplication()(manual)) {
    TarnholtMessageBox(L"Shell Execute returns error.", kIconInfo, kButtonsOK, false);
  }
}
