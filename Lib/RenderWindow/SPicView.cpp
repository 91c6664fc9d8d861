/*
 * Shows one 8-bit or 16-bit picture with zooming, dragging, a name, a ratio label and a small
 * navigator. Input and the owner's calls change m_dRatio and the shown source part, and
 * CaculateRect turns these into m_rectDraw and asks for a redraw, which RenderBaseLayer carries
 * out later. The pictures are held by plain pointer, so their owner must keep them alive, and an
 * optional picture lock keeps drawing and writing apart. Moves made by the user are posted to the
 * parent, while CopyStatusFromOtherView posts nothing, so views kept in step do not answer each
 * other endlessly.
 */
#include "SPicView.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cwchar>
#include <iterator>

#include <wx/defs.h>

#include "Application.h"
#include "Resample.h"
#include "WideString.h"

namespace {
// The zoom menu's ratios, commands 2 to 10.
constexpr const wchar_t* kMenuTexts[] = {L"800%", L"400%", L"200%", L"100%", L"67%", L"50%", L"33%", L"25%", L"10%"};
// Tool bar commands: the bar's id x 65536 + the tool's index + 1.
constexpr unsigned long long kZoomIn = 65537, kZoomOut = 65538, kRealSize = 65540, kBestFit = 65541;
// The 16-bit picture is shown in sRGB.
constexpr int kSRGB = 1;
}  // namespace

CSPicView::CSPicView() = default;

CSPicView::~CSPicView() = default;

// A view whose parent takes no messages drops the status. kStatusView is posted with lParam 0 and
// carries no position, so a listener has to read ratio and corner from the view, as
// CopyStatusFromOtherView does.
void CSPicView::PostStatus(unsigned long long wParam, long long lParam) {
  // Posted at every ratio, the smallest included: views kept in step rely on it.
  if (CMessageSprite* parent = m_pParent ? AsMessageSprite(m_pParent) : nullptr)
    parent->PostMessage(SPM_PICVIEW_STATUS, wParam, lParam, this);
}

// The common end of SetRatio, Zoom and FindBestFit: a call that changed nothing posts nothing and
// keeps the label.
void CSPicView::AfterZoom(bool changed) {
  if (!changed) return;
  PostStatus(kStatusView, 0);
  UpdateRatioBmp();
}

void CSPicView::SetBitmap(CTarnholtImage8* pImage, const wchar_t* pName, bool bBestFit) {
  SetPicture(pImage, nullptr, true, pName, bBestFit);
}

void CSPicView::SetBitmap(CTarnholtImage16* pImage, const wchar_t* pName, bool bBestFit) {
  SetPicture(nullptr, pImage, false, pName, bBestFit);
}

// SetBitmap passes one picture and null for the other depth, so a usable picture replaces whatever
// was shown. An unusable one clears only the pointer of its own depth.
void CSPicView::SetPicture(CTarnholtImage8* p8, CTarnholtImage16* p16, bool eight, const wchar_t* pName, bool bBestFit) {
  {
    // CaculateRect takes the sprite lock again inside this block, so the lock has to be
    // re-entrant.
    CSpriteLock lock(this);
    const bool usable = eight ? p8 && p8->m_pBuffer : p16 && p16->m_pBuffer;
    if (usable) {
      m_pBitmap8 = p8;
      m_pBitmap16 = p16;
      // DrawBitmap compares this stored size with the picture's own to notice that the owner has
      // resized it.
      m_nSrcWidth = eight ? p8->m_nWidth : p16->m_nWidth;
      m_nSrcHeight = eight ? p8->m_nHeight : p16->m_nHeight;
      if (bBestFit) {
        FindBestFit();
      } else {
        m_dRatio = 1.0;
        CaculateRect(Point(0, 0));
      }
    } else if (eight) {
      m_pBitmap8 = nullptr;
    } else {
      m_pBitmap16 = nullptr;
    }
  }
  sscpy(m_szName, std::size(m_szName), pName);
  UpdateRatioBmp();
  m_bRedraw = true;
}

