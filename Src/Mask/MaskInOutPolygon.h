#pragma once
// The keep/drop page's outline tool: an area outlined as a polygon (left clicks at its
// corners) or freehand (a drag with the right button) is filled, anti-aliased, into the keep
// or the boundary channel, replacing it, added to it (Shift held as the outline starts) or
// taken from it (Control). With automatic apply on, each applied outline starts a matting run
// once both channels hold data.
//
// User-interface thread, except OnRender (render thread). The outline's points and the
// pointer's position that OnRender reads are changed under the view's sprite lock.
#include <vector>

#include "ImageList.h"
#include "MaskSelectTool.h"
#include "PanelSprite.h"

class CMaskInOutPolygon : public CMaskSelectTool {
 public:
  static constexpr unsigned int kAutoApplyItem = 30001;

  CMaskInOutPolygon();

  void OnRender(CTarnholtImage8* pCanvas, unsigned int nFlags) override;
  bool OnButtonDown(bool bLeft, Point pt, MouseEvent& event) override;
  bool OnButtonUp(bool bLeft, Point pt, MouseEvent& event) override;
  bool OnDbClick(bool bLeft, Point pt, MouseEvent& event) override;
  bool OnMouseMove(MouseEvent& event, bool bDown, Point ptPrev, Point pt) override;
  bool OnKeyStateChanged(KeyEvent& event) override;
  // Escape cancels an outline in progress (and is taken either way).
  bool OnChar(unsigned short nKey) override;
  bool OnEnterTool() override;
  void ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;
  bool Create(unsigned int nID, CTarnholtImage8* pIcon, const wchar_t* pName) override;
  // An outline in progress is abandoned, not applied.
  void OnLeaveTool() override;
  // Closes the outline and applies it.
  void EndSelection() override;
  void BeginSelection() override;

  // Both the keep and the boundary channel hold data.
  bool CanApply() const;
  void UpdateButton();
  // The mode from the modifier keys held now, then the cursor.
  void UpdateStatus();
  void UpdateCursor();
  // The cursor id for the closing state, the mode and the kind of outline.
  int GetCursorId() const;
  // Combines a filled outline plane with the tool's channel and records the step.
  void ApplyMask(CChannel8* pMask);

  int m_nChannel = 0;  // 0 keep channel, 1 boundary channel
  int m_nMode = 0;     // 0 replace, 1 add, -1 take away; fixed while an outline is in progress
  bool m_bFreehand = false;
  bool m_bClosing = false;
  Point m_ptCurrent;               // image coordinates; view's sprite lock
  std::vector<Point> m_rgPoints;   // image coordinates, in drawing order; view's sprite lock
  CPanelSprite m_OptionPanel;
  CTarnholtImageList m_CheckImages;  // "checkbox.png": 0 unchecked, 1 checked
  bool m_bAutoApply = true;

 private:
  // Drops an outline in progress without applying it.
  void Cancel();
  // The display area's size as a rectangle at (0, 0).
  Rect DisplayRect() const;
};
