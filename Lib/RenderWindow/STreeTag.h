#pragma once
// The breadcrumb bar: the path of a tree node as a row of name tags, the oldest ancestor that
// fits on the left and the node itself on the right, with chevrons between. A click on an
// ancestor reports it to the parent (SPM_TAG_CLICKED); resting on a tag opens a menu of that
// node's siblings, and a choice there is reported the same way. Tags brighten under the mouse.
#include <memory>
#include <vector>

#include "SMenu.h"
#include "STree.h"

class CSTreeTag : public CMessageSprite {
 public:
  // Hover highlight limits, and the highlight of a pressed ancestor.
  static constexpr int kFullLight = 100, kPressLight = 160;
  static constexpr unsigned int kMenuId = 100;

  struct _ONE_TAG_ {
    CTreeNode* pNode = nullptr;
    std::unique_ptr<CTarnholtImage8> pBitmap;  // the rendered name
    int nWidth = 0;
    int nLeft = 0;   // set while drawing, read by the hit test
    int nLight = 0;  // 0 to 100 while hovered, 160 while pressed
  };

  CSTreeTag();
  ~CSTreeTag() override;

  void SetCurNode(CTreeNode* pNode);
  CTreeNode* GetCurNode() const { return m_pCurNode; }
  // The text shown for a node: its name, or a blank for an empty one.
  virtual const wchar_t* GetNodeName(CTreeNode* pNode);
  int GetTagUnderPoint(Point pt) const;
  void UpdateTagShow();
  void UpdateAlphaOfTag();

  void MoveSprite(const Rect& rect) override;
  using CMessageSprite::MoveSprite;
  bool OnCreate() override;
  bool RenderBaseLayer(unsigned int tick) override;
  // Releases the tags; with bFlag the menu and the sprite too.
  void Free(bool bFlag) override;
  void OnMouseMove(Point pt, MouseEvent& event) override;
  void OnLButtonDown(Point pt, MouseEvent& event) override;
  void OnLButtonUp(Point pt, MouseEvent& event) override;
  bool OnSetCursor(Point pt) override;
  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;

  CTreeNode* m_pCurNode = nullptr;
  CTreeNode* m_pMenuParent = nullptr;  // whose children the last drop-down listed
  CSMenu m_Menu;
  // Index 0 is the current node, the last the root. Rebuilt on the user-interface thread under
  // the sprite's and the window's render lock; drawn on the render thread.
  std::vector<_ONE_TAG_> m_rgTags;
  int m_nShowCount = 0;
  int m_nHoverTag = -1;
  int m_nPressTag = -1;

 private:
  void FreeTags();
  void OpenSiblingMenu(int tag, CTreeNode* pNode);
};
