#pragma once
// The smart fix: re-solves the alpha of the pixels a user selected with the conjugate-gradient
// matting solver, guided by a reference image that leans towards white deep inside the keep
// marks and towards black outside the outer line, so that the solve follows the marks.
#include <cstddef>
#include <cstdint>

#include "Algorithm.h"
#include "Channel.h"

class CUserAidMatting : public CAlgorithm {
 public:
  // Lives in memory only: its pointers mean nothing once stored.
  struct _PARAM_ {
    uint16_t nSize = sizeof(_PARAM_);
    uint8_t reserved0[6] = {};
    CTarnholtImage16* pRefImage = nullptr;  // normally the gradient reference
    CChannel16* pAlpha = nullptr;           // solved in place
    CChannel8* pchUnknown = nullptr;        // 255 fixed, anything else solved
    int32_t nReserved = 0;                  // the tool writes 1; not read
    uint8_t reserved1[4] = {};
  };

  // The solver's steps and window for every smart fix.
  static constexpr int SOLVE_STEPS = 500;

  CUserAidMatting() = default;
  ~CUserAidMatting() override = default;

  // The solver's result: false when memory runs out or the record has no reference image,
  // with the alpha unchanged.
  bool DoAlgorithm() override;

  // pOut becomes pImage with each pixel pulled towards white where the blurred three-level map
  // pMap (255 keep, 128 inside the outer line, 0 outside) lies above 127 and towards black where
  // it lies below 128, by twice its distance from the middle in 256ths. False, with pOut
  // untouched, when the map and the image differ in size; false when the blur or the copy fails.
  static bool PrepareGradientReference(const CTarnholtImage16* pImage, const CChannel8* pMap, CTarnholtImage16* pOut);

  _PARAM_ m_param;
};

static_assert(std::is_standard_layout_v<CUserAidMatting::_PARAM_>);
static_assert(sizeof(CUserAidMatting::_PARAM_) == 40);
static_assert(offsetof(CUserAidMatting::_PARAM_, pRefImage) == 8);
static_assert(offsetof(CUserAidMatting::_PARAM_, pAlpha) == 16);
static_assert(offsetof(CUserAidMatting::_PARAM_, pchUnknown) == 24);
static_assert(offsetof(CUserAidMatting::_PARAM_, nReserved) == 32);
