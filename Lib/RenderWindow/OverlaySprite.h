#pragma once
// What a tool draws over a view without touching its picture: outlines, handles, brush rings,
// rubber bands. The overlay is a transparent sprite over the view that redraws only when asked
// and hands its cleared canvas to the tool (or shows a fixed picture). The cursor sprite is an
// overlay showing a small picture at the pointer. ToolSetCursor maps the tools' cursor ids to
// the window's cursor kinds.
#include "InputEvent.h"
#include "Sprite.h"

// How a tool draws into an overlay. OnRender runs on the render thread under the overlay's
// lock, with a transparent black canvas the size of the overlay; it must read only tool state
// the tool guards itself.
class ISOverlayDraw {
 public:
  virtual ~ISOverlayDraw() = default;
  virtual void OnRender(CTarnholtImage8* pCanvas, unsigned int tick) = 0;
  // For views that pass their input on to their tool; the overlay never calls it. True when
  // the press was handled, so that the view skips its own handling.
  virtual bool OnButtonDown(bool bLeft, Point pt, MouseEvent& event) = 0;
};

class CSOverlay : public CSprite {
 public:
  // Both borrowed, either may be null; the picture wins when both are set. Takes the sprite
  // lock but asks for no redraw: the caller sets the flag when the overlay must draw again.
  void SetInterface(CTarnholtImage8* pImage, ISOverlayDraw* pDraw);
  // Only when the redraw flag is set: clears the canvas, then shows the picture or lets the
  // tool draw.
  bool RenderBaseLayer(unsigned int tick) override;

 protected:
  CTarnholtImage8* m_pImage = nullptr;
  ISOverlayDraw* m_pDraw = nullptr;
};

// A software pointer: lives in the view it moves over and hides itself once it has not been
// set again for 30 frames.
class CCursorSprite : public CSOverlay {
 public:
  static constexpr int kIdleFrames = 30;

  // A new picture takes the hot spot and is drawn; the same one again only restarts the idle
  // count. Null hides the pointer.
  void SetCursor(CTarnholtImage8* pImage, Point ptHotSpot);
  bool HaveCursor() const { return m_pImage != nullptr; }
  // pt in the parent's coordinates. Both the area left and the new one are composed again.
  void MoveCursor(Point pt);
  bool RenderBaseLayer(unsigned int tick) override;

 protected:
  Point m_ptHotSpot;
  int m_nIdleFrames = 0;
};

// The window's cursor for a tool's cursor id (0 lasso ... 25 the open hand); any other id,
// negative ones included, gives the arrow. User-interface thread.
void ToolSetCursor(int nCursor);
