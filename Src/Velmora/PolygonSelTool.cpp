/*
 * Turns mouse input into an outline in image points, fills it as a mask and merges that mask into
 * the document's selection. A shape starts with BeginSelection, which fixes its select type, and
 * finishes in EndSelection, which asks the virtual BuildSelection for the mask. The polygon tool
 * collects vertices by left clicks, or a freehand line while the right button is held. Mouse
 * handlers change the outline under the view lock because OnRender reads it on the render thread.
 * m_bInProgress marks a shape under way, m_bDrag a freehand one.
 */
#include "PolygonSelTool.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>

#include <wx/defs.h>

#include "Application.h"
#include "BVDoc.h"
#include "ChannelOP.h"
#include "MessageSprite.h"
#include "PolygonSelection.h"
#include "RenderWindow.h"

namespace {

constexpr CPixel8 kLineColour(255, 255, 255, 255);
constexpr int kOneLine = 10;  // one pixel, in the primitives' tenths
constexpr int kSolid = 0;
// Cursor ids: click-mode polygon by type, over the first vertex, and every dragged outline
// by type.
constexpr int kClickCursor = 0, kCloseCursor = 3, kDragCursor = 13;
// The first vertex closes the polygon within this many screen pixels.
constexpr int kCloseRadius = 2;

}  // namespace

// ---- CSelectTool

bool CSelectTool::OnEnterTool() {
  m_bInProgress = false;
  m_nSelectType = kNew;
  return true;
}

bool CSelectTool::ShiftDown() const {
  const CRenderWindow* wnd = m_pEditView ? m_pEditView->GetViewSprite()->GetTopWnd() : nullptr;
  return wnd && wnd->IsKeyDown(WXK_SHIFT);
}

bool CSelectTool::ControlDown() const {
  const CRenderWindow* wnd = m_pEditView ? m_pEditView->GetViewSprite()->GetTopWnd() : nullptr;
  return wnd && wnd->IsKeyDown(WXK_CONTROL);
}

void CSelectTool::ScrollTowards(Point pt) {
  if (m_pEditView) m_pEditView->TryMoveViewByOutsidePoint(pt + m_pEditView->GetRectShow().GetTopLeft());
}

bool CSelectTool::OnMouseMove(MouseEvent&, bool, Point, Point pt) {
  ScrollTowards(pt);
  return false;
}

bool CSelectTool::OnKeyStateChanged(KeyEvent&) {
  const bool shift = ShiftDown(), control = ControlDown();
  // With both keys held neither condition applies, so the type set last stays in force.
  if (shift != control) SetSelectType(shift ? kAdd : kSubtract);
  if (!shift && !control) SetSelectType(kNew);
  SetCursorByType();
  return true;
}

void CSelectTool::SetSelectType(int type) {
  if (!m_bInProgress) m_nSelectType = type;
}

void CSelectTool::SetCursorByType() { SetCursor(kClickCursor + m_nSelectType, m_ptCurrent); }

void CSelectTool::ClearSelection() {
  if (!m_pEditView) return;
  m_pEditView->ClearSelection();
  m_pEditView->UpdateView();
}

void CSelectTool::BeginSelection() {
  if (m_nSelectType == kNew) ClearSelection();
  m_bInProgress = true;
}

void CSelectTool::EndSelection() {
  CBVDoc* const doc = m_pEditView ? m_pEditView->GetDoc() : nullptr;
  assert(doc);
  CChannel8 mask;
  // The mask is built and tested before the locks are taken, so they are held only for the merge.
  // A failed or all-zero shape leaves the selection and the document's changed flag alone.
  if (doc && BuildSelection(&mask) && !CChannelOP::AllZero(mask)) {
    {
      CRenderLock render(m_pEditView->GetViewSprite()->GetTopWnd());
      wxCriticalSectionLocker lock(doc->m_csDoc);
      // Adding to or removing from no selection makes the shape the selection.
      if (m_nSelectType == kAdd) {
        doc->m_Selection += &mask;
      } else if (m_nSelectType == kSubtract) {
        doc->m_Selection -= &mask;
      } else {
        doc->m_Selection.Swap(mask);
      }
    }
    doc->SetContentChangedFlag();
    m_pEditView->UpdateView();
  }
  m_bInProgress = false;
  ReleaseMouseCapture();
  if (m_pEditView) m_pEditView->UpdateTaskbarMenu();
}

