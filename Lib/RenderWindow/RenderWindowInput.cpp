// The window's input routing: which sprite hears a mouse, wheel, pinch or key event, in which
// coordinates, and how sprites hold and lose the mouse capture.
#include <algorithm>
#include <climits>
#include <cmath>

#include <wx/defs.h>

#include "MemIDList.h"
#include "PopupSprite.h"
#include "RenderWindow.h"
#include "TarnholtAssert.h"

namespace {
// A sprite with the registry id it had when an event began: handlers may destroy sprites,
// and a new one may then live at a dead one's address.
struct LIVE_SPRITE {
  CMessageSprite* pSprite;
  unsigned int nMemID;
  bool IsAlive() const { return g_MemID.IsMemValid(nMemID); }
};

std::vector<LIVE_SPRITE> Snapshot(const std::vector<CMessageSprite*>& sprites) {
  std::vector<LIVE_SPRITE> live;
  live.reserve(sprites.size());
  for (CMessageSprite* sprite : sprites) live.push_back({sprite, sprite->m_nMemID});
  return live;
}

// A pinch must add up to more than this before a sprite zooms.
constexpr double kTrackZoomStep = 0.15;
// A key-down repeating the last accepted one sooner than this is dropped.
constexpr uint32_t kKeyRepeatMs = 100;
// A capture survives the pointer straying this far outside its sprite.
constexpr int kCaptureSlack = 32;
}  // namespace

CMessageSprite* CRenderWindow::GetSpriteUnderCursor(Point p) {
  wxCriticalSectionLocker lock(m_csZOrder);
  if (!m_rgPopup.empty() && m_rgPopup.back()->IsEnable()) return m_rgPopup.back();
  for (auto it = m_rgZOrder.rbegin(); it != m_rgZOrder.rend(); ++it) {
    if (!g_MemID.IsMemValid(static_cast<const void*>(*it))) continue;
    CMessageSprite* const sprite = AsMessageSprite(*it);
    if (sprite && sprite->IsVisible(true) && !sprite->m_bRemoved && sprite->m_rectInParent.Contains(p) &&
        sprite->IsEnable()) {
      return sprite;
    }
  }
  return nullptr;
}

void CRenderWindow::RouteMouse(Point p, bool viaCapture, CMessageSprite* hit,
                               const std::function<void(CMessageSprite*, Point)>& call) {
  if (viaCapture && !m_rgMouseCapture.empty()) {
    for (const LIVE_SPRITE& captured : Snapshot(m_rgMouseCapture)) {
      if (captured.IsAlive()) call(captured.pSprite, captured.pSprite->TopToClient(p));
    }
    return;
  }
  if (hit) call(hit, hit->ParentToClient(p));
}

bool CRenderWindow::OnLButtonDown(MouseEvent& event) {
  m_KeyState.Modifiers(event.modifiers);
  if (!m_bActivated) return true;
  const Point p = CT(event.position);
  // A press far from a capture's sprite is meant for what lies under it, as it is once the
  // one-second check has seen the pointer there (a polygon's outline between its corners
  // took the close box's click).
  ReleaseCapturesAwayFrom(p);
  // Looked up before the press is handed on: the focus goes where the press landed, also
  // when a capture took the press.
  CMessageSprite* const hit = GetSpriteUnderCursor(p);
  const unsigned int hitID = hit ? hit->m_nMemID : 0;
  RouteMouse(p, true, hit, [&event](CMessageSprite* s, Point q) { s->OnLButtonDown(q, event); });
  if (hit && g_MemID.IsMemValid(hitID)) FocusOnClick(hit, p);
  return true;
}

void CRenderWindow::FocusOnClick(CMessageSprite* hit, Point p) {
  CMessageSprite* deepest = hit;
  Point q = hit->ParentToClient(p);
  while (CMessageSprite* child = deepest->GetSpriteUnderCursor(q)) {
    q = child->ParentToClient(q);
    deepest = child;
  }
  if (deepest->AcceptFocus() && deepest->IsVisible(true)) Focus(deepest, false);
}

bool CRenderWindow::OnLButtonUp(MouseEvent& event) {
  m_KeyState.Modifiers(event.modifiers);
  if (!m_bActivated) return true;
  const Point p = CT(event.position);
  RouteMouse(p, true, GetSpriteUnderCursor(p), [&event](CMessageSprite* s, Point q) { s->OnLButtonUp(q, event); });
  return false;
}