// Null means drawing without a picture lock. The critical section is not owned here and must
// outlive its use by the view.
void CSPicView::SetPictureLock(wxCriticalSection* pLock) {
  CSpriteLock lock(this);
  m_pPictureLock = pLock;
}

// A picture object whose buffer has been released counts as no picture.
bool CSPicView::HasBitmap() {
  return (m_pBitmap8 && m_pBitmap8->m_pBuffer) || (m_pBitmap16 && m_pBitmap16->m_pBuffer);
}

void CSPicView::CopyStatusFromOtherView(CSPicView* pOther) {
  if (!pOther || pOther == this) return;
  double ratio;
  Point topLeft;
  {
    // The other view's values are copied out before this view's lock is taken. The two locks are
    // never held together here, so two views copying from each other cannot deadlock.
    CSpriteLock other(pOther);
    ratio = pOther->m_dRatio;
    topLeft = pOther->m_rectSrc.GetTopLeft();
  }
  // Written as a negation so that a NaN is turned away along with zero and negative ratios.
  if (!(ratio > 0)) return;
  {
    CSpriteLock lock(this);
    m_dRatio = ratio;
    CaculateRect(topLeft);
  }
  UpdateRatioBmp();
}

bool CSPicView::OnCreate() {
  if (!CZoomableView::OnCreate()) return false;
  // The first arguments skip 2 and the command constants depend on them: tool 3 gives 65536 + 3 +
  // 1 = 65540, kRealSize, and tool 4 gives 65541, kBestFit.
  m_toolBar.AddItem(0, nullptr, Str(L"zoomin"), false, false);
  m_toolBar.AddItem(1, nullptr, Str(L"zoomout"), false, false);
  m_toolBar.AddItem(3, nullptr, Str(L"realsize"), false, true);
  m_toolBar.AddItem(4, nullptr, Str(L"bestfit"), false, false);
  if (!m_toolBar.Create(this, m_pTopWnd, kToolBarId, Rect(4, 4, m_toolBar.GetTotalSize(30), 30), 2, L"picviewtool.png"))
    return false;
  m_rgpChild.push_back(&m_toolBar);
  if (!m_menuZoom.Create(nullptr, m_pTopWnd, kMenuId, Rect(0, 0, 100, 100), 201)) return false;
  const int w = m_rectInParent.width, h = m_rectInParent.height;
  m_rectShow = Rect(4, kHead, w - 8, h - kHead - 4);
  return true;
}

void CSPicView::MoveSprite(const Rect& rect) {
  CZoomableView::MoveSprite(rect);
  m_toolBar.MoveSprite(Rect(4, 4, m_toolBar.GetTotalSize(30), 30));
  m_rectShow = Rect(4, kHead, rect.width - 8, rect.height - kHead - 4);
  // Asks for the same source corner again, now for the new size of the picture area.
  CaculateRect(m_rectSrc.GetTopLeft());
  {
    CSpriteLock lock(this);
    // The name was made for the old width. Without it DrawName makes a new one that suits the new
    // room.
    m_bmpName.Free();
  }
  m_bRedraw = true;
}

Rect CSPicView::GetFocusRectangle() {
  if (!HasBitmap()) return CZoomableView::GetFocusRectangle();
  return ClientToTop(m_rectShow);
}

// Every change of ratio, shown part or size has to come through here, because drawing, dragging
// and hit tests all rely on m_rectDraw.
void CSPicView::CaculateRect(Point ptSrcTopLeft) {
  CSpriteLock lock(this);
  CZoomableView::CaculateRect(ptSrcTopLeft);
  // Where the shown part lands, as the drawing places it, so that input works before the
  // next frame.
  int w = m_rectSrc.width, h = m_rectSrc.height;
  // At 100% the sizes are used as they are. Otherwise they are rounded and kept at 1 or more: 1001
  // source columns at ratio 0.5 give 501, and in an area 800 wide they start 149 from its left
  // edge.
  if (std::fabs(m_dRatio - 1) > 0.00001) {
    w = std::max(1, int(w * m_dRatio + 0.5));
    h = std::max(1, int(h * m_dRatio + 0.5));
  }
  m_rectDraw = Rect(m_rectShow.x + (m_rectShow.width - w) / 2, m_rectShow.y + (m_rectShow.height - h) / 2, w, h);
  m_bRedraw = true;
}

