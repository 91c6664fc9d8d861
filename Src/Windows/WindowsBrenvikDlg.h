#pragma once
// What the Windows front end's main window does differently from the toolkit build's: it asks
// before opening a very large image, opens the PDF manual through the shell, hands the server
// thread its version check and news and shows what comes back.
#include <string>

#include <wx/string.h>

class CBVDoc;
class CPanelSprite;

namespace win {

class CServerThread;

// The album page's notice item on its tool panel, created hidden.
constexpr unsigned kAlbumNoticeItem = 27;
// The Windows album page's notice: the item's tip (at most 255 characters) becomes the text and
// the item is shown. The item is an icon without a caption, so the tip is where its text reads.
void SetServerNotify(CPanelSprite& tools, const std::wstring& notice);

class CBrenvikDlg {
 public:
  // The main window's help button and the pages' help command.
  static constexpr unsigned kHelpButtonID = 101;
  static constexpr unsigned kHelpCommand = 21004;
  // Images with more pixels than this are asked about before they open.
  static constexpr long long kPixelLimit = 30000000;

  // DevelopFile's step after the document and its metadata are loaded and before the page joins
  // the tab frame: true to go on; false when the user declined a document above the pixel
  // limit, which then is freed with its page and nothing opens.
  static bool AskBeforeOpening(const CBVDoc& doc);

  // Opens the manual of the current language; a failure is told, the program goes on.
  void OnHelpInfo();
  // The help button and the help command open the manual; true when the id was one of them.
  bool OnCommand(unsigned id);

  // The end of OnInitDialog: the version check.
  void AfterInitDialog();
  // The album's folder page is ready: the news, when there is an album page.
  void AfterFolderPageReady();
  // Window message 3112 from the server thread: the new-version question or the news notice.
  void OnServerMessage(unsigned news);
  // A click on the album's notice item: the news message, with its link offered when it has
  // more than 4 characters; only a web address is opened, after Yes.
  void OnNoticeClicked();

  CServerThread* m_pServer = nullptr;
  // The album page's tool panel; null in the modes without an album page.
  CPanelSprite* m_pAlbumTools = nullptr;

 private:
  void AskAboutNewVersion();
};

// "Velmora.pdf" in the program folder (which ends with its separator), or
// "Velmora.<language>.pdf" for a language other than English.
wxString ManualPath(const wxString& language, const wxString& programFolder);

}  // namespace win
