#pragma once
// A photo aged on a copy of it: colours faded toward an old film's or photo paper's base,
// monochrome grain, scratches (long dark lines on film, short bright strokes on paper) and a
// vignette around a chosen centre. It draws from the process-wide generator without seeding it,
// so one run differs from the next.
//
// History steps and scheme files store the record byte for byte as step kind 39.
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "Algorithm.h"
#include "Channel.h"

class CAddSomething : public CAlgorithm {
 public:
  struct POINT32 {
    int32_t x = 0;
    int32_t y = 0;
  };

  struct _PARAM_ {
    // This record as it is stored: padding zeroed.
    _PARAM_ StoredCopy() const;

    uint16_t nSize = sizeof(_PARAM_);
    uint16_t nPadding0 = 0;
    int32_t m_nGrain = 0;       // 0 adds no grain
    int32_t m_nFade = 0;        // percent of the base tone
    bool m_bFilm = false;       // base: film, else photo paper
    uint8_t nPadding1[3] = {};
    int32_t m_nScratch = 0;     // 0 adds no scratches
    int32_t m_nDarkCorner = 0;  // vignette strength
    POINT32 m_ptCenter;         // vignette centre in percent of width and height
  };

  // Reads a stored record of nBytes bytes, every field held to the dialog's 0..100.
  static _PARAM_ ParamFromStored(const void* pBytes, size_t nBytes);
  static void HoldToRanges(_PARAM_& param);

  // False only when the copy or the scratch plane cannot be made.
  bool DoAlgorithm() override;

  bool ColorFading();
  void AddNoise();
  bool AddScrach();
  // One photo-paper stroke from (x1, y1) to (x2, y2) into the scratch plane: the pixels of the
  // ends' box near the line get the stroke's brightness, fading out over its half width. Ends
  // that share a row or a column give an empty box.
  static void PaperStroke(CChannel8& plane, int x1, int y1, int x2, int y2, double dBrightness, double dHalfWidth);
  void AddDarkCorner();

  _PARAM_ m_Param;
};

static_assert(std::is_standard_layout_v<CAddSomething::_PARAM_> &&
              std::is_trivially_copyable_v<CAddSomething::_PARAM_>);
static_assert(sizeof(CAddSomething::_PARAM_) == 32 && offsetof(CAddSomething::_PARAM_, m_nGrain) == 4 &&
              offsetof(CAddSomething::_PARAM_, m_nFade) == 8 && offsetof(CAddSomething::_PARAM_, m_bFilm) == 12 &&
              offsetof(CAddSomething::_PARAM_, m_nScratch) == 16 &&
              offsetof(CAddSomething::_PARAM_, m_nDarkCorner) == 20 &&
              offsetof(CAddSomething::_PARAM_, m_ptCenter) == 24 && sizeof(CAddSomething::POINT32) == 8);
