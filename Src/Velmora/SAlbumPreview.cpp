/*
 * Shows one photo of a list at a time, popping it up, cross-fading to its neighbours and closing
 * again. The list is filled first, SetCurItem then decodes the current photo into m_Photo, and
 * PopupAnimation starts a chain of timer steps that ends in FinishPopup, where the view gets its
 * rectangles, the pointer and the keyboard. User-interface code changes m_Animation.nType and the
 * images under the sprite lock, and RenderBaseLayer picks what to draw from that state and moves a
 * running fade on. Delayed calls carry the value of m_nSerial they were made with and do nothing
 * once it has changed. Both ways of closing end in ClosePreview.
 */
#include "SAlbumPreview.h"

#include <wx/defs.h>
#include <wx/string.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cwchar>
#include <string>

#include "Application.h"
#include "ImageCodec.h"
#include "MemIDList.h"
#include "PathNames.h"
#include "RenderWindow.h"
#include "Resample.h"

namespace {
constexpr CPixel8 kBackdrop(0, 0, 0, 192);
// Less opaque than kBackdrop, so the page behind darkens in two stages: during the pop-up and once
// the photo is shown.
constexpr CPixel8 kPopupBackdrop(0, 0, 0, 160);
constexpr CPixel8 kOutline(230, 230, 230, 255);
constexpr int kOutlineAlpha = 128;
constexpr CPixel8 kUnreadableBack(48, 48, 48, 255);
constexpr int kUnreadableWidth = 640, kUnreadableHeight = 400, kUnreadableTextSize = 18;
}  // namespace

// Returns a reference to one shared function object, so assigning to it changes the decoder for
// every preview from then on.
std::function<bool(const wchar_t*, CTarnholtImage8*)>& CSAlbumPreview::PreviewDecoder() {
  static std::function<bool(const wchar_t*, CTarnholtImage8*)> decoder = &CImageCodec::LoadImagePreview;
  return decoder;
}

// The cube makes the growth start slowly and end fast. Step 4 of 0 to 8 gives x = 0.5 and t = 32,
// an eighth of the way: a left edge going from 100 to 0 is then at (100 * 224) >> 8 = 87. Step 8
// gives t = 256 and so exactly the target.
Rect CSAlbumPreview::PopupStepRect(Rect from, Rect to, int step, int* strength) {
  const double x = double(step) / (kPopupSteps - 1);
  const int t = int(x * x * x * 256);
  const auto mix = [t](int a, int b) { return (a * (256 - t) + b * t) >> 8; };
  const int left = mix(from.GetLeft(), to.GetLeft()), top = mix(from.GetTop(), to.GetTop());
  const int right = mix(from.GetRight(), to.GetRight()), bottom = mix(from.GetBottom(), to.GetBottom());
  // The last step's 256 is one more than a strength may be, hence the clamp to 255.
  if (strength) *strength = std::clamp(t, 0, 255);
  return Rect(left, top, right - left, bottom - top);
}

CSAlbumPreview::CSAlbumPreview() { m_Animation.nType = kShowing; }

CSAlbumPreview::~CSAlbumPreview() = default;

// The current index stays as it was and may lie outside the new list until SetCurItem finds a
// path; LoadPreview checks it for that reason.
void CSAlbumPreview::ResetItems() { m_rgItems.clear(); }

void CSAlbumPreview::AddItem(const wchar_t* path) {
  // The limit counts the terminating zero, so the longest path taken has 1023 characters.
  if (!path || std::wcslen(path) >= kPathLength) return;
  m_rgItems.emplace_back(path);
}

// A null path just reloads the current photo. The comparison is exact, so a path differing in case
// alone is not found and the index stays.
void CSAlbumPreview::SetCurItem(const wchar_t* path) {
  if (path) {
    const auto it = std::find(m_rgItems.begin(), m_rgItems.end(), path);
    if (it != m_rgItems.end()) m_nCurIndex = int(it - m_rgItems.begin());
  }
  if (m_nCurIndex < 0 || m_nCurIndex >= int(m_rgItems.size())) return;
  CWaitCursor wait(GetTopWnd());
  LoadPreview();
}