bool CSPicView::SetRatio(double dRatio) {
  const bool changed = CZoomableView::SetRatio(dRatio);
  AfterZoom(changed);
  return changed;
}

bool CSPicView::Zoom(bool bIn, Point ptSrc) {
  const bool changed = CZoomableView::Zoom(bIn, ptSrc);
  AfterZoom(changed);
  return changed;
}

bool CSPicView::FindBestFit() {
  const bool fitted = CZoomableView::FindBestFit();
  AfterZoom(fitted);
  return fitted;
}

// Tool bar buttons and keys bring no pointer position, so the middle of the drawn picture is the
// point to zoom about.
void CSPicView::ZoomAtCentre(bool bIn) {
  const Point centre(m_rectDraw.x + m_rectDraw.width / 2, m_rectDraw.y + m_rectDraw.height / 2);
  Zoom(bIn, ClientToSrc(centre, true));
}

void CSPicView::BuildRatioBmp() {
  // Cleared before the ratio is read, so a change that arrives during the build sets it again.
  // After a failed build there is no label until the next request.
  m_bUpdateRatioBmp = false;
  if (!HasBitmap()) {
    m_bmpRatio.Free();
    return;
  }
  CBasicImageResource& res = g_App.m_ImageRes;
  wchar_t text[16];
  std::swprintf(text, std::size(text), L"%d%%", int(m_dRatio * 100 + 0.5));
  CTarnholtImage8 bmp;
  if (!res.StringToBitmap(text, &bmp, nullptr, 0, 0, nullptr, true)) return;
  // Leaves 10 pixels on each side of the text within a frame 24 high.
  if (!m_bmpRatio.Create(bmp.m_nWidth + 20, 24) || !res.ExpandImage(&m_bmpRatio, &res.m_imgRoundFrame, 0, 0)) {
    m_bmpRatio.Free();
    return;
  }
  res.BlendText(&m_bmpRatio, &bmp, 10, (24 - int(bmp.m_nHeight)) / 2, g_App.m_Skin.m_Palette[0]);
}

void CSPicView::DrawName() {
  if (!m_szName[0] || !HasBitmap()) return;
  const int toolBarWidth = m_toolBar.m_rectInParent.width;
  // The 70 pixels keep the name clear of the ratio label at the right. In a view 500 wide with a
  // tool bar of 130 the room is 300, and a name 200 wide starts at 130 + 50 + 8 = 188.
  const int room = m_rectInParent.width - toolBarWidth - 70;
  if (room <= 0) return;
  CBasicImageResource& res = g_App.m_ImageRes;
  if ((!m_bmpName.m_pBuffer || int(m_bmpName.m_nWidth) > room) &&
      !res.StringToBitmap(m_szName, &m_bmpName, nullptr, 14, room, nullptr, true))
    return;
  res.BlendText(&m_BmpBase, &m_bmpName, toolBarWidth + (room - int(m_bmpName.m_nWidth)) / 2 + 8,
                (kHead - int(m_bmpName.m_nHeight)) / 2, g_App.m_Skin.m_Palette[1]);
}

bool CSPicView::RenderBaseLayer(unsigned int) {
  // Never waits for a writer: the frame leaves the canvas as it is and the next ones try again.
  wxCriticalSection* const lock = m_pPictureLock;
  if (lock && !lock->TryEnter()) {
    // Remembers that a redraw was due, so the first frame to get the lock repaints in full even if
    // the flag has been cleared meanwhile.
    m_bPictureWaited = m_bPictureWaited || m_bRedraw || m_bRedrawBitmap || m_bUpdateRatioBmp;
    return false;
  }
  if (m_bPictureWaited) {
    m_bPictureWaited = false;
    m_bRedraw = true;
  }
  const bool full = RenderView();
  if (lock) lock->Leave();
  return full;
}

