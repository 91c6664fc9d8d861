/*
 * Runs a slider whose state is one raw integer, shown to the user divided by m_nScale. Clicks,
 * drags, keys, the wheel, the buttons and typed text all go through SetValue, which rounds,
 * clamps, stores, refreshes the number and, if asked, posts the result to the parent. ValueToPos
 * and PosToValue convert between raw values and pixels through m_rcTrack, which must follow both
 * the slider's width and the width of the number button. The render thread reads this state while
 * the user interface changes it, hence the sprite lock around the writes.
 */
#include "SliderSprite.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cwchar>
#include <iterator>
#include <string>

#include <wx/defs.h>
#include <wx/string.h>

#include "Application.h"
#include "MemIDList.h"
#include "RenderWindow.h"
#include "RenderWindowHooks.h"
#include "TarnholtAssert.h"
#include "WideString.h"

namespace {
// The button ids, as the clicks come back.
constexpr unsigned int kMinusID = 1, kPlusID = 2, kNumberID = 10;
// The bar's fixed ends in "sliderbar.png".
constexpr int kBarLeft = 25, kBarTop = 5;

bool LoadResource(const wchar_t* file, CTarnholtImage8* out) {
  const std::wstring path = g_App.m_ImageRes.GetResourcePath(file);
  return out->LoadFile(path.c_str());
}
}  // namespace

// Parses the text before the first slash and, if there is one, the text after it, then divides:
// "1/250" gives 0.004. wcstod stops at the first character it cannot use, so "12abc" reads as 12,
// and "1/" fails because its empty denominator reads as 0. *out is written only on success.
bool CheckRational(const wchar_t* text, double* out) {
  TARNHOLT_ASSERT(out);
  // Digits, signs, points, slashes and blanks may start a number; letters may not.
  if (!text || !text[0] || text[0] >= L':' || !out) return false;
  const std::wstring s(text);
  const size_t slash = s.find(L'/');
  const double numerator = std::wcstod(s.substr(0, slash).c_str(), nullptr);
  double denominator = 1;
  if (slash != std::wstring::npos) {
    // A second slash ends the denominator, so "1/2/4" reads as 1/2.
    const size_t next = s.find(L'/', slash + 1);
    denominator = std::wcstod(s.substr(slash + 1, next == std::wstring::npos ? next : next - slash - 1).c_str(), nullptr);
  }
  if (std::fabs(denominator) < 1e-8) return false;
  const double value = numerator / denominator;
  // "1e999" or "+nan" would reach the raw value as no integer at all.
  if (!std::isfinite(value)) return false;
  *out = value;
  return true;
}

CSliderSprite::CSliderSprite() = default;

CSliderSprite::~CSliderSprite() {
  // A frame may be drawing with this bitmap, so it is freed under the lock that OnRender holds.
  CSpriteLock lock(this);
  m_bmpBar.Free();
}

bool CSliderSprite::OnCreate() {
  const int w = m_rectInParent.width, h = m_rectInParent.height;
  TARNHOLT_ASSERT(h >= kHeight);
  if (!m_btnNumber.Create(this, nullptr, kNumberID, Rect(w - 41, 0, 35, 20), 2, L"0", nullptr, false)) return false;
  m_btnNumber.DisableClipText();
  m_rgpChild.push_back(&m_btnNumber);
  if (!m_btnPlus.Create(this, nullptr, kPlusID, Rect(w - 65, 2, 16, 16), 2, nullptr, L"add.png", false)) return false;
  m_btnPlus.SetTransparent();
  m_rgpChild.push_back(&m_btnPlus);
  if (!m_btnMinus.Create(this, nullptr, kMinusID, Rect(3, 2, 16, 16), 2, nullptr, L"sub.png", false)) return false;
  m_btnMinus.SetTransparent();
  m_rgpChild.push_back(&m_btnMinus);
  if (!LoadResource(L"sliderbar.png", &m_bmpBarSkin) || !LoadResource(L"slider.png", &m_bmpKnob)) return false;
  // Mapping works before the first frame has drawn the track.
  m_rcTrack = TrackFor(w);
  // This comes after the number button and the track exist, because a long text widens the button
  // and computes the track again.
  UpdateNumberBmp();
  return true;
}

