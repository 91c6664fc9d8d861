#pragma once
// The clone stamp: paints the layer with its own pixels copied from a source point that keeps a
// fixed offset to the brush. The first click, or any Ctrl+click, sets the source; the next
// plain click fixes the offset and paints; the right button forgets both. Each stroke is one
// undo step.
#include "PaintTool.h"

class CCameraTool : public CPaintTool {
 public:
  // The source marker's side.
  static constexpr int kMarkerSide = 17;

  CCameraTool();

  // The brush outline once the offset is fixed, the marker on the point the brush copies
  // from; before that the marker on the source with a line to the pointer.
  void OnRender(CTarnholtImage8* pCanvas, unsigned int tick) override;
  bool OnButtonDown(bool bLeft, Point pt, MouseEvent& event) override;
  bool OnMouseMove(MouseEvent& event, bool bLButton, Point ptPrev, Point pt) override;
  // Starts without a source.
  bool OnEnterTool() override;
  void OnUpdateImage() override;
  void OnPaintEnd() override;
  void OnSaveHistory() override;

  bool OffsetFixed() const { return m_ptOffset != Point(0, 0); }
  bool HaveSource() const { return m_ptSource != Point(-1, -1); }

  // What OnRender reads of these changes under the view's sprite lock.
  Point m_ptOffset;                // source less painted position, image pixels; (0, 0) not fixed
  Point m_ptSource{-1, -1};        // image pixels; (-1, -1) none
  Point m_ptMouse;                 // tool point of the pointer

 private:
  void DrawMarker(CTarnholtImage8* pCanvas, Point centre);
};
