#pragma once
// The rectangle selection tool: a drag from an anchor, any button; Shift squares it while
// there is no selection.
#include "PolygonSelTool.h"

class CRectSelTool : public CPolygonSelTool {
 public:
  bool OnButtonDown(bool, Point pt, MouseEvent&) override;
  bool OnButtonUp(bool, Point pt, MouseEvent&) override;
  bool OnDbClick(bool, Point, MouseEvent&) override { return true; }
  bool OnMouseMove(MouseEvent&, bool, Point, Point pt) override;
  void SetCursorByType() override;

  // Rebuilds the outline for the pointer at image point p.
  virtual void UpdateRect(Point p);
  void CheckRatio(Point& p) const;

  Point m_ptAnchor;  // image point of the press

 protected:
  // The box from the anchor to p (after CheckRatio), never of negative size.
  Rect BoxTo(Point p) const;
};
