#pragma once
// Black and white from a photo, for documents, line art and prints: a fixed threshold with an
// optional soft transition, an adaptive one that follows the local brightness, error diffusion
// and a clustered-dot halftone. Blue, green and red of the destination all get the result; the
// alpha stays the source's. Runs as one job on the calling thread, without bands.
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "Algorithm.h"

class CThreshold : public CAlgorithm {
 public:
  enum : int32_t {
    METHOD_FIXED = 0,
    METHOD_ADAPTIVE = 1,
    METHOD_DIFFUSE = 2,
    METHOD_HALFTONE = 3,  // any other method leaves the copy of the source
  };

  // The threshold record. Undo-history steps and scheme files store it byte for byte as step
  // kind 24, so its layout is a file format: 20 bytes, machine byte order.
  struct _PARAM_ {
    // Size 20, everything else 0.
    _PARAM_() = default;
    // This record as it is stored: padding zeroed.
    _PARAM_ StoredCopy() const;

    uint16_t nParamSize = sizeof(_PARAM_);
    uint16_t nPadding0 = 0;
    int32_t nMethod = 0;     // METHOD_*
    int32_t nThreshold = 0;  // percent, methods 0 and 1
    int32_t nLevel = 0;      // width of the soft transition, 0..100, methods 0 and 1
    int32_t nSize = 0;       // size of the adaptive area, 0..100, method 1
  };

  // Reads a stored record of nBytes bytes: a shorter one keeps zeros for its tail, a longer one
  // is cut; threshold, transition and area are held to the dialog's 0..100.
  static _PARAM_ ParamFromStored(const void* pBytes, size_t nBytes);

  // Takes the record at m_pParam, copies the source into the destination and runs the method
  // there. False when the copy or a method's working memory cannot be had, or on an abort; the
  // destination is then the unchanged copy.
  bool DoAlgorithm() override;

  bool NormalBW();
  bool AdaptiveBW();
  bool ShakeBW();
  bool HalftoneBW();

  // error x weight / 100 added to a working value, held to its range. The 16-bit step of the
  // diffusion first moves the weight by a random offset of -8..7 and spreads nothing when the
  // weight is then not positive; the byte step of the halftone is not perturbed.
  static void AddDif(uint16_t* pValue, int nError, int nWeight, int nOffset);
  static void AddDif(unsigned char* pValue, int nError, int nWeight);

  // The 4 x 4 halftone cell: a pixel at (dx, dy) of a block turns white once the block's level
  // reaches HALFTONE_MATRIX[dy][dx], so dots grow from the centre.
  static constexpr uint8_t HALFTONE_MATRIX[4][4] = {
      {13, 8, 12, 16}, {9, 4, 3, 7}, {5, 1, 2, 11}, {14, 10, 6, 15}};

  _PARAM_ m_param;
};

static_assert(std::is_standard_layout_v<CThreshold::_PARAM_> && std::is_trivially_copyable_v<CThreshold::_PARAM_>);
static_assert(sizeof(CThreshold::_PARAM_) == 20);
static_assert(offsetof(CThreshold::_PARAM_, nMethod) == 4 && offsetof(CThreshold::_PARAM_, nThreshold) == 8 &&
              offsetof(CThreshold::_PARAM_, nLevel) == 12 && offsetof(CThreshold::_PARAM_, nSize) == 16);
