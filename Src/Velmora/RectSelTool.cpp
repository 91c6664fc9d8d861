/*
 * Drags out a rectangle and stores it as a closed five-point outline, so the polygon tool's fill,
 * drawing and merge serve it unchanged. A press sets the anchor, each move rebuilds the outline
 * through UpdateRect, and the release merges it.
 */
#include "RectSelTool.h"

#include <cstdlib>

#include "BVDoc.h"

namespace {
constexpr int kDragCursor = 13;
}  // namespace

void CRectSelTool::SetCursorByType() { SetCursor(kDragCursor + m_nSelectType, m_ptCurrent); }

bool CRectSelTool::OnButtonDown(bool, Point pt, MouseEvent&) {
  // A second button pressed during a drag must not move the anchor.
  if (m_bInProgress) return true;
  ClearOutline();
  m_ptAnchor = ScreenToLogic(pt);
  BeginSelection();
  SetMouseCapture();
  UpdateRect(m_ptAnchor);
  SetRedrawFlag();
  return true;
}

bool CRectSelTool::OnButtonUp(bool, Point, MouseEvent&) {
  if (!m_bInProgress) return true;
  EndSelection();
  ReleaseMouseCapture();
  SetRedrawFlag();
  return true;
}

bool CRectSelTool::OnMouseMove(MouseEvent& event, bool bLButton, Point ptPrev, Point pt) {
  CSelectTool::OnMouseMove(event, bLButton, ptPrev, pt);
  SetCursorByType();
  if (m_bInProgress) UpdateRect(ScreenToLogic(pt));
  return true;
}

void CRectSelTool::CheckRatio(Point& p) const {
  CBVDoc* const doc = m_pEditView ? m_pEditView->GetDoc() : nullptr;
  if (!ShiftDown() || (doc && doc->GetCurSelection())) return;
  const int ax = std::abs(p.x - m_ptAnchor.x), ay = std::abs(p.y - m_ptAnchor.y);
  if (ax > ay) {
    // The shorter side wins: from anchor (10, 10), the point (50, 30) becomes (30, 30).
    p.x = p.x > m_ptAnchor.x ? m_ptAnchor.x + ay : m_ptAnchor.x - ay;
  } else {
    p.y = p.y > m_ptAnchor.y ? m_ptAnchor.y + ax : m_ptAnchor.y - ax;
  }
}

Rect CRectSelTool::BoxTo(Point p) const {
  return Rect(std::min(p.x, m_ptAnchor.x), std::min(p.y, m_ptAnchor.y), std::abs(p.x - m_ptAnchor.x),
              std::abs(p.y - m_ptAnchor.y));
}

void CRectSelTool::UpdateRect(Point p) {
  CheckRatio(p);
  const Rect r = BoxTo(p);
  {
    CViewLock lock(this);
    m_rgOutline.clear();
    m_ptCurrent = p;
    if (r.width > 0 && r.height > 0) {
      m_rgOutline = {{r.x, r.y}, {r.x + r.width, r.y}, {r.x + r.width, r.y + r.height}, {r.x, r.y + r.height},
                     {r.x, r.y}};
      // OnRender draws a last line to m_ptCurrent; ending it on the first corner avoids a stray
      // line to the pointer.
      m_ptCurrent = m_rgOutline.front();
    }
  }
  SetRedrawFlag();
}
