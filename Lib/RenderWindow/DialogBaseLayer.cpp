/*
 * Turns a copy of the canvas into a darkened grey picture, with m_bRedraw telling OnRender that
 * there is something to announce.
 */
#include "DialogBaseLayer.h"

#include "RenderWindow.h"
#include "TarnholtAssert.h"

void CDialogBaseLayer::Prepare(CTarnholtImage8* pCurCavas) {
  TARNHOLT_ASSERT(pCurCavas);
  // Held throughout, so that no frame shows the copy half converted.
  CSpriteLock lock(this);
  if (!m_BmpBase.DuplicateFrom(pCurCavas)) return;
  for (uint32_t i = 0; i < m_BmpBase.m_nTotalPixel; ++i) {
    CPixel8& p = m_BmpBase.m_pBuffer[i];
    const uint8_t v = uint8_t(p.GetGray2() / 2);
    p = CPixel8(v, v, v, 255);
  }
  m_bRedraw = true;
}

bool CDialogBaseLayer::OnRender(unsigned int) {
  CSpriteLock lock(this);
  if (!m_BmpBase.m_pBuffer || !m_bRedraw) return false;
  UpdateRectangle(Rect(), true);
  m_bRedraw = false;
  return true;
}
