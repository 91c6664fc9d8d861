#include "ClickWave.h"

#include <algorithm>
#include <cmath>

#include "RenderThread.h"
#include "RenderWindow.h"

bool CClickWave::Create(CSprite* pParent, CRenderWindow* pWnd, unsigned int nID, Rect rect, int nZOrder) {
  m_Animation.dwStart = GetRenderTick();
  m_Animation.dwEnd = m_Animation.dwStart + kDuration;
  return CSprite::Create(pParent, pWnd, nID, rect, nZOrder);
}

bool CClickWave::OnRender(unsigned int tick) {
  CSpriteLock lock(this);
  if (!RecreateCavas()) return false;
  // 255 at the start, falling to 0.
  int f = std::clamp(255 - GetCurretAlpha(tick), 0, 255);
  // By signed difference: the tick clock wraps, and a wave that started just before the wrap
  // must not end at once.
  if (int32_t(tick - m_Animation.dwEnd) >= 0) {
    UpdateRectangle(Rect(), true);
    if (m_pTopWnd) m_pTopWnd->DeleteMe(this);
    f = 0;
  }
  const double outer = kStartRadius + (255 - f) * kGrowth / 256, inner = outer - kRingWidth;
  const double cx = m_BmpBase.m_nWidth / 2.0, cy = m_BmpBase.m_nHeight / 2.0;
  const CPixel8 ring(255, 255, 255, uint8_t(f / 4));
  for (uint32_t y = 0; y < m_BmpBase.m_nHeight; ++y) {
    CPixel8* p = m_BmpBase.GetBuffer(0, y);
    const double dy = y - cy;
    for (uint32_t x = 0; x < m_BmpBase.m_nWidth; ++x, ++p) {
      const double dx = x - cx;
      const double d = std::sqrt(dx * dx + dy * dy);
      *p = inner < d && d < outer ? ring : CPixel8();
    }
  }
  UpdateRectangle(Rect(), true);
  return true;
}
