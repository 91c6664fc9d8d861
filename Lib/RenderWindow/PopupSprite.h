#pragma once
// Two small bases between the interactive sprite and many concrete ones: the popup, which the
// window shows above everything and which takes all input while it is open (menus, modal
// dialogs, the about box), and the hover control, which brightens while the pointer is over
// it and dims back when the pointer leaves.
#include <atomic>

#include "MessageSprite.h"

class CPopupSprite : public CMessageSprite {
 public:
  CPopupSprite();

  // Called by the window's Popup once the popup is on its stack: hides the tooltip, so that no
  // tip stays over a menu or dialog, and shows the sprite.
  virtual void ShowMe();
};

class CMoveOverSprite : public CDialogControl {
 public:
  CMoveOverSprite();

  // Subclasses call these two first, then do their own work.
  // Each frame closes a third of the distance to the opacity the hover state asks for; true
  // (and the whole control marked and to be redrawn) while the opacity changes.
  bool RenderBaseLayer(unsigned int tick) override;
  // Takes the capture when the pointer comes inside, so that the move out is seen too, and
  // gives it back then.
  void OnMouseMove(Point pt, MouseEvent& event) override;

  int m_nNormalAlpha = 192;
  int m_nHoverAlpha = 255;
  // Set on the user-interface thread, read by the render thread; a late read only delays the
  // fade by a frame.
  std::atomic<bool> m_bHover{false};
};