void CSliderSprite::MoveSprite(int x, int y, int cx, int cy) {
  TARNHOLT_ASSERT(cy <= kHeight);
  {
    // The rectangle and the track change under one lock, so no frame draws the knob with the new
    // width and the old track.
    CSpriteLock lock(this);
    CMoveOverSprite::MoveSprite(Rect(x, y, cx, cy));
    m_rcTrack = TrackFor(cx);
  }
  m_btnMinus.MoveSprite(2, 2, 16, 16);
  PlaceRightButtons(cx);
}

void CSliderSprite::PlaceRightButtons(int cx) {
  // With cx 300 and a number width of 35, the plus button covers 237 to 255 and the number 260 to
  // 295. TrackFor ends the track at 235, just before them.
  m_btnPlus.MoveSprite(cx - 28 - m_nNumberWidth, 2, 18, 18);
  m_btnNumber.MoveSprite(cx - 5 - m_nNumberWidth, 0, m_nNumberWidth, 20);
}

void CSliderSprite::SetRange(int min, int max, int value, int scale, const wchar_t* unit) {
  {
    CSpriteLock lock(this);
    m_nMin = min;
    m_nMax = max;
    m_nValue = value;
    // Every shown value is divided by the scale.
    m_nScale = std::max(scale, 1);
  }
  // A null unit keeps the one set before.
  if (unit) sscpy(m_szUnit, std::size(m_szUnit), unit);
  UpdateNumberBmp();
  m_bRedraw = true;
}

void CSliderSprite::SetValue(double value, bool notify) {
  double raw = value * m_nScale;
  // Adding the half away from zero before truncation rounds both signs alike: at scale 10, 2.46
  // becomes 24.6, then 25.1, then 25, and -2.46 becomes -25.
  raw = std::trunc(value > 0 ? raw + 0.5 : raw - 0.5);
  // Clamped before it becomes an int, which a huge value would overflow.
  const int clamped = int(std::max<double>(std::min<double>(raw, m_nMax), m_nMin));
  // With notify an unchanged value still goes on. A drag stores its values silently, so at its end
  // the final value is usually stored already, but the parent has not heard of it.
  if (clamped == m_nValue && !notify) return;
  {
    CSpriteLock lock(this);
    m_nValue = clamped;
  }
  UpdateNumberBmp();
  m_bRedraw = true;
  if (!notify) return;
  if (CMessageSprite* parent = m_pParent ? AsMessageSprite(m_pParent) : nullptr) {
    // The raw value travels as unsigned, so the receiver has to turn it back into an int to see a
    // negative one.
    parent->PostMessage(SPM_VALUE_CHANGED, unsigned(m_nValue), m_nScale, this);
  }
}

int CSliderSprite::ValueToPos(int raw) const {
  const int k = KnobWidth();
  const int64_t d = m_rcTrack.width - k;
  const int64_t range = int64_t(m_nMax) - m_nMin;
  // An empty range keeps the knob at the start.
  const int64_t offset = range > 0 && d > 0 ? std::clamp<int64_t>(d * (int64_t(raw) - m_nMin) / range, 0, d) : 0;
  return m_rcTrack.GetLeft() + k / 2 + int(offset);
}

int CSliderSprite::PosToValue(int x) const {
  const int k = KnobWidth();
  const int64_t d = m_rcTrack.width - k;
  if (d <= 0) return m_nMin;
  // The reverse of ValueToPos, without a clamp: in the same example x = 127 gives 50, but x = 20
  // gives -3. The click handler leaves it to SetValue to bring that into the range.
  return int(m_nMin + (int64_t(x) - k / 2 - m_rcTrack.GetLeft()) * (int64_t(m_nMax) - m_nMin) / d);
}

double CSliderSprite::PixelRatio(int pixels) const {
  if (m_rcTrack.width <= 0) return 0;
  return (double(m_nMax) - m_nMin) * pixels / m_rcTrack.width / m_nScale;
}

int CSliderSprite::Step() const {
  const double ratio = PixelRatio(1);
  return ratio < 1 ? 1 : int(ratio);
}

void CSliderSprite::UpdateNumberBmp() {
  // SetRange may be called before the button exists; OnCreate then calls this again and shows the
  // stored value.
  if (!m_btnNumber.m_nMemID || !g_MemID.IsMemValid(m_btnNumber.m_nMemID)) return;
  wchar_t text[64];
  if (m_nScale == 1) {
    std::swprintf(text, std::size(text), L"%d%ls", m_nValue, m_szUnit);
  } else {
    std::swprintf(text, std::size(text), L"%g%ls", GetValue(), m_szUnit);
  }
  m_btnNumber.SetText(text);
  // A value with its unit may need more room than the button has: it grows to the left, and
  // the plus button and the track make way.
  const int fit = std::max(kNumberWidth, int(m_btnNumber.m_bmpText.m_nWidth) + 8);
  if (fit == m_nNumberWidth) return;
  const int w = m_rectInParent.width;
  {
    CSpriteLock lock(this);
    m_nNumberWidth = fit;
    m_rcTrack = TrackFor(w);
    m_bRedraw = true;
  }
  PlaceRightButtons(w);
}

