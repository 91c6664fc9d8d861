#pragma once
// The album's folder page, the one tab of the album's folder frame: which folder the photo
// list shows. This much of it is built: it goes to a folder, lists its subfolders and photos
// into the photo list and tells the album page, which has the folder watched. Its folder tree,
// breadcrumb, buttons and favourites are not built yet. User-interface thread.
#include <wx/string.h>

#include "STabFrame.h"

class CSAlbumPage;
class CSAlbumPhotoList;

class CSFolderPage : public CSTabPage {
 public:
  CSFolderPage() : CSTabPage(L"") {}

  void SetPhotoList(CSAlbumPhotoList* list) { m_pPhotoList = list; }
  void SetAlbumPage(CSAlbumPage* page) { m_pAlbumPage = page; }

  // Goes to the stored album folder, else the home folder. False when neither can be listed.
  bool Init();
  // A folder path ending in "/" becomes the current folder and is listed. False, nothing
  // changed, for a path that is not a folder or does not fit a photo item's path.
  bool GotoPathAsString(const wxString& path);
  // The current folder's path, or "" when there is none; a path that does not fit gives "".
  void GetCurPath(wchar_t* buffer, unsigned int size) const;
  // Fills the photo list from the current folder: ".." below the file-system root, the
  // subfolders, then the photos, without hidden entries and links. With reset the list starts
  // afresh; otherwise the items of entries still there are kept with their thumbnails.
  void UpdateList(bool reset);
  // The current folder changed on disk.
  void OnNodeChange(bool relist);
  void RefreshNode() {}
  // The removable volumes changed; until the folder tree is built, this only counts.
  void RefreshRoot() { ++m_nRootRefreshes; }

  bool RenderBaseLayer(unsigned int tick) override;

  wxString m_strCurPath;  // ends in "/"; empty before the first folder
  int m_nRootRefreshes = 0;

 private:
  CSAlbumPhotoList* m_pPhotoList = nullptr;
  CSAlbumPage* m_pAlbumPage = nullptr;
};
