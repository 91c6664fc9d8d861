/*
 * Routes input to the frontmost interactive child under the point, converting the point at each
 * level, so that an event descends until an override handles it or no child is hit. Messages
 * travel separately: MakeMessage stamps them with the registry ids of both ends, PostMessage
 * queues them through the top window, and SendMessage calls ProcessMessage directly. Refresh
 * requests and focus changes also pass down the child list.
 */
#include "MessageSprite.h"

#include <new>

#include "RenderWindow.h"
#include "TarnholtAssert.h"

CMessageSprite::CMessageSprite() { m_nClassID = SPRITE_KIND_ANIMATION | SPRITE_KIND_INTERACTIVE; }

void CMessageSprite::OnHorizontalWheel(Point pt, short delta) {
  // The hit test takes the point in this sprite's coordinates and only the child gets the
  // converted one; with no child hit the event ends here. The handlers below work alike.
  if (CMessageSprite* child = GetSpriteUnderCursor(pt)) child->OnHorizontalWheel(child->ParentToClient(pt), delta);
}

void CMessageSprite::OnTrackZoom(Point pt, double magnification) {
  if (CMessageSprite* child = GetSpriteUnderCursor(pt)) child->OnTrackZoom(child->ParentToClient(pt), magnification);
}

void CMessageSprite::OnMouseWheel(Point pt, short delta) {
  if (CMessageSprite* child = GetSpriteUnderCursor(pt)) child->OnMouseWheel(child->ParentToClient(pt), delta);
}

void CMessageSprite::OnMouseMove(Point pt, MouseEvent& event) {
  if (CMessageSprite* child = GetSpriteUnderCursor(pt)) child->OnMouseMove(child->ParentToClient(pt), event);
}

void CMessageSprite::OnLButtonDown(Point pt, MouseEvent& event) {
  if (CMessageSprite* child = GetSpriteUnderCursor(pt)) child->OnLButtonDown(child->ParentToClient(pt), event);
}

void CMessageSprite::OnLButtonUp(Point pt, MouseEvent& event) {
  if (CMessageSprite* child = GetSpriteUnderCursor(pt)) child->OnLButtonUp(child->ParentToClient(pt), event);
}

void CMessageSprite::OnRButtonDown(Point pt, MouseEvent& event) {
  if (CMessageSprite* child = GetSpriteUnderCursor(pt)) child->OnRButtonDown(child->ParentToClient(pt), event);
}

void CMessageSprite::OnRButtonUp(Point pt, MouseEvent& event) {
  if (CMessageSprite* child = GetSpriteUnderCursor(pt)) child->OnRButtonUp(child->ParentToClient(pt), event);
}

void CMessageSprite::OnLButtonDbClk(Point pt, MouseEvent& event) {
  if (CMessageSprite* child = GetSpriteUnderCursor(pt)) child->OnLButtonDbClk(child->ParentToClient(pt), event);
}

void CMessageSprite::OnChar(KeyEvent&) {}
void CMessageSprite::OnKeyDown(KeyEvent&) {}
void CMessageSprite::OnKeyUp(KeyEvent&) {}

bool CMessageSprite::OnSetCursor(Point pt) {
  // The child's answer is returned even when it is false, so the arrow is set only where the
  // descent ends.
  if (CMessageSprite* child = GetSpriteUnderCursor(pt)) return child->OnSetCursor(child->ParentToClient(pt));
  TARNHOLT_ASSERT(g_pMainWindow);
  if (g_pMainWindow) g_pMainWindow->SetCursorKind(CursorKind::Arrow);
  return true;
}

bool CMessageSprite::OnUpdateMenu(UpdateMenuEvent& event) {
  for (CSprite* child : m_rgpChild) {
    CMessageSprite* const interactive = AsMessageSprite(child);
    if (interactive && interactive->OnUpdateMenu(event)) return true;
  }
  return false;
}

void CMessageSprite::OnMenuBarPopup(MenuEvent&) {}
void CMessageSprite::OnEnterWindow(Point, MouseEvent&) {}
bool CMessageSprite::OnDirectCallback(unsigned int, unsigned int, unsigned int) { return false; }
bool CMessageSprite::AcceptFocus() { return false; }
// Calls the virtual AcceptFocus, so a subclass that overrides only that one changes both answers.
bool CMessageSprite::ShowFocus() { return AcceptFocus(); }
void CMessageSprite::OnLossMouseCapture() {}

bool CMessageSprite::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  // False tells an override that passed the message on that it was not handled here either.
  if (!pMes || pMes->nMsg != SPM_REFRESH) return false;
  SetRedrawFlag();
  // One level per queue pass: each interactive child relays it in turn.
  for (CSprite* child : m_rgpChild) {
    if (CMessageSprite* interactive = AsMessageSprite(child)) interactive->PostMessage(SPM_REFRESH, 0, 0, nullptr);
  }
  return true;
}

