/*
 * Edits five tone curves, one per channel, with one at a time shown in the widget. Each channel
 * has a slot of points in m_rgChannelPoints and a table in m_pCurves, while the widget holds the
 * points and table of the current channel. Tool clicks change the curve and then ask for a
 * preview. OnPreview first copies the tables it needs to m_pRunCurves, so editing can go on during
 * the run, and the history step is made from that same record. The widget's points and tables
 * change under its sprite lock.
 */
#include "CurveDlg.h"

#include <algorithm>

#include "Application.h"
#include "ColorSpace.h"
#include "RenderWindowHooks.h"

namespace {

constexpr int kMaxValue = 65535;
// The automatic curve looks for its black point below this and its white point above that.
constexpr int kBlackLimit = 4000, kWhiteLimit = 40000;
// The divisor of the counts that may be cut off at each end: 30000 counts allow 100.
constexpr uint64_t kAutoCutShare = 300;
// The product has to stay 65536, because v / kAdaptiveBinWidth indexes the bins and the write loop
// fills the whole table from them.
constexpr int kAdaptiveBins = 64, kAdaptiveBinWidth = 1024;
// The curve widget's plot inside its rectangle, and the picker item's centre from the
// widget's left edge (the panel starts where the widget does).
constexpr int kPlotLeft = 12, kPlotTop = 7, kPlotRight = 8, kPlotBottom = 13;
// Tied to the picker's offset of 210 in OnInitDialog; move both together.
constexpr int kPickerCentre = 225;

CCurveBox::_CTRL_POINT_ EndPoint(int x, int y) {
  CCurveBox::_CTRL_POINT_ p{};
  p.x = x;
  p.y = y;
  p.nType = 3;
  if (y == kMaxValue) p.color = CPixel16(65535, 65535, 65535, 65535);
  return p;
}

}  // namespace

// ---- The automatic and adaptive curves

CURVE_HISTOGRAM CountCurveHistogram(const CTarnholtImage16& image, int nChannel) {
  // An image without a buffer returns zero counts and a zero total, from which AutoCurvePoints
  // gives 0 and 65535 and MakeAdaptiveCurve the identity.
  CURVE_HISTOGRAM h;
  if (!image.m_pBuffer) return h;
  uint64_t* counts = h.counts.data();
  for (uint32_t i = 0; i < image.m_nTotalPixel; ++i) {
    const CPixel16& p = image.m_pBuffer[i];
    switch (nChannel) {
      case CCurveDlg::CHANNEL_MASTER:
        ++counts[p.r];
        ++counts[p.g];
        ++counts[p.b];
        break;
      case CCurveDlg::CHANNEL_RED: ++counts[p.r]; break;
      case CCurveDlg::CHANNEL_GREEN: ++counts[p.g]; break;
      case CCurveDlg::CHANNEL_BLUE: ++counts[p.b]; break;
      default: ++counts[p.GetGray2()]; break;
    }
  }
  h.total = uint64_t(image.m_nTotalPixel) * (nChannel == CCurveDlg::CHANNEL_MASTER ? 3 : 1);
  return h;
}

// Walks inwards from each end until the cut is reached. The value whose count would exceed the cut
// is not passed and becomes the point. With 30000 counts the cut is 100: 60 counts at value 0 and
// 50 at value 1 make 60, then 110, so black is 1. Under 300 counts the cut is 0 and both points
// stay at the ends.
LEVEL_POINTS AutoCurvePoints(const CURVE_HISTOGRAM& histogram) {
  const uint64_t cut = histogram.total / kAutoCutShare;
  LEVEL_POINTS points;
  uint64_t sum = 0;
  while (sum < cut && points.nBlack < kBlackLimit) {
    sum += histogram.counts[size_t(points.nBlack)];
    if (sum > cut) break;
    ++points.nBlack;
  }
  sum = 0;
  while (sum < cut && points.nWhite > kWhiteLimit) {
    sum += histogram.counts[size_t(points.nWhite)];
    if (sum > cut) break;
    --points.nWhite;
  }
  return points;
}

