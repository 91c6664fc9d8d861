#pragma once
// The toolkit-free core of the program's one owner-drawn window: the part of it that sprites
// reach through their window pointer, and that the render thread and the input routing build
// on. The toolkit frame derives from it and supplies the pure virtual parts; headless tests
// derive a fake. Nothing here includes a GUI header.
#include <atomic>
#include <list>
#include <vector>

#include <wx/sharedptr.h>
#include <wx/thread.h>

#include "Rect.h"
#include "SpriteMessage.h"

class CSprite;
class CMessageSprite;
class CPopupSprite;
class CTarnholtImage8;

// What the window shows for the pointer; the toolkit side maps each kind to a cursor.
enum class CursorKind {
  Blank,
  Arrow,
  Hand,
  IBeam,
  Cross,
  SizeNS,
  SizeWE,
  SizeNWSE,
  SizeNESW,
  HandMove,
};

class CRenderWindow {
 public:
  // One registered keyboard shortcut; records compare field by field.
  struct _REG_HOT_KEY_ {
    CMessageSprite* pSprite = nullptr;
    unsigned int nKeyCode = 0;
    bool bShift = false, bCtrl = false, bAlt = false;
    bool operator==(const _REG_HOT_KEY_&) const = default;
  };

  // The dirty-tile grid covers a canvas of up to 200 x 200 blocks of 64 x 64 pixels.
  static constexpr int kGridSide = 200;

  CRenderWindow();
  virtual ~CRenderWindow();
  CRenderWindow(const CRenderWindow&) = delete;
  CRenderWindow& operator=(const CRenderWindow&) = delete;

  // The render lock: the render thread holds it for a whole frame, and code on other threads
  // takes it around changes to the sprite tree and to pictures the compositor reads.
  void Lock(bool enter);

  // Marks every grid cell.
  void ResetUpdate();
  // Marks the cells under a rectangle of window (top) coordinates. Any thread.
  void UpdateRect(const Rect& rect);
  bool IsTileDirty(int column, int row) const;

  // Any thread: queues the record and has the user-interface thread woken for it.
  void PostSpriteMessage(wxSharedPtr<SPRITE_MES> mes);
  // User-interface thread: takes the record out of the queue and hands it to its target when
  // the target still lives. True when the target processed it.
  bool DeliverSpriteMessage(const SPRITE_MES* record);

  // User-interface thread only.
  void SetMouseCaptureSprite(CMessageSprite* sprite);
  // Removes the sprite from the capture list and tells it; ignored while a release runs.
  void ReleaseMouseCaptureSprite(CMessageSprite* sprite);
  const std::vector<CMessageSprite*>& GetMouseCaptures() const { return m_rgMouseCapture; }

  // The flags come in the order shift, alt, control. A record equal to one held is not added.
  void RegisterHotkey(CMessageSprite* sprite, unsigned int key, bool shift, bool alt, bool ctrl);
  // Drops every shortcut of an interactive sprite.
  void UnRegisterHotkey(CSprite* sprite);
  const std::vector<_REG_HOT_KEY_>& GetHotkeys() const { return m_rgHotkey; }

  CMessageSprite* GetFocus() const { return m_pFocus; }

  // Adds a top-level sprite (created without a parent) to the window, under the render lock.
  void AddTopSprite(CSprite* sprite);
  // A copy taken under the render lock.
  std::vector<CSprite*> GetTopSprites();

  virtual void SetCursorKind(CursorKind kind);
  CursorKind GetCursorKind() const { return m_nCursorKind; }

  // The tooltip at a logical point, built from a text or a copy of an image.
  virtual void ShowTipAt(int x, int y, const wchar_t* text, bool pointer, bool opaque, bool left) = 0;
  virtual void ShowTipAt(int x, int y, CTarnholtImage8* image) = 0;
  virtual void HideTip() = 0;
  // The popup stack: the top popup takes all input while it is open.
  virtual void Popup(CPopupSprite* popup) = 0;
  virtual void RemovePopup(CPopupSprite* popup) = 0;

  // Called by a dying sprite under the render lock: every reference the window holds to it
  // goes (top-level list, mouse captures, focus, hotkeys).
  void SpriteDestroyed(CSprite* sprite);

 protected:
  // Any thread: have the user-interface thread call DeliverSpriteMessage(record) later, in
  // the order of the calls.
  virtual void WakeForMessage(const SPRITE_MES* record) = 0;
  // The toolkit's mouse capture, held while any sprite holds a capture.
  virtual bool HasToolkitCapture() const = 0;
  virtual void CaptureToolkitMouse() = 0;
  virtual void ReleaseToolkitMouse() = 0;

  wxCriticalSection m_csRender;   // the render lock
  wxCriticalSection m_csMessage;  // guards m_rgMessage
  std::list<wxSharedPtr<SPRITE_MES>> m_rgMessage;  // posted, not yet delivered
  // Written by any thread without a lock, one byte per cell; cell (x, y) at y * 200 + x.
  std::atomic<unsigned char> m_rgUpdate[kGridSide * kGridSide];
  // The top-level sprites in the order they were added; guarded by the render lock.
  std::vector<CSprite*> m_rgTopSprite;
  std::vector<_REG_HOT_KEY_> m_rgHotkey;  // user-interface thread
  CMessageSprite* m_pFocus = nullptr;     // user-interface thread
  // In the order the sprites took the capture; user-interface thread.
  std::vector<CMessageSprite*> m_rgMouseCapture;
  bool m_bReleasingCapture = false;
  CursorKind m_nCursorKind = CursorKind::Arrow;
};

// The one window; set while it exists. Worker threads and sprites reach it through this.
extern CRenderWindow* g_pMainWindow;

// Holds the window's render lock for a scope; a null window holds nothing.
class CRenderLock {
 public:
  explicit CRenderLock(CRenderWindow* wnd) : m_pWnd(wnd) {
    if (m_pWnd) m_pWnd->Lock(true);
  }
  ~CRenderLock() {
    if (m_pWnd) m_pWnd->Lock(false);
  }
  CRenderLock(const CRenderLock&) = delete;
  CRenderLock& operator=(const CRenderLock&) = delete;

 private:
  CRenderWindow* m_pWnd;
};
