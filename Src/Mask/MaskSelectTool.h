#pragma once
// The base of the outline tools: an outline is in progress between BeginSelection and
// EndSelection, holding the mouse capture, and is filled into m_SelMask when it closes. The
// base keeps the outline's points (a polygon's corners, or a freehand line's points more than a
// pixel apart) and the pointer's position, turns a polygon's first press dragged away into a
// freehand outline that the release closes, draws the rubber band through them as a dark and a
// light line (one of them reads on any photo), scrolls the view
// toward a polygon's corner outside it, sees when the pointer would close the polygon, and drops
// the outline on Escape or when the tool is left. Each tool gives the mode it reads from the
// modifier keys between outlines, its cursors, its buttons and what a closed outline does.
//
// User-interface thread, except OnRender (render thread). The outline's points and the
// pointer's position that OnRender reads are changed under the view's sprite lock.
#include <vector>

#include "Channel.h"
#include "MaskTool.h"

class CMaskSelectTool : public CMaskTool {
 public:
  void OnRender(CTarnholtImage8* pCanvas, unsigned int nFlags) override;
  bool OnMouseMove(MouseEvent& event, bool bDown, Point ptPrev, Point pt) override;
  bool OnKeyStateChanged(KeyEvent& event) override;
  // Escape drops an outline in progress (and is taken either way); no other key is taken.
  bool OnChar(unsigned short nKey) override;
  bool OnEnterTool() override;
  // An outline in progress is dropped, not applied.
  void OnLeaveTool() override;
  virtual void EndSelection();
  // Starts an outline without points.
  virtual void BeginSelection();

  // The mode from the modifier keys held now, then the cursor.
  void UpdateStatus();
  void UpdateCursor();
  // The cursor id for the closing state, the mode and the kind of outline.
  virtual int GetCursorId() const = 0;

  // A press this many display pixels from where it went down is a drag.
  static constexpr int kDragStart = 4;

  bool m_bSelecting = false;
  bool m_bFreehand = false;
  bool m_bDragged = false;        // the freehand outline is a polygon's first press dragged
  bool m_bNearStart = false;      // a click at the pointer closes the polygon
  Point m_ptCurrent;              // image coordinates; view's sprite lock
  std::vector<Point> m_rgPoints;  // image coordinates, in drawing order; view's sprite lock
  CChannel8 m_SelMask;

 protected:
  // The tool's mode from the modifier keys, read between outlines.
  virtual void SetModeFromKeys(bool bShift, bool bControl) = 0;
  // Drops an outline in progress: idle, no points, capture released.
  virtual void Drop();
  void SetPoints(std::vector<Point> points);
  // A polygon's click at image point q: closes the outline near its first point, else adds a
  // corner.
  void ClickCorner(Point q);
  // The left press at display point pt began a polygon: dragged away with the button held, the
  // outline becomes freehand.
  void NotePolygonPress(Point pt);
  // The left button's release: true when it closed (and applied) a dragged outline.
  bool EndDrag();
  // A polygon's first press has become a freehand drag.
  virtual void OnDragStarted() {}
  // m_SelMask made the document's size and cleared; false when it cannot be made.
  bool ClearSelMask();
  // Fills m_SelMask, anti-aliased, with points closed back to the first one; false, the plane
  // untouched, for fewer than three corners.
  bool FillOutline(std::vector<Point> points);

 private:
  Point m_ptPress;             // display point of a polygon's first press
  bool m_bPressHeld = false;   // that press's button is still down
  // A freehand point is kept more than one pixel (on either axis) from the last one.
  static bool IsNextFreehandPoint(const std::vector<Point>& points, Point q);
  // q closes a polygon: within three screen pixels, and never less than three image pixels, of
  // its first point on both axes.
  bool IsNearFirstPoint(const std::vector<Point>& points, Point q) const;
};
