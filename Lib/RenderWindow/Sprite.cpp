#include "Sprite.h"

#include <algorithm>
#include <cstring>

#include "BlendRun.h"
#include "BlendTable.h"
#include "MemIDList.h"
#include "MessageSprite.h"
#include "RenderWindow.h"
#include "TarnholtAssert.h"

CMessageSprite* AsMessageSprite(CSprite* sprite) {
  return sprite && (sprite->m_nClassID & SPRITE_KIND_INTERACTIVE) ? static_cast<CMessageSprite*>(sprite)
                                                                  : nullptr;
}

CSpriteLock::CSpriteLock(CSprite* sprite) : m_pSprite(sprite), m_pWnd(sprite->LiveWindow()) {
  if (m_pWnd) m_pWnd->Lock(true);
  m_pSprite->m_csSprite.Enter();
}

CSpriteLock::~CSpriteLock() {
  m_pSprite->m_csSprite.Leave();
  if (m_pWnd) m_pWnd->Lock(false);
}

CSprite::CSprite() = default;

CSprite::~CSprite() {
  // A sprite that was not deleted (a member, or one on the stack) leaves only now.
  Unlink();
  CSprite::Free(true);
}

void CSprite::operator delete(CSprite* sprite, std::destroying_delete_t) {
  sprite->Unlink();
  void* const whole = dynamic_cast<void*>(sprite);
  sprite->~CSprite();
  ::operator delete(whole);
}

CRenderWindow* CSprite::LiveWindow() const {
  // Once the window has gone (shutdown), no frame is drawn and nobody holds references.
  return g_pMainWindow ? m_pTopWnd : nullptr;
}

void CSprite::Unlink() {
  CRenderWindow* const wnd = LiveWindow();
  CRenderLock lock(wnd);
  if (wnd) wnd->SpriteDestroyed(this);
  if (m_pParent) std::erase(m_pParent->m_rgpChild, this);
  m_pParent = nullptr;
  if (g_pMainWindow) g_MemID.InvalidMemory(m_nMemID);
}

bool CSprite::Create(CSprite* pParent, CRenderWindow* pWnd, unsigned int nID, Rect rect, int nZOrder) {
  TARNHOLT_ASSERT(pWnd || pParent);
  TARNHOLT_ASSERT(rect.width >= 0 && rect.height >= 0);
  m_pParent = pParent;
  m_pTopWnd = pWnd ? pWnd : (pParent ? pParent->m_pTopWnd : nullptr);
  m_nID = nID;
  m_rectInParent = Rect(rect.x, rect.y, std::max(rect.width, 0), std::max(rect.height, 0));
  m_nZOrder = uint32_t(nZOrder);
  m_rgpChild.reserve(32);
  if (!RecreateCavas() || !OnCreate()) return false;
  // A sprite created again keeps one id: the old one would let its address look alive after
  // it dies.
  g_MemID.InvalidMemory(m_nMemID);
  m_nMemID = g_MemID.RegisterMemory(this);
  return true;
}

bool CSprite::IsVisible(bool bWithParents) const {
  // A parent that is no longer registered does not hide its children.
  if (bWithParents && m_pParent && g_MemID.IsMemValid(static_cast<const void*>(m_pParent)) &&
      !m_pParent->IsVisible(true)) {
    return false;
  }
  return m_bVisible;
}

void CSprite::ShowSprite(bool bShow) {
  CRenderLock lock(LiveWindow());
  m_bVisible = bShow;
  if (bShow) {
    m_bRedraw = true;
    return;
  }
  // The area is composed again without the sprite.
  if (m_chDirty.m_pBuffer) UpdateRectangle(Rect(), true);
  FreeBaseCache();
}

bool CSprite::PointIn(Point client) const {
  return Rect(0, 0, m_rectInParent.width, m_rectInParent.height).Contains(client);
}

void CSprite::MoveSprite(const Rect& rect) {
  TARNHOLT_ASSERT(rect.width >= 0 && rect.height >= 0);
  // The compositor reads the rectangle under the render lock.
  CRenderLock lock(LiveWindow());
  const Rect old = m_rectInParent;
  m_rectInParent = Rect(rect.x, rect.y, std::max(rect.width, 0), std::max(rect.height, 0));
  m_bRedraw = true;
  // The place the sprite leaves must be composed again, or its old picture stays there.
  if (old != m_rectInParent && m_BmpBase.m_pBuffer && !old.IsEmpty()) {
    if (m_pParent) {
      m_pParent->UpdateRectangle(old, true);
    } else if (m_pTopWnd) {
      m_pTopWnd->UpdateRect(old);
    }
  }
}

