#pragma once
// The film look in one pass: exposure in tenths of a step, a colour-temperature shift, more
// contrast or a dynamic-range enhancement, a colour boost or fade, sharpening or softening and
// grain. The tables act on linear light, so the exposure multiplies it. Runs in bands on the
// helper pool, except that a dynamic-range enhancement makes the whole picture one band.
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "Algorithm.h"
#include "CurveFactory.h"
#include "TarnholtNew.h"

class CAFilmAdjust : public CAlgorithm {
 public:
  // Grain strengths beyond this would take a noise sample out of its byte.
  static constexpr int MAX_GRAIN = 8192;

  // The film-look record. Undo-history steps and scheme files store it byte for byte as step
  // kind 1, so its layout is a file format: 28 bytes, machine byte order.
  struct _PARAM_ {
    // Size 28, everything else 0: no change.
    _PARAM_() = default;
    // This record as it is stored: padding zeroed.
    _PARAM_ StoredCopy() const;

    uint16_t nSize = sizeof(_PARAM_);
    uint16_t nPadding0 = 0;
    int32_t m_nExposure = 0;     // tenths of an EV, -10..10
    int32_t m_nDynamic = 0;      // below 0 more contrast, above 0 dynamic-range enhancement, -70..30
    int32_t m_nTemperature = 0;  // kelvin, -1500..1500; above 0 less red and more blue
    int32_t m_nColorBoost = 0;   // -50..50, below 0 fades
    int32_t m_nGrain = 0;        // 0..100
    int32_t m_nSharpness = 0;    // -50..50, below 0 softens
  };

  // Reads a stored record of nBytes bytes: a shorter one keeps zeros for its tail, a longer one
  // is cut; every value is held to its dialog range.
  static _PARAM_ ParamFromStored(const void* pBytes, size_t nBytes);

  // Its bands write every channel, alpha included.
  CAFilmAdjust() { m_bBandsWriteAlpha = true; }

  // Takes the record at m_pParam. All six values 0 copy the source. False when the tables or a
  // band cannot be had, or on an abort; the destination then keeps what it held or got.
  bool DoAlgorithm() override;
  // One band from its source block into its destination block.
  bool DoProcess(ALGORITHM_TASK* pTask) override;

  // The five tables from m_Param; false when the block cannot be had.
  bool PrepareCurve();
  // Grain over the band's destination block, from a generator of the band's own.
  void AddNoise(ALGORITHM_TASK* pTask);
  void Free();

  // The tables in the block: red, green and blue curves, then the U and V chroma curves.
  enum : int { TABLE_RED, TABLE_GREEN, TABLE_BLUE, TABLE_U, TABLE_V, TABLES };
  const unsigned short* Table(int nTable) const { return m_pwCurve.get() + size_t(nTable) * CURVE_ENTRIES; }

  _PARAM_ m_Param;
  CScratch<unsigned short> m_pwCurve;  // the TABLES tables; empty when not prepared
  bool m_bCurveReady = false;
  uint32_t m_nGrainSeed = 0;  // one draw of the process-wide generator per run
};

static_assert(std::is_standard_layout_v<CAFilmAdjust::_PARAM_> && std::is_trivially_copyable_v<CAFilmAdjust::_PARAM_>);
static_assert(sizeof(CAFilmAdjust::_PARAM_) == 28);
static_assert(offsetof(CAFilmAdjust::_PARAM_, m_nExposure) == 4 && offsetof(CAFilmAdjust::_PARAM_, m_nDynamic) == 8 &&
              offsetof(CAFilmAdjust::_PARAM_, m_nTemperature) == 12 &&
              offsetof(CAFilmAdjust::_PARAM_, m_nColorBoost) == 16 &&
              offsetof(CAFilmAdjust::_PARAM_, m_nGrain) == 20 && offsetof(CAFilmAdjust::_PARAM_, m_nSharpness) == 24);
