/*
 * Draws a colour chooser into its dialog's base layer and turns clicks on it into a colour. The
 * same hue and saturation formulas serve drawing and clicking, so a click on the disc picks what
 * is painted there, at middle lightness. The dialog holds the colour twice, as linear RGB and as
 * HSL: picks on the disc or bar set the HSL form and derive the RGB, while swatches and the system
 * dialog go the other way. Both paths hold the sprite lock and set the redraw flag, and
 * RenderBaseLayer then repaints the parts from the two forms. TarnholtPickAColor wraps the dialog
 * in one modal call.
 */
#include "ColorPickerDlg.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "Application.h"
#include "ColorSpace.h"
#include "RenderWindowHooks.h"

namespace {
constexpr int kClickMargin = 5;
constexpr uint16_t kMiddleLightness = 32768;
constexpr int kSwatchIconSide = 12;
constexpr int kSwatchPanelZ = 2;
constexpr double kFarAway = 1000000;
constexpr CPixel8 kOutline(230, 230, 230, 255);

// The angle runs from -pi/2 to 3pi/2 before scaling, because atan covers the right half and pi is
// added for the left. Adding 65536 before the modulo folds negative angles into range: straight
// down gives -16383, which becomes 49153, and straight left gives 32767. The centre itself, with
// dx and dy both 0, takes the downward hue, which has no effect at saturation 0.
uint16_t HueOf(int dx, int dy) {
  double a;
  if (dx == 0) {
    a = dy > 0 ? std::numbers::pi / 2 : -std::numbers::pi / 2;
  } else {
    a = std::atan(double(dy) / dx);
    if (dx < 0) a += std::numbers::pi;
  }
  return uint16_t((int(a * 65535 / (2 * std::numbers::pi)) + 65536) % 65536);
}

// Needs d no greater than radius and a radius above 0, or the result does not fit 16 bits. Both
// callers see to the first, by clamping or skipping, and OnInitDialog refuses a radius below 1.
uint16_t SaturationOf(double d, int radius) { return uint16_t(d / radius * 65535); }

}  // namespace

CPixel8 ToSRGB8(CPixel16 colour) {
  CPixel8 out;
  CColorSpace::PixelToSRGB8(&colour, &out, 1);
  return CPixel8(out.r, out.g, out.b, 255);
}

// Clipping comes first, since the loop writes whole runs straight into the canvas memory.
void FillOpaque(CTarnholtImage8* canvas, Rect rect, CPixel8 colour) {
  rect.Intersect(Rect(0, 0, int(canvas->m_nWidth), int(canvas->m_nHeight)));
  for (int y = rect.y; y < rect.GetBottom(); ++y) {
    std::fill_n(canvas->GetBuffer(uint32_t(rect.x), uint32_t(y)), rect.width, colour);
  }
}

const CPixel16 CColorPickerDlg::kSwatchColors[kSwatchCount] = {
    {65535, 65535, 65535}, {0, 0, 0},           {65535, 0, 0},         {0, 65535, 0},
    {0, 0, 65535},         {0, 65535, 65535},   {65535, 0, 65535},     {65535, 65535, 0},
    {32767, 32767, 32767}, {16384, 16384, 16384}, {65535, 32767, 32767}, {32767, 65535, 32767},
    {32767, 32767, 65535}, {32767, 65535, 65535}, {65535, 32767, 65535}, {65535, 65535, 32767},
};

// For example, width 300 and ruleTop 300 give a centre of (130, 140) and a radius of 110, so the
// disc ends at y 250 and the swatches start at y 260. The 64 is half the panel's width of 8 times
// 16, which centres the swatches under the disc.
COLOR_PICKER_GEOMETRY ColorPickerGeometry(int width, int ruleTop) {
  COLOR_PICKER_GEOMETRY g;
  g.ptCenter = Point((width - 40) / 2, ruleTop / 2 - 10);
  g.nRadius = (width - 40) / 2 - 20;
  g.rcBright = Rect(width - 40, 40, 20, ruleTop - 60);
  g.rcColor = Rect(10, ruleTop + 8, 30, 30);
  g.rcSwatches =
      Rect(g.ptCenter.x - 64, ruleTop - 40, 8 * CColorPickerDlg::kSwatchSide, 2 * CColorPickerDlg::kSwatchSide);
  return g;
}

