#pragma once
// A sprite of one colour, for tests that need something on the canvas.
#include <algorithm>

#include "Sprite.h"

class CSolid : public CSprite {
 public:
  explicit CSolid(CPixel8 color) : m_Color(color) {}
  bool RenderBaseLayer(unsigned int) override {
    if (!m_bRedraw) return false;
    std::fill_n(m_BmpBase.m_pBuffer, m_BmpBase.m_nTotalPixel, m_Color);
    UpdateRectangle(Rect(), true);
    return true;
  }
  CPixel8 m_Color;
};
