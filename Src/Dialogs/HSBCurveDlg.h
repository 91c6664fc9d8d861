#pragma once
// The hue, saturation and lightness curves: three curves over the hue circle that turn colours
// of a hue towards another hue, scale their saturation and scale their lightness, each with
// thirteen points (one every 30 degrees, the last on the circle's end) that move only up and
// down, the two end points at one height. A colour picker marks the picked colour's hue under
// the curves. OK records one replayable step of kind 23: the three curves compressed.
//
// Threads: as in the curve dialog, the render thread draws under the sprite locks that the
// user-interface thread takes for every change of what the drawing reads; every preview reads
// a copy of the curves taken when it starts.
#include <array>
#include <memory>

#include "Curve.h"
#include "CurveBox.h"
#include "FilterDialog.h"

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

class CHSBCurveDlg : public CFilterDialog {
 public:
  static constexpr unsigned int kPickFrameID = 1121, kResetID = 1122, kCurveFrameID = 1123, kChannelID = 1124;
  static constexpr unsigned int kCurveBoxID = 9990, kPickPanelID = 9991, kMenuID = 200;
  static constexpr unsigned int kItemPicker = 3005;
  static constexpr int kChannels = 3, kSlotPoints = 15;
  static constexpr int kPickerIcon = 4, kIconWidth = 24;
  static constexpr int kPickRadius = 5;
  static constexpr uint16_t kNeutral = 0x8000;
  static constexpr unsigned int kStepKind = 23;

  CHSBCurveDlg();
  ~CHSBCurveDlg() override;

  bool RenderBaseLayer(unsigned int tick) override;
  void Free(bool bFlag) override;
  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;
  bool OnInitDialog() override;
  void OnPreview() override;
  // After an Apply: flat curves on the saturation channel.
  void ResetParameters() override;
  void RecordHistoryStep() override;

  // Every curve and its points back to no change; the saturation channel current.
  void Reset();
  // Makes the channel (5 to 7) the edited one; with bSave the widget's points first go back
  // into the slot of the channel that was current. Starts no preview.
  void SetChannel(int nChannel, bool bSave);
  void UpdateInterface();
  void OnChannelChange();
  // The channel's string-table key; null outside 5..7.
  static const wchar_t* ChannelKey(int nChannel);

  CPanelSprite m_panelPick;
  CHSBCurveBox m_curveBox;
  CTarnholtImageList m_listIcons;
  CSMenu m_menuChannel;
  CSButton* m_channel = nullptr;
  CPixel16 m_clrPicked{0, 0, 0, 65535};  // under the dialog's lock
  // Hue, saturation and lightness curves; read by the widget's drawing under its lock.
  std::unique_ptr<uint16_t[]> m_pCurves;
  // The curves the running preview reads, copied as it starts.
  std::unique_ptr<uint16_t[]> m_pRunCurves;
  // Slot c (channel 5 + c) holds points 15 c to 15 c + 14.
  std::array<CCurveBox::_CTRL_POINT_, kChannels * kSlotPoints> m_rgChannelPoints{};
  CHSBCurve m_HSBCurve;

 private:
  void OnPickedPoint(Point pt);
};
