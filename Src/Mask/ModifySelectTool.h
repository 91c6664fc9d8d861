#pragma once
// The outline-edit tool of the general tool panel: an area outlined as a polygon (left clicks
// at its corners, closed by a click near the first one or a double click) or freehand (a drag
// with either button, closed on release) is added to the mask (Shift held as the outline starts) or taken from
// it, anti-aliased. Adding can bring back the source's colours, and the smart edge relaxes the
// new edge. Each applied outline is one step of the mask history.
// User-interface thread, except OnRender (the base's).
#include "ImageList.h"
#include "MaskSelectTool.h"
#include "PanelSprite.h"

class CModifySelectTool : public CMaskSelectTool {
 public:
  static constexpr unsigned int kRestoreItem = 30001, kSmartEdgeItem = 30002;

  bool OnButtonDown(bool bLeft, Point pt, MouseEvent& event) override;
  bool OnButtonUp(bool bLeft, Point pt, MouseEvent& event) override;
  // Either button's double click closes an outline in progress.
  bool OnDbClick(bool bLeft, Point pt, MouseEvent& event) override;
  // False when the changed map cannot be made.
  bool OnEnterTool() override;
  void ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;
  bool Create(unsigned int nID, CTarnholtImage8* pIcon, const wchar_t* pName) override;
  // Closes the outline and applies it; fewer than two points are dropped.
  void EndSelection() override;
  // Adds m_SelMask to the mask or takes it away, relaxes the edge and records the step.
  virtual void ApplyMask();
  int GetCursorId() const override;

  bool m_bAdd = true;
  CPanelSprite m_OptionPanel;
  CTarnholtImageList m_CheckImages;  // "checkbox.png": 0 off, 1 on
  bool m_bSmartEdge = true;
  bool m_bRestoreColor = true;
  CChannel8 m_Changed;  // 255 where the last applied outline changed the alpha

 protected:
  // Shift adds and Control shows the freehand cursor.
  void SetModeFromKeys(bool bShift, bool bControl) override;
};