bool GetHueAndSat(Point center, int radius, Point pt, bool bClick, uint16_t* hue, uint16_t* sat) {
  const int dx = pt.x - center.x, dy = center.y - pt.y;
  double d = std::sqrt(double(dx) * dx + double(dy) * dy);
  if (d > radius + (bClick ? kClickMargin : 0)) return false;
  // The outputs are written just on success. With radius 100, a click at distance 104 is accepted
  // and clamped to 100, which gives saturation 65535, while the hue still comes from the real
  // direction.
  d = std::min(d, double(radius));
  *hue = HueOf(dx, dy);
  *sat = SaturationOf(d, radius);
  return true;
}

bool IsOnLightnessBar(const Rect& bar, Point pt) {
  Rect reach = bar;
  reach.Inflate(kClickMargin, kClickMargin);
  return reach.Contains(pt);
}

// The inverse of LightnessOfBarRow: with a height of 102, a click 51 rows below the top gives 50 *
// 65535 / 100 = 32767. Clicks in the margin above or below the bar fall outside the range, so the
// clamp must come before the narrowing to 16 bits. The height must not be 2, which OnInitDialog
// ensures by asking for at least 3.
uint16_t LightnessOfBarClick(const Rect& bar, int y) {
  const long long l = ((long long)(y - bar.y) * 65535 - 65535) / (bar.height - 2);
  return uint16_t(std::clamp<long long>(l, 0, 65535));
}

uint16_t LightnessOfBarRow(const Rect& bar, int y) {
  return uint16_t((long long)(y - bar.y - 1) * 65535 / (bar.height - 2));
}

// With radius 100, a distance of 99 still gives 255, 99.5 gives 127 and 100 gives 0.
int DiscCoverage(double d, int radius) {
  if (d < radius - 1) return 255;
  if (d < radius) return int(255 * (radius - d));
  return 0;
}

// The largest possible difference is 131070, well below kFarAway, so the first disc pixel examined
// sets the mark; on a tie the earlier pixel stays.
double DrawHueDisc(CTarnholtImage8* canvas, Point center, int radius, CPixel16 hsl, Point* pMark) {
  double best = kFarAway;
  const int w = int(canvas->m_nWidth), h = int(canvas->m_nHeight);
  // One row at a time through the colour conversions.
  std::vector<CPixel16> hslRow(size_t(2 * std::max(radius, 0)));
  std::vector<CPixel8> rgbRow(hslRow.size());
  std::vector<int> columns(hslRow.size());
  std::vector<uint8_t> coverage(hslRow.size());
  for (int y = center.y - radius; y < center.y + radius; ++y) {
    size_t n = 0;
    for (int x = center.x - radius; x < center.x + radius; ++x) {
      const int dx = x - center.x, dy = center.y - y;
      const double d = std::sqrt(double(dx) * dx + double(dy) * dy);
      if (d > radius) continue;
      const uint16_t hue = HueOf(dx, dy), sat = SaturationOf(d, radius);
      const double diff = std::abs(int(hue) - int(hsl.r)) + std::abs(int(sat) - int(hsl.g));
      // The search comes before the coverage and canvas tests, so a rim pixel that is not painted,
      // or one cut off by the canvas, can still carry the mark.
      if (diff < best) {
        best = diff;
        *pMark = Point(x, y);
      }
      const int cover = DiscCoverage(d, radius);
      if (cover == 0 || x < 0 || x >= w || y < 0 || y >= h) continue;
      // The visible pixels are packed without gaps, so columns must remember the x of every entry
      // for the write back below.
      hslRow[n] = CPixel16(hue, sat, kMiddleLightness);
      columns[n] = x;
      coverage[n] = uint8_t(cover);
      ++n;
    }
    CColorSpace::HSLToRGB(hslRow.data(), uint32_t(n));
    CColorSpace::PixelToSRGB8(hslRow.data(), rgbRow.data(), uint32_t(n));
    for (size_t i = 0; i < n; ++i) {
      CPixel8* p = canvas->GetBuffer(uint32_t(columns[i]), uint32_t(y));
      const CPixel8 c = rgbRow[i];
      const int a = coverage[i];
      // The differences are signed ints, so blending also works downwards: from 200 towards 100 at
      // coverage 127 the step is -49, giving 151.
      p->b = uint8_t(p->b + (c.b - p->b) * a / 255);
      p->g = uint8_t(p->g + (c.g - p->g) * a / 255);
      p->r = uint8_t(p->r + (c.r - p->r) * a / 255);
      p->a = 255;
    }
  }
  return best;
}

