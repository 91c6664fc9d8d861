/*
 * Turns presses, drags and moves on the bar into a new position and posts each change to the
 * parent sprite, while the render thread draws the bar and sends the repeats of a held arrow. A
 * press leaves its area in m_nPressArea, which RenderBaseLayer looks at on each frame until
 * EndHold clears it. Input also depends on drawing: DrawPage works out the thumb's edges, and
 * GetAreaUnderPoint sorts track clicks by them.
 */
#include "SScrollBar.h"

#include <algorithm>
#include <atomic>

#include "Application.h"
#include "RenderWindow.h"
#include "TarnholtAssert.h"

namespace {
// Written by the render thread only; one value for all bars, so that two held arrows do not
// repeat twice as fast.
std::atomic<uint32_t> g_nLastRepeat{0};
}  // namespace

void CSScrollBar::ResetRepeatTimeForTest() { g_nLastRepeat = 0; }

CSScrollBar::CSScrollBar() {
  m_nNormalAlpha = 100;
  m_nHoverAlpha = 255;
}

void CSScrollBar::UpdateScrollBar(int pos, int min, int max, int page) {
  CSpriteLock lock(this);
  m_nPos = pos;
  m_nMin = min;
  m_nMax = max;
  m_nPage = page;
  m_bRedraw = true;
}

// Besides returning the area this records m_nTrackZone, but just for the track; over an arrow the
// zone keeps its earlier value. OnLButtonDown calls it while holding the same sprite lock, so that
// lock has to be re-entrant.
int CSScrollBar::GetAreaUnderPoint(Point pt) {
  CSpriteLock lock(this);
  const int u = Along(pt), n = Length();
  if (u < kArrow) return kAreaDec;
  if (u > n - kArrow) return kAreaInc;
  m_nTrackZone = u < m_nThumbStart ? 1 : u > m_nThumbEnd ? 2 : 0;
  return kAreaTrack;
}

int CSScrollBar::PointtoPos(Point pt) const {
  const int track = Length() - 2 * kArrow;
  if (track <= 0) return m_nMin;
  const int64_t t = std::max(0, Along(pt) - kArrow);
  // Multiplied in 64 bits before dividing, so a large range does not overflow. On a 130-pixel bar
  // the track is 100 long; with a range of 0 to 200, a point at 65 lies 50 into it and gives 50 *
  // 200 / 100 = 100. Points over the arrows give the minimum or the maximum.
  return int(m_nMin + std::min<int64_t>(track, t) * (int64_t(m_nMax) - m_nMin) / track);
}

CPixel8* CSScrollBar::PixelAt(int along, int across) {
  return IsVertical() ? m_BmpBase.GetBuffer(uint32_t(across), uint32_t(along))
                      : m_BmpBase.GetBuffer(uint32_t(along), uint32_t(across));
}

void CSScrollBar::DrawPage() {
  if (m_nMax <= m_nMin) return;
  const int64_t track = std::max(0, Length() - 2 * kArrow);
  const int64_t range = int64_t(m_nMax) - m_nMin;
  // For a track of 100, a range of 0 to 200, position 50 and page 40, a is 25 and b is 45, so the
  // thumb runs from 40 to 60 once the arrow's 15 pixels are added.
  int64_t a = std::max<int64_t>(0, m_nPos * track / range);
  int64_t b = std::max<int64_t>(0, (int64_t(m_nPos) + m_nPage) * track / range);
  if (b > track || a > track) b = track;
  m_nThumbStart = int(a) + kArrow;
  m_nThumbEnd = int(b) + kArrow;
  const int across = IsVertical() ? int(m_BmpBase.m_nWidth) : int(m_BmpBase.m_nHeight);
  const int length = Length();
  for (int u = m_nThumbStart; u < std::min(m_nThumbEnd, length); ++u) {
    for (int c = 2; c <= across - 3; ++c) {
      CPixel8* p = PixelAt(u, c);
      p->r = p->g = p->b = 235;
    }
  }
}

void CSScrollBar::DrawPressed() {
  if (m_nPressArea != kAreaDec && m_nPressArea != kAreaInc) return;
  const int length = Length();
  const int across = IsVertical() ? int(m_BmpBase.m_nWidth) : int(m_BmpBase.m_nHeight);
  const int start = m_nPressArea == kAreaDec ? 0 : length - kArrow;
  for (int u = std::max(0, start); u < std::min(start + kArrow, length); ++u) {
    for (int c = 0; c < std::min(across, kThickness); ++c) {
      CPixel8* p = PixelAt(u, c);
      // Transparent pixels stay so, which keeps the arrow's outline; the others go half way to
      // 235, for example 101 becomes 168.
      if (p->a == 0) continue;
      p->r = uint8_t((p->r + 235) / 2);
      p->g = uint8_t((p->g + 235) / 2);
      p->b = uint8_t((p->b + 235) / 2);
    }
  }
}