// Gives each bin an output span in proportion to its count, rising linearly inside the bin. The
// floor keeps empty bins from going flat and limits the slope of full ones. With 640 counts in one
// bin, add is 15 and the total grows to 1600: that bin spans 655 * 65535 / 1600 = 26828 outputs,
// an empty one 614.
void MakeAdaptiveCurve(const CURVE_HISTOGRAM& histogram, uint16_t* pCurve) {
  uint64_t bins[kAdaptiveBins] = {};
  for (int v = 0; v < CURVE_ENTRIES; ++v) bins[v / kAdaptiveBinWidth] += histogram.counts[size_t(v)];
  uint64_t total = histogram.total;
  if (total == 0) {
    CCurveFactory::MakeCurve(pCurve, CCurveFactory::CURVE_RESET, 0, 0);
    return;
  }
  // The flat floor: 64 times this is one and a half times the counts.
  const uint64_t add = 15 * total / 640;
  for (uint64_t& bin : bins) {
    bin += add;
    total += add;
  }
  int64_t start = 0;
  for (int j = 0; j < kAdaptiveBins; ++j) {
    const auto step = int64_t(double(bins[j]) * double(kMaxValue) / double(total));
    for (int k = 0; k < kAdaptiveBinWidth; ++k)
      pCurve[j * kAdaptiveBinWidth + k] = uint16_t(std::min<int64_t>(start + k * step / kAdaptiveBinWidth, kMaxValue));
    start += step;
  }
}

// ---- The dialog

CCurveDlg::CCurveDlg()
    : CChannelCurveDlg(m_curveBox, m_panelTools, {CHANNEL_MASTER, kChannels, kSlotPoints, kChannelID}) {}

CCurveDlg::~CCurveDlg() = default;

const wchar_t* CCurveDlg::ChannelKey(int nChannel) const {
  static const wchar_t* const kKeys[kChannels] = {L"channelRGB", L"channelR", L"channelG", L"channelB", L"channelY"};
  return nChannel >= 0 && nChannel < kChannels ? kKeys[nChannel] : nullptr;
}

bool CCurveDlg::OnInitDialog() {
  if (!CFilterDialog::OnInitDialog()) return false;
  const _CTRL_INFO_* curveFrame = GetCtrlInfo(kCurveFrameID);
  const _CTRL_INFO_* toolFrame = GetCtrlInfo(kToolFrameID);
  if (!curveFrame || !toolFrame) return false;
  // A square as wide as the frame, on the frame's bottom edge.
  Rect box = curveFrame->rect;
  // The top is worked out while the height is still the frame's. A frame at y 100, 256 wide and
  // 300 high ends at 400, so the box starts at 144 and still ends at 400.
  box.y = box.GetBottom() - box.width;
  box.height = box.width;
  const std::vector<PANEL_ITEM> items = {
      {kItem8Bit, 0, 2, L"8bitTip", 0},     {kItem16Bit, 30, 2, L"16bitTip", 1},
      {kItemStraight, 70, 2, nullptr, 2},   {kItemSmooth, 100, 2, nullptr, 3},
      {kItemAuto, 140, 1, L"Autocurve", 5}, {kItemAdaptive, 170, 1, L"Adaptivecurve", 6},
      {kItemPicker, 210, 2, nullptr, kPickerIcon}};
  if (!CreateChildren(box, toolFrame->rect, items)) return false;
  // Comes before Reset, which keeps the working mode and rebuilds the widget's curve in it.
  m_curveBox.SetWorkingMode(1, 1, 0, kMaxValue);
  Reset();
  Preview();
  return true;
}

void CCurveDlg::Reset() {
  m_curveBox.m_bSmooth = true;
  {
    CSpriteLock lock(&m_curveBox);
    m_curveBox.m_pImage = &m_imgOrg;
  }
  m_curveBox.UpdateHistogram();
  std::fill(m_rgChannelPoints.begin(), m_rgChannelPoints.end(), CCurveBox::_CTRL_POINT_{});
  for (int c = 0; c < kChannels; ++c) {
    // Channel c owns ten entries from c * 10, so green's end points are entries 20 and 21. The
    // rest of each slot stays zeroed.
    m_rgChannelPoints[size_t(c * kSlotPoints)] = EndPoint(0, 0);
    m_rgChannelPoints[size_t(c * kSlotPoints + 1)] = EndPoint(kMaxValue, kMaxValue);
  }
  {
    CSpriteLock lock(&m_curveBox);
    for (int c = 0; c < kChannels; ++c)
      CCurveFactory::MakeCurve(m_pCurves.get() + size_t(c) * CURVE_ENTRIES, CCurveFactory::CURVE_RESET, 0, 0);
    // The widget only borrows this pointer, and it finds red, green and blue at one to three table
    // lengths from it, which is why the tables lie in channel order.
    m_curveBox.m_pChannelCurves = m_pCurves.get();
  }
  SetChannel(CHANNEL_MASTER, false);
  UpdateInterface();
}

