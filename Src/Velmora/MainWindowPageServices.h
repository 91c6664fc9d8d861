#pragma once
// What the tab frame and the pages ask of the main window: opening a file or a project in a new
// page, closing a page, and rewriting the crash-recovery status after the pages changed. The main
// window answers; headless tests give their fake window these answers instead.
#include <wx/string.h>

class CBVDoc;
class CSEditPage;
class CSTabPage;

class CMainWindowServices {
 public:
  virtual ~CMainWindowServices() = default;

  // Opens a page: an image file (kind 0), or the file a document came from (kinds 1 and 2).
  // The page opened or brought forward, or null.
  virtual CSEditPage* DevelopFile(const wchar_t* path, int kind, CBVDoc* doc, unsigned action) = 0;
  // Opens a project file in a new page; reports its own failures.
  virtual bool LoadProject(const wxString& path) = 0;
  // Closes an edit or mask page; false when the page refused.
  virtual bool OnClosePage(CSTabPage* page) = 0;
  // Rewrites the crash-recovery status file.
  virtual void OnEditPageChanged() = 0;
};
