#pragma once
// The album's folder page, the one tab of the album's folder frame: a tree of folders from the
// home folder and the removable-media roots, a breadcrumb of the current folder, and back,
// forward, up, new-folder and favourites buttons. Choosing a folder fills the album's photo
// list, has the folder watched, records it in the back/forward history and keeps it as the
// album folder for the next start. Photos dropped on a folder row move into that folder.
// User-interface thread.
#include <vector>

#include <wx/arrstr.h>
#include <wx/string.h>

#include "FolderNode.h"
#include "ImageList.h"
#include "SButton.h"
#include "SMenu.h"
#include "STabFrame.h"
#include "STreeTag.h"

class CSAlbumPage;
class CSAlbumPhotoList;

// Moves the regular image files among dropped files into the folder, never over a file of the
// same name; other files are left alone. What did not move is told once ("dropnotmoved"). The
// photo list's drop goes through here too.
void MovePhotosIntoFolder(const wxArrayString& files, const wxString& folder);
// Whether a typed name can be a folder of its own inside another: not empty, ".", ".." or a path.
bool IsFolderName(const wxString& name);

// The folder tree: photo counts on the folder icons, and photos dropped on a row.
class CSFolderTree : public CSTree {
 public:
  ~CSFolderTree() override;
  // The row under the pointer is shown as hovered; true while it is over a row.
  bool OnDragOver(Point pt) override;
  // Moves the photos into the row's folder; false when no row is under the pointer.
  bool OnDropFile(Point pt, const wxArrayString& files) override;
  // A folder's photo count over its icon: the number below 100, else "+".
  void OnShowExtraItemInfo(int nRow, int y) override;
};

// The breadcrumb: a root shows its whole path, the folders below it their names.
class CSFolderTag : public CSTreeTag {
 public:
  ~CSFolderTag() override;
  const wchar_t* GetNodeName(CTreeNode* pNode) override;

  wchar_t m_szName[128] = {};
};

class CSFolderPage : public CSTabPage {
 public:
  static constexpr unsigned int kTreeID = 2, kBackID = 13, kForwardID = 14, kUpID = 15, kFavID = 16, kTagID = 17,
                                kNewFolderID = 18, kFavMenuID = 100;
  // Favourites menu commands; favourite i is kFirstFav + i.
  static constexpr unsigned int kAddFav = 101, kManageFav = 102, kFirstFav = 103;
  static constexpr int kButtonSide = 20, kFrameWidth = 16;
  // Typed folder and favourite names.
  static constexpr int kMaxNameLength = 31;

  CSFolderPage();
  ~CSFolderPage() override;

  void MoveSprite(int x, int y, int cx, int cy) override;
  void MoveSprite(const Rect& rect) override { MoveSprite(rect.x, rect.y, rect.width, rect.height); }
  bool OnCreate() override;
  // Transparent with a grey line under the buttons and one over the breadcrumb.
  bool RenderBaseLayer(unsigned int tick) override;
  // The folder nodes and the image list, then the sprite.
  void Free(bool bFlag) override;
  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;
  void AfterChangeToCurPage() override {}

  void SetPhotoList(CSAlbumPhotoList* list) { m_pPhotoList = list; }
  void SetAlbumPage(CSAlbumPage* page) { m_pAlbumPage = page; }

  // Loads "foldertree.png", builds the roots and goes to the stored album folder. False only
  // without the image.
  bool Init();
  // Rebuilds the roots and forgets the history and the current folder.
  bool InitRootFolder();
  // Finds the folder of a path below one of the roots, listing folders on the way, and selects
  // it. False, with nothing changed, for an empty or missing path and one outside every root.
  bool GotoPathAsString(const wxString& path);
  // The current folder's path, or "" when there is none or it does not fit.
  void GetCurPath(wchar_t* buffer, unsigned int size) const;
  // Fills the photo list from the current folder: ".." below a root, the sub-folders and the
  // photos. With reset the list starts afresh; otherwise the items still there are kept with
  // their thumbnails.
  void UpdateList(bool reset);
  // The current folder changed on disk: the album refreshes, and with relist the tree too.
  void OnNodeChange(bool relist);
  // Lists the current folder again.
  void RefreshNode();
  // The removable media changed: the media roots are listed again, the history forgotten and
  // the current folder gone to again when it is still there.
  void RefreshRoot();
  void UpdateButtons();
  void OnFolderExpand(CFolderNode* node);
  void OnFolderChange(CFolderNode* node);
  void OnButtonClicked(unsigned int id);
  void OnMenuItem(unsigned int id);
  void AddFav();
  void ManagementFav();
  void CreateFolder();
  CFolderNode* LookIntoNode(CFolderNode* node, const wxString& path);

  // The root folders of the last tree built.
  static std::vector<wxString> sm_aszRootDir;

  CFolderNode* m_pCurFolder = nullptr;  // not owned
  CFolderNode m_RootNode;               // invisible; its children are the roots
  CSFolderTree m_Tree;
  CSButton m_btnBack, m_btnForward, m_btnUp, m_btnNewFolder, m_btnFav;
  CSFolderTag m_Tag;
  CSMenu m_FavMenu;
  std::vector<wxString> m_rgHistory;
  int m_nHistoryIndex = -1;
  CTarnholtImageList m_ImageList;

 private:
  // Where the name inputs open: beside the page, just below its top.
  Point InputPlace() const;
  // The busy ring's square, in the middle of the page.
  Rect BusyRing() const;
  // Selects the folder's row and makes it current; the tree tells of a new row number only.
  void SelectFolder(CFolderNode* node);

  CSAlbumPhotoList* m_pPhotoList = nullptr;
  CSAlbumPage* m_pAlbumPage = nullptr;
};
