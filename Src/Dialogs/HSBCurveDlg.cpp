/*
 * Edits three curves over the hue circle, one at a time, and runs them as a filter. The dialog
 * keeps the samples of all three in m_pCurves and their points in m_rgChannelPoints; the box draws
 * and moves the current channel's points and reads the other two curves through m_pChannelCurves.
 * SetChannel exchanges the points in the box and then has its curve recomputed. CSpriteLock guards
 * the data the box draws from. A preview works on a copy of the samples, while the history step is
 * made from the live ones.
 */
#include "HSBCurveDlg.h"

#include <algorithm>

#include "Application.h"
#include "ColorSpace.h"

namespace {

constexpr int kMaxValue = 65535;
constexpr int kHueBarRows = 10;
constexpr CPixel8 kPointFrame(230, 230, 230, 255);
// Where the picker's leader ends, from the panel's left edge.
constexpr int kPickerLeader = 8;

CPixel8 Grey(int v) { return CPixel8(uint8_t(v), uint8_t(v), uint8_t(v), 255); }

// Packs hue, saturation and lightness into r, g and b, because HSLToRGB converts the pixel in
// place. Each argument has to lie in 0 to 65535, or the cast to 16 bits wraps it.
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
    // At the neutral height y = 32768 the two offsets add up to 65536, so the remainder is x and
    // the point shows its own hue. With x = 60000 and y = 40000 the sum 132768 wraps to 1696.
    default: return HSLColour((x + y + 0x8000) % 65536, kMaxValue, 0x8000);
  }
}

// ---- The curve area

bool CHSBCurveBox::RenderBaseLayer(unsigned int tick) {
  if (!TakeFullRedraw(tick)) return false;
  CTarnholtImage8& canvas = m_BmpBase;
  CBasicImageResource& res = g_App.m_ImageRes;
  const CPixel8* palette = g_App.m_Skin.m_Palette;
  const int w = int(canvas.m_nWidth), h = int(canvas.m_nHeight);
  const auto opaque = [](CPixel8 c) { return CPixel8(c.r, c.g, c.b, 255); };
  std::fill_n(canvas.m_pBuffer, canvas.m_nTotalPixel, opaque(palette[5]));
  res.RectangleFrame(&canvas, Rect(5, 5, w - 11, h - 11), opaque(palette[1]), 10, 0, 255);
  // Ends 18 rows above the canvas bottom, which leaves room for the ten rows of the hue bar. Set
  // before DrawCurve, which scales the points by it.
  m_rcCurve = Rect(7, 7, w - 15, h - 25);
  const Rect& rc = m_rcCurve;
  // A canvas at most 15 wide or 25 high has no plot and gets only the background and the frame.
  if (rc.width <= 0 || rc.height <= 0) return true;

  // The hue of every column under the plot.
  for (int x = rc.GetLeft(); x < rc.GetRight(); ++x) {
    // The product is 64 bits wide because column times 65535 passes the int range from column
    // 32769 on.
    const CPixel8 c = HSLColour(int(int64_t(x - rc.GetLeft()) * kMaxValue / rc.width), kMaxValue, 20000);
    for (int y = rc.GetBottom(); y < rc.GetBottom() + kHueBarRows && y < h; ++y) canvas.PutPixel(x, y, c);
  }
  // Twelfths across, quarters up; every other line solid.
  for (int j = 1; j < 12; ++j) {
    // Multiplying before dividing keeps rounding from adding up: at width 250 the first lines fall
    // at 20, 41 and 62.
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
  // Channel numbers start at 5, so saturation, 6, is slot 1. That slot is skipped in the loop and
  // drawn last from m_rgCurve, over the other two.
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
    // Values grow upward and rows downward: 0 lands on the plot's bottom and 65535 on its top.
    const int sy = rc.GetBottom() - int(int64_t(p.y) * rc.height / kMaxValue);
    DrawCtrlPoint(sx, sy, i % 2 ? 3 : 4, HSBPointColour(m_nChannel, p.x, p.y));
    // Seven pixels square for both sizes of point, although the even ones are drawn nine wide.
    p.rect = Rect(sx - 3, sy - 3, 7, 7);
  }
}

void CHSBCurveBox::DrawCtrlPoint(int x, int y, int half, CPixel8 colour) {
  CTarnholtImage8& canvas = m_BmpBase;
  const int w = int(canvas.m_nWidth), h = int(canvas.m_nHeight);
  for (int py = y - half; py <= y + half; ++py) {
    for (int px = x - half; px <= x + half; ++px) {
      // Clipped pixel by pixel, so a square that reaches over the canvas edge still shows its
      // inner part.
      if (px < 0 || py < 0 || px >= w || py >= h) continue;
      const bool bEdge = px == x - half || px == x + half || py == y - half || py == y + half;
      canvas.PutPixel(px, py, bEdge ? kPointFrame : colour);
    }
  }
}