double DrawLightnessBar(CTarnholtImage8* canvas, const Rect& bar, CPixel16 hsl, int* pMarkY) {
  g_App.m_ImageRes.Rectangle(canvas, bar, kOutline, 255);
  double best = kFarAway;
  for (int y = bar.y + 1; y <= bar.y + bar.height - 3; ++y) {
    const uint16_t l = LightnessOfBarRow(bar, y);
    const double diff = std::abs(int(l) - int(hsl.b));
    if (diff < best) {
      best = diff;
      *pMarkY = y;
    }
    // Hue and saturation stay those of the current colour, so the bar shows what a click on that
    // row would choose.
    CPixel16 row(hsl.r, hsl.g, l);
    CColorSpace::HSLToRGB(&row, 1);
    FillOpaque(canvas, Rect(bar.x + 1, y, bar.width - 3, 1), ToSRGB8(row));
  }
  return best;
}

bool MakeSwatchIcon(CPixel16 colour, CTarnholtImage8* icon) {
  if (!icon->Create(kSwatchIconSide, kSwatchIconSide)) return false;
  std::fill_n(icon->m_pBuffer, icon->m_nTotalPixel, CPixel8());
  g_App.m_ImageRes.Rectangle(icon, Rect(0, 0, kSwatchIconSide, kSwatchIconSide), kOutline, 255);
  FillOpaque(icon, Rect(1, 1, kSwatchIconSide - 2, kSwatchIconSide - 2), ToSRGB8(colour));
  return true;
}

CColorPickerDlg::CColorPickerDlg() = default;

CColorPickerDlg::~CColorPickerDlg() = default;

// SetColor calls this with the sprite lock already held, so the lock is taken a second time on the
// same thread.
void CColorPickerDlg::UpdateHSLPx() {
  CSpriteLock lock(this);
  m_pxHSL = m_pxColor;
  CColorSpace::RGBToHSL(&m_pxHSL, 1);
}

// The HSL form is stored as given and not computed back from the RGB. At lightness 0 the RGB is
// black and has lost its hue and saturation; keeping them here lets a later click on the bar bring
// the same hue back.
void CColorPickerDlg::SetHSL(CPixel16 hsl) {
  CSpriteLock lock(this);
  m_pxHSL = hsl;
  m_pxColor = hsl;
  CColorSpace::HSLToRGB(&m_pxColor, 1);
  SetRedrawFlag();
}

void CColorPickerDlg::SetColor(CPixel16 colour) {
  CSpriteLock lock(this);
  m_pxColor = colour;
  UpdateHSLPx();
  SetRedrawFlag();
}

bool CColorPickerDlg::OnInitDialog() {
  if (!CDialogSprite::OnInitDialog()) return false;
  const _CTRL_INFO_* rule = GetCtrlInfo(kRuleID);
  if (!rule) return false;
  const COLOR_PICKER_GEOMETRY g = ColorPickerGeometry(m_rectInParent.width, rule->rect.y);
  m_ptCenter = g.ptCenter;
  m_nRadius = g.nRadius;
  m_rcBright = g.rcBright;
  m_rcColor = g.rcColor;
  // Guards the divisions by the radius and by the bar's height less 2 in the helpers above.
  if (m_nRadius < 1 || m_rcBright.height < 3) return false;

  if (!m_Swatches.Create(this, nullptr, kSwatchPanelID, g.rcSwatches, kSwatchPanelZ)) return false;
  m_Swatches.SetBackground(0);
  m_rgpChild.push_back(&m_Swatches);
  m_IconList.Free();
  for (int id = 0; id < kSwatchCount; ++id) {
    m_pxPreset[id] = kSwatchColors[id];
    CTarnholtImage8 icon;
    if (!MakeSwatchIcon(m_pxPreset[id], &icon) || !m_IconList.Add(&icon)) return false;
    // Two rows of eight: id 10 lands in column 2 of row 1, at (32, 16).
    const Rect item(kSwatchSide * (id % 8), kSwatchSide * (id / 8), kSwatchSide, kSwatchSide);
    if (!m_Swatches.AddItem(unsigned(id), item, 1, nullptr, nullptr, m_IconList[unsigned(id)])) return false;
  }
  UpdateHSLPx();
  SetRedrawFlag();
  return true;
}

