#pragma once
// The visible element: a rectangle with its own 8-bit canvas, a parent, children drawn above
// it and an opacity, composed into the window canvas by the render thread. Sprites are built,
// changed and destroyed on the user-interface thread; the render thread calls OnRender and
// MergeBlock while it holds the window's render lock.
//
// Coordinates: client (the sprite's own canvas, (0, 0) at its top-left), parent (the parent's
// client coordinates, in which m_rectInParent lies) and top (the window canvas; the parent
// coordinates of a top-level sprite).
#include <atomic>
#include <cstdint>
#include <new>
#include <vector>

#include <wx/thread.h>

#include "Channel.h"
#include "Rect.h"
#include "TarnholtImage.h"

class CRenderWindow;
class CMessageSprite;

// GCC 12 pairs every new with the plain delete and takes CSprite's destroying delete for a
// mismatch wherever it sees both.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

// Kind bits of m_nClassID. Code tests a bit before it treats a sprite as that kind.
inline constexpr uint32_t SPRITE_KIND_ANIMATION = 0x1;
inline constexpr uint32_t SPRITE_KIND_INTERACTIVE = 0x2;  // a CMessageSprite
inline constexpr uint32_t SPRITE_KIND_POPUP = 0x8;
inline constexpr uint32_t SPRITE_KIND_MENU = 0x10;
inline constexpr uint32_t SPRITE_KIND_DIALOG = 0x20;
inline constexpr uint32_t SPRITE_KIND_FILTER_DIALOG = 0x40;
inline constexpr uint32_t SPRITE_KIND_EDIT_PAGE = 0x200;
inline constexpr uint32_t SPRITE_KIND_MASK_PAGE = 0x400;
inline constexpr uint32_t SPRITE_KIND_KEEPDROP_PAGE = 0x800;
inline constexpr uint32_t SPRITE_KIND_ALBUM_PAGE = 0x4000 | 0x8000;
inline constexpr uint32_t SPRITE_KIND_ABOUT_BOX = 0x10000;

// Side of the square canvas block that one dirty-map byte stands for.
inline constexpr int SPRITE_TILE = 64;

class CSprite {
 public:
  CSprite();
  virtual ~CSprite();
  CSprite(const CSprite&) = delete;
  CSprite& operator=(const CSprite&) = delete;
  // Deleting a sprite takes it out of the tree under the render lock before any derived part
  // is destroyed: the render thread may be about to draw it. A sprite the render thread can
  // reach lives on the heap (or inside one that does) for this reason.
  static void operator delete(CSprite* sprite, std::destroying_delete_t);
  // The global forms, declared beside it so that new and delete pair up.
  static void* operator new(size_t size) { return ::operator new(size); }
  static void* operator new(size_t size, const std::nothrow_t&) noexcept { return ::operator new(size, std::nothrow); }
  static void* operator new(size_t, void* where) noexcept { return where; }
  static void operator delete(void* p) { ::operator delete(p); }
  static void operator delete(void* p, const std::nothrow_t&) noexcept { ::operator delete(p, std::nothrow); }
  static void operator delete(void*, void*) noexcept {}

  // The render step, once per frame for a visible sprite: brings the canvas up to date and
  // renders the visible children; true when anything changed. A tick of 0 asks for a full
  // redraw.
  virtual bool OnRender(unsigned int tick);
  // Stores the rectangle (under the render lock) and asks for a redraw; the next frame rebuilds
  // the canvas when the size changed.
  virtual void MoveSprite(const Rect& rect);
  virtual void MoveSprite(int x, int y, int cx, int cy);
  // In top coordinates; the empty default means the whole sprite.
  virtual Rect GetFocusRectangle();
  // Creation hook: subclasses create their children here.
  virtual bool OnCreate();
  // Whether this client region of the canvas may be blended.
  virtual bool InValidRectangle(Rect rect);
  // Draws the sprite's own canvas (never its children): redraws when m_bRedraw is set, marks
  // each changed area with UpdateRectangle(area, true) and returns true when it changed any.
  virtual bool RenderBaseLayer(unsigned int tick);
  // Frees canvas, dirty map and children (deleting the auto-delete ones). The flag is passed
  // down for the overrides; the base does not read it.
  virtual void Free(bool bFlag);
  // Under the render lock: out of the parent's child list and every list of the window, and
  // no longer registered. Deleting does it; again is harmless.
  void Unlink();

  // A null window means the parent's. The caller links the sprite into its parent's
  // m_rgpChild (or the window's top-level list) afterwards. False when the canvas cannot be
  // made or OnCreate refuses; the sprite is then not registered.
  bool Create(CSprite* pParent, CRenderWindow* pWnd, unsigned int nID, Rect rect, int nZOrder);

  CRenderWindow* GetTopWnd() const { return m_pTopWnd; }
  CSprite* GetParent() const { return m_pParent; }
  void SetParent(CSprite* parent) { m_pParent = parent; }
  void SetRedrawFlag() { m_bRedraw = true; }

