#pragma once
// Lens correction with a one-coefficient radial model: each output pixel samples the source
// along its ray from the centre at a distance scaled by (1 - k / 5) * (1 + k * r^2), r being
// the distance from the centre over the image diagonal. Positive k magnifies the centre and
// keeps the corners, negative k the opposite. Samples outside the source are transparent; an
// optional crop cuts the largest centred rectangle of the image's proportions that is clean at
// its corners and side midpoints. One job on the calling thread; source and destination are
// different images.
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "Algorithm.h"
#include "TarnholtImage.h"

class CBarrelDistort : public CAlgorithm {
 public:
  // The coefficients a replayed record is held to: the dialog's range.
  static constexpr double MAX_DISTORT = 1;

  // The lens-distortion record. Undo-history steps and scheme files store it byte for byte as
  // step kind 10: 24 bytes, machine byte order, padding zero.
  struct _PARAM_ {
    uint16_t nSize = sizeof(_PARAM_);
    uint16_t nPadding0 = 0;
    uint32_t nPadding1 = 0;
    double m_dDistort = 0;  // k
    int32_t m_bCrop = 0;    // non-zero: crop after correcting
    uint32_t nPadding2 = 0;

    // This record as it is stored: padding zeroed.
    _PARAM_ StoredCopy() const;
  };

  // Reads a stored record of nBytes bytes: a short one keeps zeros for its tail (k 0 is a
  // plain copy), a longer one is cut, and a size field beyond the bytes present copies only
  // those. k is held to +-MAX_DISTORT; false for a k that is not a finite number.
  static bool ParamFromStored(const void* pBytes, size_t nBytes, _PARAM_& param);

  // Takes the record at m_pParam; the destination keeps the source's size. k 0 is a plain copy
  // with no progress and no crop. Progress 0..90 over the rows, then 100. False when memory
  // runs out, for a k that is not finite, or when the source is the destination.
  bool DoAlgorithm() override;
  // The free rotation's blend.
  static CPixel16 BlendPixel(CPixel16 p1, CPixel16 p2, double f);
  // Cuts the destination in place; false when memory runs out.
  bool CropImage();

  _PARAM_ m_Param;
};

static_assert(std::is_standard_layout_v<CBarrelDistort::_PARAM_> &&
              std::is_trivially_copyable_v<CBarrelDistort::_PARAM_>);
static_assert(sizeof(CBarrelDistort::_PARAM_) == 24);
static_assert(offsetof(CBarrelDistort::_PARAM_, m_dDistort) == 8 && offsetof(CBarrelDistort::_PARAM_, m_bCrop) == 16);
