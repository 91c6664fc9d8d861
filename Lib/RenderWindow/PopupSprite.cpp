/*
 * Shows popups after hiding the window's tooltip, and fades a hover control: mouse moves set a
 * flag, and each frame moves the opacity towards what that flag asks for.
 */
#include "PopupSprite.h"

#include "RenderWindow.h"
#include "TarnholtAssert.h"

CPopupSprite::CPopupSprite() { m_nClassID |= SPRITE_KIND_POPUP; }

void CPopupSprite::ShowMe() {
  TARNHOLT_ASSERT(m_pTopWnd);
  if (m_pTopWnd) m_pTopWnd->HideTip();
  ShowSprite(true);
}

CMoveOverSprite::CMoveOverSprite() {
  // The first frame turns this into the normal opacity: the control never shows at 0.
  m_nAlpha = 0;
}

bool CMoveOverSprite::RenderBaseLayer(unsigned int) {
  const int old = m_nAlpha;
  if (m_nAlpha == 0) m_nAlpha = m_nNormalAlpha;
  const bool hover = m_bHover.load(std::memory_order_relaxed);
  if (hover && m_nAlpha < m_nHoverAlpha) {
    // From 192 towards 255 the steps give 213, 227, 236; the fade ends once integer division
    // leaves the value unchanged.
    m_nAlpha = (2 * m_nAlpha + m_nHoverAlpha) / 3;
  } else if (!hover && m_nAlpha > m_nNormalAlpha) {
    m_nAlpha = (2 * m_nAlpha + m_nNormalAlpha) / 3;
  }
  if (m_nAlpha == old) return false;
  UpdateRectangle(Rect(), true);
  SetRedrawFlag();
  return true;
}

void CMoveOverSprite::OnMouseMove(Point pt, MouseEvent& event) {
  CDialogControl::OnMouseMove(pt, event);
  if (PointIn(pt)) {
    // The exchange requests the capture only on the move that enters.
    if (!m_bHover.exchange(true)) SetMouseCapture();
  } else {
    m_bHover = false;
    ReleaseMouseCapture();
  }
}
