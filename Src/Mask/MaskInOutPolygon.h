#pragma once
// The keep/drop page's outline tool: an area outlined as a polygon (left clicks at its
// corners) or freehand (a drag with either button, closed on release) is filled, anti-aliased, into the keep
// or the boundary channel, replacing it, added to it (Shift held as the outline starts) or
// taken from it (Control). With automatic apply on, each applied outline starts a matting run
// once both channels hold data.
// User-interface thread, except OnRender (the base's).
#include "ImageList.h"
#include "MaskSelectTool.h"
#include "PanelSprite.h"

class CMaskInOutPolygon : public CMaskSelectTool {
 public:
  static constexpr unsigned int kAutoApplyItem = 30001;

  CMaskInOutPolygon();

  bool OnButtonDown(bool bLeft, Point pt, MouseEvent& event) override;
  bool OnButtonUp(bool bLeft, Point pt, MouseEvent& event) override;
  // A left double click closes an outline in progress.
  bool OnDbClick(bool bLeft, Point pt, MouseEvent& event) override;
  bool OnEnterTool() override;
  void ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;
  bool Create(unsigned int nID, CTarnholtImage8* pIcon, const wchar_t* pName) override;
  // An outline in progress is abandoned, not applied, and the setting kept.
  void OnLeaveTool() override;
  // Closes the outline and applies it.
  void EndSelection() override;
  // A freehand outline locks the wheel zoom until it ends.
  void BeginSelection() override;
  void OnDragStarted() override;

  // Both the keep and the boundary channel hold data.
  bool CanApply() const;
  void UpdateButton();
  int GetCursorId() const override;
  // Combines a filled outline plane with the tool's channel and records the step.
  void ApplyMask(CChannel8* pMask);

  int m_nChannel = 0;  // 0 keep channel, 1 boundary channel
  int m_nMode = 0;     // 0 replace, 1 add, -1 take away; fixed while an outline is in progress
  CPanelSprite m_OptionPanel;
  CTarnholtImageList m_CheckImages;  // "checkbox.png": 0 unchecked, 1 checked
  bool m_bAutoApply = true;

 protected:
  // Shift adds, Control (without Shift) takes away.
  void SetModeFromKeys(bool bShift, bool bControl) override;
  // Gives the wheel zoom back as well.
  void Drop() override;
};
