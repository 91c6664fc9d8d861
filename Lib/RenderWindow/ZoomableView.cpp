/*
 * Keeps a picture view's zoom ratio and its source rectangle consistent. Wheel, pinch, menu,
 * scroll bar and edge scrolling each work out a new ratio or top-left picture point and end in
 * CaculateRect, which fits the shown part to the picture. Because CaculateRect is virtual, a
 * subclass's layout runs on these paths too. The ratio is set before that call, since the size of
 * the shown part is derived from it. RequestRebuild stands apart: it folds repeated requests into
 * one queued Rebuild.
 */
#include "ZoomableView.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "MemIDList.h"
#include "RenderThread.h"
#include "RenderWindow.h"
#include "SMenu.h"
#include "SScrollBar.h"
#include "SpriteMessage.h"

namespace {
// Ratios closer than this are the same ratio.
constexpr double kRatioEpsilon = 0.00001;
// The ratio menu's texts for dMenuRatios.
constexpr const wchar_t* kRatioTexts[] = {L"800%", L"400%", L"200%", L"100%", L"67%", L"50%", L"33%", L"25%", L"10%"};
// OpenRatioMenu numbers its items by one table and OnRatioCommand reads the other at id - 2, so
// the two must match in length and order.
static_assert(std::size(kRatioTexts) == CZoomableView::dMenuRatios.size());
}  // namespace

bool CZoomableView::HasBitmap() { return true; }

bool CZoomableView::ZoomCheck() { return true; }

void CZoomableView::CaculateRect(Point p) {
  CSpriteLock lock(this);
  if (!HasBitmap()) return;
  p.x = std::max(p.x, 0);
  p.y = std::max(p.y, 0);
  m_rectSrc = Rect(p.x, p.y, int(m_rectShow.width / m_dRatio), int(m_rectShow.height / m_dRatio));
  // Pushed back inside the picture, keeping the size where the picture allows.
  const auto fit = [](int& start, int& size, int limit) {
    const int end = start + size;
    if (end <= limit) return;
    const int excess = end - limit;
    // With a limit of 1000, start 900 and size 200 become 800 and 200; start 50 and size 1200
    // become 0 and 1000.
    start = start < excess ? 0 : start - excess;
    size = limit - start;
  };
  fit(m_rectSrc.x, m_rectSrc.width, int(m_nSrcWidth));
  fit(m_rectSrc.y, m_rectSrc.height, int(m_nSrcHeight));
}

bool CZoomableView::SetRatio(double dRatio) {
  CSpriteLock lock(this);
  if (std::fabs(dRatio - m_dRatio) <= kRatioEpsilon) return false;
  const Point centre(m_rectDraw.x + m_rectDraw.width / 2, m_rectDraw.y + m_rectDraw.height / 2);
  // Converted while m_dRatio is still the old value, since ClientToSrc divides by it; afterwards
  // the centre would name another picture point.
  Point src = ClientToSrc(centre, false);
  m_dRatio = dRatio;
  src.x -= int(m_rectShow.width / (2 * m_dRatio));
  src.y -= int(m_rectShow.height / (2 * m_dRatio));
  CaculateRect(src);
  return true;
}

bool CZoomableView::Zoom(bool bIn, Point ptSrc) {
  CSpriteLock lock(this);
  const double old = m_dRatio;
  if (bIn) {
    // The current ratio need not be on the ladder: from a best fit of 0.42, in goes to 0.5 and out
    // to 0.333333333. At 20 this loop finds nothing and the ratio stays.
    for (const double r : dRatioSet) {
      if (r > m_dRatio) {
        m_dRatio = r;
        break;
      }
    }
  } else {
    if (!ZoomCheck()) return false;
    for (auto it = dRatioSet.rbegin(); it != dRatioSet.rend(); ++it) {
      if (*it < m_dRatio) {
        m_dRatio = *it;
        break;
      }
    }
  }
  if (std::fabs(old - m_dRatio) <= kRatioEpsilon) return false;
  // The point is to become the middle of the show area: at ratio 2 and 800 wide, the shown part
  // starts 200 picture pixels to its left, before CaculateRect's limits.
  ptSrc.x -= int(m_rectShow.width / (2 * m_dRatio));
  ptSrc.y -= int(m_rectShow.height / (2 * m_dRatio));
  CaculateRect(ptSrc);
  return true;
}