// ---- CPolygonSelTool

void CPolygonSelTool::ClearOutline() {
  CViewLock lock(this);
  m_rgOutline.clear();
}

void CPolygonSelTool::OnLeaveTool() { DropUnfinishedWork(); }

bool CPolygonSelTool::DropUnfinishedWork() {
  const bool had = m_bInProgress;
  // The outline goes before the capture is released: if EndSelection then ran through
  // OnLossCapture, BuildSelection would find fewer than three points and nothing would be merged.
  ClearOutline();
  m_bInProgress = m_bDrag = false;
  if (m_pEditView) m_pEditView->SetWheelZoomLock(false);
  ReleaseMouseCapture();
  SetRedrawFlag();
  return had;
}

Point CPolygonSelTool::CheckShiftAndAdjustPoint(Point p) const {
  if (m_nSelectType != kNew || m_rgOutline.empty() || !ShiftDown()) return p;
  const Point last = m_rgOutline.back();
  const int ax = std::abs(p.x - last.x), ay = std::abs(p.y - last.y);
  // A segment less than a third as high as it is wide turns horizontal, and the converse vertical.
  // From (100, 100), the point (130, 109) becomes (130, 100). For (130, 115) neither test holds,
  // so x is kept and y moves by the full width, giving (130, 130).
  if (ay < ax / 3) {
    p.y = last.y;
  } else if (ax < ay / 3) {
    p.x = last.x;
  } else {
    p.y = p.y < last.y ? last.y - ax : last.y + ax;
  }
  return p;
}

bool CPolygonSelTool::NearFirstVertex(Point pt) const {
  if (m_rgOutline.empty()) return false;
  // Compared on the screen, so the catch area keeps its size at any zoom. With the first vertex at
  // (100, 100), a click at (102, 98) closes and one at (103, 100) does not.
  const Point first = LogicToScreen(m_rgOutline.front());
  return std::abs(pt.x - first.x) <= kCloseRadius && std::abs(pt.y - first.y) <= kCloseRadius;
}

void CPolygonSelTool::AppendFreehand(Point p) {
  // After (10, 10), the point (11, 11) is dropped and (12, 10) is kept, which keeps slow drags
  // from piling up points.
  if (!m_rgOutline.empty() && std::abs(p.x - m_rgOutline.back().x) <= 1 && std::abs(p.y - m_rgOutline.back().y) <= 1)
    return;
  CViewLock lock(this);
  m_rgOutline.push_back(p);
}

bool CPolygonSelTool::OnButtonDown(bool bLeft, Point pt, MouseEvent&) {
  if (bLeft) {
    if (m_rgOutline.empty()) {
      const Point p = ScreenToLogic(pt);
      BeginSelection();
      SetMouseCapture();
      {
        CViewLock lock(this);
        m_rgOutline.push_back(p);
      }
      // The rubber line starts with no length, at the vertex just set, instead of running to an
      // older pointer position.
      m_ptCurrent = p;
      m_bDrag = false;
    } else if (NearFirstVertex(pt)) {
      EndSelection();
    } else {
      const Point p = CheckShiftAndAdjustPoint(ScreenToLogic(pt));
      CViewLock lock(this);
      m_rgOutline.push_back(p);
    }
  } else if (!m_rgOutline.empty()) {
    {
      CViewLock lock(this);
      // With an outline present, a right press takes back the last vertex instead of starting a
      // freehand line.
      m_rgOutline.pop_back();
    }
    // Abandoned without a merge; the capture the first vertex took goes with it.
    if (m_rgOutline.empty()) {
      m_bInProgress = false;
      ReleaseMouseCapture();
    }
    // Must follow the removal, since the Shift adjustment measures from the vertex that is now
    // last.
    m_ptCurrent = CheckShiftAndAdjustPoint(ScreenToLogic(pt));
  } else {
    m_bDrag = true;
    const Point p = ScreenToLogic(pt);
    BeginSelection();
    if (m_pEditView) m_pEditView->SetWheelZoomLock(true);
    SetMouseCapture();
    {
      CViewLock lock(this);
      m_rgOutline.push_back(p);
    }
    SetCursorByType();
    m_ptCurrent = p;
  }
  SetRedrawFlag();
  return true;
}

