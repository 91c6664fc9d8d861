#pragma once
// The base of every sprite that shows part of a larger picture at a zoom ratio. It keeps the
// ratio and the rectangles tying view coordinates to picture coordinates, steps the ratio
// through a fixed ladder on the wheel and on pinches, finds the best fit and converts points.
// The subclass owns the picture, sets the show area and the source size, lays out
// m_rectDraw in its CaculateRect and draws. User-interface thread; the subclass guards what its
// drawing reads with the sprite lock.
#include <array>
#include <atomic>
#include <cstdint>

#include "MessageSprite.h"

class CSMenu;
class CSScrollBar;

class CZoomableView : public CMessageSprite {
 public:
  // View pixels per picture pixel, smallest first. The third and fifth values are these
  // decimals, not exact thirds.
  static constexpr std::array<double, 16> dRatioSet = {0.1, 0.25, 0.333333333, 0.5, 0.66666666666, 1, 2, 3,
                                                       4,   5,    6,           7,   8,             9, 10, 20};
  // The ratio menus' commands 2 to 10 (1 is the best fit): these decimals, not exact thirds.
  static constexpr std::array<double, 9> dMenuRatios = {8.0, 4.0, 2.0, 1.0, 0.666667, 0.5, 0.333333, 0.25, 0.1};
  // Automatic scrolling steps at most this often (render ticks).
  static constexpr unsigned int kAutoScrollPeriod = 100;

  double GetRatio() const { return m_dRatio; }
  Rect GetRectShow() const { return m_rectShow; }
  // Where the shown part is drawn (client coordinates) and which part of the picture it is.
  Rect GetRectDraw() const { return m_rectDraw; }
  Rect GetRectSrc() const { return m_rectSrc; }
  // A view point to a picture point. With bClamp a point outside m_rectDraw gives (0, 0), and
  // the result is kept inside the shown part.
  Point ClientToSrc(Point pt, bool bClamp) const;
  Point SrcToClient(Point p) const;

  // The view has a picture to show; subclasses refresh m_nSrcWidth and m_nSrcHeight here.
  virtual bool HasBitmap();
  // May the view zoom out now.
  virtual bool ZoomCheck();
  // The shown part for a requested top-left picture point, kept inside the picture.
  // Subclasses call the base, then lay out and redraw.
  virtual void CaculateRect(Point ptSrcTopLeft);
  // The point under the middle of m_rectDraw stays where it is.
  virtual bool SetRatio(double dRatio);
  // One ladder step, centred on the picture point; false at either end or when zooming out
  // is not allowed now.
  virtual bool Zoom(bool bIn, Point ptSrc);
  // The whole picture inside the show area less 5 pixels each side, never enlarged; false,
  // ratio kept, when that leaves no room.
  virtual bool FindBestFit();

  // A ratio menu's command id; false, nothing done, for any other.
  bool OnRatioCommand(unsigned long long id);
  // Refills menu with the ratio commands (1 the best fit under bestFitKey with its text, a
  // separator, then 2 to 10 as percentages) and opens it down and to the left from the show
  // area's top-right corner; its commands come back to this view.
  void OpenRatioMenu(CSMenu* menu, const wchar_t* bestFitKey, const wchar_t* bestFitText);
  // The two scroll bars show the hidden part of the picture: each is shown while the shown part
  // is narrower (lower) than the picture, with the shown part's start as position, the picture's
  // size as range and the shown size as page.
  void UpdateScrollBars(CSScrollBar* pHorizontal, CSScrollBar* pVertical);
  // A scroll message from one of the two bars moves the shown part: a held arrow by 16 view
  // pixels, a track click or drag to the bar's position. False for any other message.
  bool ScrollByBar(const SPRITE_MES& mes, CSScrollBar* pHorizontal, CSScrollBar* pVertical);
  // pt in view coordinates within nEdgeZone of an edge of the show area scrolls a sixth of the
  // drawn picture toward that edge, while the shown part does not touch the picture's edge
  // there; at most one step per kAutoScrollPeriod of the render clock, never a pause.
  void ScrollTowardPoint(Point pt, int nEdgeZone);

  // One ladder step per event, centred on the point under the pointer; the wheel not while
  // the left button is held.
  void OnTrackZoom(Point pt, double magnification) override;
  void OnMouseWheel(Point pt, short delta) override;

 protected:
  // Queues one Rebuild on the user-interface thread, run once the input waiting then has been
  // handled, unless one is queued already: requests until it starts join it, so a picture
  // slower to rebuild than frames and input come (a big photo, a slow build) shows the latest
  // state late but never keeps a click or a stroke waiting. Any thread.
  void RequestRebuild();
  // What a queued rebuild does: the subclass makes its display image again.
  virtual void Rebuild() {}
  // For views with children over the picture: the wheel and pinches zoom (the wheel only with
  // bZoom) where no interactive child lies under the point, and reach the child under it in
  // every case.
  void WheelPastChildren(Point pt, short delta, bool bZoom);
  void TrackZoomPastChildren(Point pt, double magnification);

  // The zoom and the shown part are drawn by the render thread and changed under the sprite
  // lock.
  double m_dRatio = 1.0;  // each subclass sets its own before first use
  Rect m_rectDraw;        // client coordinates: where the shown part is drawn
  Rect m_rectShow;        // client coordinates: the area the picture may take
  Rect m_rectSrc;         // picture coordinates: the part shown
  bool m_bLButtonDown = false;
  uint32_t m_nSrcWidth = 0;
  uint32_t m_nSrcHeight = 0;

 private:
  unsigned int m_nLastAutoScroll = 0;         // render tick of the last automatic step
  std::atomic<bool> m_bRebuildQueued{false};  // a rebuild is queued and has not started
  bool m_bAutoScrolled = false;
};
