#pragma once
// A one-level list of text rows with optional icons on the tree view (the list boxes of the
// dialog layouts, the history and layer lists): an invisible root owns the rows, and the whole
// list gets a one-pixel translucent white border.
#include "STree.h"

class CFlatSimpleList : public CSTree {
 public:
  ~CFlatSimpleList() override;

  // Appends a row (the icon borrowed, may be null); returns its index.
  int AddItem(const wchar_t* szText, CTarnholtImage8* pIcon);
  // Removes every row and forgets the selection without telling the parent.
  void ResetContents();
  unsigned int GetItemData(int nRow) const;
  void SetItemData(int nRow, unsigned int nData);

  bool RenderBaseLayer(unsigned int tick) override;

  CTreeNode m_Root;
};