bool CSAlbumPreview::UnreadablePicture(const wchar_t* path, CTarnholtImage8* picture) {
  const std::wstring name = LastPathComponent(std::wstring(path));
  const std::wstring text = wxString::Format(Str(L"previewunreadable"), name.c_str()).ToStdWstring();
  CBasicImageResource& res = g_App.m_ImageRes;
  CTarnholtImage8 line;
  // The text may be 600 pixels wide at most, which leaves 20 free on each side once it is centred.
  if (!res.StringToBitmap(text.c_str(), &line, nullptr, kUnreadableTextSize, kUnreadableWidth - 40) ||
      !picture->Create(kUnreadableWidth, kUnreadableHeight)) {
    return false;
  }
  std::fill_n(picture->m_pBuffer, picture->m_nTotalPixel, kUnreadableBack);
  res.BlendText(picture, &line, (kUnreadableWidth - int(line.m_nWidth)) / 2, (kUnreadableHeight - int(line.m_nHeight)) / 2,
                kOutline);
  return true;
}

bool CSAlbumPreview::LoadPreview() {
  if (m_nCurIndex < 0 || m_nCurIndex >= int(m_rgItems.size())) return false;
  CTarnholtImage8 photo;
  const wchar_t* const path = m_rgItems[size_t(m_nCurIndex)].c_str();
  // A file that cannot be read shows as such: the photo before it is not taken for it, and
  // the arrows step on past it.
  const bool unreadable = !PreviewDecoder()(path, &photo) || !photo.m_pBuffer;
  if (unreadable && !UnreadablePicture(path, &photo)) return false;
  // From here on the load cannot fail, so the flag changes only together with the photo. The
  // rectangles still belong to the earlier photo: FinishPopup or ChangePhoto sets them from the
  // new size.
  m_bUnreadable = unreadable;
  // Declared after photo, the lock is released before photo is destroyed, so the old pixels
  // swapped into it are freed without holding up the render thread.
  CSpriteLock lock(this);
  m_Photo.Swap(photo);
  m_nSrcWidth = m_Photo.m_nWidth;
  m_nSrcHeight = m_Photo.m_nHeight;
  return true;
}

Rect CSAlbumPreview::CaculateBestFitRect(Rect area) const {
  area.Deflate(1, 1);
  const int W = area.width, H = area.height;
  const int w = int(m_Photo.m_nWidth), h = int(m_Photo.m_nHeight);
  if (!m_Photo.m_pBuffer || w <= 0 || h <= 0) return area;
  // Only a photo smaller both ways keeps its own size; one that reaches the area in either
  // direction is fitted.
  if (w < W && h < H) {
    // The products are compared instead of the ratios, in 64 bits because large photos would
    // overflow an int. With 1000 x 800 left and a photo of 4000 x 2000, 2000 * 1000 is less than
    // 4000 * 800, so the width limits: the height becomes 500 and 150 pixels go at top and bottom.
    area.Deflate((W - w) / 2, (H - h) / 2);
  } else if (int64_t(h) * W < int64_t(w) * H) {
    area.Deflate(0, int((H - int64_t(W) * h / w) / 2));
  } else {
    area.Deflate(int((W - int64_t(H) * w / h) / 2), 0);
  }
  return area;
}

void CSAlbumPreview::PopupAnimation(Rect from, Rect to, Rect area) {
  CRenderWindow* const wnd = GetTopWnd();
  if (!wnd) return;
  // The new serial cancels the steps of an earlier pop-up and a closing still waiting for its
  // timer, which would otherwise hide this showing.
  const unsigned int serial = ++m_nSerial;
  m_bClosing = false;
  m_bPopping = true;
  wnd->HideMenuBar();
  {
    CSpriteLock lock(this);
    // Set before the sprite becomes visible, so that its first frame is a pop-up frame and not the
    // photo at full size. With the empty m_rcPopup only the backdrop is drawn until step 0 sets a
    // rectangle.
    m_Animation.nType = kPopping;
    m_OldFrame.Free();
    m_NewFrame.Free();
    m_rcPopup = Rect();
    m_nPopupStrength = 0;
  }
  ShowSprite(true);
  MoveSprite(area);
  PopupStep(serial, from, to, 0);
}

// Each step is drawn by the render thread while the user-interface thread turns its loop; the
// last one is followed by one more pause before the preview takes input.
void CSAlbumPreview::PopupStep(unsigned int serial, Rect from, Rect to, int i) {
  CRenderWindow* const wnd = GetTopWnd();
  if (serial != m_nSerial || !wnd) return;
  if (i == kPopupSteps) {
    FinishPopup(serial);
    return;
  }
  {
    CSpriteLock lock(this);
    m_rcPopup = PopupStepRect(from, to, i, &m_nPopupStrength);
  }
  SetRedrawFlag();
  // The id is copied into the lambda because the preview may be gone when the timer fires; it has
  // to be tested before any member is touched.
  const unsigned int id = m_nMemID;
  wnd->CallAfterDelay(kStepMs, [this, id, serial, from, to, i] {
    if (g_MemID.IsMemValid(id)) PopupStep(serial, from, to, i + 1);
  });
}

