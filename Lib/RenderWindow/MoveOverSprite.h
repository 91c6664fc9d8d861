#pragma once
// A control that fades in while the mouse is over it: its opacity moves a third of the way
// from where it is towards the hover or the rest value every frame.
#include "MessageSprite.h"

class CMoveOverSprite : public CDialogControl {
 public:
  CMoveOverSprite() { m_nAlpha = 0; }

  // Holds the mouse capture while the pointer is inside, so that leaving is seen.
  void OnMouseMove(Point pt, MouseEvent& event) override;
  // Subclasses call it first; true when the opacity changed (the whole sprite is then dirty).
  bool RenderBaseLayer(unsigned int tick) override;

  int m_nRestAlpha = 192;
  int m_nHoverAlpha = 255;
  bool m_bMouseOver = false;
};
