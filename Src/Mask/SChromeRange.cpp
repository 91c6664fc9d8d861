/*
 * Draws the hue bar and turns drags on its two tags into the key's left and right spreads. The
 * input side changes the sample, the spreads and m_bRedraw under the sprite lock, and
 * RenderBaseLayer draws only while that flag is set. Drawing also places the tag rectangles that
 * OnMouseMove tests, so a tag can be hovered only once it has been drawn. A press takes the
 * hovered tag, moves change its spread, and EndDrag posts both spreads to the parent.
 */
#include "SChromeRange.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Application.h"
#include "Chromakey.h"
#include "ColorSpace.h"
#include "RenderWindow.h"

namespace {
// The half-width of the bar in hue steps, and the base of the drawn response (close to e, and
// kept as it is so that the bar matches the key's own curve).
constexpr int kHalfSpan = 10000;
constexpr double kResponseBase = 2.7188282;
constexpr CPixel8 kFlatGrey(200, 200, 200, 255);

CPixel8 HSLToScreen(int hue, int saturation, int lightness) {
  CPixel16 p(uint16_t(hue), uint16_t(saturation), uint16_t(lightness), 65535);
  CColorSpace::HSLToRGB(&p, 1);
  CPixel8 out;
  CColorSpace::PixelToSRGB8(&p, &out, 1);
  out.a = 255;
  return out;
}
}  // namespace

CSChromeRange::CSChromeRange() = default;

CSChromeRange::~CSChromeRange() = default;

void CSChromeRange::SetSampleColor(CPixel16 colour) {
  CSpriteLock lock(this);
  m_SampleColor = colour;
  m_SampleHSL = colour;
  CColorSpace::RGBToHSL(&m_SampleHSL, 1);
  m_bRedraw = true;
}

bool CSChromeRange::HasKeyColour() const { return !IsBadChromakeyColor(m_SampleColor); }

// Maps a spread to a column: the centre is w / 2, and 10000 steps reach the bar's end. At a width
// of 175, left 5000 gives 87 - 43 = 44 and right 3333 gives 87 + 29 = 116, fractions dropped.
int CSChromeRange::GetTagPos(int tag) const {
  const int w = m_rectInParent.width;
  const int v = tag == 0 ? -m_nLeftValue : m_nRightValue;
  return w / 2 + v * w / (2 * kHalfSpan);
}

bool CSChromeRange::RenderBaseLayer(unsigned int) {
  if (!m_bRedraw) return false;
  CTarnholtImage8& canvas = m_BmpBase;
  if (!canvas.m_pBuffer) return false;
  std::fill_n(canvas.m_pBuffer, canvas.m_nTotalPixel, CPixel8(0, 0, 0, 0));
  if (!HasKeyColour()) {
    const Rect bar(0, 0, int(canvas.m_nWidth), int(canvas.m_nHeight) - kTagRows);
    for (int y = 0; y < bar.height; ++y) std::fill_n(canvas.GetBuffer(0, uint32_t(y)), bar.width, kFlatGrey);
  } else {
    DrawHueRange();
  }
  UpdateRectangle(Rect(), true);
  return true;
}

void CSChromeRange::DrawHueRange() {
  CTarnholtImage8& canvas = m_BmpBase;
  const int w = int(canvas.m_nWidth), h = int(canvas.m_nHeight);
  const int p0 = GetTagPos(0), p1 = GetTagPos(1);
  const int cx = w / 2, cy = (h - kTagRows) / 2;
  // The bar's last row, like its last column, stays clear.
  const int rows = h - kTagRows - 1;
  for (int x = 0; x < w - 1; ++x) {
    CPixel8 upper(0, 0, 0, 255), lower(0, 0, 0, 255);
    if (x != p0 && x != p1) {
      const double p = (x - cx) / (w / 2.0);
      // The added 65536 keeps the sum positive before the remainder, so hues wrap round: a sample
      // hue of 3000 at p = -0.5 gives 63536.
      const int hue = (int(p * kHalfSpan) + m_SampleHSL.r + 65536) % 65536;
      const double s = (p > 0 ? m_nRightValue : m_nLeftValue) / double(kHalfSpan);
      // A bell curve with the spread as its deviation: at the sample's hue g is 1 and v is 0,
      // hence black; one spread away g is about 0.61 and v about 25800.
      const double g = std::pow(kResponseBase, -p * p / (2 * s * s));
      const int v = 65535 - (int(g * 65535) & 0xFFFF);
      upper = HSLToScreen(hue, 65535, 32767);
      lower = HSLToScreen(hue, v, v / 2);
    }
    for (int y = 0; y < rows; ++y) canvas.PutPixel(uint32_t(x), uint32_t(y), y < cy ? upper : lower);
  }
  CBasicImageResource& res = g_App.m_ImageRes;
  const CTarnholtImage8* icon = res.m_listIcons.Size() > kTagIcon ? res.m_listIcons[kTagIcon] : nullptr;
  for (int tag = 0; tag < 2; ++tag) {
    const int p = tag == 0 ? p0 : p1;
    if (icon) res.BlendImage(&canvas, icon, p - 6, h - 15, true);
    (tag == 0 ? m_rcLeftTag : m_rcRightTag) = Rect(p - 6, h - 17, 13, 16);
  }
}

void CSChromeRange::OnMouseMove(Point pt, MouseEvent&) {
  if (!HasKeyColour()) return;
  if (!m_bDragging) {
    {
      CSpriteLock lock(this);
      m_nHoverTag = -1;
      if (m_rcLeftTag.Contains(pt)) m_nHoverTag = 0;
      // Tested last, so the right tag wins where the two rectangles overlap.
      if (m_rcRightTag.Contains(pt)) m_nHoverTag = 1;
    }
    OnSetCursor(pt);
    return;
  }
  const int half = m_rectInParent.width / 2;
  // A width below 2 would make the next line divide by zero.
  if (half <= 0) return;
  // The inverse of GetTagPos: at a width of 175, column 44 gives 43 * 10000 / 87 = 4942, which is
  // then held to 500..10000.
  const int value = std::clamp(std::abs(pt.x - half) * kHalfSpan / half, kMinValue, kMaxValue);
  CSpriteLock lock(this);
  // The pointer on the other side of the centre leaves the value.
  if (m_nHoverTag == 0 && pt.x < half) m_nLeftValue = value;
  if (m_nHoverTag == 1 && pt.x > half) m_nRightValue = value;
  m_bRedraw = true;
}

void CSChromeRange::OnLButtonDown(Point, MouseEvent&) {
  if (!HasKeyColour() || m_nHoverTag == -1) return;
  m_bDragging = true;
  SetMouseCapture();
}

void CSChromeRange::OnLButtonUp(Point, MouseEvent&) {
  if (!HasKeyColour() || !m_bDragging) return;
  EndDrag();
}

void CSChromeRange::OnLossMouseCapture() {
  if (m_bDragging) EndDrag();
}

void CSChromeRange::EndDrag() {
  // Cleared first: the release below reports the lost capture back here.
  m_bDragging = false;
  ReleaseMouseCapture();
  if (CMessageSprite* parent = AsMessageSprite(m_pParent)) {
    parent->PostMessage(SPM_VALUE_CHANGED, unsigned(m_nLeftValue), m_nRightValue, this);
  }
}

bool CSChromeRange::OnSetCursor(Point pt) {
  if (!HasKeyColour() || m_nHoverTag == -1) return CMessageSprite::OnSetCursor(pt);
  if (g_pMainWindow) g_pMainWindow->SetCursorKind(CursorKind::Hand);
  return true;
}
