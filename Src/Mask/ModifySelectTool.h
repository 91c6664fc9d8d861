#pragma once
// The outline-edit tool of the general tool panel: an area outlined as a polygon (left clicks
// at its corners, closed by a click near the first one or a double click) or freehand (a drag
// with the right button) is added to the mask (Shift held as the outline starts) or taken from
// it, anti-aliased. Adding can bring back the source's colours, and the smart edge relaxes the
// new edge. Each applied outline is one step of the mask history.
//
// User-interface thread, except OnRender (render thread). The outline's points and the
// pointer's position that OnRender reads are changed under the view's sprite lock.
#include <vector>

#include "ImageList.h"
#include "MaskSelectTool.h"
#include "PanelSprite.h"

class CModifySelectTool : public CMaskSelectTool {
 public:
  static constexpr unsigned int kRestoreItem = 30001, kSmartEdgeItem = 30002;

  void OnRender(CTarnholtImage8* pCanvas, unsigned int nFlags) override;
  bool OnButtonDown(bool bLeft, Point pt, MouseEvent& event) override;
  bool OnButtonUp(bool bLeft, Point pt, MouseEvent& event) override;
  bool OnDbClick(bool bLeft, Point pt, MouseEvent& event) override;
  bool OnMouseMove(MouseEvent& event, bool bDown, Point ptPrev, Point pt) override;
  bool OnKeyStateChanged(KeyEvent& event) override;
  // Escape drops an outline in progress; only Escape is taken.
  bool OnChar(unsigned short nKey) override;
  // False when the changed map cannot be made.
  bool OnEnterTool() override;
  void ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;
  bool Create(unsigned int nID, CTarnholtImage8* pIcon, const wchar_t* pName) override;
  // An outline in progress is dropped, not applied.
  void OnLeaveTool() override;
  // Closes the outline and applies it; fewer than two points are dropped.
  void EndSelection() override;
  void BeginSelection() override;
  // Adds m_SelMask to the mask or takes it away, relaxes the edge and records the step.
  virtual void ApplyMask();

  // The add flag from Shift and the freehand flag from Control, then the cursor.
  void UpdateStatus();
  void UpdateCursor();
  int GetCursorId() const;

  bool m_bAdd = true;
  bool m_bFreehand = false;
  bool m_bNearStart = false;
  Point m_ptCurrent;              // image coordinates; view's sprite lock
  std::vector<Point> m_rgPoints;  // image coordinates, in drawing order; view's sprite lock
  CPanelSprite m_OptionPanel;
  CTarnholtImageList m_CheckImages;  // "checkbox.png": 0 off, 1 on
  bool m_bSmartEdge = true;
  bool m_bRestoreColor = true;
  CChannel8 m_Changed;  // 255 where the last applied outline changed the alpha

 private:
  void SetPoints(std::vector<Point> points);
  // Drops an outline in progress: idle, no points, capture released.
  void Drop();
};
