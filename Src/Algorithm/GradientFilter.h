#pragma once
// A graduated lens filter: two treated versions of the photo, its ends (an exposure pair two
// steps apart, or two tints), blended along a straight ramp turned to any angle, the result
// mixed with the untreated photo by a strength. The ends are rendered first, each split over the
// helper pool by its own algorithm; then the blend runs in bands.
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "Algorithm.h"

class CGradientFilter : public CAlgorithm {
 public:
  // The graduated-filter record. Undo-history steps and scheme files store it byte for byte as
  // step kind 31, so its layout is a file format: 48 bytes, machine byte order.
  struct _PARAM_ {
    // Size 48, everything else 0 (black tints, which tint nothing).
    _PARAM_() = default;
    // This record as it is stored: padding zeroed.
    _PARAM_ StoredCopy() const;

    uint16_t nSize = sizeof(_PARAM_);
    uint16_t nPadding0 = 0;
    int32_t m_bExposure = 0;   // non-zero: the ends are an exposure pair; 0: two tints
    double m_dExposure = 0;    // centre of the exposure pair in EV, -1..1
    CPixel16 m_pixFrom;        // tint of the first end (alpha not used)
    CPixel16 m_pixTo;          // tint of the second end
    int32_t m_nStrength = 0;   // percent of the result that replaces the photo, 1..100
    int32_t m_nAngle = 0;      // degrees, 0..360: 0 puts the first end at the top
    int32_t m_nStart = 0;      // the transition along the ramp, percent
    int32_t m_nEnd = 0;
  };

  // Reads a stored record of nBytes bytes into param: a shorter one keeps the defaults for its
  // tail, a longer one is cut; values are held to the dialog's ranges. False (param unusable)
  // for an exposure that is not a finite number.
  static bool ParamFromStored(const void* pBytes, size_t nBytes, _PARAM_& param);

  CGradientFilter() = default;

  // Takes the record at m_pParam. False when an end cannot be rendered (the destination then
  // holds what that end left), memory runs out, or on an abort.
  bool DoAlgorithm() override;
  // Blends the band's destination rows from the two ends and the source.
  bool DoProcess(ALGORITHM_TASK* pTask) override;

  _PARAM_ m_Param;
  CTarnholtImage16 m_imgFrom;  // the first end; the second is rendered into the destination
  double m_dRadius = 0;        // half the diagonal, the ramp's unit

 private:
  bool RenderEnds();
};

static_assert(std::is_standard_layout_v<CGradientFilter::_PARAM_> &&
              std::is_trivially_copyable_v<CGradientFilter::_PARAM_>);
static_assert(sizeof(CGradientFilter::_PARAM_) == 48);
static_assert(offsetof(CGradientFilter::_PARAM_, m_bExposure) == 4 &&
              offsetof(CGradientFilter::_PARAM_, m_dExposure) == 8 &&
              offsetof(CGradientFilter::_PARAM_, m_pixFrom) == 16 && offsetof(CGradientFilter::_PARAM_, m_pixTo) == 24 &&
              offsetof(CGradientFilter::_PARAM_, m_nStrength) == 32 &&
              offsetof(CGradientFilter::_PARAM_, m_nAngle) == 36 && offsetof(CGradientFilter::_PARAM_, m_nStart) == 40 &&
              offsetof(CGradientFilter::_PARAM_, m_nEnd) == 44);
