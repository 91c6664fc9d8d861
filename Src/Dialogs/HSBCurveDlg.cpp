#include "HSBCurveDlg.h"

#include <algorithm>
#include <new>

#include "Application.h"
#include "ColorSpace.h"
#include "CurveDlg.h"
#include "RenderWindow.h"

namespace {

constexpr int kMaxValue = 65535;
constexpr int kHueBarRows = 10;
constexpr CPixel8 kPointFrame(230, 230, 230, 255);
constexpr int kItemSide = 30;
// Where the picker's leader ends, from the panel's left edge.
constexpr int kPickerLeader = 8;

CPixel8 Grey(int v) { return CPixel8(uint8_t(v), uint8_t(v), uint8_t(v), 255); }

CPixel8 HSLColour(int h, int s, int l) {
  CPixel16 p;
  p.r = uint16_t(h);
  p.g = uint16_t(s);
  p.b = uint16_t(l);
  p.a = 65535;
  CColorSpace::HSLToRGB(&p, 1);
  CPixel8 out;
  CColorSpace::PixelToSRGB8(&p, &out, 1);
  out.a = 255;
  return out;
}

}  // namespace

CPixel8 HSBPointColour(int nChannel, int x, int y) {
  switch (nChannel) {
    case CHSBCurveBox::CHANNEL_LIGHTNESS: return HSLColour(x, kMaxValue, y / 3);
    case CHSBCurveBox::CHANNEL_SATURATION: return HSLColour(x, y, 0x8000);
    default: return HSLColour((x + y + 0x8000) % 65536, kMaxValue, 0x8000);
  }
}

// ---- The curve area

bool CHSBCurveBox::RenderBaseLayer(unsigned int tick) {
  CMessageSprite::RenderBaseLayer(tick);
  if (!m_bRedraw || !m_BmpBase.m_pBuffer) return false;
  m_bRedraw = false;
  CTarnholtImage8& canvas = m_BmpBase;
  CBasicImageResource& res = g_App.m_ImageRes;
  const CPixel8* palette = g_App.m_Skin.m_Palette;
  const int w = int(canvas.m_nWidth), h = int(canvas.m_nHeight);
  const auto opaque = [](CPixel8 c) { return CPixel8(c.r, c.g, c.b, 255); };
  std::fill_n(canvas.m_pBuffer, canvas.m_nTotalPixel, opaque(palette[5]));
  res.RectangleFrame(&canvas, Rect(5, 5, w - 11, h - 11), opaque(palette[1]), 10, 0, 255);
  m_rcCurve = Rect(7, 7, w - 15, h - 25);
  const Rect& rc = m_rcCurve;
  if (rc.width <= 0 || rc.height <= 0) return true;

  // The hue of every column under the plot.
  for (int x = rc.GetLeft(); x < rc.GetRight(); ++x) {
    const CPixel8 c = HSLColour(int(int64_t(x - rc.GetLeft()) * kMaxValue / rc.width), kMaxValue, 20000);
    for (int y = rc.GetBottom(); y < rc.GetBottom() + kHueBarRows && y < h; ++y) canvas.PutPixel(x, y, c);
  }
  // Twelfths across, quarters up; every other line solid.
  for (int j = 1; j < 12; ++j) {
    const int x = rc.GetLeft() + j * rc.width / 12;
    res.MoveTo(Point(x, rc.GetTop()));
    res.LineTo(&canvas, Point(x, rc.GetBottom()), Grey(j % 2 ? 70 : 100), 10, j % 2, 255);
  }
  for (int k = 1; k < 4; ++k) {
    const int y = rc.GetTop() + k * rc.height / 4;
    res.MoveTo(Point(rc.GetLeft(), y));
    res.LineTo(&canvas, Point(rc.GetRight(), y), Grey(k % 2 ? 70 : 100), 10, k % 2, 255);
  }
  DrawCurve();
  UpdateRectangle(Rect(), true);
  return true;
}

