#pragma once
// The nodes of the album's folder trees and their lazy listing: the roots (the home folder and
// the removable-media roots) under an invisible node, each folder listed one level ahead of what
// is shown, so that the trees can draw expand markers and photo counts, and the path search that
// lists folders on its way down. Only directories become nodes and only regular files count as
// photos; links, hidden entries and names that do not convert are left out. User-interface
// thread.
#include <functional>
#include <vector>

#include <wx/string.h>

#include "STree.h"

class CTarnholtImageList;

class CFolderNode : public CTreeNode {
 public:
  // Frames of "foldertree.png".
  static constexpr int kFolderIcon = 4, kPhotoFolderIcon = 5, kCollapsedMarker = 6, kExpandedMarker = 7;
  static constexpr int kFolderType = 1;
  // A longer name is shown as its first 125 characters and "..".
  static constexpr size_t kMaxShownName = 127;

  CFolderNode() = default;
  ~CFolderNode() override { CFolderNode::Free(); }
  void Free() override;

  // The path parts from the topmost ancestor down: every folder path ends with "/".
  wxString GetPath() const;
  // The same into a buffer, cut at capacity - 1 characters and terminated when it does not
  // fit. Returns the whole path's length: a result of capacity or more tells that it was cut.
  unsigned GetPath(wchar_t* buffer, unsigned capacity) const;
  // Shown checked in the search scope: the node's own mark or an ancestor's.
  bool IsChecked() const;
  // Marks or clears the node and everything listed below it.
  void Check(bool checked);

  int m_nType = 0;        // kFolderType for every folder; 0 when unused
  int m_nImageCount = 0;  // photos directly inside, by the last listing
  VAR_STR m_strPathPart;  // a root's whole path, else the entry name; both end with "/"
  bool m_bChecked = false;  // the search scope's mark, inherited by listed children
};

// The first root: $HOME ending in "/", or "" when HOME is not set.
wxString HomeRootFolder();
// The removable-media roots, each ending in "/": those of /media/$USER/ and /run/media/$USER/
// that exist. Tests point the query at folders of their own.
std::function<std::vector<wxString>()>& MediaRootsQuery();
// Calls back for each entry of a folder that may be listed, in the order the file system gives
// them: sub-folders and regular files, neither hidden nor links, whose names convert back to
// the same bytes. False when the folder cannot be opened.
bool ForEachFolderEntry(const wxString& folder, const std::function<void(const std::wstring& name, bool isFolder)>& fn);

// Rebuilds the roots under root, each listed one level deep. forScope matters only to the
// Windows build's roots. Always true.
bool InitRootFolder(CFolderNode* root, CTarnholtImageList* images, bool forScope);
// Lists a folder to the given depth, dropping and rebuilding its whole subtree: its
// sub-folders become children (in the order the file system gives them) and its photos are
// counted. A folder that cannot be opened keeps no children.
void SearchNode(CFolderNode* node, int depth, CTarnholtImageList* images);
// The node of a folder path below node, listing folders on the way; null when none agrees.
// Paths agree over the shorter of their lengths, which relies on their trailing "/".
CFolderNode* LookIntoNode(CFolderNode* node, const wxString& path, CTarnholtImageList* images);