void CSAlbumPreview::FinishPopup(unsigned int serial) {
  if (serial != m_nSerial) return;
  m_bPopping = false;
  {
    CSpriteLock lock(this);
    m_Animation.nType = kShowing;
    // The whole photo becomes the shown part first, since PhotoRect works from m_rectSrc and the
    // ratio and m_rectDraw has to match both.
    m_rectSrc = Rect(0, 0, int(m_nSrcWidth), int(m_nSrcHeight));
    FindBestFit();
    m_rectDraw = PhotoRect();
    m_bDragging = false;
    m_nFadeStep = 0;
  }
  SetRedrawFlag();
  SetMouseCapture();
  if (CRenderWindow* wnd = GetTopWnd()) {
    CMessageSprite* const before = wnd->Focus(this, false);
    // If the preview still had the keyboard from an earlier showing, the sprite remembered then is
    // kept; remembering itself would later hand the keys to a hidden preview.
    if (before != this) {
      m_pFocusBefore = before;
      m_nFocusBeforeID = before ? before->m_nMemID : 0;
    }
  }
}

// Raising m_bClosing stops input at once, while the sprite itself stays until the timer fires
// kStepMs later. A new pop-up or CloseAtOnce in between changes the serial, and the delayed close
// then does nothing.
void CSAlbumPreview::HideMe() {
  CRenderWindow* const wnd = GetTopWnd();
  if (!wnd) {
    ShowSprite(false);
    return;
  }
  const unsigned int serial = ++m_nSerial;
  m_bClosing = true;
  wnd->ShowMenuBar();
  Rect shown;
  {
    // The rectangle is copied so that the lock is not held during the calls into the window.
    CSpriteLock lock(this);
    shown = m_rectDraw;
  }
  if (shown.width > 0 && shown.height > 0) wnd->AddFadeEffect(ClientToTop(shown), nullptr);
  const unsigned int id = m_nMemID;
  wnd->CallAfterDelay(kStepMs, [this, id, serial] {
    if (g_MemID.IsMemValid(id) && serial == m_nSerial) ClosePreview();
  });
}

void CSAlbumPreview::CloseAtOnce() {
  if (!IsVisible(false)) return;
  // A pop-up step or a fade's end still to come is meant for this showing: it does nothing now.
  ++m_nSerial;
  m_bPopping = false;
  // A closing under way has given the menu bar back already.
  if (CRenderWindow* wnd = GetTopWnd(); wnd && !m_bClosing) wnd->ShowMenuBar();
  {
    CSpriteLock lock(this);
    m_Animation.nType = kShowing;
    m_OldFrame.Free();
    m_NewFrame.Free();
  }
  ClosePreview();
}

void CSAlbumPreview::ClosePreview() {
  ShowSprite(false);
  m_bDragging = m_bPressed = false;
  ReleaseMouseCapture();
  // A hidden preview keeping the keyboard would swallow the album's keys until the next click.
  CRenderWindow* const wnd = GetTopWnd();
  if (wnd && wnd->GetFocus() == this) {
    // The remembered sprite may have been destroyed meanwhile, so its id is tested and the pointer
    // used only if it is live; otherwise no sprite gets the focus.
    const bool alive = m_pFocusBefore && g_MemID.IsMemValid(m_nFocusBeforeID);
    wnd->Focus(alive ? m_pFocusBefore : nullptr, false);
  }
  m_pFocusBefore = nullptr;
  m_bClosing = false;
  // With the zone unknown, a press in the next showing does nothing until the pointer has moved
  // and a zone has been worked out.
  m_nZone = kZoneUnknown;
}

int CSAlbumPreview::GetState() {
  CSpriteLock lock(this);
  return m_Animation.nType;
}

// A running cross-fade does not block input, so a further step can begin in the middle of one.
bool CSAlbumPreview::IsInteractive() const {
  return IsVisible(false) && !m_bClosing && !m_bPopping;
}

