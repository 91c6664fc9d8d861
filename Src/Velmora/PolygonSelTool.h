#pragma once
// The outline selection tools' base (select type, merging a finished shape into the document's
// selection) and the polygon tool, whose outline list, fill and drawing the rectangle, ellipse
// and lasso tools share.
#include <vector>

#include "Tool.h"

class CSelectTool : public CTool {
 public:
  static constexpr int kNew = 0, kAdd = 1, kSubtract = 2;

  bool OnMouseMove(MouseEvent&, bool, Point, Point) override;
  bool OnKeyStateChanged(KeyEvent&) override;
  void OnLossCapture() override { EndSelection(); }
  int GetToolType() override { return kSelectTool; }
  bool OnEnterTool() override;

  // Fills mask with the finished shape at canvas size; false when there is no shape.
  virtual bool BuildSelection(CChannel8*) { return false; }
  // Ignored while a shape is drawn, so each shape keeps the type it began with.
  virtual void SetSelectType(int type);
  virtual void SetCursorByType();

  // New mode drops the current selection (kept as "Lastarea") before the shape begins.
  void BeginSelection();
  // Merges the shape by the select type; a shape without a non-zero byte changes nothing.
  void EndSelection();
  void ClearSelection();

  int m_nSelectType = kNew;
  Point m_ptCurrent;  // image pixels: the free end of the rubber line
  bool m_bInProgress = false;

 protected:
  bool ShiftDown() const;
  bool ControlDown() const;
  // Mouse points are tool points; this is the pointer in client points for view scrolling.
  void ScrollTowards(Point pt);
};

class CPolygonSelTool : public CSelectTool {
 public:
  void OnRender(CTarnholtImage8* overlay, unsigned int) override;
  bool OnButtonDown(bool bLeft, Point pt, MouseEvent&) override;
  bool OnButtonUp(bool bLeft, Point pt, MouseEvent&) override;
  bool OnDbClick(bool, Point, MouseEvent&) override;
  bool OnMouseMove(MouseEvent&, bool bLButton, Point ptPrev, Point pt) override;
  // Leaving keeps the selection and drops only an unfinished outline.
  void OnLeaveTool() override;
  bool DropUnfinishedWork() override;
  // The even-odd fill of the outline, closed; the outline is emptied when it succeeds.
  bool BuildSelection(CChannel8* mask) override;
  void SetCursorByType() override;

  // With Shift, in new mode after the first vertex: the segment from the last vertex turns
  // horizontal, vertical or 45 degrees.
  Point CheckShiftAndAdjustPoint(Point p) const;

  // Image points; changed only under the view lock, since the render thread draws it.
  std::vector<Point> m_rgOutline;
  bool m_bDrag = false;  // freehand with the right button held

 protected:
  // Appends a freehand point that lies more than a pixel from the last one.
  void AppendFreehand(Point p);
  void ClearOutline();
  // The zeroed canvas-sized mask a shape is filled into; false without a document or memory.
  bool CreateCanvasMask(CChannel8* mask) const;

 private:
  bool NearFirstVertex(Point pt) const;
};
