#pragma once
// The tree view: a scrolling column of equal rows, one per shown node, indented by depth, with
// an expand icon for nodes with children, an optional icon and the name. The rows shown are
// kept as a flat table rebuilt from the nodes whenever expansion changes. One row is selected,
// marked by an accent band that glides to it; the parent hears of selections, expansions,
// double-clicks and Backspace.
#include <vector>

#include "PopupSprite.h"
#include "SScrollBar.h"
#include "TarnholtImage.h"
#include "VarStr.h"

// One node. Whoever builds a tree links the nodes: appends each child to its parent's
// m_rgpChildren and sets the child's m_pParent. A node owns its children.
class CTreeNode {
 public:
  CTreeNode() = default;
  CTreeNode(const CTreeNode&) = delete;
  CTreeNode& operator=(const CTreeNode&) = delete;
  virtual void FreeChilds();
  // The children, the expansion, the name and its bitmap.
  virtual void Free();
  virtual ~CTreeNode() { CTreeNode::Free(); }

  int GetLevel() const { return m_pParent ? m_pParent->GetLevel() + 1 : 0; }
  // Like Free, descending through ClearNode.
  void ClearNode();
  // Drops the name bitmaps of this node and everything below it.
  void FreeNameBmp();
  // Orders the children (not their children): 0 by name, case-insensitively, empty names
  // first; 9 by m_nData. Equal children keep their order.
  void Sort(int nType);

  CTreeNode* m_pParent = nullptr;
  std::vector<CTreeNode*> m_rgpChildren;  // owned, in display order
  bool m_bExpanded = false;
  VAR_STR m_strName;
  unsigned int m_nData = 0;
  // The rendered name, made when the node is first listed; guarded by the showing tree's lock.
  CTarnholtImage8 m_bmpName;
  CTarnholtImage8* m_pIcon = nullptr;  // borrowed
};

// One shown row. The positions (and bTextInside) are written when the row is drawn and read by
// the mouse, both under the tree's sprite lock.
struct TREE_ITEM_FLAT {
  CTreeNode* pNode = nullptr;
  int nLevel = 0;
  bool bIcon = false;
  bool bExpander = false;
  int nIconX = 0;      // where the icon, or the name without one, starts
  int nExpanderX = 0;  // the expand icon's x; without one, just after its space
  bool bTextInside = true;  // false when the hovered row's underline ran past the right edge
  int nTextX = 0;
  int nTextY = 0;
};

class CSTree : public CMoveOverSprite {
 public:
  // The hook the parent is offered every left press on a row through.
  static constexpr unsigned int kPressCallback = 881;
  static constexpr int kIndent = 12;
  static constexpr unsigned int kScrollBarId = 9;

  CSTree();
  ~CSTree() override;

  // Sets the root (not shown itself), rebuilds the table and clears the selection.
  void SetRoot(CTreeNode* pRoot);
  CTreeNode* GetRoot() const { return m_pRoot; }
  // Rebuilds the table from the root: call after changing nodes.
  void UpdateTable();
  // Empties the table, so that the owner may free or rebuild nodes; then UpdateTable or SetRoot.
  void ClearTable();
  void AddChildToTable(CTreeNode* pNode);

  void SelectItem(int nRow, bool bEnsureVisible, bool bSlide);
  void SelectItem(CTreeNode* pNode, bool bEnsureVisible);
  int GetCurSelIndex() const { return m_nCurSel; }
  CTreeNode* GetCurSelNode();
  // Toggles the row's node and tells the parent, which fills in or drops children and calls
  // UpdateTable.
  void ExpandItem(int nRow);
  void EnsureItemVisible(int nRow);
  void UpdateScrollBar();
  int GetItemYPos(int nRow) const { return nRow * m_nItemHeight - m_nOrigin; }
  // The row under pt, -1 for none or left of the row's indent.
  int GetItemUnderPoint(Point pt);
  int GetRowCount() const { return int(m_rgItems.size()); }
  void SetItemHeight(int nHeight) { m_nItemHeight = nHeight; }
  void SetExpanIcon(CTarnholtImage8* pExpanded, CTarnholtImage8* pCollapsed);
  void SetItemIcon(int nRow, CTarnholtImage8* pIcon);
  void DrawHighlightTag(int y, int nStrength, int nHeight);

  void MoveSprite(const Rect& rect) override;
  using CMessageSprite::MoveSprite;
  bool OnCreate() override;
  bool RenderBaseLayer(unsigned int tick) override;
  void Free(bool bFlag) override;
  void OnMouseWheel(Point pt, short delta) override;
  void OnMouseMove(Point pt, MouseEvent& event) override;
  void OnLButtonDown(Point pt, MouseEvent& event) override;
  void OnLButtonUp(Point pt, MouseEvent& event) override;
  void OnLButtonDbClk(Point pt, MouseEvent& event) override;
  void OnKeyDown(KeyEvent& event) override;
  bool OnSetCursor(Point pt) override;
  bool AcceptFocus() override { return true; }
  void OnLossMouseCapture() override;
  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;

  // Called after each row is drawn, for subclasses to add to it.
  virtual void OnShowExtraItemInfo(int nRow, int y);
  // Draws one row; true when the row lies below the canvas, which ends the pass.
  virtual bool DrawItem(int nRow);

  CTreeNode* m_pRoot = nullptr;  // borrowed
  // The shown rows, top to bottom; changed on the user-interface thread under the sprite's
  // lock, read by the render thread.
  std::vector<TREE_ITEM_FLAT> m_rgItems;
  CTarnholtImage8* m_pExpandedIcon = nullptr;   // borrowed
  CTarnholtImage8* m_pCollapsedIcon = nullptr;  // borrowed
  bool m_bClickWave = true;
  int m_nOrigin = 0;  // vertical scroll offset in pixels; drawn from, changed under the sprite lock
  int m_nItemHeight = 20;
  int m_nCurSel = -1;
  int m_nTagPos = -100;   // content y of the selection band now
  int m_nHoverItem = -1;
  int m_nHoverExpander = -1;
  int m_nTagStart = -100;  // content y the band's slide started from
  bool m_bShowHighlight = true;
  CSScrollBar m_ScrollBar;
  int m_nPressOrigin = 0;
  Point m_ptPress;
  bool m_bDragging = false;

 protected:
  // The node's name bitmap, rendered when missing; false when it cannot be. Lists that draw
  // their own rows use it too.
  static bool MakeNameBitmap(CTreeNode* pNode);
  bool OverScrollBar(Point pt) const;

 private:
  void PostToParent(unsigned int nMsg, unsigned long long wParam, long long lParam, bool bWithSender);
  int ContentHeight() const { return GetRowCount() * m_nItemHeight; }
  int Height() const { return m_rectInParent.height; }
  void ClampOrigin();
  int m_nTipRow = -1;  // the row whose whole name the tooltip shows
};