bool CColorPickerDlg::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  // The bound matters because wParam indexes the sixteen presets. Handled messages still go on to
  // the base class.
  if (pMes && pMes->nMsg == SPM_PANEL_ITEM_CLICKED && pMes->wParam < unsigned(kSwatchCount)) {
    SetColor(m_pxPreset[pMes->wParam]);
  } else if (pMes && pMes->nMsg == SPM_BTNCLICKED && pMes->wParam == kSystemPickerID) {
    PickWithSystemDialog();
  }
  return CDialogSprite::ProcessMessage(pMes);
}

void CColorPickerDlg::PickWithSystemDialog() {
  CPixel8 colour = ToSRGB8(m_pxColor);
  if (!ChooseColourFromUser(colour)) return;
  // g_sRGB leads from the 8-bit channels back to the 16-bit form. Cancelling returns before this,
  // so the colour keeps its full precision.
  SetColor(CPixel16(g_sRGB[colour.r], g_sRGB[colour.g], g_sRGB[colour.b], m_pxColor.a));
}

void CColorPickerDlg::OnLButtonDown(Point pt, MouseEvent& event) {
  uint16_t hue, sat;
  if (GetHueAndSat(m_ptCenter, m_nRadius, pt, true, &hue, &sat)) {
    // A disc pick always starts again from the middle lightness.
    SetHSL(CPixel16(hue, sat, kMiddleLightness, m_pxColor.a));
  } else if (IsOnLightnessBar(m_rcBright, pt)) {
    SetHSL(CPixel16(m_pxHSL.r, m_pxHSL.g, LightnessOfBarClick(m_rcBright, pt.y), m_pxColor.a));
  } else {
    CDialogSprite::OnLButtonDown(pt, event);
  }
}

bool CColorPickerDlg::RenderBaseLayer(unsigned int tick) {
  if (!CDialogSprite::RenderBaseLayer(tick)) return false;
  if (!m_BmpBase.m_pBuffer) return true;
  // Held to the end, so that the disc, bar and preview all show one state of the colour.
  CSpriteLock lock(this);
  CBasicImageResource& res = g_App.m_ImageRes;
  m_dHueMarkDiff = DrawHueDisc(&m_BmpBase, m_ptCenter, m_nRadius, m_pxHSL, &m_ptHueMark);
  m_dBrightMarkDiff = DrawLightnessBar(&m_BmpBase, m_rcBright, m_pxHSL, &m_nBrightMarkY);

  Rect outline = m_rcColor;
  outline.Inflate(1, 1);
  res.Rectangle(&m_BmpBase, outline, kOutline, 255);
  FillOpaque(&m_BmpBase, m_rcColor, ToSRGB8(m_pxColor));

  // The markers come last, on top of the finished disc and bar, and are left out when the skin has
  // too few icons.
  if (res.m_listIcons.Size() > kMarkerIcon) {
    const CTarnholtImage8* marker = res.m_listIcons[kMarkerIcon];
    res.BlendImage(&m_BmpBase, marker, m_ptHueMark.x - 5, m_ptHueMark.y - 5, true);
    res.BlendImage(&m_BmpBase, marker, m_rcBright.x + m_rcBright.width / 2 - 5, m_nBrightMarkY - 5, true);
  }
  return true;
}

CPixel16 TarnholtPickAColor(CPixel16 start) {
  CPixel16 result = start;
  result.a = 0;
  CColorPickerDlg dialog;
  // Must be set before Create, because OnInitDialog derives the HSL form from it.
  dialog.m_pxColor = start;
  if (!dialog.Create(L"IDD_DLG_COLOR", Rect())) return result;
  if (dialog.DoModal() != CDialogSprite::kIdOK) return result;
  result = dialog.m_pxColor;
  result.a = 65535;
  return result;
}
