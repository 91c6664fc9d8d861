#pragma once
// The ripple after a click: a white ring that grows from the pointer and fades out over half
// a second, then deletes itself.
#include "Sprite.h"

class CClickWave : public CAnimationSprite {
 public:
  static constexpr uint32_t kDuration = 500;  // ms
  // The ring's width, and its outer radius at the start and by how much it grows.
  static constexpr double kRingWidth = 20, kStartRadius = 10, kGrowth = 90;

  // Starts the ring's clock at the current render tick, then creates the sprite.
  bool Create(CSprite* pParent, CRenderWindow* pWnd, unsigned int nID, Rect rect, int nZOrder);
  // Draws the ring for the tick, every frame; from the end of its time on it is transparent
  // and asks the window to delete it.
  bool OnRender(unsigned int tick) override;
};