// The flags cascade: a new ratio label forces a full redraw, and a full redraw forces the picture.
// With m_bRedrawBitmap alone, only the picture is drawn over the existing canvas. The result tells
// whether the whole canvas was repainted.
bool CSPicView::RenderView() {
  if (m_bUpdateRatioBmp) {
    BuildRatioBmp();
    m_bRedraw = true;
  }
  const bool full = m_bRedraw && m_BmpBase.m_pBuffer;
  if (full) {
    std::fill_n(m_BmpBase.m_pBuffer, m_BmpBase.m_nTotalPixel, g_App.m_Skin.m_Palette[5]);
    m_bRedrawBitmap = true;
    DrawName();
    if (HasBitmap() && m_bmpRatio.m_pBuffer) {
      const Rect label(int(m_BmpBase.m_nWidth) - int(m_bmpRatio.m_nWidth) - 4, (36 - int(m_bmpRatio.m_nHeight)) / 2,
                       int(m_bmpRatio.m_nWidth), int(m_bmpRatio.m_nHeight));
      g_App.m_ImageRes.BlendImage(&m_BmpBase, &m_bmpRatio, label.x, label.y, true);
      // Kept for the hit tests, which fetch it through DrawnRects.
      m_rectRatio = label;
    }
    UpdateRectangle(Rect(), true);
  }
  if (m_bRedrawBitmap && m_BmpBase.m_pBuffer) {
    DrawBitmap();
    m_bRedrawBitmap = false;
  }
  return full;
}

void CSPicView::DrawBitmap() {
  if (!HasBitmap()) return;
  const uint32_t sw = m_pBitmap8 ? m_pBitmap8->m_nWidth : m_pBitmap16->m_nWidth;
  const uint32_t sh = m_pBitmap8 ? m_pBitmap8->m_nHeight : m_pBitmap16->m_nHeight;
  if (sw != m_nSrcWidth || sh != m_nSrcHeight) {
    // Changed in place by its owner: lay out again and come back on a full redraw.
    m_nSrcWidth = sw;
    m_nSrcHeight = sh;
    CaculateRect(m_rectSrc.GetTopLeft());
    PostMessage(SPM_REFRESH, 0, 0, this);
    return;
  }
  // Placed by CaculateRect, with every change of the ratio, the shown part or the size.
  const int w = m_rectDraw.width, h = m_rectDraw.height;
  if (m_rectSrc.width < 1 || m_rectSrc.height < 1 || w < 1 || h < 1) return;
  // Shrinking merges source pixels, so more than one sample is asked for. At 100% and above none
  // is skipped and one will do.
  const int samples = m_dRatio < 1 ? 2 : 1;
  CTarnholtImage8 scaled;
  const bool ok = m_pBitmap8 ? FastSubSampleResize(m_pBitmap8, &scaled, w, h, samples, m_rectSrc)
                             : FastSubSampleResize16(m_pBitmap16, &scaled, w, h, samples, m_rectSrc, kSRGB);
  if (!ok) return;
  g_App.m_ImageRes.BlendImage(&m_BmpBase, &scaled, m_rectDraw.x, m_rectDraw.y, true);
  // The navigator appears when less than half of the picture's area is visible: for 2000 x 1000, a
  // part of 1000 x 900 shows it and 1000 x 1000 does not. The products are 64-bit so that large
  // pictures do not overflow.
  if (int64_t(m_rectSrc.width) * m_rectSrc.height < int64_t(m_nSrcWidth) * m_nSrcHeight / 2)
    DrawNavigator();
  else
    m_rectNav = Rect();
}

// The longer side gets kNavigator and the other keeps the proportion, so 4000 x 3000 gives a
// height of three quarters. With no size at all the box stays square and nothing is divided by
// zero.
Size CSPicView::NavigatorSize() const {
  Size box(kNavigator, kNavigator);
  if (m_nSrcWidth > m_nSrcHeight)
    box.height = int(int64_t(kNavigator) * m_nSrcHeight / m_nSrcWidth);
  else if (m_nSrcHeight > 0)
    box.width = int(int64_t(kNavigator) * m_nSrcWidth / m_nSrcHeight);
  return box;
}