void CHSBCurveBox::DrawCurve() {
  const CPixel8* palette = g_App.m_Skin.m_Palette;
  const int edited = m_nChannel - CHANNEL_HUE;
  if (m_pChannelCurves) {
    for (int c = 0; c < 3; ++c) {
      if (c != edited) CCurveBox::DrawCurve(m_pChannelCurves + size_t(c) * CURVE_ENTRIES, palette[2]);
    }
  }
  CCurveBox::DrawCurve(m_rgCurve, palette[0]);

  const Rect& rc = m_rcCurve;
  const int n = std::min<int>(int(m_rgPoints.size()), kPoints);
  for (int i = 0; i < n; ++i) {
    _CTRL_POINT_& p = m_rgPoints[size_t(i)];
    const int sx = rc.GetLeft() + int(int64_t(p.x) * rc.width / kMaxValue);
    const int sy = rc.GetBottom() - int(int64_t(p.y) * rc.height / kMaxValue);
    DrawCtrlPoint(sx, sy, i % 2 ? 3 : 4, HSBPointColour(m_nChannel, p.x, p.y));
    p.rect = Rect(sx - 3, sy - 3, 7, 7);
  }
}

void CHSBCurveBox::DrawCtrlPoint(int x, int y, int half, CPixel8 colour) {
  CTarnholtImage8& canvas = m_BmpBase;
  const int w = int(canvas.m_nWidth), h = int(canvas.m_nHeight);
  for (int py = y - half; py <= y + half; ++py) {
    for (int px = x - half; px <= x + half; ++px) {
      if (px < 0 || py < 0 || px >= w || py >= h) continue;
      const bool bEdge = px == x - half || px == x + half || py == y - half || py == y + half;
      canvas.PutPixel(px, py, bEdge ? kPointFrame : colour);
    }
  }
}

void CHSBCurveBox::OnRButtonDown(Point pt, MouseEvent& event) { CMessageSprite::OnRButtonDown(pt, event); }

void CHSBCurveBox::AdjustPoint(int nIndex, Point pt) {
  CSpriteLock lock(this);
  CCurveBox::AdjustPoint(nIndex, pt);
  // The hue axis is a circle: both ends are one hue.
  if (int(m_rgPoints.size()) != kPoints) return;
  if (nIndex == 0) {
    m_rgPoints[kPoints - 1].y = m_rgPoints[0].y;
  } else if (nIndex == kPoints - 1) {
    m_rgPoints[0].y = m_rgPoints[kPoints - 1].y;
  } else {
    return;
  }
  UpdateCurve(true);
}

// ---- The dialog

CHSBCurveDlg::CHSBCurveDlg() = default;

CHSBCurveDlg::~CHSBCurveDlg() = default;

const wchar_t* CHSBCurveDlg::ChannelKey(int nChannel) {
  switch (nChannel) {
    case CHSBCurveBox::CHANNEL_HUE: return L"dlgHue";
    case CHSBCurveBox::CHANNEL_SATURATION: return L"dlgSat";
    case CHSBCurveBox::CHANNEL_LIGHTNESS: return L"dlgLumin";
    default: return nullptr;
  }
}

