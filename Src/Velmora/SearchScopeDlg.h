#pragma once
// The search scope: a folder tree over the album's roots with a check box on every row, in
// which the user marks the folders that hold the collection. The stored search paths open
// checked, with the folders above them expanded; a folder inside a checked folder shows checked
// and cannot be unchecked by itself. OK replaces the stored search paths with the topmost
// checked folders, in tree order; Cancel leaves them. User-interface thread.
#include <vector>

#include "DialogSprite.h"
#include "FolderNode.h"
#include "GlobalData.h"
#include "ImageList.h"
#include "STree.h"

// A folder tree whose rows show a check box in place of the folder icon, without a selection
// band (so a click on the selected row tells the parent again) and without the click ripple.
class CSCheckFolderTree : public CSTree {
 public:
  // Frames of "checkbox.png".
  static constexpr int kFrameWidth = 20, kUncheckedFrame = 0, kCheckedFrame = 1;

  CSCheckFolderTree();
  ~CSCheckFolderTree() override;
  // The base tree, then the check boxes; false without them.
  bool OnCreate() override;
  // No photo counts.
  void OnShowExtraItemInfo(int nRow, int y) override;
  bool DrawItem(int nRow) override;

  CTarnholtImageList m_CheckImages;
};

class CSearchScopeDlg : public CDialogSprite {
 public:
  static constexpr unsigned int kTreeID = 1001, kTipID = 1002;
  static constexpr int kFolderFrameWidth = 16;
  // Where a stored path that is not found is cut before it is shown, and the message.
  static constexpr size_t kShownPathChars = 511, kMessageChars = 1300;

  ~CSearchScopeDlg() override;
  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;
  // Stores the checked folders and closes; with none checked it says so and stays open.
  void OnOK() override;
  // The tree below the tip, with the roots and the stored paths checked. False without
  // "foldertree.png", the tip or the tree.
  bool OnInitDialog() override;

  // Checks the folder of a stored path under every root that holds it, expanding the folders
  // above it. False, after telling the user, when no root holds it or it is not on disk.
  bool SetCheck(const wchar_t* path);
  // A click on a row: a folder with its own mark loses it, unless a folder above is checked;
  // any other gets the mark with everything listed below it.
  void OnToggleCheck(CFolderNode* node);
  // The children of a folder just expanded are listed one level ahead; a collapse clears the
  // selection.
  void OnFolderExpand(CFolderNode* node);
  // Appends the paths of the topmost checked folders at or below node, in tree order. A path
  // that does not fit a record is left out.
  void GetCheckedPath(CFolderNode* node, std::vector<_SEARCH_PATH_>* list);
  CFolderNode* LookIntoNode(CFolderNode* node, const wchar_t* path);

  CSCheckFolderTree m_Tree;
  CTarnholtImageList m_ImageList;  // "foldertree.png"
  CFolderNode m_RootNode;          // invisible; its children are the roots

 private:
  // The node a tree message names when it is still one of the tree's rows, else null.
  CFolderNode* ShownNode(long long lParam) const;
};
