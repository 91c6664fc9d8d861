#pragma once
// Stand-ins for parts of the program that are not built yet, each as small as the start-up
// needs it to be. Each goes when its real part lands:
// - CSAlbumPage and CSFolderPage: the album page with its folders (the album and folder
//   browsing); an empty page here.
// - The main window's services of BrenvikDlg.h (opening documents, closing pages, crash
//   recovery, the folder watcher, the plug-in exchange); their bodies are in StandIns.cpp.
#include "STabFrame.h"

class CSFolderPage {
 public:
  bool Init() { return true; }
};

// A page in the page colour of the frame it is in: the frame leaves the page area to its page.
class CStandInPage : public CSTabPage {
 public:
  using CSTabPage::CSTabPage;
  bool RenderBaseLayer(unsigned int tick) override;
};

class CSAlbumPage : public CStandInPage {
 public:
  explicit CSAlbumPage(const wchar_t* name) : CStandInPage(name) { m_nClassID |= SPRITE_KIND_ALBUM_PAGE; }

  CSFolderPage m_FolderPage;
};

