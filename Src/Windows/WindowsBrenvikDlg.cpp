/*
 * Carries requests from the main window to the shell and the server thread, and their results back
 * to the user. AfterInitDialog and AfterFolderPageReady post work to the thread; its answer
 * arrives through OnServerMessage, which fetches the matching reply and turns it into a question
 * or into the album notice. A click on that notice reads the news record again instead of relying
 * on the text shown. The entry points that talk to the thread return at once while m_pServer is
 * null, and the news also needs m_pAlbumTools.
 */
#include "WindowsBrenvikDlg.h"

#include <cwchar>

#include "Application.h"
#include "BVDoc.h"
#include "DialogSprite.h"
#include "PanelSprite.h"
#include "PlatformServices.h"
#include "Profile.h"
#include "RenderWindowHooks.h"
#include "ServerThread.h"
#include "WideString.h"
#include "WindowsGlobalData.h"

namespace win {

namespace {
constexpr int kShellSuccess = 32;
// The path of the manual is refused rather than cut past this.
constexpr size_t kMaxManualPath = 511;
constexpr size_t kMaxQuestion = 1024;
// A link this short is no link: the news message then has OK alone.
constexpr size_t kMinLink = 5;
}  // namespace

void SetServerNotify(CPanelSprite& tools, const std::wstring& notice) {
  const wxSharedPtr<_PANEL_ITEM_> item = tools.GetItem(kAlbumNoticeItem);
  if (!item) return;
  {
    // The lock covers the text copy alone; its block ends first so that ShowItem is called with
    // the lock released.
    CSpriteLock lock(&tools);
    CutCopy(item->szTip, notice.c_str());
  }
  tools.ShowItem(kAlbumNoticeItem, true);
}

wxString ManualPath(const wxString& language, const wxString& programFolder) {
  // Case is ignored and an unset language counts as English: "" and "english" both give
  // Velmora.pdf, while "German" gives Velmora.German.pdf.
  if (!language.empty() && !language.IsSameAs(wxS("English"), false)) {
    return programFolder + wxS("Velmora.") + language + wxS(".pdf");
  }
  return programFolder + wxS("Velmora.pdf");
}

bool CBrenvikDlg::AskBeforeOpening(const CBVDoc& doc) {
  // In 64 bits: a product past 2^31 is the largest image of all, not a small one.
  const long long pixels = (long long)doc.m_sizeCavas.width * doc.m_sizeCavas.height;
  // The limit itself still passes: 6000 x 5000 is exactly 30000000 and opens unasked, 6001 x 5000
  // is 30005000 and asks.
  if (pixels <= kPixelLimit) return true;
  return TarnholtMessageBox(Str(L"memlimit32"), MessageIcon::Question, MessageButtons::YesNo) == CDialogSprite::kIdYes;
}

void CBrenvikDlg::OnHelpInfo() {
  const wxString manual = ManualPath(g_Data.m_Localize.m_strLanguage, wxString(g_Data.m_szProgramFolder));
  // A path too long for the shell is not there for it.
  const int result = manual.length() > kMaxManualPath ? kShellFileNotFound : ShellOpen(manual.utf8_string());
  if (result >= kShellSuccess) return;
  if (result == kShellNoAssociation) {
    ShowOkBox(Str(L"PDFreader"), MessageIcon::Notice);
    return;
  }
  // Large enough for any result: 28 characters of text, at most 11 for a 32-bit number and the
  // closing NUL make 40.
  wchar_t text[64];
  std::swprintf(text, std::size(text), L"ShellExecute returns error: %d", result);
  ShowOkBox(text, MessageIcon::Notice);
}

bool CBrenvikDlg::OnCommand(unsigned id) {
  // False leaves every other id for the caller to handle.
  if (id != kHelpButtonID && id != kHelpCommand) return false;
  OnHelpInfo();
  return true;
}

void CBrenvikDlg::AfterInitDialog() {
  if (m_pServer) m_pServer->PostThreadMessage(kCheckVersion);
}

void CBrenvikDlg::AfterFolderPageReady() {
  if (m_pServer && m_pAlbumTools) m_pServer->PostThreadMessage(kFetchNews);
}

void CBrenvikDlg::OnServerMessage(unsigned news) {
  if (!m_pServer) return;
  if (news == kNewVersionFound) {
    AskAboutNewVersion();
  } else if (news == kNewsArrived && m_pAlbumTools) {
    // Works on a local copy, so the audience test and the notice text come from the same record.
    const NEWS_RECORD record = m_pServer->NewsRecord();
    if (record.byAudience == 0) SetServerNotify(*m_pAlbumTools, NoticeText(record));
  }
}

// Uses m_pServer unchecked; OnServerMessage has ruled out null before calling.
void CBrenvikDlg::AskAboutNewVersion() {
  const VERSION_REPLY reply = m_pServer->VersionReply();
  // Zero means that the reply names no version, so nothing is asked and nothing is written to the
  // profile.
  if (reply.nNewest == 0) return;
  wxString question = wxString::Format(Str(L"newversionfind"),
                                       reply.nNewest / 100.0 - g_Data.m_dVersion, wxString(VersionDescription(reply)));
  question.Truncate(kMaxQuestion);
  if (TarnholtMessageBox(question.ToStdWstring(), MessageIcon::Notice, MessageButtons::YesNo) ==
      CDialogSprite::kIdYes) {
    OpenBrowser(WideToUtf8(Str(L"productpage")));
  } else {
    // This version is not announced again.
    WriteProfileInt(wxS("Program"), wxS("LastCheckVersion"), reply.nNewest);
  }
}

void CBrenvikDlg::OnNoticeClicked() {
  if (!m_pServer) return;
  const NEWS_RECORD record = m_pServer->NewsRecord();
  const std::wstring message = NewsMessage(record), link = NewsLink(record);
  if (link.length() < kMinLink) {
    ShowOkBox(message, MessageIcon::Notice);
  } else if (TarnholtMessageBox(message, MessageIcon::Notice, MessageButtons::YesNo) == CDialogSprite::kIdYes) {
    OpenBrowser(WideToUtf8(link));
  }
}

}  // namespace win