bool CSliderSprite::RenderBaseLayer(unsigned int tick) {
  CMoveOverSprite::RenderBaseLayer(tick);
  if (!m_bRedraw || !m_BmpBase.m_pBuffer) return false;
  CBasicImageResource& res = g_App.m_ImageRes;
  const int w = m_rectInParent.width;
  // The bar is blended over the canvas, so the last picture has to be cleared first or it would
  // show through.
  std::fill(m_BmpBase.m_pBuffer, m_BmpBase.m_pBuffer + m_BmpBase.m_nTotalPixel, CPixel8());
  const uint32_t barW = uint32_t(std::max(w - 10 - m_nNumberWidth, 1));
  // The stretched bar is kept between frames and made again only when its size changes. On failure
  // it is freed, so that a half-made bar is not taken for a finished one at the next redraw.
  if (!m_bmpBar.m_pBuffer || m_bmpBar.m_nWidth != barW || m_bmpBar.m_nHeight != uint32_t(kHeight)) {
    if (!m_bmpBar.Create(barW, kHeight) || !res.ExpandImage(&m_bmpBar, &m_bmpBarSkin, kBarLeft, kBarTop)) {
      m_bmpBar.Free();
      return false;
    }
  }
  res.BlendImage(&m_BmpBase, &m_bmpBar, 0, 0, true, Rect(), m_bEnable ? 255 : 128);
  const int p = ValueToPos(m_nValue);
  // The test also keeps the divisor p - 20 above zero. With p = 148, column 84 gets a = 64, which
  // lifts a red of 100 to 138.
  if (p > 20) {
    // The filled part brightens towards the knob.
    for (int y = 3; y <= 16 && y < int(m_BmpBase.m_nHeight); ++y) {
      for (int x = 20; x < p && x < int(m_BmpBase.m_nWidth); ++x) {
        CPixel8* px = m_BmpBase.GetBuffer(uint32_t(x), uint32_t(y));
        const int a = (x - 20) * 128 / (p - 20);
        px->r = uint8_t(px->r + (255 - px->r) * a / 255);
        px->g = uint8_t(px->g + (255 - px->g) * a / 255);
        px->b = uint8_t(px->b + (255 - px->b) * a / 255);
        px->a = uint8_t(std::max<int>(px->a, a));
      }
    }
  }
  if (m_bEnable) {
    const int k = KnobWidth();
    res.BlendImage(&m_BmpBase, &m_bmpKnob, p - k / 2, 3, true);
    // Clicks and the cursor are tested against this rectangle, so they follow the knob as last
    // drawn, not a value still waiting for a frame.
    m_rcKnob = Rect(p - k / 2, 3, k, 14);
  }
  UpdateRectangle(Rect(), true);
  return true;
}

void CSliderSprite::OnLButtonDown(Point pt, MouseEvent& event) {
  if (!m_bEnable) return;
  if (GetSpriteUnderCursor(pt)) {
    CMoveOverSprite::OnLButtonDown(pt, event);
    return;
  }
  Rect knob, track;
  {
    CSpriteLock lock(this);
    knob = m_rcKnob;
    track = m_rcTrack;
  }
  // The knob lies over the track, so it is tested first; otherwise grabbing it would make the
  // value jump to the pointer.
  if (knob.Contains(pt)) {
    m_nDragStartX = pt.x;
    m_bDragging = true;
    m_dDragStartValue = GetValue();
  } else if (track.Contains(pt)) {
    SetValue(double(PosToValue(pt.x)) / m_nScale, true);
  }
}

void CSliderSprite::OnMouseMove(Point pt, MouseEvent& event) {
  if (!m_bEnable) return;
  CMoveOverSprite::OnMouseMove(pt, event);
  if (!m_bDragging) return;
  if (CSprite::PointIn(pt)) {
    // Each move counts from the start of the drag, so rounding does not add up. At half a unit per
    // pixel, three pixels from 10 give 11.5, rounded to 12; stepping from the last rounded value
    // would reach 13.
    SetValue(m_dDragStartValue + PixelRatio(pt.x - m_nDragStartX), false);
  } else {
    EndDrag(pt);
  }
}

