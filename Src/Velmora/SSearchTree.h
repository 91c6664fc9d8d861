#pragma once
// The search page's tree of search nodes. What it adds to the plain tree is tagging by drag
// and drop: image files dropped on a keyword node of the tag branch get that keyword, in the
// file's own keyword list and in the photo database. The album's photo list pastes and drops
// keywords through the same DropFiles. User-interface thread.
#include <wx/arrstr.h>

#include "STree.h"

class CSearchNode;

class CSSearchTree : public CSTree {
 public:
  ~CSSearchTree() override;

  // Only keyword rows are drop targets: the one under the pointer is shown as hovered. True
  // when the hover moved onto such a row.
  bool OnDragOver(Point pt) override;
  // DropFiles on the row under the pointer; over the scroll bar nothing happens. True.
  bool OnDropFile(Point pt, const wxArrayString& files) override;
  // Adds the keyword of the row's keyword node to each JPEG file of the list and replaces the
  // files' database records; anything but a keyword row takes nothing. A file that cannot take
  // the keyword stops the drop with a message naming it; files of other types are skipped
  // and told of once. True: the photo list shows its files again.
  bool DropFiles(int row, const wxArrayString& files);
  // The row's node when it is a keyword node, else null.
  CSearchNode* GetTagNodeAt(int row) const;
};