void CSAlbumPreview::ChangePhoto(bool next) {
  const int n = int(m_rgItems.size()), old = m_nCurIndex;
  if (n <= 0) return;
  // Wraps at both ends: of five photos, next from index 4 gives 0 and previous from 0 gives 4.
  // With one photo the target equals the old index and nothing is loaded.
  const int target = next ? (old + 1 >= n ? 0 : old + 1) : (old - 1 < 0 ? n - 1 : old - 1);
  if (target == old) return;
  m_nCurIndex = target;
  {
    CSpriteLock lock(this);
    // The canvas is copied before LoadPreview swaps the photo, as the render thread may draw the
    // new one right after. During a running fade the copy is the half-blended picture, so the next
    // fade goes on from what is on screen.
    if (!m_BmpBase.m_pBuffer || !m_OldFrame.DuplicateFrom(&m_BmpBase)) m_OldFrame.Free();
  }
  if (!LoadPreview()) {
    m_nCurIndex = old;
    CSpriteLock lock(this);
    m_OldFrame.Free();
    return;
  }
  CSpriteLock lock(this);
  m_Animation.nType = kPreparing;
  m_rectSrc = Rect(0, 0, int(m_nSrcWidth), int(m_nSrcHeight));
  FindBestFit();
  m_rectDraw = PhotoRect();
  // Copying the old frame gives the new one the canvas's size; DrawBitmap then paints over all of
  // it.
  if (m_OldFrame.m_pBuffer && m_NewFrame.DuplicateFrom(&m_OldFrame)) {
    DrawBitmap(&m_NewFrame);
  } else {
    m_NewFrame.Free();
  }
  m_nFadeStep = 0;
  // Without both frames there is nothing to blend, and the new photo simply appears.
  m_Animation.nType = m_OldFrame.m_pBuffer && m_NewFrame.m_pBuffer ? kFading : kShowing;
  SetRedrawFlag();
}

void CSAlbumPreview::BlockBlending() {
  CTarnholtImage8& canvas = m_BmpBase;
  // The view may have been resized since the frames were taken. The loop walks all three buffers
  // by the canvas's pixel count, so frames of another size are dropped and the new photo is drawn
  // directly.
  if (!m_OldFrame.m_pBuffer || !m_NewFrame.m_pBuffer || !canvas.m_pBuffer ||
      m_OldFrame.m_nTotalPixel != canvas.m_nTotalPixel || m_NewFrame.m_nTotalPixel != canvas.m_nTotalPixel) {
    m_OldFrame.Free();
    m_NewFrame.Free();
    m_nFadeStep = 0;
    m_Animation.nType = kShowing;
    DrawBitmap(&canvas);
    return;
  }
  // The new frame's weight runs from 0 to 3 quarters: a value going from 200 to 100 passes through
  // 200, 175, 150 and 125. The full 100 comes with the normal drawing after kFadeDone.
  const int k = m_nFadeStep;
  const CPixel8* o = m_OldFrame.m_pBuffer;
  const CPixel8* s = m_NewFrame.m_pBuffer;
  CPixel8* d = canvas.m_pBuffer;
  for (uint32_t i = 0; i < canvas.m_nTotalPixel; ++i, ++o, ++s, ++d) {
    d->b = uint8_t((o->b * (kFadeSteps - k) + s->b * k) / kFadeSteps);
    d->g = uint8_t((o->g * (kFadeSteps - k) + s->g * k) / kFadeSteps);
    d->r = uint8_t((o->r * (kFadeSteps - k) + s->r * k) / kFadeSteps);
  }
  if (++m_nFadeStep >= kFadeSteps) {
    m_OldFrame.Free();
    m_NewFrame.Free();
    m_nFadeStep = 0;
    m_Animation.nType = kFadeDone;
  }
}

// Example: a shown part of 800 x 600 at ratio 0.5 is 400 x 300, and in a view of 1000 x 800 it
// lies at (300, 250). The minimum of 1 keeps a very thin photo from vanishing when reduced.
Rect CSAlbumPreview::PhotoRect() const {
  if (m_rectSrc.width <= 0 || m_rectSrc.height <= 0) return Rect();
  int w = m_rectSrc.width, h = m_rectSrc.height;
  if (m_dRatio != 1.0) {
    w = std::max(int(w * m_dRatio + 0.5), 1);
    h = std::max(int(h * m_dRatio + 0.5), 1);
  }
  return Rect(m_rectShow.x + (m_rectShow.width - w) / 2, m_rectShow.y + (m_rectShow.height - h) / 2, w, h);
}