void CSprite::MoveSprite(int x, int y, int cx, int cy) { MoveSprite(Rect(x, y, cx, cy)); }

Rect CSprite::GetFocusRectangle() { return Rect(); }

bool CSprite::OnCreate() { return true; }

bool CSprite::InValidRectangle(Rect) { return true; }

bool CSprite::RenderBaseLayer(unsigned int) { return false; }

Point CSprite::ClientToParent(Point p) const { return p + m_rectInParent.GetTopLeft(); }
Rect CSprite::ClientToParent(Rect r) const { return r.Offset(m_rectInParent.GetTopLeft()); }
Point CSprite::ParentToClient(Point p) const { return p - m_rectInParent.GetTopLeft(); }
Rect CSprite::ParentToClient(Rect r) const { return r.Offset(Point() - m_rectInParent.GetTopLeft()); }

Point CSprite::ClientToTop(Point p) const {
  for (const CSprite* s = this; s; s = s->m_pParent) p = s->ClientToParent(p);
  return p;
}
Rect CSprite::ClientToTop(Rect r) const { return Rect(ClientToTop(r.GetTopLeft()), r.GetSize()); }
Point CSprite::TopToClient(Point p) const { return p - ClientToTop(Point()); }
Rect CSprite::TopToClient(Rect r) const { return Rect(TopToClient(r.GetTopLeft()), r.GetSize()); }

bool CSprite::RecreateCavas() {
  const int w = m_rectInParent.width, h = m_rectInParent.height;
  if (m_BmpBase.m_pBuffer && int(m_BmpBase.m_nWidth) == w && int(m_BmpBase.m_nHeight) == h &&
      m_chDirty.m_pBuffer) {
    return true;
  }
  if (w <= 0 || h <= 0) {
    // A sprite shrunk to nothing must not go on showing its old picture.
    FreeCanvas();
    m_chDirty.Free();
    return true;
  }
  if (!m_chDirty.Create(uint32_t(w + SPRITE_TILE - 1) / SPRITE_TILE,
                        uint32_t(h + SPRITE_TILE - 1) / SPRITE_TILE) ||
      !m_BmpBase.Create(uint32_t(w), uint32_t(h))) {
    return false;
  }
  std::fill_n(m_BmpBase.m_pBuffer, m_BmpBase.m_nTotalPixel, CPixel8());
  UpdateRectangle(Rect(), true);
  m_bRedraw = true;
  return true;
}

bool CSprite::OnRender(unsigned int tick) {
  if (tick == 0) m_bRedraw = true;
  CSpriteLock lock(this);
  if (!RecreateCavas()) return false;
  if (m_chDirty.m_pBuffer) std::memset(m_chDirty.m_pBuffer, m_bRedraw ? 1 : 0, m_chDirty.m_nBufferSize);
  bool changed = false;
  for (CSprite* child : m_rgpChild) {
    TARNHOLT_ASSERT(child);
    if (child && child->IsVisible(false) && child->OnRender(tick)) changed = true;
  }
  const bool result = RenderBaseLayer(tick);
  m_bRedraw = false;
  return result || changed;
}

void CSprite::UpdateRectangle(Rect rect, bool bDirty) {
  // The render thread reads and clears the marks under the render lock.
  CRenderLock lock(LiveWindow());
  if (!m_chDirty.m_pBuffer) return;
  if (rect.width == 0) {
    rect = Rect(0, 0, m_rectInParent.width, m_rectInParent.height);
    if (rect.width == 0) return;
  }
  const int mapW = int(m_chDirty.m_nWidth), mapH = int(m_chDirty.m_nHeight);
  int tx0 = rect.GetLeft() / SPRITE_TILE, ty0 = rect.GetTop() / SPRITE_TILE;
  int tx1 = (rect.GetRight() + SPRITE_TILE - 1) / SPRITE_TILE;
  int ty1 = (rect.GetBottom() + SPRITE_TILE - 1) / SPRITE_TILE;
  if (tx1 < 0 || ty1 < 0) return;
  tx0 = std::max(tx0, 0);
  ty0 = std::max(ty0, 0);
  if (tx0 >= mapW || ty0 >= mapH) return;
  tx1 = std::min(tx1, mapW);
  ty1 = std::min(ty1, mapH);
  for (int y = ty0; y < ty1; ++y) std::memset(m_chDirty.GetBuffer(uint32_t(tx0), uint32_t(y)), bDirty ? 1 : 0, size_t(tx1 - tx0));
  // The change shows through every ancestor, so they are marked dirty even when this call
  // cleared.
  if (m_pParent) {
    m_pParent->UpdateRectangle(ClientToParent(rect), true);
  } else if (m_pTopWnd) {
    m_pTopWnd->UpdateRect(ClientToParent(rect));
  }
}