void CSPicView::DrawNavigator() {
  if (m_rectShow.width < 300 || m_rectShow.height < 300) {
    // An empty rectangle also keeps OnLButtonDown and OnSetCursor from reacting to a navigator
    // that is not drawn.
    m_rectNav = Rect();
    return;
  }
  const Size box = NavigatorSize();
  const int nw = box.width, nh = box.height;
  const int right = m_rectShow.LastCol(), top = m_rectShow.y;
  m_rectNav = Rect(right - nw - 1, top + 1, nw + 1, nh + 1);
  const int64_t spanW = nw + 1, spanH = nh + 1;
  // Scales source positions to the navigator's span: with a span of 101 and a source 2000 wide,
  // column 1000 lands 50 from the left. NavigatorClick does the reverse with the same spans.
  const Rect v(int(m_rectNav.x + m_rectSrc.x * spanW / m_nSrcWidth), int(m_rectNav.y + m_rectSrc.y * spanH / m_nSrcHeight),
               0, 0);
  const int vRight = int(m_rectNav.x + m_rectSrc.LastCol() * spanW / m_nSrcWidth);
  const int vBottom = int(m_rectNav.y + m_rectSrc.LastRow() * spanH / m_nSrcHeight);
  CTarnholtImage8 thumb;
  const bool ok = m_pBitmap8 ? FastSubSampleResize(m_pBitmap8, &thumb, nw - 1, nh - 1, 2, Rect())
                             : FastSubSampleResize16(m_pBitmap16, &thumb, nw - 1, nh - 1, 2, Rect(), kSRGB);
  // The canvas has not been touched yet, so a failed thumbnail leaves it unchanged.
  if (!ok) return;
  const int w = int(m_BmpBase.m_nWidth), h = int(m_BmpBase.m_nHeight);
  // The box is the navigator's rectangle without its last column and row.
  const int x0 = m_rectNav.x, x1 = m_rectNav.LastCol() - 1, y0 = m_rectNav.y, y1 = m_rectNav.LastRow() - 1;
  for (int y = std::max(y0, 0); y <= std::min(y1, h - 1); ++y) {
    CPixel8* row = m_BmpBase.GetBuffer(0, uint32_t(y));
    for (int x = std::max(x0, 0); x <= std::min(x1, w - 1); ++x) {
      CPixel8& p = row[x];
      const bool edge = x == x0 || x == x1 || y == y0 || y == y1;
      const bool inView = x >= v.x && x <= vRight && y >= v.y && y <= vBottom;
      // The border is lightest, the visible part lighter than before and the rest darker: 100
      // becomes 204, 177 or 50. The largest border value is (255 + 512) / 3 = 255, so nothing
      // overflows a byte.
      auto shade = [&](uint8_t c) { return uint8_t(edge ? (c + 512) / 3 : inView ? (c + 255) / 2 : c / 2); };
      p.r = shade(p.r);
      p.g = shade(p.g);
      p.b = shade(p.b);
    }
  }
  g_App.m_ImageRes.BlendImage(&m_BmpBase, &thumb, m_rectNav.x + 1, m_rectNav.y + 1, true, Rect(), 128);
  const int cx = (v.x + vRight) / 2, cy = (v.y + vBottom) / 2;
  // Marks the middle of the visible part. The test keeps the write inside the canvas.
  if (cx >= 0 && cy >= 0 && cx < w && cy < h) m_BmpBase.PutPixel(uint32_t(cx), uint32_t(cy), CPixel8(0, 0, 0, 255));
}

// Copies both rectangles under one lock, so input handlers get a matching pair while the drawing
// may be replacing them.
std::pair<Rect, Rect> CSPicView::DrawnRects() {
  CSpriteLock lock(this);
  return {m_rectNav, m_rectRatio};
}

