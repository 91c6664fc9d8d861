#pragma once
// The scroll bar: a 17-pixel-thick bar with a 15-pixel arrow at each end and a proportional
// thumb between them. It keeps a position, a range and a page for its owner, which does the
// scrolling: held arrows repeat SPM_SCROLL_REPEAT_DEC / _INC, track clicks and thumb drags
// change the position and post SPM_SCROLL_CHANGED. Vertical when at most 20 pixels wide.
#include <cstdint>

#include "PopupSprite.h"

class CSScrollBar : public CMoveOverSprite {
 public:
  static constexpr int kThickness = 17, kArrow = 15;
  // A held arrow repeats on the first frame after this many milliseconds.
  static constexpr uint32_t kRepeatMs = 200;
  // Areas under a point.
  static constexpr int kAreaTrack = -1, kAreaDec = 1, kAreaInc = 2;

  CSScrollBar();

  // Stored as given, position first; redraws.
  void UpdateScrollBar(int pos, int min, int max, int page);
  int GetPos() const { return m_nPos; }
  bool IsInDrag() const { return m_bInDrag; }
  bool IsVertical() const { return m_rectInParent.width <= 20; }

  // 1 decrease arrow, 2 increase arrow, -1 the track (then m_nTrackZone says where: 1 before
  // the thumb, 2 after it, 0 on it).
  int GetAreaUnderPoint(Point pt);
  // The range value under a point; the minimum on a bar too short for a track.
  int PointtoPos(Point pt) const;
  void DrawPage();
  void DrawPressed();

  bool RenderBaseLayer(unsigned int tick) override;
  void OnMouseMove(Point pt, MouseEvent& event) override;
  void OnLButtonDown(Point pt, MouseEvent& event) override;
  void OnLButtonUp(Point pt, MouseEvent& event) override;
  bool OnSetCursor(Point pt) override;
  void OnLossMouseCapture() override;

  // The time of the last repeat message of any scroll bar; tests start from a known state.
  static void ResetRepeatTimeForTest();

  // The range, the thumb and the pressed arrow are shared with the render thread, which draws
  // them (and places the thumb) under the sprite lock; changed under it.
  int m_nMin = 0;
  int m_nMax = 0;
  int m_nPage = 0;
  int m_nPos = 0;
  int m_nHoverArea = -1;
  int m_nPressArea = -1;
  int m_nThumbStart = 0;
  int m_nThumbEnd = 0;
  int m_nTrackZone = -1;
  bool m_bInDrag = false;
  int m_nDragStartValue = 0;
  int m_nDragStartPos = 0;

 private:
  int Length() const { return IsVertical() ? m_rectInParent.height : m_rectInParent.width; }
  int Along(Point pt) const { return IsVertical() ? pt.y : pt.x; }
  // Pixels of the bar's canvas by position along and across it.
  CPixel8* PixelAt(int along, int across);
  void EndHold();
  void Notify(unsigned int msg);
};
