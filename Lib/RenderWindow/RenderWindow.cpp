#include "RenderWindow.h"

#include <algorithm>

#include "MemIDList.h"
#include "MessageSprite.h"
#include "Sprite.h"
#include "TarnholtAssert.h"

CRenderWindow* g_pMainWindow = nullptr;

CRenderWindow::CRenderWindow() {
  for (auto& cell : m_rgUpdate) cell.store(1, std::memory_order_relaxed);
  m_rgTopSprite.reserve(32);
}

CRenderWindow::~CRenderWindow() {
  // The sprites deleted below must not call back into a window that is half gone.
  if (g_pMainWindow == this) g_pMainWindow = nullptr;
  std::vector<CSprite*> top;
  {
    wxCriticalSectionLocker lock(m_csRender);
    top.swap(m_rgTopSprite);
  }
  for (CSprite* sprite : top) {
    if (sprite->m_bAutoDelete && g_MemID.IsMemValid(static_cast<const void*>(sprite))) delete sprite;
  }
  wxCriticalSectionLocker lock(m_csMessage);
  m_rgMessage.clear();
}

void CRenderWindow::Lock(bool enter) {
  if (enter) {
    m_csRender.Enter();
  } else {
    m_csRender.Leave();
  }
}

void CRenderWindow::ResetUpdate() {
  wxCriticalSectionLocker lock(m_csRender);
  for (auto& cell : m_rgUpdate) cell.store(1, std::memory_order_relaxed);
}

void CRenderWindow::UpdateRect(const Rect& rect) {
  int x1 = rect.GetLeft() / SPRITE_TILE, y1 = rect.GetTop() / SPRITE_TILE;
  int x2 = (rect.GetRight() + SPRITE_TILE - 1) / SPRITE_TILE;
  int y2 = (rect.GetBottom() + SPRITE_TILE - 1) / SPRITE_TILE;
  if (x2 < 0 || y2 < 0) return;
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  if (x1 >= kGridSide || y1 >= kGridSide) return;
  x2 = std::min(x2, kGridSide);
  y2 = std::min(y2, kGridSide);
  for (int y = y1; y < y2; ++y) {
    for (int x = x1; x < x2; ++x) m_rgUpdate[y * kGridSide + x].store(1, std::memory_order_relaxed);
  }
}

bool CRenderWindow::IsTileDirty(int column, int row) const {
  if (column < 0 || row < 0 || column >= kGridSide || row >= kGridSide) return false;
  return m_rgUpdate[row * kGridSide + column].load(std::memory_order_relaxed) != 0;
}

void CRenderWindow::PostSpriteMessage(wxSharedPtr<SPRITE_MES> mes) {
  TARNHOLT_ASSERT(mes);
  if (!mes) return;
  {
    wxCriticalSectionLocker lock(m_csMessage);
    m_rgMessage.push_back(mes);
  }
  WakeForMessage(mes.get());
}

bool CRenderWindow::DeliverSpriteMessage(const SPRITE_MES* record) {
  // Announcements that arrive after the window has finished closing find nobody.
  if (!g_pMainWindow || !record) return false;
  wxSharedPtr<SPRITE_MES> mes;
  {
    wxCriticalSectionLocker lock(m_csMessage);
    const auto it = std::find_if(m_rgMessage.begin(), m_rgMessage.end(),
                                 [record](const wxSharedPtr<SPRITE_MES>& m) { return m.get() == record; });
    if (it == m_rgMessage.end()) return false;
    mes = *it;
    m_rgMessage.erase(it);
  }
  // The id, not the address: another sprite may live where a destroyed target did.
  if (!mes->pTarget || !g_MemID.IsMemValid(mes->nTargetMemID)) return false;
  // Outside the lock, so the handler may post again.
  mes->pTarget->ProcessMessage(mes);
  return true;
}

void CRenderWindow::SetMouseCaptureSprite(CMessageSprite* sprite) {
  TARNHOLT_ASSERT(sprite);
  if (!sprite || std::find(m_rgMouseCapture.begin(), m_rgMouseCapture.end(), sprite) != m_rgMouseCapture.end()) {
    return;
  }
  m_rgMouseCapture.push_back(sprite);
  if (!HasToolkitCapture()) CaptureToolkitMouse();
}

void CRenderWindow::ReleaseMouseCaptureSprite(CMessageSprite* sprite) {
  TARNHOLT_ASSERT(sprite);
  if (!sprite || m_bReleasingCapture) return;
  const auto it = std::find(m_rgMouseCapture.begin(), m_rgMouseCapture.end(), sprite);
  if (it == m_rgMouseCapture.end()) return;
  m_bReleasingCapture = true;
  if (m_rgMouseCapture.size() == 1 && HasToolkitCapture()) ReleaseToolkitMouse();
  m_rgMouseCapture.erase(it);
  sprite->OnLossMouseCapture();
  m_bReleasingCapture = false;
}

void CRenderWindow::RegisterHotkey(CMessageSprite* sprite, unsigned int key, bool shift, bool alt, bool ctrl) {
  TARNHOLT_ASSERT(sprite);
  if (!sprite) return;
  const _REG_HOT_KEY_ record{sprite, key, shift, ctrl, alt};
  if (std::find(m_rgHotkey.begin(), m_rgHotkey.end(), record) == m_rgHotkey.end()) m_rgHotkey.push_back(record);
}

void CRenderWindow::UnRegisterHotkey(CSprite* sprite) {
  if (!AsMessageSprite(sprite)) return;
  std::erase_if(m_rgHotkey, [sprite](const _REG_HOT_KEY_& r) { return static_cast<CSprite*>(r.pSprite) == sprite; });
}

void CRenderWindow::AddTopSprite(CSprite* sprite) {
  TARNHOLT_ASSERT(sprite && !sprite->GetParent());
  if (!sprite) return;
  wxCriticalSectionLocker lock(m_csRender);
  m_rgTopSprite.push_back(sprite);
}

std::vector<CSprite*> CRenderWindow::GetTopSprites() {
  wxCriticalSectionLocker lock(m_csRender);
  return m_rgTopSprite;
}

void CRenderWindow::SetCursorKind(CursorKind kind) { m_nCursorKind = kind; }

void CRenderWindow::SpriteDestroyed(CSprite* sprite) {
  wxCriticalSectionLocker lock(m_csRender);
  std::erase(m_rgTopSprite, sprite);
  UnRegisterHotkey(sprite);
  if (static_cast<CSprite*>(m_pFocus) == sprite) m_pFocus = nullptr;
  const auto captured = std::find_if(m_rgMouseCapture.begin(), m_rgMouseCapture.end(),
                                     [sprite](CMessageSprite* s) { return static_cast<CSprite*>(s) == sprite; });
  if (captured != m_rgMouseCapture.end()) {
    // A dying sprite is not told it lost the capture.
    m_rgMouseCapture.erase(captured);
    if (m_rgMouseCapture.empty() && HasToolkitCapture()) ReleaseToolkitMouse();
  }
}
