#pragma once
// The album's photo list: the thumbnails of the folder page's current folder, right of the
// folders and below the toolbar. This much of it is built: the counts of what is selected, the
// preview's list of photos and an empty album menu. Its context menu, commands, keys, double
// click rule and EXIF tips are not built yet. User-interface thread.
#include "PhotoList.h"

class CSAlbumPage;
class CSAlbumPreview;
class CSMenu;

class CSAlbumPhotoList : public CSPhotoList {
 public:
  // GetSelectedPhotoNumber's bits.
  static constexpr int kPhotos = 1, kFolders = 2;
  // The album commands of the list's menus and of the page's toolbar.
  static constexpr unsigned int kFirstCommand = 101, kDevelop = 102, kMaskWizard = 133, kLastCommand = 198;

  void SetOwner(CSAlbumPage* page) { m_pAlbumPage = page; }
  CSAlbumPage* GetOwner() const { return m_pAlbumPage; }

  // The selected photos (bit 0) plus the selected folders (bit 1).
  int GetSelectedPhotoNumber(int what) const;
  // The preview's photos are the list's, in list order, folders left out; the photo at index
  // becomes its current one.
  void PrepareViewItems(int index, CSAlbumPreview* preview);
  // Fills menu with the album commands; empty until they are built.
  void PreparePopupMenu(CSMenu* menu);
  // The album commands (101 to 198) arrive here; until their operations are built the list
  // only keeps the last one and answers false.
  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;

  unsigned int m_nLastCommand = 0;

 private:
  CSAlbumPage* m_pAlbumPage = nullptr;
};
