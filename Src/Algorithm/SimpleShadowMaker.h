#pragma once
// The drop shadow of a cut-out object: the silhouette in the object image's alpha, moved by an
// offset, softened by a blur and given an opacity, as a black image whose alpha is the
// shadow's strength, with the place where it lies on the background. Offset and blur are the
// dialog's box values, scaled here with the object image's size. One whole-image job; the
// mask covers only the object's bounding box and the blur's margin.
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include <wx/gdicmn.h>

#include "Algorithm.h"
#include "Channel.h"
#include "Rect.h"

class CSimpleShadowMaker : public CAlgorithm {
 public:
  struct _PARAM_ {
    uint16_t nSize = sizeof(_PARAM_);
    uint16_t nPadding0 = 0;
    int32_t m_nBlur = 0;      // 0 to 100
    int32_t m_nOpacity = 0;   // percent
    wxPoint m_ptOffset{0, 0};  // in box pixels, -33 to 33 from the dialog
    int32_t m_nWidth = 0;     // the background's size, for the caller
    int32_t m_nHeight = 0;
    wxPoint m_ptPosition{0, 0};  // the object image's top-left on the background
  };

  // The scale of a run on an image of that size: its shorter side, at least 1000.
  static int Scale(int width, int height);
  // The box offset and the blur radius at scale S.
  static wxPoint ScaledOffset(wxPoint offset, int S);
  static double Radius(int blur, int S);

  // True with the shadow in the destination and m_ptShadow set; true with no destination
  // pixels when the object has no pixel of non-zero alpha; false when memory runs out.
  bool DoAlgorithm() override;

  _PARAM_ m_Param;
  wxPoint m_ptShadow{0, 0};  // the destination's top-left on the background
  CChannel8 m_Mask;           // kept between runs
};

static_assert(std::is_standard_layout_v<CSimpleShadowMaker::_PARAM_> &&
              std::is_trivially_copyable_v<CSimpleShadowMaker::_PARAM_>);
static_assert(sizeof(CSimpleShadowMaker::_PARAM_) == 36 && offsetof(CSimpleShadowMaker::_PARAM_, m_nBlur) == 4 &&
              offsetof(CSimpleShadowMaker::_PARAM_, m_nOpacity) == 8 &&
              offsetof(CSimpleShadowMaker::_PARAM_, m_ptOffset) == 12 &&
              offsetof(CSimpleShadowMaker::_PARAM_, m_nWidth) == 20 &&
              offsetof(CSimpleShadowMaker::_PARAM_, m_nHeight) == 24 &&
              offsetof(CSimpleShadowMaker::_PARAM_, m_ptPosition) == 28);
