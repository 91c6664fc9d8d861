/*
 * Gathers an outline in document points, corner by corner or freehand, and can fill it into a
 * selection mask. BeginSelection clears the earlier state and captures the mouse, OnMouseMove then
 * extends or tracks the outline, and EndSelection stops with the points kept while Drop discards
 * them. OnRender draws m_rgPoints and m_ptCurrent from the render thread, so both are changed
 * under the view's sprite lock.
 */
#include "MaskSelectTool.h"

#include <algorithm>
#include <cstdlib>

#include <wx/defs.h>

#include "Application.h"
#include "MaskDoc.h"
#include "MaskView.h"
#include "PolygonSelection.h"
#include "RenderWindow.h"

bool CMaskSelectTool::OnEnterTool() {
  m_bSelecting = false;
  m_bNearStart = false;
  return true;
}

void CMaskSelectTool::OnLeaveTool() {
  if (m_bSelecting) Drop();
}

void CMaskSelectTool::EndSelection() {
  m_bSelecting = false;
  ReleaseMouseCapture();
}

void CMaskSelectTool::BeginSelection() {
  SetPoints({});
  m_bDragged = false;
  m_bPressHeld = false;
  m_bNearStart = false;
  m_bSelecting = true;
  m_SelMask.Free();
  SetMouseCapture();
}

void CMaskSelectTool::Drop() {
  m_bSelecting = false;
  m_bDragged = false;
  m_bPressHeld = false;
  SetPoints({});
  ReleaseMouseCapture();
  SetRedrawFlag();
}

// Swapping keeps the lock short: the old points leave in the parameter and are freed after the
// lock is released.
void CMaskSelectTool::SetPoints(std::vector<Point> points) {
  CSpriteLock lock(m_pView);
  m_rgPoints.swap(points);
}

void CMaskSelectTool::ClickCorner(Point q) {
  // Nearness comes from the last mouse move, not from q. A closing click adds no corner, since
  // FillOutline repeats the first point itself.
  if (m_bNearStart) {
    EndSelection();
  } else {
    CSpriteLock lock(m_pView);
    m_rgPoints.push_back(q);
  }
}

// The press is kept in display pixels, so the drag threshold does not depend on the zoom.
void CMaskSelectTool::NotePolygonPress(Point pt) {
  m_ptPress = pt;
  m_bPressHeld = true;
}

// False means the press stayed a click and the polygon goes on. After a drag the tool returns to
// corner mode, which the drag had switched off.
bool CMaskSelectTool::EndDrag() {
  m_bPressHeld = false;
  if (!m_bDragged) return false;
  m_bDragged = false;
  if (m_bSelecting) EndSelection();
  m_bFreehand = false;
  UpdateCursor();
  return true;
}

bool CMaskSelectTool::ClearSelMask() {
  const CTarnholtImage16& image = m_pDoc->m_Image;
  if (!m_SelMask.Create(image.m_nWidth, image.m_nHeight)) return false;
  std::fill_n(m_SelMask.m_pBuffer, m_SelMask.m_nTotalPixel, uint8_t(0));
  return true;
}

bool CMaskSelectTool::FillOutline(std::vector<Point> points) {
  // Works on its own copy, so the kept outline stays open: three corners are filled as four
  // points.
  if (!points.empty() && points.back() != points.front()) points.push_back(points.front());
  return PolygonSelection(points.data(), int(points.size()), &m_SelMask);
}

void CMaskSelectTool::UpdateStatus() {
  const CRenderWindow* wnd = m_pView->GetTopWnd();
  SetModeFromKeys(wnd && wnd->IsKeyDown(WXK_SHIFT), wnd && wnd->IsKeyDown(WXK_CONTROL));
  UpdateCursor();
}

void CMaskSelectTool::UpdateCursor() { SetCursor(GetCursorId()); }

bool CMaskSelectTool::OnKeyStateChanged(KeyEvent&) {
  // The keys choose the mode only between outlines; one in progress keeps the mode it began with.
  if (!m_bSelecting) UpdateStatus();
  return true;
}

bool CMaskSelectTool::OnChar(unsigned short nKey) {
  if (nKey != WXK_ESCAPE) return false;
  if (m_bSelecting) Drop();
  return true;
}

