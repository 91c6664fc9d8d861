#pragma once
// What the dialogs need of the main window: the current edit page's document and undo history,
// the page area of its tab frame, the album's folder watch and its re-reading after a save, and
// a new page for a document a dialog made. The main window implements it and registers it when it
// is created; tests register a fake. User-interface thread.
#include <wx/string.h>

class CBVDoc;
class CSMenu;
class CSprite;

// The undo history of one document, as far as the dialogs record their steps in it.
class IDocumentHistory {
 public:
  // Appends a step after the current one: record type (255 the whole document, 12 one
  // layer's image), layer (-1 the current one), label, whether the step can be replayed by a
  // scheme, and then its step kind and parameter bytes. False when it could not be recorded.
  virtual bool Backup(int nType, int nLayer, const wchar_t* label, bool bAutomation, unsigned short nStepKind,
                      const unsigned char* pParam, int nParamSize) = 0;

 protected:
  ~IDocumentHistory() = default;
};

class IMainWindowServices {
 public:
  // Both null when the current page is not an edit page.
  virtual CBVDoc* GetCurEditingDoc() = 0;
  virtual IDocumentHistory* GetCurHistory() = 0;
  // The main tab frame, whose rectangle is the page area; null before it exists.
  virtual CSprite* GetMainTabFrame() = 0;
  // Empties pMenu and fills it with the edit workspace's pop-up menu of that kind (25: the
  // blend modes, commands 23000 + mode); ppSubMenus and pDoc as that kind needs them, else
  // null.
  virtual void PrepareMenu(CSMenu* pMenu, int nKind, CSMenu** ppSubMenus, CBVDoc* pDoc) = 0;
  // Keeps the current edit document's selection as a saved selection under name, replacing
  // one whose name differs at most in letter case. False when there is no edit page or
  // selection, or no memory.
  virtual bool AddMaskWithName(const wchar_t* name) = 0;
  // The album reads its current folder again, after a file may have been written there.
  virtual void RefreshCurDir() = 0;
  // The album's folder watch, suspended while a dialog writes many files: RemoveWatchDir
  // stops watching the album folder and returns it, ChangeWatchDir watches path instead and
  // returns the one watched before ("" for none). A main window without an album watches
  // nothing.
  virtual wxString RemoveWatchDir() { return wxString(); }
  virtual wxString ChangeWatchDir(const wxString& /*path*/) { return wxString(); }
  // Opens a document in a new edit page as the main window's DevelopFile does (kind 1: a copy of
  // doc, named path); false when no page was opened.
  virtual bool DevelopFile(const wchar_t* /*path*/, int /*kind*/, CBVDoc* /*doc*/) { return false; }
  // Before the program writes over, moves or removes path (a file, or a folder with all in
  // it): an open page whose undo reads its photo back from that file takes the picture into
  // its history first. A page that cannot goes on as it was; the change goes ahead either way.
  virtual void StorePhotoFiles(const wxString& /*path*/) {}

 protected:
  ~IMainWindowServices() = default;
};

// The registered services, or null; registering null withdraws them.
IMainWindowServices* MainWindowServices();
// The registered services' StorePhotoFiles, nothing without them. User-interface thread.
void StorePhotoFilesBeforeChange(const wxString& path);
void SetMainWindowServices(IMainWindowServices* pServices);