void CSliderSprite::OnLButtonUp(Point pt, MouseEvent& event) {
  if (!m_bEnable) return;
  if (!m_bDragging) {
    CMoveOverSprite::OnLButtonUp(pt, event);
    return;
  }
  EndDrag(pt);
}

void CSliderSprite::EndDrag(Point pt) {
  m_bDragging = false;
  SetValue(m_dDragStartValue + PixelRatio(pt.x - m_nDragStartX), true);
  if (m_pTopWnd) m_pTopWnd->SetCursorKind(CursorKind::Arrow);
}

void CSliderSprite::OnLossMouseCapture() {
  if (!m_bDragging) return;
  m_bDragging = false;
  // No pointer position comes with a lost capture, so the value of the last move stands and is
  // reported now.
  SetValue(GetValue(), true);
}

void CSliderSprite::OnMouseWheel(Point, short delta) {
  if (!m_bEnable) return;
  const int s = Step();
  // A positive delta lowers the value and a negative one raises it.
  SetValue(double(delta > 0 ? m_nValue - s : m_nValue + s) / m_nScale, true);
}

void CSliderSprite::OnKeyDown(KeyEvent& event) {
  if (!m_bEnable) return;
  const int s = Step();
  if (event.GetKeyCode() == WXK_RIGHT) {
    SetValue(double(m_nValue + s) / m_nScale, true);
  } else if (event.GetKeyCode() == WXK_LEFT) {
    SetValue(double(m_nValue - s) / m_nScale, true);
  }
}

bool CSliderSprite::OnSetCursor(Point pt) {
  if (!CSprite::PointIn(pt)) return CMoveOverSprite::OnSetCursor(pt);
  bool onKnob;
  {
    CSpriteLock lock(this);
    onKnob = m_rcKnob.Contains(pt);
  }
  if (m_pTopWnd) m_pTopWnd->SetCursorKind(m_bDragging || onKnob ? CursorKind::HandMove : CursorKind::Arrow);
  return true;
}

bool CSliderSprite::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  if (pMes && pMes->nMsg == SPM_BTNCLICKED && m_bEnable) {
    const int s = Step();
    if (pMes->pSender == &m_btnMinus) {
      SetValue(double(m_nValue - s) / m_nScale, true);
    } else if (pMes->pSender == &m_btnPlus) {
      SetValue(double(m_nValue + s) / m_nScale, true);
    } else if (pMes->pSender == &m_btnNumber) {
      AskForValue();
    }
  }
  return CMoveOverSprite::ProcessMessage(pMes);
}

void CSliderSprite::AskForValue() {
  wchar_t text[kInputChars + 1];
  std::swprintf(text, std::size(text), L"%g", GetValue());
  const wxString hint = wxString::Format(Str(L"sliderInputTip"), double(m_nMin) / m_nScale,
                                         double(m_nMax) / m_nScale);
  const Point at = ClientToTop(Point(m_rectInParent.width, 0));
  // Cancelling or clearing the text leaves the value alone. A number outside the range in the hint
  // is not refused: SetValue clamps it.
  if (!GetStringFromUser(text, kInputChars, Str(L"sliderInputValue"), hint.wc_str(), at) || !text[0]) return;
  double value;
  if (CheckRational(text, &value)) {
    SetValue(value, true);
  } else {
    ShowOkBox(Str(L"sliderInputFormat"), MessageIcon::Error);
  }
}

void CSliderSprite::GetValueString(wchar_t* buffer, int length, int) {
  if (!buffer || length <= 0) return;
  // A number that does not fit leaves an empty text, not a part of it.
  if (std::swprintf(buffer, size_t(length), L"%d", m_nValue) < 0) buffer[0] = 0;
}

void CSliderSprite::SetValue(const wchar_t* text) {
  if (!text) return;
  const long raw = std::wcstol(text, nullptr, 10);
  // The text holds a raw value, as GetValueString writes it, so it is divided by the scale that
  // SetValue multiplies by: at scale 10, "25" becomes 2.5 and is stored as 25. Text without a
  // number reads as 0. The clamp matters where long is wider than int.
  SetValue(double(std::clamp<long>(raw, INT_MIN, INT_MAX)) / m_nScale, true);
}
