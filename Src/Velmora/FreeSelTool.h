#pragma once
// The lasso: a freehand outline traced with any button held, closed by the fill.
#include "PolygonSelTool.h"

class CFreeSelTool : public CPolygonSelTool {
 public:
  bool OnButtonDown(bool, Point pt, MouseEvent&) override;
  bool OnButtonUp(bool, Point pt, MouseEvent&) override;
  bool OnDbClick(bool, Point, MouseEvent&) override { return true; }
  bool OnMouseMove(MouseEvent&, bool, Point, Point pt) override;
  void SetCursorByType() override;
};
