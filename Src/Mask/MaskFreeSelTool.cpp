/*
 * Hands presses and releases on with bLeft false, whichever the button, and sets freehand mode
 * again after each release.
 */
#include "MaskFreeSelTool.h"

CMaskFreeSelTool::CMaskFreeSelTool() { m_bFreehand = true; }

bool CMaskFreeSelTool::OnButtonDown(bool, Point pt, MouseEvent& event) {
  return CMaskInOutPolygon::OnButtonDown(false, pt, event);
}

bool CMaskFreeSelTool::OnButtonUp(bool, Point pt, MouseEvent& event) {
  CMaskInOutPolygon::OnButtonUp(false, pt, event);
  m_bFreehand = true;
  UpdateCursor();
  return true;
}
