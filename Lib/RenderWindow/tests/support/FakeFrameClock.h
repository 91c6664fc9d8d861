#pragma once
// Drives the render step in tests: a render tick the test moves by hand and frames that call
// OnRender(tick) as the render thread does, under the window's render lock. Ticks wrap at
// 2^32 like the real clock. While the fake clock lives, GetRenderTick() reads its tick, so
// code that starts a fade or a timer on the render clock starts it on the fake one; the
// clock before it comes back when it goes (fake clocks nest).
#include <cstdint>

#include "MemIDList.h"
#include "RenderThread.h"
#include "RenderWindow.h"
#include "Sprite.h"

class CFakeFrameClock {
 public:
  explicit CFakeFrameClock(CRenderWindow& wnd, uint32_t start = 1000)
      : m_Wnd(wnd), m_nTick(start), m_pOuter(s_pInnermost) {
    s_pInnermost = this;
    HoldRenderTick(m_nTick);
  }
  ~CFakeFrameClock() {
    s_pInnermost = m_pOuter;
    if (m_pOuter) {
      HoldRenderTick(m_pOuter->m_nTick);
    } else {
      ReleaseRenderTick();
    }
  }
  CFakeFrameClock(const CFakeFrameClock&) = delete;
  CFakeFrameClock& operator=(const CFakeFrameClock&) = delete;

  uint32_t Now() const { return m_nTick; }
  void Set(uint32_t tick) {
    m_nTick = tick;
    HoldRenderTick(m_nTick);
  }
  void Advance(uint32_t ms) { Set(m_nTick + ms); }

  // One frame over the window's top-level sprites that are registered, visible by their own
  // flag and not removed; true when any reported a change.
  bool RenderFrame() {
    CRenderLock lock(&m_Wnd);
    bool changed = false;
    for (CSprite* sprite : m_Wnd.GetTopSprites()) {
      if (g_MemID.IsMemValid(static_cast<const void*>(sprite)) && sprite->IsVisible(false) &&
          !sprite->m_bRemoved && sprite->OnRender(m_nTick)) {
        changed = true;
      }
    }
    return changed;
  }
  // One frame of a single sprite tree, whether or not it is in the window's list.
  bool Render(CSprite& sprite) {
    CRenderLock lock(&m_Wnd);
    return sprite.OnRender(m_nTick);
  }
  // frames frames, the clock moving by step before each; true when any frame changed.
  bool RunFrames(int frames, uint32_t step = 50) {
    bool changed = false;
    for (int i = 0; i < frames; ++i) {
      Advance(step);
      if (RenderFrame()) changed = true;
    }
    return changed;
  }

 private:
  CRenderWindow& m_Wnd;
  uint32_t m_nTick;
  CFakeFrameClock* m_pOuter;
  static inline CFakeFrameClock* s_pInnermost = nullptr;
};