bool CRenderWindow::OnLButtonDblClk(MouseEvent& event) {
  m_KeyState.Modifiers(event.modifiers);
  if (!m_bActivated) return true;
  const Point p = CT(event.position);
  ReleaseCapturesAwayFrom(p);
  RouteMouse(p, true, GetSpriteUnderCursor(p),
             [&event](CMessageSprite* s, Point q) { s->OnLButtonDbClk(q, event); });
  return true;
}

bool CRenderWindow::OnRButtonDown(MouseEvent& event) {
  m_KeyState.Modifiers(event.modifiers);
  if (!m_bActivated) return true;
  const Point p = CT(event.position);
  ReleaseCapturesAwayFrom(p);
  RouteMouse(p, true, GetSpriteUnderCursor(p),
             [&event](CMessageSprite* s, Point q) { s->OnRButtonDown(q, event); });
  return false;
}

bool CRenderWindow::OnRButtonUp(MouseEvent& event) {
  m_KeyState.Modifiers(event.modifiers);
  if (!m_bActivated) return true;
  const Point p = CT(event.position);
  RouteMouse(p, true, GetSpriteUnderCursor(p), [&event](CMessageSprite* s, Point q) { s->OnRButtonUp(q, event); });
  return false;
}

bool CRenderWindow::OnMouseMove(MouseEvent& event) {
  m_KeyState.Modifiers(event.modifiers);
  if (!m_bActivated) return true;
  const Point p = CT(event.position);
  RouteMouse(p, true, GetSpriteUnderCursor(p), [&event](CMessageSprite* s, Point q) { s->OnMouseMove(q, event); });
  return false;
}

bool CRenderWindow::OnEnterWindow(MouseEvent& event) {
  m_KeyState.Modifiers(event.modifiers);
  if (!m_bActivated) return true;
  const Point p = CT(event.position);
  RouteMouse(p, true, GetSpriteUnderCursor(p),
             [&event](CMessageSprite* s, Point q) { s->OnEnterWindow(q, event); });
  return false;
}

bool CRenderWindow::OnMouseWheel(MouseEvent& event) {
  m_KeyState.Modifiers(event.modifiers);
  if (!m_bActivated) return true;
  // Smooth scrolling reports many small steps; sprites count whole wheel deltas. A turn the
  // other way starts over, so the first step back is not swallowed by the rest of the last.
  int& pending = m_rgWheel[event.horizontalWheel ? 1 : 0];
  if ((pending > 0 && event.wheelRotation < 0) || (pending < 0 && event.wheelRotation > 0)) pending = 0;
  pending += event.wheelRotation;
  const int delta = event.wheelDelta > 0 ? event.wheelDelta : 120;
  const int steps = pending / delta;
  if (steps == 0) return false;
  pending -= steps * delta;
  const short rotation = short(std::clamp(steps * delta, int(SHRT_MIN), int(SHRT_MAX)));
  const Point p = CT(GetPointerPosition());
  if (CMessageSprite* hit = GetSpriteUnderCursor(p)) {
    if (event.horizontalWheel) {
      hit->OnHorizontalWheel(hit->ParentToClient(p), rotation);
    } else {
      hit->OnMouseWheel(hit->ParentToClient(p), rotation);
    }
  }
  return false;
}

bool CRenderWindow::OnTrackZoom(Point position, double delta) {
  if (!m_bActivated) return true;
  const Point p = CT(position);
  m_dTrackZoom += delta;
  CMessageSprite* const hit = GetSpriteUnderCursor(p);
  if (hit && std::fabs(m_dTrackZoom) > kTrackZoomStep) {
    const double sum = m_dTrackZoom;
    m_dTrackZoom = 0.0;
    hit->OnTrackZoom(hit->ParentToClient(p), sum);
  }
  return false;
}

bool CRenderWindow::OnGestureZoom(Point position, double factor, bool start) {
  if (start || m_dGestureZoom <= 0.0) m_dGestureZoom = 1.0;
  // A zero or negative factor carries no step; it must not poison the next one.
  if (factor <= 0.0) return false;
  const double delta = factor / m_dGestureZoom - 1.0;
  m_dGestureZoom = factor;
  return OnTrackZoom(position, delta);
}

