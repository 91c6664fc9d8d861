#pragma once
// The tone-curve dialog: one curve for red, green and blue together, one per colour channel or
// one for the luminance, edited in the curve widget over the source picture's histogram, with
// tools for 8- or 16-bit shaping, smooth or straight segments, an automatic levels curve, an
// adaptive (histogram-equalising) curve and a colour picker that marks the picked value under
// the curve. OK records one replayable step of kind 22: the channel byte and the previewed
// curves compressed.
//
// Threads: as in the base.
#include <cstdint>
#include <vector>

#include "ChannelCurveDlg.h"
#include "Curve.h"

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

class CCurveDlg : public CChannelCurveDlg {
 public:
  static constexpr unsigned int kChannelID = 1119, kCurveFrameID = 1120, kToolFrameID = 1121;
  static constexpr unsigned int kItem8Bit = 3001, kItem16Bit = 3002, kItemStraight = 3003, kItemSmooth = 3004,
                                kItemAuto = 3006, kItemAdaptive = 3007;
  enum { CHANNEL_MASTER = 0, CHANNEL_RED = 1, CHANNEL_GREEN = 2, CHANNEL_BLUE = 3, CHANNEL_LUMINANCE = 4 };
  static constexpr int kChannels = 5, kSlotPoints = CCurveBox::kMaxMousePoints;
  static constexpr unsigned int kStepKind = 22;

  CCurveDlg();
  ~CCurveDlg() override;

  bool OnInitDialog() override;
  void OnPreview() override;
  void RecordHistoryStep() override;

  // Every curve the identity, every channel its two end points, smoothing on, the master
  // channel current, the histogram the source's; the working mode stays.
  void Reset() override;
  // Makes the channel (0 to 4) the edited one.
  void SetChannel(int nChannel, bool bSave) override;
  // The tool marks, then the base's.
  void UpdateInterface() override;
  // The automatic (bAuto) or adaptive curve of the widget's current channel into its curve,
  // its slot and the widget. Starts no preview.
  void OnAutoCurve(bool bAuto);
  // The record of a preview of the current channel: its mode and a copy of the curves it
  // reads, which no edit touches while the run lasts. Only while the thread is idle.
  void TakeRunCurves();
  // Null outside 0..4.
  const wchar_t* ChannelKey(int nChannel) const override;

  CPanelSprite m_panelTools;
  CCurveBox m_curveBox;
  CCurve m_Curve;
  CCurve::_PARAM_ m_param;

 protected:
  // The tool panel's items and the base's picker; then, whatever the panel, the interface.
  void OnPanelItemClicked(const CMessageSprite* pPanel, unsigned int nItem) override;
  // At the current channel's value (in sRGB levels in 8-bit editing) under the plot, the
  // leader down to the picker item's centre.
  MARKER_PLACE PickedMarkerPlace(CPixel16 picked) override;

 private:
  void OnToolItem(unsigned int nItem);
};
