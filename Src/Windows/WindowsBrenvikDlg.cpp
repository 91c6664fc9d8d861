#include "WindowsBrenvikDlg.h"

#include <cwchar>

#include "Application.h"
#include "BVDoc.h"
#include "PlatformServices.h"
#include "RenderWindowHooks.h"
#include "WindowsGlobalData.h"

namespace win {

namespace {
constexpr int kIconInfo = 0, kIconQuestion = 1, kButtonsOK = 4, kButtonsYesNo = 5, kAnswerYes = 5103;
constexpr int kShellSuccess = 32;
// The path of the manual is refused rather than cut past this.
constexpr size_t kMaxManualPath = 511;
}  // namespace

wxString ManualPath(const wxString& language, const wxString& programFolder) {
  if (!language.empty() && !language.IsSameAs(wxS("English"), false)) {
    return programFolder + wxS("Velmora.") + language + wxS(".pdf");
  }
  return programFolder + wxS("Velmora.pdf");
}

bool CBrenvikDlg::AskBeforeOpening(const CBVDoc& doc) {
  // In 64 bits: a product past 2^31 is the largest image of all, not a small one.
  const long long pixels = (long long)doc.m_sizeCavas.width * doc.m_sizeCavas.height;
  if (pixels <= kPixelLimit) return true;
  return TarnholtMessageBox(g_App.m_StringTab.Str(L"memlimit32"), kIconQuestion, kButtonsYesNo, false) == kAnswerYes;
}

void CBrenvikDlg::OnHelpInfo() {
  const wxString manual = ManualPath(g_Data.m_Localize.m_strLanguage, wxString(g_Data.m_szProgramFolder));
  // A path too long for the shell is not there for it.
  const int result = manual.length() > kMaxManualPath ? kShellFileNotFound : ShellOpen(manual.utf8_string());
  if (result >= kShellSuccess) return;
  if (result == kShellNoAssociation) {
    TarnholtMessageBox(g_App.m_StringTab.Str(L"PDFreader"), kIconInfo, kButtonsOK, false);
    return;
  }
  wchar_t text[64];
  std::swprintf(text, std::size(text), L"ShellExecute returns error: %d", result);
  TarnholtMessageBox(text, kIconInfo, kButtonsOK, false);
}

bool CBrenvikDlg::OnCommand(unsigned id) {
  if (id != kHelpButtonID && id != kHelpCommand) return false;
  OnHelpInfo();
  return true;
}

}  // namespace win
