#pragma once
// The tone-curve dialog: one curve for red, green and blue together, one per colour channel or
// one for the luminance, edited in the curve widget over the source picture's histogram, with
// tools for 8- or 16-bit shaping, smooth or straight segments, an automatic levels curve, an
// adaptive (histogram-equalising) curve and a colour picker that marks the picked value under
// the curve. OK records one replayable step of kind 22: the channel byte and the previewed
// curves compressed.
//
// Threads: the render thread draws the marker under the dialog's lock, and the widget with the
// other channels' curves under the widget's lock; the user-interface thread changes the
// picked colour, the widget's points, channel and curves under the same locks. Every preview
// reads a copy of the curves taken when it starts.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "Curve.h"
#include "CurveBox.h"
#include "FilterDialog.h"

// The counts of one channel's 16-bit values over an image, for the automatic and adaptive
// curves: channel 0 counts red, green and blue of every pixel (three per pixel), 1 to 3 red,
// green or blue, 4 the grey value (3 red + 6 green + blue) / 10. Totals are 64-bit, so the
// largest images do not wrap.
struct CURVE_HISTOGRAM {
  std::vector<uint64_t> counts = std::vector<uint64_t>(CURVE_ENTRIES, 0);
  uint64_t total = 0;
};
CURVE_HISTOGRAM CountCurveHistogram(const CTarnholtImage16& image, int nChannel);
// The automatic curve's black point (at most 4000) and white point (at least 40000): the
// values where a three-hundredth of the counts lies below and above.
struct LEVEL_POINTS {
  int nBlack = 0;
  int nWhite = 65535;
};
LEVEL_POINTS AutoCurvePoints(const CURVE_HISTOGRAM& histogram);
// The adaptive curve into pCurve (65536 entries): a histogram equalisation over 64 bins of 1024
// values, diluted by a flat floor of one and a half times the counts. No counts: the identity.
void MakeAdaptiveCurve(const CURVE_HISTOGRAM& histogram, uint16_t* pCurve);

// The widget's points into a slot of nSlot points, the rest of the slot zero; and back, up to
// the slot's first point of type 0.
void StoreCurvePoints(const std::vector<CCurveBox::_CTRL_POINT_>& points, CCurveBox::_CTRL_POINT_* slot, int nSlot);
void LoadCurvePoints(const CCurveBox::_CTRL_POINT_* slot, int nSlot, std::vector<CCurveBox::_CTRL_POINT_>& points);

// The picked-value marker under a curve area: the marker icon centred on hx with its top at y0,
// and a leader from under it across to xp and down to y1, the picker item. Render thread.
void DrawPickedMarker(CTarnholtImage8* canvas, int hx, int y0, int y1, int xp);

class CCurveDlg : public CFilterDialog {
 public:
  static constexpr unsigned int kChannelID = 1119, kCurveFrameID = 1120, kToolFrameID = 1121, kResetID = 1122;
  static constexpr unsigned int kCurveBoxID = 9990, kToolPanelID = 9991, kMenuID = 200;
  // The channel menu: 200 + channel.
  static constexpr unsigned int kCmdChannelFirst = 200;
  static constexpr unsigned int kItem8Bit = 3001, kItem16Bit = 3002, kItemStraight = 3003, kItemSmooth = 3004,
                                kItemPicker = 3005, kItemAuto = 3006, kItemAdaptive = 3007;
  enum { CHANNEL_MASTER = 0, CHANNEL_RED = 1, CHANNEL_GREEN = 2, CHANNEL_BLUE = 3, CHANNEL_LUMINANCE = 4 };
  static constexpr int kChannels = 5, kSlotPoints = CCurveBox::kMaxMousePoints;
  static constexpr int kToolIcons = 7, kPickerIcon = 4, kIconWidth = 24;
  static constexpr int kPickRadius = 5;
  static constexpr unsigned int kStepKind = 22;

  CCurveDlg();
  ~CCurveDlg() override;

  bool RenderBaseLayer(unsigned int tick) override;
  void Free(bool bFlag) override;
  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;
  bool OnInitDialog() override;
  void OnPreview() override;
  // After an Apply: the new source's histogram and flat curves.
  void ResetParameters() override;
  void RecordHistoryStep() override;

  // Every curve the identity, every channel its two end points, smoothing on, the master
  // channel current; the working mode stays.
  void Reset();
  // Makes the channel (0 to 4) the edited one; with bSave the widget's points first go back
  // into the slot of the channel that was current. Starts no preview.
  void SetChannel(int nChannel, bool bSave);
  // The tool marks, the channel button's text and the picker's swatch.
  void UpdateInterface();
  void OnChannelChange();
  // The automatic (bAuto) or adaptive curve of the widget's current channel into its curve,
  // its slot and the widget. Starts no preview.
  void OnAutoCurve(bool bAuto);
  // The record of a preview of the current channel: its mode and a copy of the curves it
  // reads, which no edit touches while the run lasts. Only while the thread is idle.
  void TakeRunCurves();
  // The channel's string-table key; null outside 0..4.
  static const wchar_t* ChannelKey(int nChannel);

  CPanelSprite m_panelTools;
  CCurveBox m_curveBox;
  CTarnholtImageList m_listIcons;
  CSMenu m_menuChannel;
  // Each channel's points while another is edited: slot c holds points 10 c to 10 c + 9.
  std::array<CCurveBox::_CTRL_POINT_, kChannels * kSlotPoints> m_rgChannelPoints{};
  // The five curves, channel c at c * 65536; read by the widget's drawing under its lock.
  std::unique_ptr<uint16_t[]> m_pCurves;
  // The curves the running preview reads, copied as it starts.
  std::unique_ptr<uint16_t[]> m_pRunCurves;
  CSButton* m_channel = nullptr;
  CPixel16 m_clrPicked{0, 0, 0, 65535};  // under the dialog's lock
  CCurve m_Curve;
  CCurve::_PARAM_ m_param;

 private:
  // The curve the widget shows becomes the current channel's curve.
  void TakeWidgetCurve();
  void OnToolItem(unsigned int nItem);
  void OnPickedPoint(Point pt);
};
