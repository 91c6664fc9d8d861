#pragma once
// The hue, saturation and lightness curves: three curves over the hue circle that turn colours
// of a hue towards another hue, scale their saturation and scale their lightness, each with
// thirteen points (one every 30 degrees, the last on the circle's end) that move only up and
// down, the two end points at one height. A colour picker marks the picked colour's hue under
// the curves. OK records one replayable step of kind 23: the three curves compressed.
//
// Threads: as in the base.
#include "ChannelCurveDlg.h"
#include "Curve.h"

// The curve area over the hue circle: a hue bar under the plot, a grid of twelfths, the other
// two curves in grey under the edited one, and every point in the colour it gives. A click
// adds no point (the widget holds more than it lets the mouse add), a right click removes none.
class CHSBCurveBox : public CCurveBox {
 public:
  static constexpr int kPoints = 13;
  enum { CHANNEL_HUE = 5, CHANNEL_SATURATION = 6, CHANNEL_LIGHTNESS = 7 };

  bool RenderBaseLayer(unsigned int tick) override;
  void OnRButtonDown(Point pt, MouseEvent& event) override;
  // The base's move (height only), then the other end point to the same height.
  void AdjustPoint(int nIndex, Point pt) override;

  // The two curves not edited, the edited one, and the 13 points.
  void DrawCurve();
  // A filled square of side 2 half + 1 round (x, y) with a light one-pixel frame.
  void DrawCtrlPoint(int x, int y, int half, CPixel8 colour);
};

// A point's colour on a channel's curve, as the screen shows it: lightness, hue x at
// lightness y / 3; saturation, hue x at saturation y; hue, the hue x turned by y - 32768.
CPixel8 HSBPointColour(int nChannel, int x, int y);

class CHSBCurveDlg : public CChannelCurveDlg {
 public:
  static constexpr unsigned int kPickFrameID = 1121, kCurveFrameID = 1123, kChannelID = 1124;
  static constexpr int kChannels = 3, kSlotPoints = 15;
  static constexpr uint16_t kNeutral = 0x8000;
  static constexpr unsigned int kStepKind = 23;

  CHSBCurveDlg();
  ~CHSBCurveDlg() override;

  bool OnInitDialog() override;
  void OnPreview() override;
  void RecordHistoryStep() override;

  // Every curve and its points back to no change; the saturation channel current.
  void Reset() override;
  // Makes the channel (5 to 7) the edited one.
  void SetChannel(int nChannel, bool bSave) override;
  // Null outside 5..7.
  const wchar_t* ChannelKey(int nChannel) const override;

  CPanelSprite m_panelPick;
  CHSBCurveBox m_curveBox;
  CHSBCurve m_HSBCurve;

 protected:
  // At the picked colour's hue under the plot, the leader down to the panel's left.
  MARKER_PLACE PickedMarkerPlace(CPixel16 picked) override;
};