void CCurveDlg::SetChannel(int nChannel, bool bSave) {
  // ChannelKey doubles as the range check, so an unknown channel changes nothing.
  if (!ChannelKey(nChannel)) return;
  CSpriteLock lock(&m_curveBox);
  SwitchChannelPoints(nChannel, bSave);
  static const CPixel8 kHistogram[kChannels] = {CPixel8(64, 64, 64, 255), CPixel8(80, 0, 0, 255),
                                                CPixel8(0, 80, 0, 255), CPixel8(0, 0, 80, 255),
                                                CPixel8(64, 64, 64, 255)};
  m_curveBox.m_clrHistogram = kHistogram[nChannel];
  // Runs under the lock already held here, so the sprite lock must allow one thread to enter it
  // twice.
  m_curveBox.UpdateCurve(true);
}

void CCurveDlg::UpdateInterface() {
  const bool b8Bit = m_curveBox.m_nWorkingMode == 1, bSmooth = m_curveBox.m_bSmooth;
  m_panelTools.CheckItem(kItem8Bit, b8Bit);
  m_panelTools.CheckItem(kItem16Bit, m_curveBox.m_nWorkingMode == 2);
  m_panelTools.CheckItem(kItemStraight, !bSmooth);
  m_panelTools.CheckItem(kItemSmooth, bSmooth);
  CChannelCurveDlg::UpdateInterface();
}

// Computes the table from the source picture, not the previewed one, so repeated clicks give the
// same curve. The slow counting is done before the lock is taken.
void CCurveDlg::OnAutoCurve(bool bAuto) {
  const int ch = m_curveBox.m_nChannel;
  if (ch < 0 || ch >= kChannels) return;
  const CURVE_HISTOGRAM histogram = CountCurveHistogram(m_imgOrg, ch);
  std::vector<uint16_t> curve(CURVE_ENTRIES);
  // The adaptive branch leaves these at 0 and 65535, so its slot gets the plain end points.
  LEVEL_POINTS ends;
  if (bAuto) {
    ends = AutoCurvePoints(histogram);
    const int kind = m_curveBox.m_nWorkingMode == 2 ? CCurveFactory::CURVE_LEVEL : CCurveFactory::CURVE_LEVEL8;
    CCurveFactory::MakeCurve(curve.data(), CCurveFactory::CURVE_RESET | kind, ends.nBlack, ends.nWhite);
  } else {
    MakeAdaptiveCurve(histogram, curve.data());
  }
  const auto slot = m_rgChannelPoints.begin() + ch * kSlotPoints;
  std::fill(slot, slot + kSlotPoints, CCurveBox::_CTRL_POINT_{});
  slot[0] = EndPoint(ends.nBlack, 0);
  slot[1] = EndPoint(ends.nWhite, kMaxValue);
  // The widget shows the table itself, not a curve rebuilt from the two points.
  CSpriteLock lock(&m_curveBox);
  // Goes to m_pCurves for the next run to copy and to the widget for drawing.
  std::copy(curve.begin(), curve.end(), m_pCurves.get() + size_t(ch) * CURVE_ENTRIES);
  std::copy(curve.begin(), curve.end(), m_curveBox.m_rgCurve);
  m_curveBox.m_rgPoints.assign(slot, slot + 2);
  // A redraw is enough. UpdateCurve would rebuild the table from the two points and lose the
  // adaptive shape.
  m_curveBox.SetRedrawFlag();
}

