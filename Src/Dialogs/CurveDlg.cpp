#include "CurveDlg.h"

#include <algorithm>
#include <new>

#include "Application.h"
#include "ColorSpace.h"
#include "RenderWindow.h"
#include "RenderWindowHooks.h"

namespace {

constexpr int kMaxValue = 65535;
// The automatic curve looks for its black point below this and its white point above that.
constexpr int kBlackLimit = 4000, kWhiteLimit = 40000;
constexpr uint64_t kAutoCutShare = 300;
constexpr int kAdaptiveBins = 64, kAdaptiveBinWidth = 1024;
// The marker icon among the shared control icons, and its side.
constexpr int kMarkerIcon = 12, kMarkerSide = 12;
constexpr CPixel8 kLeaderColour(230, 230, 230, 255);
// The curve widget's plot inside its rectangle, and the picker item's centre from the
// widget's left edge (the panel starts where the widget does).
constexpr int kPlotLeft = 12, kPlotTop = 7, kPlotRight = 8, kPlotBottom = 13;
constexpr int kPickerCentre = 225;
constexpr int kItemSide = 30;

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

void StoreCurvePoints(const std::vector<CCurveBox::_CTRL_POINT_>& points, CCurveBox::_CTRL_POINT_* slot, int nSlot) {
  std::fill_n(slot, nSlot, CCurveBox::_CTRL_POINT_{});
  std::copy_n(points.begin(), std::min<size_t>(points.size(), size_t(nSlot)), slot);
}

void LoadCurvePoints(const CCurveBox::_CTRL_POINT_* slot, int nSlot, std::vector<CCurveBox::_CTRL_POINT_>& points) {
  points.clear();
  for (int i = 0; i < nSlot && slot[i].nType != 0; ++i) points.push_back(slot[i]);
}

void DrawPickedMarker(CTarnholtImage8* canvas, int hx, int y0, int y1, int xp) {
  CBasicImageResource& res = g_App.m_ImageRes;
  if (kMarkerIcon < res.m_listIcons.Size() && res.m_listIcons[kMarkerIcon])
    res.BlendImage(canvas, res.m_listIcons[kMarkerIcon], hx - kMarkerSide / 2, y0, true);
  const int ym = (y0 + y1 + kMarkerSide) / 2;
  res.MoveTo(Point(hx, y0 + kMarkerSide));
  res.LineTo(canvas, Point(hx, ym), kLeaderColour, 10, 0, 255);
  res.LineTo(canvas, Point(xp, ym), kLeaderColour, 10, 0, 255);
  res.LineTo(canvas, Point(xp, y1), kLeaderColour, 10, 0, 255);
}

// ---- The dialog

CCurveDlg::CCurveDlg() = default;

CCurveDlg::~CCurveDlg() = default;

const wchar_t* CCurveDlg::ChannelKey(int nChannel) {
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
  box.y = box.GetBottom() - box.width;
  box.height = box.width;
  if (!m_curveBox.Create(this, nullptr, kCurveBoxID, box, 2)) return false;
  m_rgpChild.push_back(&m_curveBox);

  if (!m_listIcons.Create(g_App.m_ImageRes.GetSkinPath(L"curvetool.png"), kIconWidth) ||
      m_listIcons.Size() < kToolIcons)
    return false;
  if (!m_panelTools.Create(this, nullptr, kToolPanelID, toolFrame->rect, 2)) return false;
  m_panelTools.SetBackground(0);
  const struct {
    unsigned int id;
    int x;
    uint8_t type;
    const wchar_t* tip;
    int icon;
  } items[] = {{kItem8Bit, 0, 2, L"8bitTip", 0},       {kItem16Bit, 30, 2, L"16bitTip", 1},
               {kItemStraight, 70, 2, nullptr, 2},     {kItemSmooth, 100, 2, nullptr, 3},
               {kItemAuto, 140, 1, L"Autocurve", 5},   {kItemAdaptive, 170, 1, L"Adaptivecurve", 6},
               {kItemPicker, 210, 2, nullptr, kPickerIcon}};
  for (const auto& item : items) {
    if (!m_panelTools.AddItem(item.id, Rect(item.x, 0, kItemSide, kItemSide), item.type, L"",
                              item.tip ? Str(item.tip) : nullptr, m_listIcons[item.icon]))
      return false;
  }
  m_rgpChild.push_back(&m_panelTools);

  if (!m_menuChannel.Create(nullptr, m_pTopWnd, kMenuID, Rect(0, 0, 100, 100), 201)) return false;
  m_channel = dynamic_cast<CSButton*>(GetDlgItem(kChannelID));
  if (!m_channel) return false;
  m_channel->SetComboMode();
  m_curveBox.SetWorkingMode(1, 1, 0, kMaxValue);
  m_nSavedViewMode = m_nViewMode;

  m_pCurves.reset(new (std::nothrow) uint16_t[size_t(kChannels) * CURVE_ENTRIES]);
  m_pRunCurves.reset(new (std::nothrow) uint16_t[size_t(3) * CURVE_ENTRIES]);
  if (!m_pCurves || !m_pRunCurves) return false;
  Reset();
  Preview();
  return true;
}

void CCurveDlg::Free(bool bFlag) {
  {
    // The widget draws the other channels' curves from the array.
    CSpriteLock lock(&m_curveBox);
    m_curveBox.m_pChannelCurves = nullptr;
    m_curveBox.m_pImage = nullptr;
    m_pCurves.reset();
  }
  m_pRunCurves.reset();
  CFilterDialog::Free(bFlag);
}

void CCurveDlg::Reset() {
  m_curveBox.m_bSmooth = true;
  {
    CSpriteLock lock(&m_curveBox);
    m_curveBox.m_pImage = &m_imgOrg;
  }
  m_curveBox.UpdateHistogram();
  m_rgChannelPoints.fill(CCurveBox::_CTRL_POINT_{});
  for (int c = 0; c < kChannels; ++c) {
    m_rgChannelPoints[size_t(c * kSlotPoints)] = EndPoint(0, 0);
    m_rgChannelPoints[size_t(c * kSlotPoints + 1)] = EndPoint(kMaxValue, kMaxValue);
  }
  {
    CSpriteLock lock(&m_curveBox);
    for (int c = 0; c < kChannels; ++c)
      CCurveFactory::MakeCurve(m_pCurves.get() + size_t(c) * CURVE_ENTRIES, CCurveFactory::CURVE_RESET, 0, 0);
    m_curveBox.m_pChannelCurves = m_pCurves.get();
  }
  SetChannel(CHANNEL_MASTER, false);
  UpdateInterface();
}

void CCurveDlg::SetChannel(int nChannel, bool bSave) {
  if (nChannel < 0 || nChannel >= kChannels) return;
  CSpriteLock lock(&m_curveBox);
  if (bSave) StoreCurvePoints(m_curveBox.m_rgPoints, &m_rgChannelPoints[size_t(m_curveBox.m_nChannel * kSlotPoints)], kSlotPoints);
  m_curveBox.m_nChannel = nChannel;
  LoadCurvePoints(&m_rgChannelPoints[size_t(nChannel * kSlotPoints)], kSlotPoints, m_curveBox.m_rgPoints);
  static const CPixel8 kHistogram[kChannels] = {CPixel8(64, 64, 64, 255), CPixel8(80, 0, 0, 255),
                                                CPixel8(0, 80, 0, 255), CPixel8(0, 0, 80, 255),
                                                CPixel8(64, 64, 64, 255)};
  m_curveBox.m_clrHistogram = kHistogram[nChannel];
  m_curveBox.UpdateCurve(true);
}

void CCurveDlg::UpdateInterface() {
  const bool b8Bit = m_curveBox.m_nWorkingMode == 1, bSmooth = m_curveBox.m_bSmooth;
  m_panelTools.CheckItem(kItem8Bit, b8Bit);
  m_panelTools.CheckItem(kItem16Bit, m_curveBox.m_nWorkingMode == 2);
  m_panelTools.CheckItem(kItemStraight, !bSmooth);
  m_panelTools.CheckItem(kItemSmooth, bSmooth);
  if (const wchar_t* key = ChannelKey(m_curveBox.m_nChannel)) m_channel->SetText(Str(key));
  SetPickedSwatchIcon(&m_panelTools, kItemPicker, m_listIcons[kPickerIcon], m_clrPicked);
}

void CCurveDlg::OnChannelChange() {
  m_menuChannel.Free(false);
  for (int c = 0; c < kChannels; ++c)
    m_menuChannel.AddMenuItem(nullptr, kCmdChannelFirst + unsigned(c), Str(ChannelKey(c)), nullptr,
                              nullptr, nullptr, wxITEM_NORMAL);
  if (!m_pTopWnd) return;
  const Rect& button = m_channel->m_rectInParent;
  m_pTopWnd->PopupMenu(&m_menuChannel, ClientToTop(Point(button.GetRight(), button.y)), true, true, this);
}

void CCurveDlg::TakeWidgetCurve() {
  CSpriteLock lock(&m_curveBox);
  std::copy_n(m_curveBox.m_rgCurve, CURVE_ENTRIES, m_pCurves.get() + size_t(m_curveBox.m_nChannel) * CURVE_ENTRIES);
}

void CCurveDlg::OnAutoCurve(bool bAuto) {
  const int ch = m_curveBox.m_nChannel;
  if (ch < 0 || ch >= kChannels) return;
  const CURVE_HISTOGRAM histogram = CountCurveHistogram(m_imgOrg, ch);
  std::vector<uint16_t> curve(CURVE_ENTRIES);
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
  std::copy(curve.begin(), curve.end(), m_pCurves.get() + size_t(ch) * CURVE_ENTRIES);
  std::copy(curve.begin(), curve.end(), m_curveBox.m_rgCurve);
  m_curveBox.m_rgPoints.assign(slot, slot + 2);
  m_curveBox.SetRedrawFlag();
}

void CCurveDlg::OnToolItem(unsigned int nItem) {
  switch (nItem) {
    case kItem8Bit:
    case kItem16Bit:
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
    case kItemPicker:
      SetPicking(!m_bPicking);
      m_panelTools.CheckItem(kItemPicker, m_bPicking);
      break;
    default: break;
  }
}

void CCurveDlg::OnPickedPoint(Point pt) {
  SetPicking(false);
  m_panelTools.CheckItem(kItemPicker, false);
  const CPixel16 sample = GetSourceSample(pt, kPickRadius);
  {
    CSpriteLock lock(this);
    m_clrPicked = sample;
  }
  UpdateInterface();
  SetRedrawFlag();
}

bool CCurveDlg::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  if (pMes) {
    switch (pMes->nMsg) {
      case SPM_CURVE_CHANGED:
        if (pMes->pSender == &m_curveBox) {
          TakeWidgetCurve();
          Preview();
        }
        break;
      case SPM_PANEL_ITEM_CLICKED:
        if (pMes->pSender == &m_panelTools) OnToolItem(unsigned(pMes->wParam));
        UpdateInterface();
        break;
      case SPM_PICVIEW_STATUS:
        if (pMes->pSender == &m_viewBefore && pMes->wParam == CSPicView::kStatusClick)
          OnPickedPoint(Point(int(pMes->lParam & 0xFFFF), int(pMes->lParam >> 16)));
        break;
      case SPM_BTNCLICKED:
        if (pMes->wParam == kResetID) {
          Reset();
          Preview();
        } else if (pMes->wParam == kChannelID) {
          OnChannelChange();
        }
        break;
      case SPM_MENU_COMMAND:
        if (pMes->pSender == &m_menuChannel && pMes->wParam >= kCmdChannelFirst &&
            pMes->wParam < kCmdChannelFirst + kChannels) {
          SetChannel(int(pMes->wParam - kCmdChannelFirst), true);
          UpdateInterface();
        }
        break;
      default: break;
    }
  }
  return CFilterDialog::ProcessMessage(pMes);
}