bool CZoomableView::FindBestFit() {
  CSpriteLock lock(this);
  if (!HasBitmap()) return false;
  Rect r = m_rectShow;
  // A side shorter than 10 collapses around its centre.
  const auto shrink = [](int& start, int& size) {
    if (size >= 10) {
      start += 5;
      size -= 10;
    } else {
      start += size / 2;
      size = 0;
    }
  };
  shrink(r.x, r.width);
  shrink(r.y, r.height);
  // No room at all (a view not laid out yet): a ratio of 0 would divide the source by zero.
  if (r.width <= 0 || r.height <= 0 || m_nSrcWidth == 0 || m_nSrcHeight == 0) return false;
  // Compared as 32-bit products, as the stored sizes are.
  if (m_nSrcWidth * uint32_t(r.height) > m_nSrcHeight * uint32_t(r.width)) {
    m_dRatio = double(r.width) / m_nSrcWidth;
  } else {
    m_dRatio = double(r.height) / m_nSrcHeight;
  }
  // Small pictures show at 100 %, never enlarged.
  if (m_dRatio > 1.0) m_dRatio = 1.0;
  CaculateRect(Point(0, 0));
  return true;
}

Point CZoomableView::ClientToSrc(Point pt, bool bClamp) const {
  if (bClamp && !m_rectDraw.Contains(pt)) return Point(0, 0);
  // Rounded down, not toward zero: points left of or above the picture convert back and forth
  // like the others.
  int x = m_rectSrc.x + int(std::floor((pt.x - m_rectDraw.x) / m_dRatio + 0.5));
  // At ratio 4 an offset of -5 gives -0.75 and so -1, where a cast alone would give 0.
  int y = m_rectSrc.y + int(std::floor((pt.y - m_rectDraw.y) / m_dRatio + 0.5));
  if (bClamp) {
    x = std::min(std::max(x, 0), m_rectSrc.GetRight() - 1);
    y = std::min(std::max(y, 0), m_rectSrc.GetBottom() - 1);
  }
  return Point(x, y);
}

Point CZoomableView::SrcToClient(Point p) const {
  return Point(m_rectDraw.x + int(std::floor((p.x - m_rectSrc.x) * m_dRatio + 0.5)),
               m_rectDraw.y + int(std::floor((p.y - m_rectSrc.y) * m_dRatio + 0.5)));
}

bool CZoomableView::OnRatioCommand(unsigned long long id) {
  if (id == 1) {
    FindBestFit();
  } else if (id >= 2 && id < 2 + dMenuRatios.size()) {
    // Id 4 is dMenuRatios[2], 2.0. The command counts as handled even when SetRatio finds the
    // ratio unchanged.
    SetRatio(dMenuRatios[id - 2]);
  } else {
    return false;
  }
  return true;
}

void CZoomableView::OpenRatioMenu(CSMenu* menu, const wchar_t* bestFitKey, const wchar_t* bestFitText) {
  if (!m_pTopWnd || !menu) return;
  menu->Free(false);
  menu->AddMenuItem(bestFitKey, 1, bestFitText, nullptr, nullptr, nullptr, wxITEM_NORMAL);
  menu->AddMenuItem(nullptr, 0, nullptr, nullptr, nullptr, nullptr, wxITEM_SEPARATOR);
  for (size_t i = 0; i < std::size(kRatioTexts); ++i)
    menu->AddMenuItem(nullptr, unsigned(i + 2), kRatioTexts[i], nullptr, nullptr, nullptr, wxITEM_NORMAL);
  const Point corner = ClientToTop(Point(m_rectShow.GetRight(), m_rectShow.GetTop()));
  m_pTopWnd->PopupMenu(menu, corner, true, false, this);
}

void CZoomableView::UpdateScrollBars(CSScrollBar* pHorizontal, CSScrollBar* pVertical) {
  const bool horizontal = m_rectSrc.width < int(m_nSrcWidth);
  pHorizontal->ShowSprite(horizontal);
  if (horizontal) pHorizontal->UpdateScrollBar(m_rectSrc.x, 0, int(m_nSrcWidth), m_rectSrc.width);
  const bool vertical = m_rectSrc.height < int(m_nSrcHeight);
  pVertical->ShowSprite(vertical);
  if (vertical) pVertical->UpdateScrollBar(m_rectSrc.y, 0, int(m_nSrcHeight), m_rectSrc.height);
}

