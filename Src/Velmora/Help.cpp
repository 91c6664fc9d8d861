// The manual: a PDF beside the program for the language in use, opened by the desktop.
#include <wx/filefn.h>
#include <wx/utils.h>

#include "Application.h"
#include "BrenvikDlg.h"
#include "GlobalData.h"
#include "RenderWindowHooks.h"
#include "SMessageDlg.h"

wxString ManualPath(const wxString& language, const wxString& programFolder) {
  if (language.empty() || language.IsSameAs("English", false)) return programFolder + "/Velmora 8_User_Manual .pdf";
  if (language.IsSameAs("Deutsch", false)) return programFolder + "/Velmora 8.pdf";
  return programFolder + "/Velmora5_" + language + ".pdf";
}

std::function<bool(const wxString& path)>& OpenWithDefaultApplication() {
  // The desktop's opener, xdg-open, started without a shell: the path, spaces and all, is its
  // one argument. Found first, since a program that cannot start is only told in its child.
  static std::function<bool(const wxString& path)> open = [](const wxString& path) {
    wxString search, opener;
    if (!wxGetEnv("PATH", &search) || !wxFindFileInPath(&opener, search, "xdg-open")) return false;
    const wxScopedCharBuffer program = opener.utf8_str(), file = path.utf8_str();
    const char* const argv[] = {program.data(), file.data(), nullptr};
    return wxExecute(argv, wxEXEC_ASYNC) > 0;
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
  const CStringTab& strings = g_App.m_StringTab;
  if (!wxFileExists(manual)) {
    TarnholtMessageBox(wxString::Format(strings.Str(L"manualmissing"), manual).ToStdWstring(), CSMessageDlg::ICON_ERROR,
                       CSMessageDlg::BUTTONS_OK, false);
  } else if (!OpenWithDefaultApplication()(manual)) {
    TarnholtMessageBox(strings.Str(L"manualnoopener"), CSMessageDlg::ICON_NOTICE, CSMessageDlg::BUTTONS_OK, false);
  }
}