void CCurveDlg::OnPreview() {
  TakeRunCurves();
  RunPreview(&m_Curve, &m_param);
}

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

void CCurveDlg::ResetParameters() { Reset(); }

void CCurveDlg::RecordHistoryStep() {
  std::vector<uint8_t> block = CCurve::StoredBytes(m_param);
  if (!block.empty()) Backup(L"hisCurve", kStepKind, block.data(), uint16_t(block.size()));
}

bool CCurveDlg::RenderBaseLayer(unsigned int tick) {
  const bool bDrawn = CFilterDialog::RenderBaseLayer(tick);
  // The redraw flag stands until this step ends, as in the base.
  if (!m_bRedraw || !m_BmpBase.m_pBuffer || m_clrPicked.GetGray2() == 0) return bDrawn;
  int ch, mode;
  {
    CSpriteLock lock(&m_curveBox);
    ch = m_curveBox.m_nChannel;
    mode = m_curveBox.m_nWorkingMode;
  }
  const CPixel16 c = m_clrPicked;
  const int v = ch == CHANNEL_RED ? c.r : ch == CHANNEL_GREEN ? c.g : ch == CHANNEL_BLUE ? c.b : c.GetGray2();
  Rect plot = m_curveBox.m_rectInParent;
  DeflateRect(&plot, kPlotLeft, kPlotTop, kPlotRight, kPlotBottom);
  const int hx = mode == 1 ? plot.x + plot.width * g_sRGBTab[v] / 255 : plot.x + int(int64_t(plot.width) * v / kMaxValue);
  DrawPickedMarker(&m_BmpBase, hx, m_curveBox.m_rectInParent.GetBottom() + 1, m_panelTools.m_rectInParent.y - 1,
                   m_curveBox.m_rectInParent.x + kPickerCentre);
  UpdateRectangle(Rect(), true);
  return bDrawn;
}
