// The manual: a PDF beside the program (or in the install's documents) for the language in use,
// opened by the desktop.
#include <wx/app.h>
#include <wx/filefn.h>
#include <wx/process.h>
#include <wx/utils.h>

#include <functional>
#include <utility>

#include "Application.h"
#include "BrenvikDlg.h"
#include "Folders.h"
#include "GlobalData.h"
#include "RenderWindowHooks.h"

wxString ManualPath(const wxString& language, const wxString& programFolder) {
  if (language.empty() || language.IsSameAs("English", false)) return programFolder + "/Velmora 8_User_Manual .pdf";
  if (language.IsSameAs("Deutsch", false)) return programFolder + "/Velmora 8.pdf";
  return programFolder + "/Velmora5_" + language + ".pdf";
}

namespace {
// The opener's end, heard on the user-interface thread: a status other than 0 means that no
// program took the file (xdg-open exits 3 when it finds none, 4 when the start failed).
class COpenerProcess : public wxProcess {
 public:
  explicit COpenerProcess(std::function<void()> failed) : m_fnFailed(std::move(failed)) {}
  void OnTerminate(int, int status) override {
    // Outside the toolkit's child watch: the failure may open a modal box.
    if (status != 0 && m_fnFailed && wxTheApp) wxTheApp->CallAfter(m_fnFailed);
    delete this;
  }

 private:
  std::function<void()> m_fnFailed;
};
}  // namespace

std::function<bool(const wxString& path, std::function<void()> failed)>& OpenWithDefaultApplication() {
  // The desktop's opener, xdg-open, started without a shell: the path, spaces and all, is its
  // one argument. Found first, since a program that cannot start is only told in its child.
  static std::function<bool(const wxString& path, std::function<void()> failed)> open =
      [](const wxString& path, std::function<void()> failed) {
        wxString search, opener;
        if (!wxGetEnv("PATH", &search) || !wxFindFileInPath(&opener, search, "xdg-open")) return false;
        const wxScopedCharBuffer program = opener.utf8_str(), file = path.utf8_str();
        const char* const argv[] = {program.data(), file.data(), nullptr};
        auto* const process = new COpenerProcess(std::move(failed));
        if (wxExecute(argv, wxEXEC_ASYNC, process) > 0) return true;
        delete process;
        return false;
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
  const wxString folder = wxString::FromUTF8(ManualFolder(wxString(g_Data.m_szProgramFolder).utf8_string()));
  const wxString manual = ManualPath(g_Data.m_Localize.m_strLanguage, folder);
  if (!wxFileExists(manual)) {
    ShowOkBox(wxString::Format(Str(L"manualmissing"), manual).ToStdWstring(), MessageIcon::Error);
    return;
  }
  // The opener comes back at once; whether a viewer took the manual only its exit says.
  const auto noViewer = [manual] {
    ShowOkBox(wxString::Format(Str(L"manualnoviewer"), manual).ToStdWstring(), MessageIcon::Notice);
  };
  if (!OpenWithDefaultApplication()(manual, noViewer)) {
    ShowOkBox(Str(L"manualnoopener"), MessageIcon::Notice);
  }
}
