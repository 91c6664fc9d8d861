#pragma once
// Stand-ins for parts of the program that are not built yet, each as small as the main window
// needs it to be. Each goes when its real part lands:
// - CSAlbumPage, CSFolderPage and CSAlbumPreview: the album page with its folders and its
//   full-size preview (the album and folder browsing); an empty page here that counts the
//   folder and volume changes it was told about.
#include "STabFrame.h"

class CSFolderPage {
 public:
  bool Init() { return true; }
};

// The album's full-size preview: shown or not.
class CSAlbumPreview {
 public:
  bool IsVisible() const { return m_bVisible; }
  void HideMe() { m_bVisible = false; }

  bool m_bVisible = false;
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
  // Counts SPM_ALBUM_DIR_CHANGED and SPM_ALBUM_VOLUMES_CHANGED.
  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;

  CSFolderPage m_FolderPage;
  CSAlbumPreview m_Preview;
  int m_nDirChanges = 0;
  int m_nVolumeChanges = 0;
};