// Goes past CCurveBox straight to CMessageSprite, which keeps the curve's own right-click handling
// out.
void CHSBCurveBox::OnRButtonDown(Point pt, MouseEvent& event) { CMessageSprite::OnRButtonDown(pt, event); }

void CHSBCurveBox::AdjustPoint(int nIndex, Point pt) {
  CSpriteLock lock(this);
  CCurveBox::AdjustPoint(nIndex, pt);
  // The hue axis is a circle: both ends are one hue.
  if (int(m_rgPoints.size()) != kPoints) return;
  if (nIndex == 0) {
    // Moving point 0 to height 40000 puts point 12 at 40000 too, so the curve has no jump where
    // the circle closes.
    m_rgPoints[kPoints - 1].y = m_rgPoints[0].y;
  } else if (nIndex == kPoints - 1) {
    m_rgPoints[0].y = m_rgPoints[kPoints - 1].y;
  } else {
    return;
  }
  // The base call came before the second end was changed, so the curve is computed again with
  // both.
  UpdateCurve(true);
}

// ---- The dialog

CHSBCurveDlg::CHSBCurveDlg()
    : CChannelCurveDlg(m_curveBox, m_panelPick, {CHSBCurveBox::CHANNEL_HUE, kChannels, kSlotPoints, kChannelID}) {}

CHSBCurveDlg::~CHSBCurveDlg() = default;

// Doubles as the test for a valid channel: SetChannel ignores a number that gives null here.
const wchar_t* CHSBCurveDlg::ChannelKey(int nChannel) const {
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
  if (!CreateChildren(curveFrame->rect, pickFrame->rect, {{kItemPicker, 0, 2, nullptr, kPickerIcon}})) return false;
  m_curveBox.SetWorkingMode(2, 2, 0, kMaxValue);
  // Flat curves change nothing: the layer still shows the source, so no preview yet.
  Reset();
  return true;
}

void CHSBCurveDlg::Reset() {
  m_curveBox.m_bSmooth = true;
  std::fill(m_rgChannelPoints.begin(), m_rgChannelPoints.end(), CCurveBox::_CTRL_POINT_{});
  for (int c = 0; c < kChannels; ++c) {
    for (int j = 0; j < CHSBCurveBox::kPoints; ++j) {
      // A slot holds 15 points and 13 are filled, so lightness starts at index 30. x is 5461 for j
      // = 1 and 32768 for j = 6; j = 12 would give 65536, one past the range, hence the separate
      // end value.
      CCurveBox::_CTRL_POINT_& p = m_rgChannelPoints[size_t(c * kSlotPoints + j)];
      p.x = j < CHSBCurveBox::kPoints - 1 ? j * 65536 / 12 : kMaxValue;
      p.y = kNeutral;
      p.nType = 2;
    }
  }
  {
    // The box draws from these samples, so they are refilled under its lock.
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
    SwitchChannelPoints(nChannel, bSave);
  }
  m_curveBox.UpdateCurve(true);
}

static_assert(CHSBCurveDlg::kChannels <= CChannelCurveDlg::kRunCurves, "a preview copies every curve");

// The run is given m_pRunCurves, so edits made to m_pCurves meanwhile do not reach it.
void CHSBCurveDlg::OnPreview() {
  // The thread is idle here, so the copy is nobody's to read yet.
  std::copy_n(m_pCurves.get(), size_t(kChannels) * CURVE_ENTRIES, m_pRunCurves.get());
  RunPreview(&m_HSBCurve, m_pRunCurves.get());
}

void CHSBCurveDlg::RecordHistoryStep() {
  std::vector<uint8_t> block = CHSBCurve::StoredBytes(m_pCurves.get());
  if (!block.empty()) Backup(L"hisHSBCurve", kStepKind, block.data(), uint16_t(block.size()));
}

CChannelCurveDlg::MARKER_PLACE CHSBCurveDlg::PickedMarkerPlace(CPixel16 picked) {
  CPixel16 hsl = picked;
  CColorSpace::RGBToHSL(&hsl, 1);
  Rect r = m_curveBox.m_rectInParent;
  DeflateRect(&r, 6, 6, 7, 7);
  // The conversion left the hue in hsl.r; hue 0 falls on the left edge of the deflated rectangle
  // and 65535 on its right.
  const int hx = r.x + int(int64_t(hsl.r) * r.width / kMaxValue);
  return {hx, m_curveBox.m_rectInParent.GetBottom() - 1, m_panelPick.m_rectInParent.x + kPickerLeader};
}