bool CMessageSprite::OnDragOver(Point pt) {
  CMessageSprite* child = GetSpriteUnderCursor(pt);
  return child && child->OnDragOver(child->ParentToClient(pt));
}

bool CMessageSprite::OnDropFile(Point pt, const wxArrayString& files) {
  CMessageSprite* child = GetSpriteUnderCursor(pt);
  return child && child->OnDropFile(child->ParentToClient(pt), files);
}

bool CMessageSprite::IsNeedClose() { return false; }

CMessageSprite* CMessageSprite::GetSpriteUnderCursor(const Point& client) const {
  // Walked from the back because later children are drawn over earlier ones: when those at indexes
  // 1 and 3 both hold the point, 3 gets the event.
  for (auto it = m_rgpChild.rbegin(); it != m_rgpChild.rend(); ++it) {
    CMessageSprite* const child = AsMessageSprite(*it);
    // The child's rectangle is in this sprite's coordinates, as is the point, so nothing is
    // converted for the test.
    if (child && child->IsVisible(true) && !child->m_bRemoved && child->m_rectInParent.Contains(client)) {
      return child;
    }
  }
  return nullptr;
}

void CMessageSprite::SetMouseCapture() {
  TARNHOLT_ASSERT(m_pTopWnd);
  if (m_pTopWnd) m_pTopWnd->SetMouseCaptureSprite(this);
}

void CMessageSprite::ReleaseMouseCapture() {
  TARNHOLT_ASSERT(m_pTopWnd);
  if (m_pTopWnd) m_pTopWnd->ReleaseMouseCaptureSprite(this);
}

void CMessageSprite::Enable(bool enable) {
  // The hit test above does not look at this flag, so a disabled sprite still receives input and
  // its handlers have to ask IsEnable themselves.
  m_bEnable = enable;
  m_bRedraw = true;
}

bool CMessageSprite::Focus(bool b) {
  // An unchanged state ends here, so the children are not told again and nothing is redrawn.
  if (m_bFocus == b) return true;
  // The remembered child may have gone since; then the group starts over.
  CMessageSprite* remembered = nullptr;
  // The index is checked against the present list, which may have become shorter since it was
  // stored.
  if (m_nFocusChild >= 0 && size_t(m_nFocusChild) < m_rgpChild.size()) {
    remembered = AsMessageSprite(m_rgpChild[size_t(m_nFocusChild)]);
  }
  if (remembered) {
    remembered->Focus(b);
  } else {
    m_nFocusChild = -1;
    for (size_t i = 0; i < m_rgpChild.size(); ++i) {
      if (CMessageSprite* child = AsMessageSprite(m_rgpChild[i])) {
        child->Focus(b);
        // Each interactive child overwrites the index, so the last one is remembered: with
        // interactive children at 0 and 2 both get the state now, and the next change goes to 2
        // alone.
        m_nFocusChild = int(i);
      }
    }
  }
  m_bFocus = b;
  m_bRedraw = true;
  return true;
}

wxSharedPtr<SPRITE_MES> CMessageSprite::MakeMessage(unsigned int nMsg, unsigned long long wParam,
                                                     long long lParam, CMessageSprite* pSender) {
  SPRITE_MES* const mes = new (std::nothrow) SPRITE_MES;
  TARNHOLT_ASSERT(mes);
  // The ids go along with the pointers so that a receiver can ask the registry whether either
  // sprite still lives before using it. A null sender gets 0, and the registry hands out ids from
  // 1.
  if (mes) *mes = {pSender, this, nMsg, wParam, lParam, m_nMemID, pSender ? pSender->m_nMemID : 0};
  // After a failed allocation this pointer is empty, which both callers test.
  return wxSharedPtr<SPRITE_MES>(mes);
}

void CMessageSprite::PostMessage(unsigned int nMsg, unsigned long long wParam, long long lParam,
                                 CMessageSprite* pSender) {
  TARNHOLT_ASSERT(m_pTopWnd);
  // The queue belongs to the top window, so without one the message is dropped and the caller is
  // not told.
  if (!m_pTopWnd) return;
  wxSharedPtr<SPRITE_MES> mes = MakeMessage(nMsg, wParam, lParam, pSender);
  if (mes) m_pTopWnd->PostSpriteMessage(mes);
}

void CMessageSprite::SendMessage(unsigned int nMsg, unsigned long long wParam, long long lParam,
                                 CMessageSprite* pSender) {
  wxSharedPtr<SPRITE_MES> mes = MakeMessage(nMsg, wParam, lParam, pSender);
  // Needs no top window, unlike posting.
  if (mes) ProcessMessage(mes);
}

void CDialogControl::GetValueString(wchar_t* buffer, int length, int) {
  // The terminator needs one character, so a length of 0 writes nothing.
  if (buffer && length > 0) buffer[0] = L'\0';
}

void CDialogControl::SetValue(const wchar_t*) {}