void CCurveDlg::OnToolItem(unsigned int nItem) {
  switch (nItem) {
    case kItem8Bit:
    case kItem16Bit:
      // The switch discards the points and curves of all five channels, not just the shown one,
      // hence the question first.
      if (TarnholtMessageBox(Str(L"bitmodeChangeWarning"), MessageIcon::Warning, MessageButtons::YesNo) != kIdYes)
        return;
      Reset();
      if (nItem == kItem8Bit) {
        m_curveBox.SetWorkingMode(1, 1, 0, kMaxValue);
      } else {
        m_curveBox.SetWorkingMode(2, 2, 0, kMaxValue);
      }
      Preview();
      break;
    case kItemStraight:
    case kItemSmooth:
      m_curveBox.m_bSmooth = nItem == kItemSmooth;
      m_curveBox.UpdateCurve(true);
      TakeWidgetCurve();
      Preview();
      break;
    case kItemAuto:
    case kItemAdaptive: {
      const bool bAuto = nItem == kItemAuto;
      const int ch = m_curveBox.m_nChannel;
      if (ch >= CHANNEL_RED && ch <= CHANNEL_BLUE) {
        // All three colour curves, the current one last so that it stays shown.
        for (int other = CHANNEL_RED; other <= CHANNEL_BLUE; ++other) {
          if (other == ch) continue;
          {
            // OnAutoCurve works on the widget's current channel, so each other colour is made
            // current for its call. With green shown the order is red, blue, green.
            CSpriteLock lock(&m_curveBox);
            m_curveBox.m_nChannel = other;
          }
          OnAutoCurve(bAuto);
        }
        CSpriteLock lock(&m_curveBox);
        m_curveBox.m_nChannel = ch;
      }
      OnAutoCurve(bAuto);
      Preview();
      break;
    }
    default: break;
  }
}

void CCurveDlg::OnPanelItemClicked(const CMessageSprite* pPanel, unsigned int nItem) {
  if (pPanel == &m_panelTools) OnToolItem(nItem);
  CChannelCurveDlg::OnPanelItemClicked(pPanel, nItem);
  // Sets the marks from the widget's state, so they are also right after a refused mode switch.
  UpdateInterface();
}

void CCurveDlg::OnPreview() {
  TakeRunCurves();
  RunPreview(&m_Curve, &m_param);
}

// The three colour curves are applied together, so for green or blue the copy still starts at red.
// Master starts at table 0 and luminance at table 4.
void CCurveDlg::TakeRunCurves() {
  const int ch = m_curveBox.m_nChannel;
  const bool bColour = ch >= CHANNEL_RED && ch <= CHANNEL_BLUE;
  const int32_t entries = CCurve::CurveSizeOf(ch);
  // The thread is idle here, so the copy is nobody's to read yet.
  const uint16_t* first = m_pCurves.get() + size_t(bColour ? CHANNEL_RED : ch) * CURVE_ENTRIES;
  std::copy_n(first, entries, m_pRunCurves.get());
  m_param.m_nChannel = ch;
  m_param.m_nCurveSize = entries;
  m_param.m_pwCurve = m_pRunCurves.get();
}

void CCurveDlg::RecordHistoryStep() {
  std::vector<uint8_t> block = CCurve::StoredBytes(m_param);
  // An empty block records no step.
  if (!block.empty()) Backup(L"hisCurve", kStepKind, block.data(), uint16_t(block.size()));
}

CChannelCurveDlg::MARKER_PLACE CCurveDlg::PickedMarkerPlace(CPixel16 picked) {
  int ch, mode;
  {
    // Channel and mode are read under one lock so that they belong together.
    CSpriteLock lock(&m_curveBox);
    ch = m_curveBox.m_nChannel;
    mode = m_curveBox.m_nWorkingMode;
  }
  const int v = ch == CHANNEL_RED     ? picked.r
                : ch == CHANNEL_GREEN ? picked.g
                : ch == CHANNEL_BLUE  ? picked.b
                                      : picked.GetGray2();
  Rect plot = m_curveBox.m_rectInParent;
  // These margins must match the drawn plot, or the marker drifts from the curve.
  DeflateRect(&plot, kPlotLeft, kPlotTop, kPlotRight, kPlotBottom);
  // A widget at x 10 and 276 wide has its plot at 22, 256 wide. In 16-bit mode the value 32768
  // lands at 22 + 128 = 150; in 8-bit mode a value of sRGB level 188 lands at 22 + 188 = 210.
  const int hx = mode == 1 ? plot.x + plot.width * g_sRGBTab[v] / 255 : plot.x + int(int64_t(plot.width) * v / kMaxValue);
  return {hx, m_curveBox.m_rectInParent.GetBottom() + 1, m_curveBox.m_rectInParent.x + kPickerCentre};
}