bool CHSBCurveDlg::OnInitDialog() {
  if (!CFilterDialog::OnInitDialog()) return false;
  const _CTRL_INFO_* curveFrame = GetCtrlInfo(kCurveFrameID);
  const _CTRL_INFO_* pickFrame = GetCtrlInfo(kPickFrameID);
  if (!curveFrame || !pickFrame) return false;
  if (!m_curveBox.Create(this, nullptr, kCurveBoxID, curveFrame->rect, 2)) return false;
  m_rgpChild.push_back(&m_curveBox);
  if (!m_listIcons.Create(g_App.m_ImageRes.GetSkinPath(L"curvetool.png"), kIconWidth) ||
      m_listIcons.Size() <= kPickerIcon)
    return false;
  if (!m_panelPick.Create(this, nullptr, kPickPanelID, pickFrame->rect, 2)) return false;
  m_panelPick.SetBackground(0);
  if (!m_panelPick.AddItem(kItemPicker, Rect(0, 0, kItemSide, kItemSide), 2, L"", nullptr, m_listIcons[kPickerIcon]))
    return false;
  m_rgpChild.push_back(&m_panelPick);
  if (!m_menuChannel.Create(nullptr, m_pTopWnd, kMenuID, Rect(0, 0, 100, 100), 201)) return false;
  m_channel = dynamic_cast<CSButton*>(GetDlgItem(kChannelID));
  if (!m_channel) return false;
  m_channel->SetComboMode();
  m_curveBox.SetWorkingMode(2, 2, 0, kMaxValue);
  m_nSavedViewMode = m_nViewMode;
  m_pCurves.reset(new (std::nothrow) uint16_t[size_t(kChannels) * CURVE_ENTRIES]);
  m_pRunCurves.reset(new (std::nothrow) uint16_t[size_t(kChannels) * CURVE_ENTRIES]);
  if (!m_pCurves || !m_pRunCurves) return false;
  // Flat curves change nothing: the layer still shows the source, so no preview yet.
  Reset();
  return true;
}

void CHSBCurveDlg::Free(bool bFlag) {
  {
    CSpriteLock lock(&m_curveBox);
    m_curveBox.m_pChannelCurves = nullptr;
    m_pCurves.reset();
  }
  m_pRunCurves.reset();
  CFilterDialog::Free(bFlag);
}

void CHSBCurveDlg::Reset() {
  m_curveBox.m_bSmooth = true;
  m_rgChannelPoints.fill(CCurveBox::_CTRL_POINT_{});
  for (int c = 0; c < kChannels; ++c) {
    for (int j = 0; j < CHSBCurveBox::kPoints; ++j) {
      CCurveBox::_CTRL_POINT_& p = m_rgChannelPoints[size_t(c * kSlotPoints + j)];
      p.x = j < CHSBCurveBox::kPoints - 1 ? j * 65536 / 12 : kMaxValue;
      p.y = kNeutral;
      p.nType = 2;
    }
  }
  {
    CSpriteLock lock(&m_curveBox);
    m_curveBox.m_pImage = nullptr;
    std::fill_n(m_pCurves.get(), size_t(kChannels) * CURVE_ENTRIES, kNeutral);
    m_curveBox.m_pChannelCurves = m_pCurves.get();
  }
  SetChannel(CHSBCurveBox::CHANNEL_SATURATION, false);
  UpdateInterface();
}

void CHSBCurveDlg::SetChannel(int nChannel, bool bSave) {
  if (!ChannelKey(nChannel)) return;
  {
    CSpriteLock lock(&m_curveBox);
    const int current = m_curveBox.m_nChannel - CHSBCurveBox::CHANNEL_HUE;
    if (bSave && current >= 0 && current < kChannels)
      StoreCurvePoints(m_curveBox.m_rgPoints, &m_rgChannelPoints[size_t(current * kSlotPoints)], kSlotPoints);
    m_curveBox.m_nChannel = nChannel;
    LoadCurvePoints(&m_rgChannelPoints[size_t((nChannel - CHSBCurveBox::CHANNEL_HUE) * kSlotPoints)], kSlotPoints,
                    m_curveBox.m_rgPoints);
  }
  m_curveBox.UpdateCurve(true);
}

void CHSBCurveDlg::UpdateInterface() {
  if (const wchar_t* key = ChannelKey(m_curveBox.m_nChannel)) m_channel->SetText(Str(key));
  SetPickedSwatchIcon(&m_panelPick, kItemPicker, m_listIcons[kPickerIcon], m_clrPicked);
}