unsigned char CSprite::GetBlendAlpha() const {
  if (!m_pParent) return static_cast<unsigned char>(m_nAlpha);
  return static_cast<unsigned char>(m_nAlpha * m_pParent->GetBlendAlpha() / 255);
}

namespace {
// Merge mode 1: light pixels are first exclusive-ored with what lies below, then blended.
void BlendRowsXorLight(const CTarnholtImage8& from, CTarnholtImage8* pCanvas, const Rect& src, Point dst,
                       unsigned A) {
  const unsigned char* const fwdA = g_pFwdBlendTab + A * 256;
  for (int y = 0; y < src.height; ++y) {
    const CPixel8* s = from.GetBuffer(uint32_t(src.x), uint32_t(src.y + y));
    CPixel8* d = pCanvas->GetBuffer(uint32_t(dst.x), uint32_t(dst.y + y));
    for (int x = 0; x < src.width; ++x, ++s, ++d) {
      const unsigned a = fwdA[s->a];
      if (a == 0) continue;
      CPixel8 c = *s;
      if (c.GetGray2() > 192) {
        c.b ^= d->b;
        c.g ^= d->g;
        c.r ^= d->r;
      }
      BlendOverPixel(d, c, a);
    }
  }
}
}  // namespace

// A block's rows of a sprite picture lie a picture's width apart, too short a run each for the
// processor to fetch ahead by itself; the blend asks for the row this many below while it works.
constexpr int kRowsAhead = 4;

void CSprite::BlendInto(CTarnholtImage8* pCanvas, const Rect& src, Point dst) const {
  const unsigned A = GetBlendAlpha();
  if (A == 0) return;
  if (m_nMergeMode != 0) {
    BlendRowsXorLight(m_BmpBase, pCanvas, src, dst, A);
    return;
  }
  const BlendRunFn blend = ChosenBlendRun();
  const int bytes = src.width * int(sizeof(CPixel8));
  for (int y = 0; y < src.height; ++y) {
    if (y + kRowsAhead < src.height) {
      const char* const ahead =
          reinterpret_cast<const char*>(m_BmpBase.GetBuffer(uint32_t(src.x), uint32_t(src.y + y + kRowsAhead)));
      for (int b = 0; b < bytes; b += 64) __builtin_prefetch(ahead + b);
      __builtin_prefetch(ahead + bytes - 1);
    }
    blend(pCanvas->GetBuffer(uint32_t(dst.x), uint32_t(dst.y + y)),
          m_BmpBase.GetBuffer(uint32_t(src.x), uint32_t(src.y + y)), src.width, A);
  }
}

