#pragma once
// The album page, the main window's home page: folders on the left in a frame of their own,
// a toolbar strip above the photo list on the right, the full-size preview popping over the
// whole page and the program menu. It lays its children out, turns toolbar clicks and menu
// commands into calls on the list, the folder page, the preview and the main window, keeps the
// list's view mode and sort order in the profile, and opens new edit pages from the clipboard
// or from a project file. User-interface thread.
#include <functional>
#include <vector>

#include "ImageList.h"
#include "PanelSprite.h"
#include "SAlbumPhotoList.h"
#include "SAlbumPreview.h"
#include "SFolderPage.h"
#include "SSearchPage.h"
#include "SMenu.h"
#include "STabFrame.h"

class CAlgorithm;
class CPhotoItem;
struct SHAKE_MAP;

// The sums of a multi-photo average in the reference photo's coordinates: per pixel the sums of
// r, g and b and the number of photos that reached it. 32 bits each, so any number of photos
// averages without overflow.
struct MERGE_SUMS {
  int nWidth = 0, nHeight = 0;
  std::vector<uint32_t> rgbn;  // 4 per pixel, row by row
};

// The vertical frame of the album's folder page.
class CTabFolderFrame : public CSVerticalTabFrame {
 public:
  ~CTabFolderFrame() override;
  bool RenderBaseLayer(unsigned int tick) override;
};

class CSAlbumPage : public CSTabPage {
 public:
  // Child ids.
  static constexpr unsigned int kFolderFrameID = 100, kPhotoListID = 102, kToolBarID = 103, kMenuID = 105,
                                kPhotoMenuID = 106, kSystemMenuID = 107, kPreviewID = 109;
  // Toolbar items.
  static constexpr unsigned int kMenuItem = 0, kViewItem = 1, kDevelopItem = 2, kWizardItem = 7,
                                kListSizeItem = 25, kSortItem = 26, kMultiItem = 5, kNoticeItem = 27;
  // The page's own commands.
  static constexpr unsigned int kShowFolders = 1001, kViewList = 1003, kViewThumbs = 1004, kViewBigThumbs = 1005,
                                kPhotoSubmenu = 1006, kSystemSubmenu = 1007, kSortByName = 1008,
                                kSortByDate = 1009, kSortByModify = 1010, kPasteEdit = 1101, kLoadProject = 1102,
                                kNewFolder = 122, kExit = 21002;
  static constexpr int kLeftWidth = 300, kToolBarHeight = 71;
  static constexpr int kBigButton = 70, kSmallButton = 35, kIconFrame = 32;
  // Toolbar icon indexes: the list-size icons of show modes 4, 3, 2 and the sort icons of
  // types 0, 1, 2 follow each other; the notice's icon comes last, from its own image.
  static constexpr int kBigThumbsIcon = 5, kByNameIcon = 8, kWizardIcon = 14, kMultiIcon = 3, kNoticeIcon = 15;
  // The multi-photo menu opens at this toolbar point; its id.
  static constexpr int kMultiMenuX = 280, kMultiMenuY = 35;
  static constexpr unsigned int kMultiMenuID = 108;
  // The thumbnails the same-scene test compares, and the previews alignment needs.
  static constexpr unsigned int kSceneThumbSize = 100;
  static constexpr int kMinAlignSide = 1024;

  explicit CSAlbumPage(const wchar_t* name);
  ~CSAlbumPage() override;

  void MoveSprite(int x, int y, int cx, int cy) override;
  void MoveSprite(const Rect& rect) override { MoveSprite(rect.x, rect.y, rect.width, rect.height); }
  bool OnCreate() override;
  // Transparent: the children draw the page.
  bool RenderBaseLayer(unsigned int tick) override;
  void Free(bool bFlag) override;
  bool OnUpdateMenu(UpdateMenuEvent& event) override;
  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;
  // Rebuilds the program menu and puts it on the menu bar mirror.
  void AfterChangeToCurPage() override;
  // The preview goes with the page.
  void SaveMemory() override;