bool CPolygonSelTool::OnButtonUp(bool bLeft, Point, MouseEvent&) {
  // Only a freehand outline ends on release. In click mode the outline stays open until a click
  // near the first vertex or a double click.
  if (!bLeft && m_bDrag) {
    EndSelection();
    if (m_pEditView) m_pEditView->SetWheelZoomLock(false);
  }
  m_bDrag = false;
  SetCursorByType();
  SetRedrawFlag();
  return true;
}

bool CPolygonSelTool::OnDbClick(bool, Point, MouseEvent&) {
  if (!m_rgOutline.empty()) EndSelection();
  return true;
}

bool CPolygonSelTool::OnMouseMove(MouseEvent& event, bool bLButton, Point ptPrev, Point pt) {
  CSelectTool::OnMouseMove(event, bLButton, ptPrev, pt);
  if (bLButton) return true;
  if (m_rgOutline.empty()) {
    SetCursorByType();
    return true;
  }
  if (m_bDrag) {
    m_ptCurrent = ScreenToLogic(pt);
    AppendFreehand(m_ptCurrent);
    SetCursorByType();
  } else {
    m_ptCurrent = CheckShiftAndAdjustPoint(ScreenToLogic(pt));
    // Tests the raw pointer and not the adjusted point, as OnButtonDown does, so the closing
    // cursor and the click agree.
    if (NearFirstVertex(pt)) {
      SetCursor(kCloseCursor, pt);
    } else {
      SetCursorByType();
    }
  }
  SetRedrawFlag();
  return true;
}

void CPolygonSelTool::SetCursorByType() {
  SetCursor((m_bDrag ? kDragCursor : kClickCursor) + m_nSelectType, m_ptCurrent);
}

bool CPolygonSelTool::CreateCanvasMask(CChannel8* mask) const {
  const CBVDoc* const doc = m_pEditView ? m_pEditView->GetDoc() : nullptr;
  if (!doc) return false;
  const Size canvas = doc->m_sizeCavas;
  if (canvas.width < 1 || canvas.height < 1 || !mask->Create(uint32_t(canvas.width), uint32_t(canvas.height)))
    return false;
  std::fill_n(mask->m_pBuffer, mask->m_nTotalPixel, uint8_t(0));
  return true;
}

bool CPolygonSelTool::BuildSelection(CChannel8* mask) {
  // Two points enclose no area, so such an outline is discarded and the caller merges nothing.
  if (m_rgOutline.size() < 3) {
    ClearOutline();
    return false;
  }
  std::vector<Point> points = m_rgOutline;
  // The fill gets a closed ring: a triangle of three vertices is passed as four points. The
  // rectangle tool's outline already ends where it starts and gets no extra point.
  if (points.back() != points.front()) points.push_back(points.front());
  if (!CreateCanvasMask(mask) || !PolygonSelection(points.data(), int(points.size()), mask)) return false;
  ClearOutline();
  return true;
}

void CPolygonSelTool::OnRender(CTarnholtImage8* overlay, unsigned int) {
  if (!overlay || !overlay->m_pBuffer) return;
  std::fill_n(overlay->m_pBuffer, overlay->m_nTotalPixel, CPixel8());
  if (m_rgOutline.empty()) return;
  CBasicImageResource& res = g_App.m_ImageRes;
  res.MoveTo(LogicToScreen(m_rgOutline.front()));
  for (size_t i = 1; i < m_rgOutline.size(); ++i)
    res.LineTo(overlay, LogicToScreen(m_rgOutline[i]), kLineColour, kOneLine, kSolid, 255);
  // The free end: from the last vertex to m_ptCurrent, which the mouse handlers keep up to date.
  res.LineTo(overlay, LogicToScreen(m_ptCurrent), kLineColour, kOneLine, kSolid, 255);
}
