#pragma once
// The free crop tool: a perspective crop of a one-layer document. The user draws a box, drags
// its four corners anywhere, and applying straightens the quadrilateral into a rectangle.
#include "ImageList.h"
#include "PanelSprite.h"
#include "Tool.h"

class CFreeCropTool : public CTool {
 public:
  // Pointer states: over corner 0 to 3 (top-left, top-right, bottom-left, bottom-right), or
  // one of these.
  static constexpr int kStateNone = -1, kStateOK = 9, kStateNewBox = 10;
  enum { TL = 0, TR = 1, BL = 2, BR = 3 };
  static constexpr unsigned int kDemoItem = kFirstPanelItem;
  // The corners keep this far from each other.
  static constexpr int kMinGap = 10;

  bool Create(unsigned int nID, CTarnholtImage8* pIcon, const wchar_t* pszName) override;
  // One layer only ("freecropnolayer"); the selections go with the crop, so a document with
  // any asks first ("freecropwarning").
  bool OnEnterTool() override;
  // With a box, asks whether to apply it ("Cropwarning").
  void OnLeaveTool() override;
  bool DropUnfinishedWork() override;
  void OnRender(CTarnholtImage8* pCanvas, unsigned int tick) override;
  bool OnButtonDown(bool bLeft, Point pt, MouseEvent& event) override;
  bool OnButtonUp(bool bLeft, Point pt, MouseEvent& event) override;
  bool OnDbClick(bool bLeft, Point pt, MouseEvent& event) override;
  bool OnMouseMove(MouseEvent& event, bool bLButton, Point ptPrev, Point pt) override;
  // Escape leaves the tool; every key counts as handled.
  bool OnChar(unsigned short nCode, bool bKeyDown, KeyEvent& event) override;
  void OnLossCapture() override;
  // The panel's button shows how the crop works.
  void ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;

  // The perspective crop of the quadrilateral, recorded as one whole-document step
  // ("hisfreecrop"); a crop that fails leaves the document exactly as it was.
  bool Crop();
  // The corners from a rectangle clipped to the canvas (0 .. W - 1, 0 .. H - 1); nothing for
  // one of no width or height.
  void UpdateCropRect(Rect rect, Point pt);
  void ChenageMouseOver(Point p);
  bool AdjustPoint(Point p, MouseEvent& event);
  // Keeps the left corners 10 pixels left of the right ones and the top corners 10 above the
  // bottom ones, then every corner on the canvas 1 .. W - 1, 1 .. H - 1, which wins.
  void RegularCtrlPt();
  Point GetCtrlPointOnScreen(int i) const { return LogicToScreen(m_rgCorner[i]); }
  // The quadrilateral is not moved by keys.
  void MoveBox(int, int) {}

  // The fields below are read by OnRender on the render thread: they change under the view's
  // sprite lock.
  CPanelSprite m_Panel;
  CTarnholtImageList m_ImageList;  // frame 0 the OK button
  int m_nState = kStateNone;
  bool m_bDragging = false;
  Rect m_rectOK;  // screen; written by OnRender
  bool m_bHaveBox = false;
  Rect m_rectBox{-1, -1, -1, -1};
  Point m_ptPress;
  Point m_rgCorner[4];

 private:
  // Drops the box, and, through the tool page, the tool.
  void ApplyAndLeave();
  void DropBox();
};
