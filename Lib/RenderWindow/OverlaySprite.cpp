/*
 * Redraws an overlay on request by clearing its canvas and filling it from a picture or a tool.
 * The cursor sprite builds on this: SetCursor swaps the picture, MoveCursor places it by its hot
 * spot, and each rendered frame counts towards hiding it. ToolSetCursor works apart from both, on
 * the window's own cursor.
 */
#include "OverlaySprite.h"

#include <algorithm>

#include "Application.h"
#include "RenderWindow.h"

void CSOverlay::SetInterface(CTarnholtImage8* pImage, ISOverlayDraw* pDraw) {
  CSpriteLock lock(this);
  m_pImage = pImage;
  m_pDraw = pDraw;
}

bool CSOverlay::RenderBaseLayer(unsigned int tick) {
  if (!m_bRedraw || !m_BmpBase.m_pBuffer) return false;
  std::fill_n(m_BmpBase.m_pBuffer, m_BmpBase.m_nTotalPixel, CPixel8());
  if (m_pImage) {
    g_App.m_ImageRes.BlendImage(&m_BmpBase, m_pImage, 0, 0, true, Rect(), 256);
  } else if (m_pDraw) {
    m_pDraw->OnRender(&m_BmpBase, tick);
  }
  UpdateRectangle(Rect(), true);
  return true;
}

void CCursorSprite::SetCursor(CTarnholtImage8* pImage, Point ptHotSpot) {
  if (pImage != m_pImage) {
    m_ptHotSpot = ptHotSpot;
    SetInterface(pImage, nullptr);
    SetRedrawFlag();
  }
  if (pImage) m_nIdleFrames = 0;
}

void CCursorSprite::MoveCursor(Point pt) {
  if (!m_pImage) return;
  // Has to come before the move, while the sprite's rectangle still names the area being left.
  UpdateRectangle(Rect(), true);
  // With the hot spot at (4, 2), a pointer at (100, 50) puts the corner at (96, 48).
  MoveSprite(pt.x - m_ptHotSpot.x, pt.y - m_ptHotSpot.y, int(m_pImage->m_nWidth), int(m_pImage->m_nHeight));
  SetRedrawFlag();
}

bool CCursorSprite::RenderBaseLayer(unsigned int tick) {
  // The count is raised first, so the 31st frame without a new SetCursor hides the pointer.
  if (m_pImage && ++m_nIdleFrames > kIdleFrames) {
    SetCursor(nullptr, Point(0, 0));
    m_nIdleFrames = 0;
  }
  return CSOverlay::RenderBaseLayer(tick);
}

void ToolSetCursor(int nCursor) {
  // By id: the toolkit's stock cursors and the drawn ones.
  static constexpr CursorKind kKinds[] = {
      CursorKind::Lasso,   CursorKind::LassoAdd, CursorKind::LassoSubtract, CursorKind::LassoIntersect,
      CursorKind::Sizing,  CursorKind::SizeNWSE, CursorKind::SizeNESW,      CursorKind::SizeNS,
      CursorKind::SizeWE,  CursorKind::Hand,     CursorKind::Crop,          CursorKind::Rotate,
      CursorKind::IBeam,   CursorKind::Pencil,   CursorKind::WandAdd,       CursorKind::WandSubtract,
      CursorKind::Brush,   CursorKind::BrushFore, CursorKind::BrushBack,    CursorKind::Cross,
      CursorKind::Erase,   CursorKind::PickBlue, CursorKind::PickRed,       CursorKind::PickGreen,
      CursorKind::Drop,    CursorKind::HandMove,
  };
  static_assert(std::size(kKinds) == 26);
  if (!g_pMainWindow) return;
  // As unsigned, -1 becomes a huge number, so one comparison rejects ids on both sides of the
  // table.
  const unsigned id = unsigned(nCursor);
  g_pMainWindow->SetCursorKind(id < std::size(kKinds) ? kKinds[id] : CursorKind::Arrow);
}
