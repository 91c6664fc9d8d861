#pragma once
// The tone-curve widget: control points over a histogram, turned into a 65536-entry table of
// 16-bit outputs that owners read from m_rgCurve and hand to their algorithms. In 16-bit mode
// the curve is shaped in linear values, in 8-bit mode in sRGB levels; points and table are
// 16-bit linear in both. The table builders below work on a bare point list, so a caller
// without a widget can build a curve too.
//
// Threads: the render thread draws under the sprite lock; every change of m_rgPoints or
// m_rgCurve of a shown widget takes the same lock.
#include <cstdint>
#include <vector>

#include "MessageSprite.h"
#include "Pixel.h"
#include "Rect.h"
#include "TarnholtImage.h"

class CCurveBox : public CMessageSprite {
 public:
  struct _CTRL_POINT_ {
    int32_t x;      // input, 16-bit linear
    int32_t y;      // output, 16-bit linear
    // 0 fixed, 1 x only, 2 y only, 3 end point on the plot's edges, 4 free.
    int32_t nType;
    CPixel16 color;  // carried for owners
    double dTangent = 1.0;
    Rect rect;  // hit rectangle in widget coordinates, written when drawn
  };
  // The working record of the 8-bit rebuild, in sRGB levels.
  struct _TEMP_POINT_ {
    int32_t x;
    int32_t y;
    double dTangent;
  };

  static constexpr int kMaxMousePoints = 10;
  // How far a dragged point stays from its neighbours, in 16-bit units.
  static constexpr int kNeighbourGap = 100;

  CCurveBox();

  bool RenderBaseLayer(unsigned int tick) override;
  void OnMouseMove(Point pt, MouseEvent& event) override;
  void OnLButtonDown(Point pt, MouseEvent& event) override;
  void OnLButtonUp(Point pt, MouseEvent& event) override;
  void OnRButtonDown(Point pt, MouseEvent& event) override;
  bool OnSetCursor(Point pt) override;
  void OnLossMouseCapture() override;
  // Moves point nIndex to the widget point within its limits and rebuilds the curve.
  virtual void AdjustPoint(int nIndex, Point pt);

  // nMode 1 = 8-bit, 2 = 16-bit; nValueMode 1 = axes 0..255, 3 = nMin..nMax, else 0..65535.
  void SetWorkingMode(int nMode, int nValueMode, int nMin, int nMax);
  // With bLock the rebuild runs under the sprite lock and a redraw follows; without, the
  // widget serves as a plain curve builder and need never have been created.
  void UpdateCurve(bool bLock);
  void Update8BitCurve();
  // Recounts the four histograms from m_pImage (all zero without one).
  void UpdateHistogram();
  // Widget coordinates to axis values.
  int GetValueX(int x) const;
  int GetValueY(int y) const;
  void DrawCurve();
  void DrawCurve(unsigned short* pCurve, CPixel8 color);

  // The plot area in widget coordinates, written by every full redraw; under the sprite lock.
  Rect m_rcCurve;
  // Grey, red, green, blue; bin = value >> 4. Recounted under the sprite lock.
  int32_t m_nHistogram[4][4096];
  // A point's index, -1 nothing, -2 near the curve where a click adds a point.
  int32_t m_nOver = -1;
  bool m_bDragging = false;
  Point m_ptDown;
  int32_t m_nWorkingMode = 2;
  int32_t m_nValueMode = 2;
  int32_t m_nChannel = 0;
  int32_t m_nMinValue = 0;
  int32_t m_nMaxValue = 65535;
  bool m_bSmooth = true;
  CPixel8 m_clrHistogram{64, 64, 64, 255};
  // Ordered by x. Both change under the sprite lock while the widget is shown; the drawing writes
  // the points' rectangles under it.
  std::vector<_CTRL_POINT_> m_rgPoints;
  uint16_t m_rgCurve[65536] = {};
  // Borrowed: red, green and blue curves at offsets 65536, 131072 and 196608; null = none.
  uint16_t* m_pChannelCurves = nullptr;
  // Borrowed: the image whose histogram is shown; null = none.
  CTarnholtImage16* m_pImage = nullptr;

 protected:
  // The base's step, then true when a full redraw is due, the redraw flag taken.
  bool TakeFullRedraw(unsigned int tick);

 private:
  // The value range of the axes.
  int Low() const;
  int High() const;
  // A mouse value as a 16-bit linear value: an sRGB level in 8-bit mode.
  int ToLinear(int value) const;
  // The table from the points; false when there are too few points for a curve.
  bool Rebuild();
  // The mouse-move work under the sprite lock: a drag step, or what the pointer is over.
  void HoverOrDrag(Point pt);
  // Tells the parent that the user changed the curve.
  void NotifyChanged();

  // The last left press was near the curve, so a release close to it adds a point.
  bool m_bAddArmed = false;
};

// The 16-bit table from the points (ordered by x): 0 below the first point, the last point's y
// from its x on, between them a Hermite spline (bSmooth and more than two points, tangents
// written to the points) or straight segments. Fewer than two points give all zero.
void BuildCurveTable(std::vector<CCurveBox::_CTRL_POINT_>& points, bool bSmooth, uint16_t* pCurve);
// The same shaped in 8-bit sRGB levels and converted back to a 16-bit linear table; points of
// equal level are merged, the later one kept.
void Build8BitCurveTable(std::vector<CCurveBox::_CTRL_POINT_>& points, bool bSmooth, uint16_t* pCurve);
