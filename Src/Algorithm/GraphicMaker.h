#pragma once
// Paints a synthetic background over a whole image: one colour, or two blended along a line
// (linear), around a centre (radial) or both ways from a centre line (mirrored). The source
// gives the size and, for the gradients, the alpha. Runs as one job on the calling thread.
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "Algorithm.h"
#include "Rect.h"

class CGraphicMaker : public CAlgorithm {
 public:
  enum : int32_t {
    TYPE_SOLID = 0,
    TYPE_LINEAR = 1,
    TYPE_RADIAL = 2,
    TYPE_MIRRORED = 3,  // any other type leaves the copy of the source
  };

  // The fill the graphic-background dialog asks for; held in memory only, 40 bytes.
  struct _PARAM_ {
    // Size 40, everything else 0.
    _PARAM_() = default;

    uint16_t nParamSize = sizeof(_PARAM_);
    uint16_t nPadding0 = 0;
    int32_t nType = 0;  // TYPE_*
    // Start and end in percent of the image's width and height; outside 0..100 they lie
    // outside the image.
    Point pt[2];
    CPixel16 color[2];  // start and end colour, linear light
  };

  // Takes the record at m_pParam, copies the source into the destination and paints it. False
  // only when the copy fails.
  bool DoAlgorithm() override;

  _PARAM_ m_param;

 private:
  void PaintGradient();
};

static_assert(std::is_standard_layout_v<CGraphicMaker::_PARAM_> &&
              std::is_trivially_copyable_v<CGraphicMaker::_PARAM_>);
static_assert(sizeof(CGraphicMaker::_PARAM_) == 40);
static_assert(offsetof(CGraphicMaker::_PARAM_, nType) == 4 && offsetof(CGraphicMaker::_PARAM_, pt) == 8 &&
              offsetof(CGraphicMaker::_PARAM_, color) == 24);