void CSScrollBar::Notify(unsigned int msg) {
  if (CMessageSprite* parent = m_pParent ? AsMessageSprite(m_pParent) : nullptr) parent->PostMessage(msg, 0, 0, this);
}

bool CSScrollBar::RenderBaseLayer(unsigned int tick) {
  const bool faded = CMoveOverSprite::RenderBaseLayer(tick);
  // Checked before the redraw test, so a held arrow repeats even on frames that draw nothing. The
  // unsigned difference stays right when the tick counter wraps round.
  if (m_nPressArea != -1 && m_pParent && AsMessageSprite(m_pParent) && tick - g_nLastRepeat > kRepeatMs) {
    Notify(m_nPressArea == kAreaDec ? SPM_SCROLL_REPEAT_DEC : SPM_SCROLL_REPEAT_INC);
    g_nLastRepeat = tick;
  }
  if (!m_bRedraw) return faded;
  if (!m_BmpBase.m_pBuffer) return false;
  TARNHOLT_ASSERT(IsVertical() ? m_rectInParent.GetWidth() == kThickness : m_rectInParent.GetHeight() == kThickness);
  UpdateRectangle(Rect(), true);
  CBasicImageResource& res = g_App.m_ImageRes;
  if (IsVertical()) {
    if (!res.ExpandImage(&m_BmpBase, &res.m_imgScrollBar, 0, 0)) return false;
  } else {
    // The skin image is drawn for a vertical bar: made upright, then turned.
    CTarnholtImage8 upright;
    // Width and height are exchanged because the quarter turn exchanges them back: a bar of 200 by
    // 17 needs an upright picture of 17 by 200.
    if (!upright.Create(m_BmpBase.m_nHeight, m_BmpBase.m_nWidth)) return false;
    if (!res.ExpandImage(&upright, &res.m_imgScrollBar, 0, 0)) return false;
    if (!m_BmpBase.RotateCW90From(&upright)) return false;
  }
  DrawPage();
  if (m_nPressArea != -1) DrawPressed();
  return true;
}

void CSScrollBar::EndHold() {
  CSpriteLock lock(this);
  if (m_nPressArea != -1) m_bRedraw = true;
  m_nPressArea = -1;
}

void CSScrollBar::OnMouseMove(Point pt, MouseEvent& event) {
  // A move with the button up means the release was not seen here, so the drag ends now.
  if (m_bInDrag && !event.LeftIsDown()) m_bInDrag = false;
  if (m_bInDrag) {
    // Keeps the thumb at its distance from the pointer: grabbed at value 80 with position 50, a
    // pointer now at value 100 gives 100 + 50 - 80 = 70.
    int v = PointtoPos(pt) + m_nDragStartPos - m_nDragStartValue;
    v = std::max(v, m_nMin);
    v = std::min(v, m_nMax - m_nPage);
    if (v != m_nPos) {
      {
        CSpriteLock lock(this);
        m_nPos = v;
      }
      Notify(SPM_SCROLL_CHANGED);
    }
    return;
  }
  CMoveOverSprite::OnMouseMove(pt, event);
  m_nHoverArea = -1;
  if (m_bHover) {
    m_nHoverArea = GetAreaUnderPoint(pt);
    if (m_nHoverArea == kAreaTrack) EndHold();
  }
  OnSetCursor(pt);
}

void CSScrollBar::OnLButtonDown(Point pt, MouseEvent&) {
  CSpriteLock lock(this);
  const int area = GetAreaUnderPoint(pt);
  if (area != m_nPressArea) {
    m_nPressArea = m_nHoverArea;
    m_bRedraw = true;
  }
  if (area != kAreaTrack) return;
  if (m_nTrackZone == 2) {
    // Stops where the last page still fits: with page 40 and maximum 200, position 150 moves to
    // 160, not 190.
    m_nPos = std::min(m_nPos + m_nPage, m_nMax - m_nPage);
    Notify(SPM_SCROLL_CHANGED);
  } else if (m_nTrackZone == 1) {
    m_nPos = std::max(m_nPos - m_nPage, m_nMin);
    Notify(SPM_SCROLL_CHANGED);
  } else if (Length() > 2 * kArrow) {
    // A bar without a track has nothing to drag along.
    m_bInDrag = true;
    m_nDragStartValue = PointtoPos(pt);
    m_nDragStartPos = m_nPos;
  }
}

void CSScrollBar::OnLButtonUp(Point, MouseEvent&) {
  EndHold();
  m_bInDrag = false;
}

void CSScrollBar::OnLossMouseCapture() {
  EndHold();
  m_bInDrag = false;
}

bool CSScrollBar::OnSetCursor(Point pt) {
  if (!PointIn(pt)) return CMoveOverSprite::OnSetCursor(pt);
  const int u = Along(pt), n = Length();
  const bool arrow = u < kArrow || u > n - kArrow;
  if (g_pMainWindow) g_pMainWindow->SetCursorKind(arrow ? CursorKind::Hand : CursorKind::Arrow);
  return true;
}