bool CMaskSelectTool::OnMouseMove(MouseEvent&, bool bDown, Point, Point pt) {
  const Point q = ScreenToLogic(pt);
  {
    CSpriteLock lock(m_pView);
    m_ptCurrent = q;
  }
  m_bNearStart = false;
  if (!m_bSelecting) {
    UpdateStatus();
    return true;
  }
  // The button may have come up without EndDrag being called; a stale press must not start a drag
  // later.
  if (m_bPressHeld && !bDown) m_bPressHeld = false;
  // Only the polygon's first press turns into a drag: later presses place corners.
  if (m_bPressHeld && !m_bFreehand && m_rgPoints.size() == 1 &&
      (std::abs(pt.x - m_ptPress.x) > kDragStart || std::abs(pt.y - m_ptPress.y) > kDragStart)) {
    m_bPressHeld = false;
    m_bFreehand = true;
    m_bDragged = true;
    OnDragStarted();
  }
  if (m_bFreehand) {
    // Reading without the lock is fine here, as the points are changed on this thread; only the
    // write has to exclude the renderer.
    if (IsNextFreehandPoint(m_rgPoints, q)) {
      CSpriteLock lock(m_pView);
      m_rgPoints.push_back(q);
    }
  } else {
    const Rect display(Point(0, 0), m_pView->GetRectShow().GetSize());
    // The pointer's position is relative to the display area, so its corner is added before the
    // view is asked to scroll.
    if (!display.Contains(pt)) m_pView->TryMoveViewByOutsidePoint(pt + m_pView->GetRectShow().GetTopLeft());
    m_bNearStart = IsNearFirstPoint(m_rgPoints, q);
  }
  UpdateCursor();
  SetRedrawFlag();
  return true;
}

void CMaskSelectTool::OnRender(CTarnholtImage8* pCanvas, unsigned int) {
  // The points exist only while an outline is in progress (or, in a tool that keeps an outline
  // it could not apply, until the next one); the flag is not the render thread's.
  if (!pCanvas || !pCanvas->m_pBuffer) return;
  // Cleared before the empty test, so a dropped outline also vanishes from the canvas.
  std::fill_n(pCanvas->m_pBuffer, pCanvas->m_nTotalPixel, CPixel8(0, 0, 0, 0));
  if (m_rgPoints.empty()) return;
  CBasicImageResource& res = g_App.m_ImageRes;
  // A light line with dark ones a pixel to each side: the dark reads on light photos, the light
  // (which the overlay inverts against the photo) on dark ones.
  const struct {
    CPixel8 colour;
    Point offset;
  } lines[] = {{CPixel8(0, 0, 0, 255), Point(0, -1)}, {CPixel8(0, 0, 0, 255), Point(0, 1)},
               {CPixel8(0, 0, 0, 255), Point(-1, 0)}, {CPixel8(0, 0, 0, 255), Point(1, 0)},
               {CPixel8(255, 255, 255, 255), Point(0, 0)}};
  for (const auto& line : lines) {
    res.MoveTo(LogicToScreen(m_rgPoints.front()) + line.offset);
    for (size_t i = 1; i < m_rgPoints.size(); ++i)
      res.LineTo(pCanvas, LogicToScreen(m_rgPoints[i]) + line.offset, line.colour, 10, 0, 255);
    // The last stretch follows the pointer, so a single corner already shows a line.
    res.LineTo(pCanvas, LogicToScreen(m_ptCurrent) + line.offset, line.colour, 10, 0, 255);
  }
}

bool CMaskSelectTool::IsNextFreehandPoint(const std::vector<Point>& points, Point q) {
  const Point last = points.empty() ? Point(-1, -1) : points.back();
  // Thins the path: after (10, 10), the point (11, 11) is skipped and (12, 10) is taken.
  return std::abs(q.x - last.x) > 1 || std::abs(q.y - last.y) > 1;
}

bool CMaskSelectTool::IsNearFirstPoint(const std::vector<Point>& points, Point q) const {
  if (points.empty()) return false;
  // The reach grows as the ratio falls, so the first corner stays easy to hit: 6 document pixels
  // at ratio 0.5, and never fewer than 3.
  const int d = std::max(3, int(3 / m_pView->GetRatio()));
  return std::abs(points.front().x - q.x) <= d && std::abs(points.front().y - q.y) <= d;
}
