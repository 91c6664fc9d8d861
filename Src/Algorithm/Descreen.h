#pragma once
// Removes the regular dot pattern a printing screen leaves in a scanned picture. The image is
// cut into 256 x 256 panels (192 columns apart, in bands of 256 rows overlapping by 32 rows,
// mirrored at the image's edges); in each panel's cosine transform the coefficients that stand
// far above the typical magnitude of their frequency band, above a frequency set by the
// screen's pattern size, are weakened or removed. Fast mode cleans the luminance alone; the
// normal mode red, green and blue. Every cleaned channel comes back at 8-bit sRGB precision.
//
// History steps and scheme files store the record byte for byte as step kind 32. The bands keep
// their own layout, which the panels need, so a forced test band height does not apply; the
// result does not depend on the number of helper threads.
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "Algorithm.h"
#include "Transform.h"

class CDescreen : public CAlgorithm {
 public:
  static constexpr int PANEL_ORDER = 8;
  static constexpr int PANEL = 1 << PANEL_ORDER;
  static constexpr int PANEL_STRIDE = 192;
  static constexpr int BAND_OVERLAP = 32;
  enum : int32_t { PATTERN_SMALL = 0, PATTERN_MEDIUM = 1, PATTERN_BIG = 2 };

  struct _PARAM_ {
    // This record as it is stored: padding zeroed.
    _PARAM_ StoredCopy() const;

    uint16_t nSize = sizeof(_PARAM_);
    uint16_t nPadding = 0;
    int32_t m_nPatternSize = PATTERN_MEDIUM;  // any other value touches no coefficient
    int32_t m_nCleanStrength = 50;            // 0 to 100
    int32_t m_bFastProcess = 1;               // non-zero: the luminance alone
  };

  CDescreen();

  // Reads a stored record of nBytes bytes, the strength held to 0..100.
  static _PARAM_ ParamFromStored(const void* pBytes, size_t nBytes);
  static void HoldToRanges(_PARAM_& param);

  // False when a band's panels cannot be made, or on an abort.
  bool DoAlgorithm() override;
  bool DoProcess(ALGORITHM_TASK* pTask) override;

  // Cleans one forward-transformed panel in place.
  void CleanPanel(CTransform* pPanel) const;
  // The robust mean magnitude of every frequency band: the mean of the magnitudes below four
  // times the band's plain mean (0 for an empty band). pMagnitudes holds PANEL x PANEL values.
  static void GetAverageMap(const double* pMagnitudes, double* pMeans /* 512 */);
  // Coefficients of bands above this are candidates: higher for finer screens.
  static int FrequencyThreshold(int nPatternSize);

  _PARAM_ m_Param;
};

// The frequency band of coefficient (u, v), 0 to 255.
inline double CountIndex(int u, int v) { return double((u + v) / 2); }

static_assert(std::is_standard_layout_v<CDescreen::_PARAM_> && std::is_trivially_copyable_v<CDescreen::_PARAM_>);
static_assert(sizeof(CDescreen::_PARAM_) == 16 && offsetof(CDescreen::_PARAM_, m_nPatternSize) == 4 &&
              offsetof(CDescreen::_PARAM_, m_nCleanStrength) == 8 && offsetof(CDescreen::_PARAM_, m_bFastProcess) == 12);
