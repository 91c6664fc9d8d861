/*
 * Keeps a mark on the focused control. MoveSprite makes it opaque, then each RenderBaseLayer call
 * fades it one step and repaints through FocusRectangle, until the target goes or is hidden.
 */
#include "SFocusIndicate.h"

#include <algorithm>

#include "Application.h"
#include "TarnholtAssert.h"

void CSFocusIndicate::MoveSprite(int x, int y, int cx, int cy) {
  m_nAlpha = 255;
  // Called before the move, while the sprite still has its old rectangle.
  UpdateRectangle(Rect(), true);
  CSFocusIndicateBase::MoveSprite(Rect(x, y, cx, cy));
}

bool CSFocusIndicate::OnCreate() {
  if (!CSFocusIndicateBase::OnCreate()) return false;
  return m_imgKbd.LoadFile(g_App.m_ImageRes.GetResourcePath(L"kbd.png"));
}

bool CSFocusIndicate::RenderBaseLayer(unsigned int) {
  // The floor cuts the last step short: 39 goes to 32, not 27. An opacity already at or below 32
  // is left alone.
  if (m_nAlpha > kSettledAlpha) {
    m_nAlpha = std::max(m_nAlpha - kFadeStep, kSettledAlpha);
    m_bRedraw = true;
  }
  if (!m_pTarget || !m_pTarget->IsVisible(true)) {
    m_nAlpha = 0;
    ShowSprite(false);
  }
  if (!m_bRedraw) return false;
  if (m_BmpBase.m_pBuffer) std::fill_n(m_BmpBase.m_pBuffer, m_BmpBase.m_nTotalPixel, CPixel8());
  FocusRectangle(Rect(0, 0, int(m_BmpBase.m_nWidth), int(m_BmpBase.m_nHeight)));
  UpdateRectangle(Rect(), true);
  return true;
}

void CSFocusIndicate::FocusRectangle(Rect rect) {
  if (!m_BmpBase.m_pBuffer || rect.width <= kMinSide || rect.height <= kMinSide) return;
  TARNHOLT_ASSERT(rect.x >= 0 && rect.y >= 0 && rect.GetRight() <= int(m_BmpBase.m_nWidth) &&
                  rect.GetBottom() <= int(m_BmpBase.m_nHeight));
  g_App.m_ImageRes.BlendImage(&m_BmpBase, &m_imgKbd, 1, 1, true, Rect(), 256);
}
