#pragma once
// The ellipse selection tool: the rectangle tool's drag, an ellipse inside the box.
#include "RectSelTool.h"

class CRoundSelTool : public CRectSelTool {
 public:
  void UpdateRect(Point p) override;
  // Nine samples per pixel of the whole canvas against the ellipse.
  bool BuildSelection(CChannel8* mask) override;

  Rect m_rcEllipse;  // image points
};
