#pragma once
// The base of the outline tools: an outline is in progress between BeginSelection and
// EndSelection, holding the mouse capture, and is filled into m_SelMask when it closes.
#include <vector>

#include "Channel.h"
#include "MaskTool.h"

class CMaskSelectTool : public CMaskTool {
 public:
  bool OnEnterTool() override;
  // An outline still in progress is ended as if closed.
  void OnLeaveTool() override;
  virtual void EndSelection();
  virtual void BeginSelection();

  bool m_bSelecting = false;
  CChannel8 m_SelMask;

 protected:
  // The outline's shared drawing and pointer rules, on image points.
  // Clears the overlay and draws the outline through its points to the pointer (render thread).
  void DrawOutline(CTarnholtImage8* pCanvas, const std::vector<Point>& points, Point current) const;
  // A freehand point is kept more than one pixel (on either axis) from the last one.
  static bool IsNextFreehandPoint(const std::vector<Point>& points, Point q);
  // q closes a polygon: within three screen pixels, and never less than three image pixels, of
  // its first point on both axes.
  bool IsNearFirstPoint(const std::vector<Point>& points, Point q) const;
};