  bool IsVisible(bool bWithParents) const;
  // Hiding frees the canvases of the sprite and its children; showing rebuilds them on the
  // next frame. Under the render lock, so no frame composes a canvas being freed: a caller
  // holding a sprite lock takes the render lock before it.
  virtual void ShowSprite(bool bShow);
  bool PointIn(Point client) const;

  Point ClientToParent(Point p) const;
  Rect ClientToParent(Rect r) const;
  Point ParentToClient(Point p) const;
  Rect ParentToClient(Rect r) const;
  Point ClientToTop(Point p) const;
  Rect ClientToTop(Rect r) const;
  Point TopToClient(Point p) const;
  Rect TopToClient(Rect r) const;

  bool RecreateCavas();
  // Marks (or clears) the dirty tiles under a client rectangle, an empty one meaning the
  // whole sprite, and marks the area dirty in the parent, or in the window grid for a
  // top-level sprite. Under the render lock.
  void UpdateRectangle(Rect rect, bool bDirty);
  // Blends this sprite and its visible children into a region of pCanvas. With bTop the
  // region (left, top)-(right, bottom) is in top coordinates of the window canvas; without,
  // rcParent is a region in parent coordinates that lands at (left, top) of pCanvas.
  void MergeBlock(CTarnholtImage8* pCanvas, int left, int top, int right, int bottom, bool bTop,
                  const Rect& rcParent);
  // The opacity with the ancestors' opacities applied.
  unsigned char GetBlendAlpha() const;
  // The canvases of the sprite and its children, under the render lock.
  void FreeBaseCache();
  void FreeBmpIfInvisible();
  // Direct children only; the first of equal ids.
  CSprite* GetChildById(unsigned int nID) const;
  // Appends every visible, focus-accepting interactive descendant, depth first in child order.
  void BuildFocusTable(std::vector<CMessageSprite*>* pTable) const;

  // Recursive: the holder may enter it again. Taken through CSpriteLock, never alone.
  wxCriticalSection m_csSprite;
  CRenderWindow* m_pTopWnd = nullptr;
  CSprite* m_pParent = nullptr;
  // Children in drawing order: the last is drawn on top and hit first. Changed only under
  // the window's render lock.
  std::vector<CSprite*> m_rgpChild;
  // Set by the user-interface thread, read and cleared by the render thread.
  std::atomic<bool> m_bVisible = true;
  std::atomic<bool> m_bRedraw = true;
  // One byte per 64 x 64 canvas block, 1 when the block changed since it was last composed.
  CChannel8 m_chDirty;
  // Exactly the size of m_rectInParent, BGRA with straight alpha.
  CTarnholtImage8 m_BmpBase;
  uint32_t m_nMemID = 0;
  uint32_t m_nClassID = 0;
  uint32_t m_nID = 0;
  Rect m_rectInParent;
  // Orders the window's top-level sprites only; children are ordered by m_rgpChild.
  uint32_t m_nZOrder = 0;
  int m_nAlpha = 255;
  // How the own pixels land on what lies below: 0 by their alpha; 1 the same, except that
  // light pixels (grey above 192) land as their exclusive-or with it, so that an overlay
  // line shows on any background.
  int m_nMergeMode = 0;
  // Set on the user-interface thread, read by the render thread, which drops such top-level
  // sprites after its frame.
  std::atomic<bool> m_bDeleteMe = false;
  std::atomic<bool> m_bAutoDelete = false;
  std::atomic<bool> m_bRemoved = false;

 private:
  friend class CSpriteLock;
  // The window while it lives; null after it has gone.
  CRenderWindow* LiveWindow() const;
  void FreeCanvas();
  // Blends this sprite's own pixels of client region src into pCanvas at dst.
  void BlendInto(CTarnholtImage8* pCanvas, const Rect& src, Point dst) const;
};

// A sprite's lock for a scope, taken after the window's render lock as every thread must take
// the two: the holder may then show, hide, move or free sprites, which take the render lock.
// On the render thread, which holds the render lock for the whole frame, it adds only the
// sprite's own.
class CSpriteLock {
 public:
  explicit CSpriteLock(CSprite* sprite);
  ~CSpriteLock();
  CSpriteLock(const CSpriteLock&) = delete;
  CSpriteLock& operator=(const CSpriteLock&) = delete;

 private:
  CSprite* m_pSprite;
  CRenderWindow* m_pWnd;
};

// Interactive children are CMessageSprites; the kind bit says which children are.
CMessageSprite* AsMessageSprite(CSprite* sprite);

// Start and end of a fade or move, in render ticks (GetRenderTick, RenderThread.h).
struct ANIMATION_TAG {
  uint32_t dwStart = 0;
  uint32_t dwEnd = 0;
  int32_t nType = 0;  // the subclass's kind of animation; 0 none
  int32_t nReserved = 0;
};

class CAnimationSprite : public CSprite {
 public:
  CAnimationSprite();

  // Progress of the tick through the interval, 0 at the start to 256 at and after the end.
  // The tick clock wraps, so ticks compare by signed difference: a tick shortly before the
  // start reads as not started.
  int GetCurretAlpha(unsigned int tick) const;

  ANIMATION_TAG m_Animation;
};