void CSAlbumPreview::DrawBitmap(CTarnholtImage8* canvas) {
  if (!canvas || !canvas->m_pBuffer || !m_Photo.m_pBuffer || m_rectSrc.width <= 0 || m_rectSrc.height <= 0) return;
  const Rect rc = PhotoRect();
  CTarnholtImage8 shown;
  // Resampling comes before the canvas is filled, so a failure leaves the canvas as it was.
  if (!FastSubSampleResize(&m_Photo, &shown, rc.width, rc.height, m_dRatio < 1.0 ? 2 : 1, m_rectSrc)) return;
  std::fill_n(canvas->m_pBuffer, canvas->m_nTotalPixel, kBackdrop);
  CBasicImageResource& res = g_App.m_ImageRes;
  res.BlendImage(canvas, &shown, rc.x, rc.y, true);
  res.Rectangle(canvas, rc, kOutline, kOutlineAlpha);
}

void CSAlbumPreview::MoveSprite(int x, int y, int cx, int cy) {
  CZoomableView::MoveSprite(Rect(x, y, cx, cy));
  CSpriteLock lock(this);
  // The view's rectangle is in the sprite's own coordinates, hence the origin 0, 0. m_rectDraw is
  // centred in it and has to follow each change of size.
  m_rectShow = Rect(0, 0, cx, cy);
  m_rectDraw = PhotoRect();
  SetRedrawFlag();
}

bool CSAlbumPreview::RenderBaseLayer(unsigned int tick) {
  CZoomableView::RenderBaseLayer(tick);
  // A fade has to ask for its own next frame, as nobody else requests a redraw while it runs.
  if (m_Animation.nType == kFading) m_bRedraw = true;
  // The frame after the last blend switches back to kShowing and draws the new photo at full
  // weight.
  if (m_Animation.nType == kFadeDone) {
    m_bRedraw = true;
    m_Animation.nType = kShowing;
  }
  if (!m_bRedraw || !m_BmpBase.m_pBuffer) return false;
  switch (m_Animation.nType) {
    case kShowing:
      std::fill_n(m_BmpBase.m_pBuffer, m_BmpBase.m_nTotalPixel, kBackdrop);
      DrawBitmap(&m_BmpBase);
      break;
    case kPopping:
      std::fill_n(m_BmpBase.m_pBuffer, m_BmpBase.m_nTotalPixel, kPopupBackdrop);
      if (m_rcPopup.width > 0 && m_rcPopup.height > 0 && m_Photo.m_pBuffer) {
        CTarnholtImage8 grown;
        if (FastSubSampleResize(&m_Photo, &grown, m_rcPopup.width, m_rcPopup.height, 1, Rect())) {
          // The photo is never fully faint or fully solid while it grows: strength 0 gives 76, 32
          // gives 98 and 255 gives 246.
          g_App.m_ImageRes.BlendImage(&m_BmpBase, &grown, m_rcPopup.x, m_rcPopup.y, true, Rect(),
                                      (2 * m_nPopupStrength + 230) / 3);
        }
      }
      break;
    case kFading: BlockBlending(); break;
    default: break;  // a new photo being prepared: the last frame stays
  }
  UpdateRectangle(Rect(), true);
  return true;
}

bool CSAlbumPreview::HasBitmap() { return m_Photo.m_pBuffer != nullptr; }

// True when part of the photo is cut off in either direction, which is when dragging has something
// to move.
bool CSAlbumPreview::ZoomCheck() {
  return m_rectSrc.width < int(m_nSrcWidth) || m_rectSrc.height < int(m_nSrcHeight);
}

void CSAlbumPreview::CaculateRect(Point p) {
  CSpriteLock lock(this);
  CZoomableView::CaculateRect(p);
  // The base call can change the shown part, from which m_rectDraw is derived; hit tests and drags
  // read the latter.
  m_rectDraw = PhotoRect();
  SetRedrawFlag();
}

bool CSAlbumPreview::Zoom(bool bIn, Point pt) {
  if (CZoomableView::Zoom(bIn, pt)) SetRedrawFlag();
  return true;
}

void CSAlbumPreview::OnMouseWheel(Point pt, short delta) {
  if (IsInteractive()) CZoomableView::OnMouseWheel(pt, delta);
}

void CSAlbumPreview::OnHorizontalWheel(Point, short delta) {
  if (!IsInteractive() || delta == 0) return;
  // Only the sign counts: each wheel event moves one photo, however large its delta.
  ChangePhoto(delta > 0);
}