void CRenderWindow::OnSetCursor() {
  if (!m_bActivated) return;
  const Point p = CT(GetPointerPosition());
  if (!m_rgMouseCapture.empty()) {
    for (const LIVE_SPRITE& captured : Snapshot(m_rgMouseCapture)) {
      if (captured.IsAlive() && captured.pSprite->OnSetCursor(captured.pSprite->TopToClient(p))) return;
    }
    return;
  }
  if (CMessageSprite* hit = GetSpriteUnderCursor(p)) hit->OnSetCursor(hit->ParentToClient(p));
}

CMessageSprite* CRenderWindow::KeyTarget() const {
  if (!m_pFocus || !m_pFocus->IsVisible(true)) return nullptr;
  return m_rgPopup.empty() || BelongToPopup(m_pFocus) ? m_pFocus : nullptr;
}

bool CRenderWindow::OnKeyDown(KeyEvent& event) {
  m_KeyState.KeyDown(event);
  // The toolkit's clock is 32 bits of milliseconds and wraps.
  const uint32_t now = uint32_t(event.timestamp);
  // The filter is for a second press (or delivery) of one key within moments; a held key's
  // repeats come at the desktop's rate, and of those only a second delivery of one is dropped.
  if (event.keyCode == m_nLastKeyCode &&
      (event.autoRepeat ? now == m_nLastKeyTime : now - m_nLastKeyTime < kKeyRepeatMs)) {
    return false;
  }
  m_nLastKeyCode = event.keyCode;
  m_nLastKeyTime = now;
  if (event.keyCode == WXK_TAB) {
    NextFocus(event.ShiftDown());
    return true;
  }
  const auto served = CheckHotkey(event, true);
  // Asked again: a hotkey may have moved or ended the focus. A focus that has its own hotkey for
  // the key has had it once (twice would be two undos for one Ctrl+Z).
  if (CMessageSprite* focus = KeyTarget(); focus && std::ranges::find(served, focus) == served.end()) {
    focus->OnKeyDown(event);
  }
  return true;
}

bool CRenderWindow::OnKeyUp(KeyEvent& event) {
  m_KeyState.KeyUp(event);
  const auto served = CheckHotkey(event, false);
  if (CMessageSprite* focus = KeyTarget(); focus && std::ranges::find(served, focus) == served.end()) {
    focus->OnKeyUp(event);
  }
  return true;
}

void CRenderWindow::OnChar(KeyEvent& event) {
  if (CMessageSprite* focus = KeyTarget()) focus->OnChar(event);
}

void CRenderWindow::VerifyMouseCapturesList() {
  const Point p = CT(GetPointerPosition());
  ReleaseCapturesAwayFrom(p);
  CheckTipDistance(p);
}

void CRenderWindow::ReleaseCapturesAwayFrom(Point p) {
  for (CMessageSprite* sprite : std::vector<CMessageSprite*>(m_rgMouseCapture)) {
    if (!g_MemID.IsMemValid(static_cast<const void*>(sprite))) {
      // Gone without telling the window: dropped without a call.
      std::erase(m_rgMouseCapture, sprite);
      if (m_rgMouseCapture.empty() && HasToolkitCapture()) ReleaseToolkitMouse();
      continue;
    }
    bool keep;
    {
      CSpriteLock lock(sprite);
      Rect area = sprite->ClientToTop(Rect(0, 0, sprite->m_rectInParent.width, sprite->m_rectInParent.height));
      area.Inflate(kCaptureSlack, kCaptureSlack);
      // A sprite nobody sees (its page switched away) would take every click.
      keep = sprite->IsVisible(true) && area.Contains(p);
    }
    if (!keep) ReleaseMouseCaptureSprite(sprite);
  }
}

bool CRenderWindow::OnDragOver(int x, int y) {
  const Point p = CT(Point(x, y));
  CMessageSprite* const hit = GetSpriteUnderCursor(p);
  return hit && hit->OnDragOver(hit->ParentToClient(p));
}

bool CRenderWindow::OnDropFiles(Point at, const wxArrayString& files) {
  if (files.IsEmpty()) return false;
  const Point p = CT(at);
  CMessageSprite* const hit = GetSpriteUnderCursor(p);
  return hit && hit->OnDropFile(hit->ParentToClient(p), files);
}

void CRenderWindow::DropMouseCaptures() {
  if (m_rgMouseCapture.empty()) return;
  m_rgMouseCapture.clear();
  // The toolkit capture goes with the last sprite's, or the window would keep the pointer.
  if (HasToolkitCapture()) ReleaseToolkitMouse();
}
