#pragma once
// What the Windows front end's main window does differently from the toolkit build's: it asks
// before opening a very large image and opens the PDF manual through the shell.
#include <wx/string.h>

class CBVDoc;

namespace win {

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
};

// "Velmora.pdf" in the program folder (which ends with its separator), or
// "Velmora.<language>.pdf" for a language other than English.
wxString ManualPath(const wxString& language, const wxString& programFolder);

}  // namespace win