bool CZoomableView::ScrollByBar(const SPRITE_MES& mes, CSScrollBar* pHorizontal, CSScrollBar* pVertical) {
  const bool vertical = mes.pSender == pVertical;
  if (!vertical && mes.pSender != pHorizontal) return false;
  Point topLeft = m_rectSrc.GetTopLeft();
  // A reference into topLeft, so the cases below move just the bar's own axis.
  int& along = vertical ? topLeft.y : topLeft.x;
  // View pixels turned into picture pixels: 32 at ratio 0.5, 8 at ratio 2.
  const int step = int(16 / m_dRatio);
  switch (mes.nMsg) {
    case SPM_SCROLL_REPEAT_DEC: along -= step; break;
    case SPM_SCROLL_REPEAT_INC: along += step; break;
    case SPM_SCROLL_CHANGED: along = (vertical ? pVertical : pHorizontal)->GetPos(); break;
    default: return false;
  }
  CaculateRect(topLeft);
  return true;
}

void CZoomableView::ScrollTowardPoint(Point pt, int nEdgeZone) {
  const bool narrow = m_rectSrc.width < int(m_nSrcWidth), low = m_rectSrc.height < int(m_nSrcHeight);
  if (!narrow && !low) return;
  const unsigned int now = GetRenderTick();
  // The unsigned difference read as signed stays right when the tick counter wraps.
  // m_bAutoScrolled lets the first step through, when there is no earlier tick to compare with.
  if (m_bAutoScrolled && int32_t(now - m_nLastAutoScroll) < int32_t(kAutoScrollPeriod)) return;
  // Along one axis: toward the edge the point is near, unless the shown part touches it.
  const auto step = [this, nEdgeZone](bool hidden, int p, int areaStart, int areaEnd, int shownStart, int shownEnd,
                                      int limit, int drawn) {
    if (!hidden) return 0;
    // With 600 pixels drawn at ratio 2, a step is 50 picture pixels.
    const int move = int((drawn / 6) / m_dRatio);
    if (p < areaStart + nEdgeZone && shownStart != 0) return -move;
    if (p > areaEnd - nEdgeZone && shownEnd < limit) return move;
    return 0;
  };
  const Point topLeft(
      m_rectSrc.x + step(narrow, pt.x, m_rectShow.x, m_rectShow.GetRight(), m_rectSrc.x, m_rectSrc.GetRight(),
                         int(m_nSrcWidth), m_rectDraw.width),
      m_rectSrc.y + step(low, pt.y, m_rectShow.y, m_rectShow.GetBottom(), m_rectSrc.y, m_rectSrc.GetBottom(),
                         int(m_nSrcHeight), m_rectDraw.height));
  if (topLeft == m_rectSrc.GetTopLeft()) return;
  CaculateRect(topLeft);
  m_nLastAutoScroll = now;
  m_bAutoScrolled = true;
}

void CZoomableView::WheelPastChildren(Point pt, short delta, bool bZoom) {
  // The qualified call runs this class's zoom; a virtual one made from a subclass's OnMouseWheel
  // override would come back to that override.
  if (bZoom && !GetSpriteUnderCursor(pt)) CZoomableView::OnMouseWheel(pt, delta);
  CMessageSprite::OnMouseWheel(pt, delta);
}

void CZoomableView::TrackZoomPastChildren(Point pt, double magnification) {
  if (!GetSpriteUnderCursor(pt)) CZoomableView::OnTrackZoom(pt, magnification);
  CMessageSprite::OnTrackZoom(pt, magnification);
}

void CZoomableView::OnMouseWheel(Point pt, short delta) {
  if (m_bLButtonDown || delta == 0 || !m_rectShow.Contains(pt)) return;
  // A point in the show area but outside m_rectDraw converts to (0, 0), so the step then aims at
  // the picture's top-left corner.
  Zoom(delta > 0, ClientToSrc(pt, true));
  OnSetCursor(pt);
}

void CZoomableView::OnTrackZoom(Point pt, double magnification) {
  if (std::fabs(magnification) <= 0.000001 || !m_rectShow.Contains(pt)) return;
  Zoom(magnification > 0, ClientToSrc(pt, true));
  OnSetCursor(pt);
}

void CZoomableView::RequestRebuild() {
  // Without a window nothing would run the rebuild, and the flag would hold every later one.
  if (!m_pTopWnd || m_bRebuildQueued.exchange(true)) return;
  m_pTopWnd->CallLater([this, id = m_nMemID] {
    // The id is copied into the call because the view may be gone when it runs; no member may be
    // touched before this test.
    if (!g_MemID.IsMemValid(id)) return;
    // Cleared first: a change made while the picture is rebuilt asks for the next rebuild.
    m_bRebuildQueued = false;
    Rebuild();
  });
}
