#pragma once
// The album's search page: one tree of searches built from the photo database, with the
// branches of dates (years and months), places (clusters of GPS positions, named by the user),
// keyword tags, the user's catalogues and files without camera data by type. Selecting a node
// that stands for a search lists the matching photos, at most kMaxFound, in the album's photo
// list; a tool panel over the tree names a place, repeats the search and holds the catalogue
// commands. Nothing on disk is read by a search. User-interface thread.
#include <cstdint>
#include <cstdio>
#include <functional>

#include "ImageList.h"
#include "PanelSprite.h"
#include "PhotoCache.h"
#include "SProgress.h"
#include "SSearchTree.h"
#include "STabFrame.h"
#include "SearchCondition.h"
#include "StructFile.h"

class CSAlbumPhotoList;

class CSSearchPage : public CSTabPage {
 public:
  using GPS_NAME = ::GPS_NAME;

  static constexpr unsigned int kPanelID = 100, kProgressID = 101, kTreeID = 102;
  // Tool items: catalogue commands, refresh and naming a place.
  static constexpr unsigned int kNewCatalogue = 11, kEditCatalogue = 12, kRemoveCatalogue = 13, kRefresh = 14,
                                kNamePlace = 15;
  // From a photo scan: wParam 1 shows the busy ring, 2 rebuilds the tree and hides it.
  static constexpr unsigned int kScanMessage = 10011;
  static constexpr int kToolSide = 28;
  // Icons of searchnode.png.
  enum : int {
    kIconTime = 0,
    kIconCatalogue = 1,
    kIconTags = 2,
    kIconTag = 3,
    kIconCollapsed = 4,  // the expand markers
    kIconExpanded = 5,
    kIconNoExif = 7,
    kIconPlace = 8,
  };
  // A search lists this many photos at most.
  static constexpr uint32_t kMaxFound = 512;
  // Seeds of the coarse and the fine places, and the tolerance of their nodes (1/10000 degree).
  static constexpr double kCoarseStep = 0.1, kFineStep = 0.02;
  static constexpr int32_t kCoarseTolerance = 1000, kFineTolerance = 200;
  static constexpr size_t kPathChars = 1024;

  CSSearchPage();
  ~CSSearchPage() override;

  void MoveSprite(int x, int y, int cx, int cy) override;
  void MoveSprite(const Rect& rect) override { MoveSprite(rect.x, rect.y, rect.width, rect.height); }
  // The ring, the tree, the branch roots and the tool panel, the place names, then the tree
  // from the database. False when a child or an image strip fails.
  bool OnCreate() override;
  // The nodes, the images, then the children.
  void Free(bool bFlag) override;
  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;
  void AfterChangeToCurPage() override {}

  // Borrowed: where the searches list their photos.
  void SetPhotoList(CSAlbumPhotoList* list) { m_pPhotoList = list; }
  CSAlbumPhotoList* GetPhotoList() const { return m_pPhotoList; }

  // Rebuilds the database's branches and shows the tree again.
  void UpdateSearchTree();
  // Each rebuilds one branch from the database.
  void BuildTimeTree();
  void BuildGPSTree();
  void BuildTagTree();
  void BuildNoExifTree();
  // The tree lists its rows again.
  void RefreshTree();
  // Runs the current node's search into the photo list: afresh with bNew, else keeping the
  // items of files that are listed again.
  void UpdateList(bool bNew);
  // Enables the tool items for the selected node.
  void UpdateButtons();
  void OnTreeNodeExpand(CSearchNode* node);
  void OnFolderChange(CSearchNode* node);
  // Asks for a name of the node's place, keeps it in the place names and saves them.
  void OnGiveGPSName(CSearchNode* node);
  // The place name whose centre the node's lies within, the tolerances equal; -1 for none.
  int FindNameInSet(const CSearchNode* node) const;
  // The root of the keyword branch.
  CSearchNode* GetTagNode() const { return m_pTagRoot; }
  CSearchNode* GetSelectedNode();
  // The tree's selected node is a keyword of the tag branch.
  bool IsTagNodeSelected();

  // The user's catalogues in "UserSearchTree.db" (SSearchPageCatalogs.cpp). LoadUserTree fills
  // an empty catalogue branch from the file; SaveUserTree replaces the file whole, or keeps the
  // old one and says so, false then.
  void LoadUserTree();
  bool SaveUserTree();
  // The records of a catalogue file as children of root. A record of a length no writer makes
  // is skipped; the first read that fails, a nesting deeper than kMaxCatalogueDepth or a child
  // count the bytes left cannot hold ends the reading, keeping what came before.
  static void ReadUserTree(FILE* file, CSearchNode* root);
  // One record and its children at depth nDepth (1 for the top); null for a skipped record or,
  // with *pStop set, when reading ends. pLeft counts the file's bytes not yet read.
  static CSearchNode* LoadOneNode(FILE* file, int nDepth, int64_t* pLeft, bool* pStop);
  // One record and its children; false when a write fails.
  static bool WriteNodeToFile(FILE* file, const CSearchNode* node);
  // The tool items' catalogue commands on the selected node.
  void OnCreateFolder();
  void OnSetFolder();
  void OnDeleteFolder();
  static constexpr int kMaxCatalogueDepth = 64;

  // Whether a record meets the 25 criteria; name is the file name without folder and
  // extension, type the image type of the path.
  static bool MeetCondition(const PHOTO_DATA& record, const wchar_t* name, int type, const SEARCH_CONDITION& cond);
  // Whether a photo's keyword list meets the node's tags and those of the catalogues around it.
  static bool MeetTag(const wchar_t* tags, const CSearchNode* node);
  // The node's search over the database in database order: found gets each match, at most
  // kMaxFound, progress the percentage of the database walked whenever it changes. The node's
  // m_nFound becomes the number of matches, which is returned.
  static uint32_t FindPhotos(CSearchNode* node, const std::function<void(int type, const wchar_t* path)>& found,
                             const std::function<void(int percent)>& progress);

  CStructFile<GPS_NAME> m_GPSNames;  // "gpsname_mac.set"
  CSProgress m_Progress;
  CSearchNode m_Root;  // not shown; the branch roots are its children
  CSearchNode* m_pTimeRoot = nullptr;
  CSearchNode* m_pGPSRoot = nullptr;
  CSearchNode* m_pTagRoot = nullptr;
  CSearchNode* m_pUserRoot = nullptr;    // the catalogues
  CSearchNode* m_pNoExifNode = nullptr;  // made by the first BuildNoExifTree
  CSearchNode* m_pCurNode = nullptr;     // whose search the list shows; not owned
  CTarnholtImageList m_NodeImages;       // "searchnode.png", 16-px
  CTarnholtImageList m_ToolImages;       // "searchpagetool.png", 24-px
  wchar_t m_szCatalogueFile[kPathChars] = {};  // "UserSearchTree.db" in the data folder; empty when it does not fit
  CPanelSprite m_ToolPanel;
  CSSearchTree m_Tree;

 private:
  // "gpsname_mac.set"; a file that cannot be read leaves no names.
  void LoadPlaceNames();
  // A branch root appended to m_Root.
  CSearchNode* AddBranch(const wchar_t* key, int icon, bool user);
  // A searching child of parent.
  CSearchNode* AddNode(CSearchNode* parent, const wchar_t* name, int icon);
  // Frees the branch's nodes, after the rows and the current node that point into it.
  void FreeBranch(CSearchNode* root);
  // The busy ring's square, in the middle of the page.
  Rect BusyRing() const;

  CSAlbumPhotoList* m_pPhotoList = nullptr;
};