void CSprite::MergeBlock(CTarnholtImage8* pCanvas, int left, int top, int right, int bottom, bool bTop,
                         const Rect& rcParent) {
  TARNHOLT_ASSERT(pCanvas);
  if (!g_pFwdBlendTab || !g_pBkBlendTab || !m_BmpBase.m_pBuffer || !pCanvas || !pCanvas->m_pBuffer) return;
  const int W = int(m_BmpBase.m_nWidth), H = int(m_BmpBase.m_nHeight);
  Rect R = bTop ? TopToClient(Rect(left, top, right - left, bottom - top)) : ParentToClient(rcParent);
  if (R.GetLeft() > W || R.GetTop() > H || R.GetRight() < 0 || R.GetBottom() < 0) return;
  if (bTop) {
    CorrectRect(&R, 0, 0, W, H);
  } else {
    // The destination moves with each clipped edge.
    if (R.GetLeft() < 0) {
      left -= R.GetLeft();
      const int r = R.GetRight();
      R.SetLeft(0);
      R.SetRight(r);
    }
    if (R.GetTop() < 0) {
      top -= R.GetTop();
      const int b = R.GetBottom();
      R.SetTop(0);
      R.SetBottom(b);
    }
    if (R.GetRight() > W) {
      right -= R.GetRight() - W;
      R.SetRight(W);
    }
    if (R.GetBottom() > H) {
      bottom -= R.GetBottom() - H;
      R.SetBottom(H);
    }
  }
  if (R.width <= 0 || R.height <= 0) return;
  Rect D = bTop ? ClientToTop(R) : Rect(left, top, right - left, bottom - top);
  // The destination must lie in the canvas; a caller's region outside it is a programming
  // error that must not write past the pixels.
  Rect src = R;
  const Rect canvas(0, 0, int(pCanvas->m_nWidth), int(pCanvas->m_nHeight));
  const Rect clipped = D.Intersection(canvas);
  TARNHOLT_ASSERT(clipped == D);
  src.Offset(clipped.x - D.x, clipped.y - D.y);
  src.width = std::min(clipped.width, src.width);
  src.height = std::min(clipped.height, src.height);
  if (!clipped.IsEmpty() && InValidRectangle(R)) BlendInto(pCanvas, src, clipped.GetTopLeft());
  for (CSprite* child : m_rgpChild) {
    TARNHOLT_ASSERT(child);
    if (!child || !g_MemID.IsMemValid(static_cast<const void*>(child)) || !child->IsVisible(false) ||
        child->m_bRemoved) {
      continue;
    }
    if (bTop) {
      child->MergeBlock(pCanvas, left, top, right, bottom, true, Rect());
    } else {
      child->MergeBlock(pCanvas, left, top, right, bottom, false, R);
    }
  }
  UpdateRectangle(R, false);
}

void CSprite::FreeCanvas() { m_BmpBase.Free(); }

void CSprite::FreeBaseCache() {
  CSpriteLock lock(this);
  FreeCanvas();
  for (CSprite* child : m_rgpChild) {
    if (g_MemID.IsMemValid(static_cast<const void*>(child))) child->FreeBaseCache();
  }
}

void CSprite::FreeBmpIfInvisible() {
  if (IsVisible(true)) return;
  FreeCanvas();
  for (CSprite* child : m_rgpChild) child->FreeBmpIfInvisible();
}

void CSprite::Free(bool bFlag) {
  FreeCanvas();
  m_chDirty.Free();
  // The list is taken out first, under the render lock that frames walk it under: a child
  // deleted here unlinks itself from it.
  std::vector<CSprite*> children;
  {
    CRenderLock lock(LiveWindow());
    children.swap(m_rgpChild);
  }
  for (CSprite* child : children) {
    TARNHOLT_ASSERT(child);
    if (!child) continue;
    child->Free(bFlag);
    if (child->m_bAutoDelete) {
      delete child;
    } else if (child->m_pParent == this) {
      // A child that outlives the list must not reach back into this sprite later.
      child->m_pParent = nullptr;
    }
  }
}

CSprite* CSprite::GetChildById(unsigned int nID) const {
  for (CSprite* child : m_rgpChild) {
    if (child->m_nID == nID) return child;
  }
  return nullptr;
}

void CSprite::BuildFocusTable(std::vector<CMessageSprite*>* pTable) const {
  TARNHOLT_ASSERT(pTable);
  if (!pTable) return;
  for (CSprite* child : m_rgpChild) {
    const bool visible = child->IsVisible(true);
    CMessageSprite* const interactive = AsMessageSprite(child);
    if (interactive && visible && interactive->AcceptFocus()) pTable->push_back(interactive);
    if (visible) child->BuildFocusTable(pTable);
  }
}

CAnimationSprite::CAnimationSprite() { m_nClassID |= SPRITE_KIND_ANIMATION; }

int CAnimationSprite::GetCurretAlpha(unsigned int tick) const {
  const int32_t elapsed = int32_t(tick - m_Animation.dwStart);
  const uint32_t span = m_Animation.dwEnd - m_Animation.dwStart;
  if (elapsed <= 0) return span == 0 && elapsed == 0 ? 256 : 0;
  if (uint32_t(elapsed) >= span) return 256;
  return int(double(elapsed) / double(span) * 256.0);
}
