#pragma once
// The keep/drop page's freehand outline tool: the outline tool with every press taken as its
// freehand press, so that either button draws, and each release applies the outline and
// leaves the tool ready for the next one.
#include "MaskInOutPolygon.h"

class CMaskFreeSelTool : public CMaskInOutPolygon {
 public:
  CMaskFreeSelTool();

  bool OnButtonDown(bool bLeft, Point pt, MouseEvent& event) override;
  bool OnButtonUp(bool bLeft, Point pt, MouseEvent& event) override;
};
