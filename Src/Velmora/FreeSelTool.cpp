/*
 * A press starts an outline with one point, moves extend it through AppendFreehand, and the
 * release of any button ends the selection and undoes the wheel-zoom lock and the mouse capture.
 */
#include "FreeSelTool.h"

namespace {
constexpr int kDragCursor = 13;
}  // namespace

void CFreeSelTool::SetCursorByType() { SetCursor(kDragCursor + m_nSelectType, m_ptCurrent); }

bool CFreeSelTool::OnButtonDown(bool, Point pt, MouseEvent&) {
  // A second button pressed during a trace must not clear the outline.
  if (m_bInProgress) return true;
  ClearOutline();
  const Point p = ScreenToLogic(pt);
  BeginSelection();
  SetMouseCapture();
  if (m_pEditView) m_pEditView->SetWheelZoomLock(true);
  {
    CViewLock lock(this);
    m_rgOutline.push_back(p);
  }
  m_ptCurrent = p;
  SetRedrawFlag();
  return true;
}

bool CFreeSelTool::OnButtonUp(bool, Point, MouseEvent&) {
  if (!m_bInProgress) return true;
  EndSelection();
  if (m_pEditView) m_pEditView->SetWheelZoomLock(false);
  ReleaseMouseCapture();
  SetRedrawFlag();
  return true;
}

bool CFreeSelTool::OnMouseMove(MouseEvent& event, bool bLButton, Point ptPrev, Point pt) {
  CSelectTool::OnMouseMove(event, bLButton, ptPrev, pt);
  SetCursorByType();
  if (!m_bInProgress) return true;
  const Point p = ScreenToLogic(pt);
  // AppendFreehand may add nothing, so a redraw is asked for only when the size changed.
  const size_t before = m_rgOutline.size();
  AppendFreehand(p);
  if (m_rgOutline.size() != before) SetRedrawFlag();
  m_ptCurrent = p;
  return true;
}