void CSPicView::NavigatorClick(Point pt) {
  const Size box = NavigatorSize();
  const Point p = pt - DrawnRects().first.GetTopLeft();
  const int spanW = box.width + 1, spanH = box.height + 1;
  if (p.x < 0 || p.y < 0 || p.x >= spanW || p.y >= spanH) return;
  const int sx = int((int64_t(p.x) * m_nSrcWidth + spanW / 2) / spanW);
  const int sy = int((int64_t(p.y) * m_nSrcHeight + spanH / 2) / spanH);
  PostStatus(kStatusView, 0);
  // Centres the view on the clicked spot. With a span of 101 and a source 2000 wide, x = 50 gives
  // column 990; an area 800 wide at ratio 2 shows 400 columns, so the left edge becomes 990 - 200
  // = 790.
  CaculateRect(Point(sx - int(m_rectShow.width / m_dRatio + 0.5) / 2, sy - int(m_rectShow.height / m_dRatio + 0.5) / 2));
}

void CSPicView::ShowZoomMenu() {
  if (!m_pTopWnd) return;
  // The menu is filled anew at each opening, so the old items have to go first.
  m_menuZoom.Free(false);
  m_menuZoom.AddMenuItemI(L"F", 1, Str(L"bestfit"), nullptr, nullptr, nullptr, wxITEM_NORMAL);
  m_menuZoom.AddMenuItemI(nullptr, 0, nullptr, nullptr, nullptr, nullptr, wxITEM_SEPARATOR);
  // The ids follow the table's order, from 2 for 800% to 10 for 10%, and come back through
  // OnRatioCommand. Reordering the table changes what each id stands for.
  for (size_t i = 0; i < std::size(kMenuTexts); ++i)
    m_menuZoom.AddMenuItemI(nullptr, unsigned(i + 2), kMenuTexts[i], nullptr, nullptr, nullptr, wxITEM_NORMAL);
  const Rect ratio = DrawnRects().second;
  const Point corner = ClientToTop(Point(ratio.GetRight(), ratio.GetBottom()));
  m_pTopWnd->PopupMenu(&m_menuZoom, corner, true, false, this);
}

void CSPicView::OnLButtonDown(Point pt, MouseEvent& event) {
  const auto [nav, ratio] = DrawnRects();
  if (HasBitmap() && m_rectDraw.Contains(pt) && !m_bLButtonDown) {
    // The navigator lies on top of the picture, so it is tested first. Elsewhere a drag starts
    // only if part of the picture is out of view, and it remembers the source point under the
    // pointer.
    if (!nav.IsEmpty() && nav.Contains(pt)) {
      NavigatorClick(pt);
    } else if (!IsWholePicture()) {
      SetMouseCapture();
      m_bLButtonDown = true;
      m_ptDragSrc = ClientToSrc(pt, true);
    }
    // Recorded for each press on the picture, so that OnLButtonUp can tell a click from a drag.
    m_ptDown = pt;
    return;
  }
  if (!ratio.IsEmpty() && ratio.Contains(pt)) {
    ShowZoomMenu();
    return;
  }
  CZoomableView::OnLButtonDown(pt, event);
}

void CSPicView::OnMouseMove(Point pt, MouseEvent& event) {
  if (m_bLButtonDown) {
    // Keeps the grabbed source point under the pointer. At ratio 2, with source column 500 grabbed
    // and the pointer 100 pixels into the drawn picture, the left edge becomes 500 - 50 = 450.
    const Point topLeft(m_ptDragSrc.x - int((pt.x - m_rectDraw.x) / m_dRatio + 0.5),
                        m_ptDragSrc.y - int((pt.y - m_rectDraw.y) / m_dRatio + 0.5));
    PostStatus(kStatusView, 0);
    CaculateRect(topLeft);
  }
  OnSetCursor(pt);
  CZoomableView::OnMouseMove(pt, event);
}

