/*
 * Keeps the hover state and the mouse capture in step, and eases the opacity towards the matching
 * value.
 */
#include "MoveOverSprite.h"

void CMoveOverSprite::OnMouseMove(Point pt, MouseEvent& event) {
  CDialogControl::OnMouseMove(pt, event);
  if (PointIn(pt)) {
    m_bMouseOver = true;
    SetMouseCapture();
  } else {
    m_bMouseOver = false;
    ReleaseMouseCapture();
  }
}

bool CMoveOverSprite::RenderBaseLayer(unsigned int) {
  if (m_nAlpha == 0) m_nAlpha = m_nRestAlpha;
  const int target = m_bMouseOver ? m_nHoverAlpha : m_nRestAlpha;
  // Integer division shapes the steps: from 192 towards 255 it gives 213, 227, 236 and settles at
  // 253.
  const int alpha = (2 * m_nAlpha + target) / 3;
  if (alpha == m_nAlpha) return false;
  m_nAlpha = alpha;
  UpdateRectangle(Rect(), true);
  m_bRedraw = true;
  return true;
}