  // The toolbar's items: a strip along the top, or two half buttons stacked beside the edit
  // button when the toolbar is at most 100 pixels wider than high.
  void ArrangeTools();
  // View, edit and extract need exactly one selected photo.
  bool UpdateInterface();
  // The two small buttons show the list's show mode and sort order.
  void UpdateListSizeIcon();
  // A folder opens in the folder page; a photo pops the preview out of its thumbnail.
  void ProcessPhotoClick(int index, CPhotoItem* item);
  void ShowItemPreview(CPhotoItem* item);
  // The program menu under the toolbar's menu button.
  void PopupMenu();
  void PreparePopupMenu();
  // [Album] "Sort" and "ViewMode" from the list.
  void SaveSortAndMode();
  // The folder page reads its folder again.
  void Refresh();
  // 0 while the folder page is the folder frame's current page, else 1.
  int GetFolderMode() const;
  // The main window watches the folder the folder page shows.
  void OnWatchDirChange(const wchar_t* path);
  // A new photo from the clipboard in a new edit page.
  void OnPasteEdit();
  // A project file chosen by the user in a new edit page.
  void OnLoadProject();
  // The name a pasted photo's document gets: in the current folder, of no file there. Empty,
  // after telling the user, when no such name can be found.
  wxString PasteFileName() const;
  // Before the first search: tells the user, runs the search scope dialog and, after OK,
  // writes the settings file with the new search paths (SearchScopeDlg.cpp). True after OK.
  bool SelectSearchScope();
  // The search tab became current: the search folders are asked for when there are none, and
  // until one scan of them has run to its end, they are scanned into the photo database under
  // the progress box, after which the search tree is built again.
  void OnSearchTabShown();
  // How the scan runs under the progress box (its title); tests put a run of their own in.
  static std::function<bool(CAlgorithm*, const wchar_t*)>& ScanRunner();

  // ---- The multi-photo merges (SAlbumPageMerges.cpp)

  void PopupMultiShootMenu();
  // Commands 2001 to 2003: noise reduction by averaging aligned shots, exposure merge, stereo
  // picture.
  void OnMultiNR();
  void OnMultiHDR();
  void OnMulti3D();
  // The average of the photos through their maps, opened as a new document.
  void MergeToNewDoc(CPhotoItem** photos, SHAKE_MAP* maps, int count);
  // Adds the photo, read through its map, to the sums.
  static void MergePhotoToResult(MERGE_SUMS* sums, const CTarnholtImage8* photo, const SHAKE_MAP& map);
  // Runs an aligner with its parameters under the progress box titled so; tests put a run of
  // their own in.
  static std::function<bool(CAlgorithm*, void*, const wchar_t*)>& AlignmentRunner();

  CTabFolderFrame m_FolderFrame;
  CSFolderPage m_FolderPage;
  CSSearchPage m_SearchPage;  // the folder frame's second tab
  bool m_bScanned = false;    // a scan of the search folders has run to its end
  CSAlbumPhotoList m_PhotoList;
  CPhotoFileOperations m_FileOps{&m_PhotoList};
  CPanelSprite m_ToolBar;
  CTarnholtImageList m_ToolIcons;
  CSAlbumPreview m_Preview;
  CSMenu m_Menu;
  CSMenu m_PhotoMenu;
  CSMenu m_SystemMenu;
  CSMenu m_MultiMenu;
  int m_nLeftWidth = kLeftWidth;
  bool m_bRefreshPending = false;

 private:
  bool CreateTools();
  // Runs a page command; false for one that is not the page's.
  bool OnCommand(unsigned int id);
  void OnToolClicked(unsigned int item);
  // The selected photos, folders left out, in list order, each tested against the first with
  // the same-scene test and kept or not by the user; with greys, their mean greys. False when
  // the command is to end (no photo, an unreadable thumbnail, a No).
  bool GatherPhotos(bool sizeOnly, std::vector<CPhotoItem*>* photos, std::vector<unsigned char>* greys);
  // Each photo's map to the reference's preview, the reference's the identity. False, with
  // its message, when a preview cannot be read or an alignment fails.
  bool AlignPhotos(const std::vector<CPhotoItem*>& photos, size_t reference, bool exposures, bool tripod,
                   CTarnholtImage8* referencePreview, std::vector<SHAKE_MAP>* maps);
};