void CSPicView::OnLButtonUp(Point pt, MouseEvent& event) {
  // Up to 4 pixels on both axes still count as a click; 5 on either one make it a move.
  const bool moved = std::abs(pt.x - m_ptDown.x) > 4 || std::abs(pt.y - m_ptDown.y) > 4;
  if (moved && m_bLButtonDown) {
    PostStatus(kStatusDragEnd, 0);
  } else if (!moved && m_bClickFeedback && HasBitmap()) {
    const Point src = ClientToSrc(pt, true);
    // Packs the point as x + y * 65536, so (300, 20) gives 1311020. The long long factor keeps
    // large y values from overflowing, and x has to stay below 65536 to be separable again.
    PostStatus(kStatusClick, src.x + src.y * 65536LL);
  }
  if (m_bLButtonDown) {
    m_bLButtonDown = false;
    ReleaseMouseCapture();
    return;
  }
  CZoomableView::OnLButtonUp(pt, event);
}

// Losing the capture ends the drag without posting kStatusDragEnd.
void CSPicView::OnLossMouseCapture() { m_bLButtonDown = false; }

void CSPicView::OnKeyDown(KeyEvent& event) {
  if (!HasBitmap()) return;
  const int code = event.GetKeyCode();
  if (event.ControlDown() && (code == WXK_ADD || code == WXK_SUBTRACT)) {
    ZoomAtCentre(code == WXK_ADD);
    return;
  }
  // A step is 50 screen pixels in source pixels: 100 at ratio 0.5, 6 at ratio 8.
  const int step = int(50 / m_dRatio);
  Point topLeft = m_rectSrc.GetTopLeft();
  switch (code) {
    case WXK_LEFT: topLeft.x -= step; break;
    case WXK_UP: topLeft.y -= step; break;
    case WXK_RIGHT: topLeft.x += step; break;
    case WXK_DOWN: topLeft.y += step; break;
    // Other keys leave before anything is posted or laid out again.
    default: return;
  }
  PostStatus(kStatusView, 0);
  CaculateRect(topLeft);
}

bool CSPicView::OnSetCursor(Point pt) {
  if (!g_pMainWindow) return false;
  const auto [nav, ratio] = DrawnRects();
  if (HasBitmap() && m_rectDraw.Contains(pt)) {
    if (!nav.IsEmpty() && nav.Contains(pt)) {
      g_pMainWindow->SetCursorKind(CursorKind::Cross);
      return true;
    }
    // A cursor set in m_cursorDefault takes precedence over the dragging hand, but not over the
    // navigator's cross.
    if (m_cursorDefault) {
      g_pMainWindow->SetCursorKind(*m_cursorDefault);
      return true;
    }
    if (!IsWholePicture()) {
      g_pMainWindow->SetCursorKind(CursorKind::HandMove);
      return true;
    }
    return CZoomableView::OnSetCursor(pt);
  }
  if (!ratio.IsEmpty() && ratio.Contains(pt)) {
    g_pMainWindow->SetCursorKind(CursorKind::Hand);
    return true;
  }
  return CZoomableView::OnSetCursor(pt);
}

bool CSPicView::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  // The sender is compared as well, since the same message number can come from other sprites.
  if (pMes && pMes->nMsg == SPM_BTNCLICKED && pMes->pSender == &m_toolBar) {
    switch (pMes->wParam) {
      case kZoomIn: ZoomAtCentre(true); break;
      case kZoomOut: ZoomAtCentre(false); break;
      case kRealSize: {
        {
          CSpriteLock lock(this);
          // Sets the ratio directly to return to the top left corner even when it is already 1.
          // This bypasses AfterZoom, so the status and the label are seen to below.
          m_dRatio = 1;
          CaculateRect(Point(0, 0));
        }
        PostStatus(kStatusView, 0);
        UpdateRatioBmp();
        break;
      }
      case kBestFit: FindBestFit(); break;
      default: break;
    }
  } else if (pMes && pMes->nMsg == SPM_MENU_COMMAND && pMes->pSender == &m_menuZoom) {
    OnRatioCommand(pMes->wParam);
  }
  return CZoomableView::ProcessMessage(pMes);
}