void CHSBCurveDlg::OnChannelChange() {
  m_menuChannel.Free(false);
  for (int c = CHSBCurveBox::CHANNEL_HUE; c <= CHSBCurveBox::CHANNEL_LIGHTNESS; ++c)
    m_menuChannel.AddMenuItem(nullptr, kMenuID + unsigned(c), Str(ChannelKey(c)), nullptr, nullptr,
                              nullptr, wxITEM_NORMAL);
  if (!m_pTopWnd) return;
  const Rect& button = m_channel->m_rectInParent;
  m_pTopWnd->PopupMenu(&m_menuChannel, ClientToTop(Point(button.GetRight(), button.y)), true, true, this);
}

void CHSBCurveDlg::OnPickedPoint(Point pt) {
  SetPicking(false);
  m_panelPick.CheckItem(kItemPicker, false);
  const CPixel16 sample = GetSourceSample(pt, kPickRadius);
  {
    CSpriteLock lock(this);
    m_clrPicked = sample;
  }
  UpdateInterface();
  SetRedrawFlag();
}

bool CHSBCurveDlg::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  if (pMes) {
    switch (pMes->nMsg) {
      case SPM_CURVE_CHANGED:
        if (pMes->pSender == &m_curveBox) {
          {
            CSpriteLock lock(&m_curveBox);
            const int c = m_curveBox.m_nChannel - CHSBCurveBox::CHANNEL_HUE;
            if (c >= 0 && c < kChannels) std::copy_n(m_curveBox.m_rgCurve, CURVE_ENTRIES, m_pCurves.get() + size_t(c) * CURVE_ENTRIES);
          }
          Preview();
        }
        break;
      case SPM_PANEL_ITEM_CLICKED:
        if (pMes->pSender == &m_panelPick && pMes->wParam == kItemPicker) {
          SetPicking(!m_bPicking);
          m_panelPick.CheckItem(kItemPicker, m_bPicking);
        }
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
        if (pMes->pSender == &m_menuChannel && ChannelKey(int(pMes->wParam) - int(kMenuID))) {
          SetChannel(int(pMes->wParam - kMenuID), true);
          UpdateInterface();
        }
        break;
      default: break;
    }
  }
  return CFilterDialog::ProcessMessage(pMes);
}

void CHSBCurveDlg::OnPreview() {
  // The thread is idle here, so the copy is nobody's to read yet.
  std::copy_n(m_pCurves.get(), size_t(kChannels) * CURVE_ENTRIES, m_pRunCurves.get());
  RunPreview(&m_HSBCurve, m_pRunCurves.get());
}

void CHSBCurveDlg::ResetParameters() { Reset(); }

void CHSBCurveDlg::RecordHistoryStep() {
  std::vector<uint8_t> block = CHSBCurve::StoredBytes(m_pCurves.get());
  if (!block.empty()) Backup(L"hisHSBCurve", kStepKind, block.data(), uint16_t(block.size()));
}

bool CHSBCurveDlg::RenderBaseLayer(unsigned int tick) {
  const bool bDrawn = CFilterDialog::RenderBaseLayer(tick);
  // The redraw flag stands until this step ends, as in the base.
  if (!m_bRedraw || !m_BmpBase.m_pBuffer || m_clrPicked.GetGray2() == 0) return bDrawn;
  CPixel16 hsl = m_clrPicked;
  CColorSpace::RGBToHSL(&hsl, 1);
  Rect r = m_curveBox.m_rectInParent;
  DeflateRect(&r, 6, 6, 7, 7);
  const int hx = r.x + int(int64_t(hsl.r) * r.width / kMaxValue);
  const Rect& pick = m_panelPick.m_rectInParent;
  DrawPickedMarker(&m_BmpBase, hx, m_curveBox.m_rectInParent.GetBottom() - 1, pick.y - 1, pick.x + kPickerLeader);
  UpdateRectangle(Rect(), true);
  return bDrawn;
}
