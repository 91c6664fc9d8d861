#pragma once
// The album's photo list: the thumbnails of the folder page's current folder, right of the
// folders and below the toolbar. On top of the photo list it brings the context menu and the
// menu bar's enabling, the routing of the album commands to the file operations, the keys, the
// double-click rule, thumbnail sizes on Ctrl+wheel, the EXIF tip over a thumbnail and the EXIF
// dialog, dragging files out, the corner mark and the preview's list of photos.
// User-interface thread.
#include <string>

#include "PhotoFileOperations.h"
#include "PhotoList.h"
#include "SMenu.h"

class CSAlbumPage;
class CSAlbumPreview;
class CSSearchPage;

class CSAlbumPhotoList : public CSPhotoList {
 public:
  // GetSelectedPhotoNumber's bits.
  static constexpr int kPhotos = 1, kFolders = 2;
  // The album commands of the list's menus and of the page's toolbar.
  static constexpr unsigned int kFirstCommand = 101, kView = 101, kDevelop = 102, kBatch = 103, kTurnLeft = 104,
                                kTurnRight = 105, kRotateAsExif = 106, kRename = 107, kDelete = 108, kCopy = 109,
                                kCut = 110, kPaste = 111, kProperty = 112, kTags = 113, kPasteTag = 121,
                                kNewFolder = 122, kBatchPrint = 131, kMaskFile = 132, kMaskWizard = 133,
                                kLastCommand = 198, kRefresh = 1011;
  // The multi-photo merges, which the page runs.
  static constexpr unsigned int kNoiseMerge = 2001, kExposureMerge = 2002, kStereoMerge = 2003;
  static constexpr unsigned int kMenuID = 100;
  // The folder page's new-folder button.
  static constexpr unsigned int kNewFolderButton = 18;
  // The tip's lines stack this many pixels each, above the EXIF mark and a gap.
  static constexpr int kTipLineHeight = 14, kTipGap = 10;
  static constexpr size_t kTipNameChars = 49;

  CSAlbumPhotoList();
  ~CSAlbumPhotoList() override;

  void SetOwner(CSAlbumPage* page) { m_pAlbumPage = page; }
  CSAlbumPage* GetOwner() const { return m_pAlbumPage; }
  // Borrowed; without them the commands that need them do nothing, and without a search page
  // no keyword node is selected.
  void SetFileOperations(IPhotoFileOperations* operations) { m_pFileOps = operations; }
  void SetSearchPage(CSSearchPage* page) { m_pSearchPage = page; }
  CSSearchPage* GetSearchPage() const { return m_pSearchPage; }

  // The menu sprite, "camera.png" and the Escape, F2 and F5 hotkeys; false when any fails.
  bool OnCreate() override;
  // With true the list's registry id goes, so that messages for it are dropped.
  void Free(bool bFlag) override;
  bool ShowFocus() override { return false; }
  bool OnUpdateMenu(UpdateMenuEvent& event) override;
  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;
  void OnKeyDown(KeyEvent& event) override;
  void OnLButtonDbClk(Point pt, MouseEvent& event) override;
  void OnLButtonDown(Point pt, MouseEvent& event) override;
  void OnRButtonDown(Point pt, MouseEvent& event) override;
  void OnMouseWheel(Point pt, short delta) override;
  void OnMouseMove(Point pt, MouseEvent& event) override;
  bool OnDropFile(Point pt, const wxArrayString& files) override;
  // The base background with the camera in the bottom-right corner.
  void OnEraseBackGround() override;

  // The selected photos (bit 0) plus the selected folders (bit 1).
  int GetSelectedPhotoNumber(int what) const;
  // The selected photos' paths in list order; with folders, also every other selected item
  // whose name does not begin with "." (so never "..").
  wxArrayString BuildSelectedFileList(bool withFolders) const;
  // The base's item, with what the photo database knows of the photo until the loader reads
  // the file itself.
  CPhotoItem* AddPhotoItem(int nType, const wchar_t* szPath);
  // The same with the photo's modification time known, as GetFileLastModifyTime gives it.
  CPhotoItem* AddPhotoItem(int nType, const wchar_t* szPath, const _SYSTEMTIME& modified);
  // Fills menu with the album commands, enabled by what is selected.
  void PreparePopupMenu(CSMenu* menu);
  // The preview's photos are the list's, in list order, folders left out; the photo at index
  // becomes its current one.
  void PrepareViewItems(int index, CSAlbumPreview* preview);
  // The EXIF tip of a photo over its EXIF mark; item may be one freed meanwhile, so only while
  // nItemID, its registry id when the hover was posted, is still live.
  void ShowTip(bool show, CPhotoItem* item, uint32_t nItemID);
  // The EXIF dialog of the photo at index; nothing when its metadata cannot be read.
  void ShowExifDetail(int index);
  // Every photo selected, every folder not.
  void SelectAll();

  bool IsCutMarked() const { return m_bCut; }
  void SetCutMark(bool cut) { m_bCut = cut; }

  CSMenu m_Menu;
  CTarnholtImage8 m_bmpCamera;

 private:
  void OnCommand(unsigned int id);
  // What a command needs: (P, F) the selected photos and folders.
  bool IsCommandEnabled(unsigned int id, int photos, int folders) const;
  bool ClipboardHoldsFiles() const;
  // A hotkey of the list reaches it twice while it has the focus: as a hotkey and as the
  // focus's key. True for the second delivery of one press.
  bool IsSecondDelivery(const KeyEvent& event);

  CSAlbumPage* m_pAlbumPage = nullptr;
  IPhotoFileOperations* m_pFileOps = nullptr;
  CSSearchPage* m_pSearchPage = nullptr;
  // Set by a cut that put the files on the clipboard, cleared by a copy.
  bool m_bCut = false;
  int m_nLastHotkey = 0;
  long m_nLastHotkeyTime = 0;
};

// The EXIF tip's text for a photo's name and record: the name, then the lines that the record
// has data for. lines gets the count of lines after the name.
std::wstring ExifTipText(const wchar_t* name, const CMetaData::EXIF_INFO& info, int* lines);