void CSAlbumPreview::OnMouseMove(Point pt, MouseEvent&) {
  if (!IsInteractive()) return;
  if (m_bDragging) {
    const Rect rc = m_rectDraw;
    // The new top-left is chosen so that the grabbed photo point stays under the pointer. If photo
    // column 1000 was grabbed and the pointer is 300 pixels into the rectangle at ratio 0.5, the
    // left edge becomes 1000 - 600 = 400.
    const Point p(m_ptDragStart.x - int((pt.x - rc.x) / m_dRatio + 0.5), m_ptDragStart.y - int((pt.y - rc.y) / m_dRatio));
    CaculateRect(p);
    return;
  }
  // During a fade the last zone stays, so repeated clicks on the same side keep stepping.
  if (GetState() != kShowing) return;
  m_nZone = kZoneOutside;
  const Rect rc = m_rectDraw;
  if (!rc.Contains(pt)) return;
  // In a view 1000 wide with a photo 900 wide, the margin is 50 and z is 200: columns 50 to 199
  // step back and 800 to 949 step forward. Side zones need at least two photos.
  const int z = std::max(m_rectShow.width / 5, (m_rectShow.width - rc.width) / 2);
  if (m_rgItems.size() >= 2) {
    if (pt.x - m_rectShow.x < z) {
      m_nZone = kZonePrevious;
    } else if (m_rectShow.GetRight() - 1 - z < pt.x) {
      m_nZone = kZoneNext;
    }
  }
  if (m_nZone == kZoneOutside) m_nZone = ZoomCheck() ? kZoneDrag : kZoneWhole;
}

// The zone from the last pointer move decides, not pt. Outside the photo the press itself closes
// the preview; elsewhere it starts a drag or is remembered for OnLButtonUp to judge.
void CSAlbumPreview::OnLButtonDown(Point pt, MouseEvent&) {
  if (!IsInteractive() || !HasBitmap()) return;
  if (m_nZone == kZoneOutside) {
    HideMe();
    return;
  }
  if (m_nZone == kZoneUnknown) return;
  if (m_nZone == kZoneDrag && ZoomCheck()) {
    SetMouseCapture();
    m_bDragging = true;
    m_ptDragStart = ClientToSrc(pt, true);
    return;
  }
  m_ptPress = pt;
  m_bPressed = true;
  SetMouseCapture();
}

void CSAlbumPreview::OnLButtonUp(Point pt, MouseEvent&) {
  if (!m_bPressed) {
    m_bDragging = false;
    return;
  }
  // Only the horizontal distance counts, positive for a move to the left: pressed at 500 and
  // released at 400 gives 100, a swipe to the next photo. From 5 to 80 pixels either way nothing
  // happens.
  const int d = m_ptPress.x - pt.x;
  m_bDragging = m_bPressed = false;
  if (std::abs(d) < kClickDistance) {
    if (m_nZone == kZoneWhole) {
      HideMe();
    } else if (m_nZone == kZoneNext) {
      ChangePhoto(true);
    } else if (m_nZone == kZonePrevious) {
      ChangePhoto(false);
    }
  }
  if (std::abs(d) > kSwipeDistance) ChangePhoto(d > 0);
}

void CSAlbumPreview::OnRButtonDown(Point, MouseEvent&) {
  if (IsInteractive()) HideMe();
}

void CSAlbumPreview::OnKeyDown(KeyEvent& event) {
  if (!IsInteractive()) return;
  switch (event.GetKeyCode()) {
    case WXK_ESCAPE: HideMe(); break;
    case WXK_LEFT: ChangePhoto(false); break;
    case WXK_RIGHT: ChangePhoto(true); break;
    default: break;
  }
}

bool CSAlbumPreview::OnSetCursor(Point) {
  CRenderWindow* const wnd = GetTopWnd();
  if (!wnd) return true;
  switch (m_nZone) {
    case kZoneDrag: wnd->SetCursorKind(CursorKind::HandMove); break;
    case kZonePrevious: wnd->SetCursorKind(CursorKind::PreviewPrevious); break;
    case kZoneNext: wnd->SetCursorKind(CursorKind::PreviewNext); break;
    default: wnd->SetCursorKind(CursorKind::Arrow); break;
  }
  return true;
}

// Dropping both flags keeps a later button release from being taken as a click or swipe.
void CSAlbumPreview::OnLossMouseCapture() {
  m_bDragging = m_bPressed = false;
  ReleaseMouseCapture();
}
