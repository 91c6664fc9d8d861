#pragma once
// The keyboard-focus marker: the skin's small mark in the corner of the focused control,
// opaque after keyboard navigation and fading to faint, gone when its control goes.
#include "WindowSprites.h"

class CSFocusIndicate : public CSFocusIndicateBase {
 public:
  // The faint opacity the marker settles at, and how much it loses per frame until then.
  static constexpr int kSettledAlpha = 32, kFadeStep = 12;
  // A control this narrow or low gets no mark: the mark would not fit beside its content.
  static constexpr int kMinSide = 40;

  // Every move starts the marker opaque; the window sets the opacity it wants right after.
  void MoveSprite(int x, int y, int cx, int cy) override;
  void MoveSprite(const Rect& rect) override { MoveSprite(rect.x, rect.y, rect.width, rect.height); }
  // Loads the mark; false when the skin has none, which stops the window's creation.
  bool OnCreate() override;
  // Fades one step, hides the marker when its control went or is hidden, and redraws the mark.
  bool RenderBaseLayer(unsigned int tick) override;

  // Draws the mark for a focus rectangle of the canvas's own coordinates.
  void FocusRectangle(Rect rect);

  CTarnholtImage8 m_imgKbd;
};
