#pragma once
// A soft range on a hue bar: four ordered handles along the bottom edge (two outer, two inner,
// giving ramps on both sides) and an offset marker on the top edge that turns the bar's
// colours. Positions run from 0 to 65535 along the bar. A drag moves one handle, the marker or
// the whole range; the parent hears SPM_RANGE_CHANGED when a drag ends.
#include "MessageSprite.h"

class CRangeSelector : public CMessageSprite {
 public:
  // What a point or a drag is on: 0 to 3 a handle, kMarker, kWholeRange, or kNothing.
  static constexpr int kNothing = -1, kMarker = 4, kWholeRange = 5;

  CRangeSelector();

  bool OnCreate() override;
  bool RenderBaseLayer(unsigned int tick) override;
  void OnMouseMove(Point pt, MouseEvent& event) override;
  void OnLButtonDown(Point pt, MouseEvent& event) override;
  void OnLButtonUp(Point pt, MouseEvent& event) override;
  bool OnSetCursor(Point pt) override;
  void OnLossMouseCapture() override;

  virtual void DefaultPosition();
  // The bar's colour at a position: the hue turned by the offset, fully saturated.
  virtual CPixel8 GetPixelColorByPos(int pos) const;

  // Stored as given; shown at the next redraw, no message.
  void SetLocate(int p0, int p1, int p2, int p3, int offset);
  const int* GetLocate() const { return m_nPos; }
  int GetOffset() const { return m_nOffset; }
  // The position under a canvas column; the minimum while there is no bar.
  int ScreenToPos(int x) const;
  void DrawIndicator(int i);
  // Moves what is dragged to the column x; true (and a redraw asked for) when it changed.
  bool AdjustDrag(int x);

  int m_nMinPos = 0;
  int m_nMaxPos = 65535;
  int m_nOffset = 0;
  // Written by the drawing on the render thread, read by the input on the user-interface
  // thread; a stale rectangle is off by at most one frame.
  Rect m_rcBar;
  Rect m_rcHandle[5];  // handles 0 to 3, then the marker
  int m_nDragIndex = kNothing;
  int m_nHoverIndex = kNothing;
  Point m_ptPress;
  int m_nPressLeft = 0;
  int m_nPos[4] = {};

 private:
  int HitTest(Point pt) const;
  int Strength() const { return m_bEnable ? 255 : 128; }
};
