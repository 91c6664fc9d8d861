#pragma once
// Tone adjustments through 65,536-entry tables: brightness and contrast, curves drawn by the
// user (for all three channels, each channel or the luminance) and hue-indexed curves that
// shift the hue and scale the saturation and lightness of each colour range. The tables are
// borrowed from the caller and only read, so the bands run on the helper pool.
//
// History steps and scheme files store the brightness/contrast record byte for byte (kind 18);
// curves (kind 22) and hue curves (kind 23) store their tables compressed, never raw and never
// a pointer. The decoders below are what every replay uses: they clamp to the dialogs' ranges
// and point a decoded record at a table the decoded step owns.
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "Algorithm.h"
#include "CurveFactory.h"

class CBrightnessContrast : public CAlgorithm {
 public:
  // Stored as step kind 18: 12 bytes, machine byte order.
  struct _PARAM_ {
    _PARAM_ StoredCopy() const;

    uint16_t nSize = sizeof(_PARAM_);
    uint16_t nPadding = 0;
    int32_t m_nBrightness = 0;  // -100..100
    int32_t m_nContrast = 0;    // -100..100
  };
  // A stored record of any length: defaults for what it lacks, values held to -100..100.
  static _PARAM_ ParamFromStored(const void* pBytes, size_t nBytes);

  // The destination becomes the source through one curve of the record's values; both 0 copy.
  bool DoAlgorithm() override;

  _PARAM_ m_Param;
};

static_assert(std::is_standard_layout_v<CBrightnessContrast::_PARAM_> &&
              std::is_trivially_copyable_v<CBrightnessContrast::_PARAM_>);
static_assert(sizeof(CBrightnessContrast::_PARAM_) == 12 &&
              offsetof(CBrightnessContrast::_PARAM_, m_nBrightness) == 4 &&
              offsetof(CBrightnessContrast::_PARAM_, m_nContrast) == 8);

class CCurve : public CAlgorithm {
 public:
  enum : int32_t {
    CHANNEL_ALL = 0,  // one table for red, green and blue
    CHANNEL_RED = 1,  // 1 to 3: three tables, red, green and blue
    CHANNEL_BLUE = 3,
    CHANNEL_LUMINANCE = 4,  // one table for the luminance; any other channel changes nothing
  };

  struct _PARAM_ {
    uint16_t nSize = sizeof(_PARAM_);
    uint16_t nPadding0 = 0;
    int32_t m_nChannel = CHANNEL_ALL;
    int32_t m_nCurveSize = 0;  // table entries behind m_pwCurve
    uint32_t nPadding1 = 0;
    const unsigned short* m_pwCurve = nullptr;  // borrowed
    uint64_t nReserved = 0;
  };

  // A curve step read back: the record points at the tables the step owns.
  struct STORED_STEP {
    _PARAM_ param;
    CScratch<unsigned short> tables;
  };
  // Table entries channel nChannel reads: 65,536, 196,608 for 1 to 3, 0 for no change.
  static int32_t CurveSizeOf(int32_t nChannel);
  // The stored form: the channel byte, then one compressed curve per table. Empty when the
  // record's tables are missing or shorter than its channel reads.
  static std::vector<uint8_t> StoredBytes(const _PARAM_& param);
  // False when the bytes are shorter than the channel byte's form (265 bytes for one table,
  // 793 for three) or the tables cannot be had; a channel outside 0..4 decodes no table.
  static bool ParamFromStored(const void* pBytes, size_t nBytes, STORED_STEP& step);

  // The bands write alpha too.
  CCurve() { m_bBandsWriteAlpha = true; }

  // False for channels 0 to 4 without a table as long as the channel reads.
  bool DoAlgorithm() override;
  bool DoProcess(ALGORITHM_TASK* pTask) override;

  _PARAM_ m_Param;
};

static_assert(std::is_standard_layout_v<CCurve::_PARAM_> && std::is_trivially_copyable_v<CCurve::_PARAM_>);
static_assert(sizeof(CCurve::_PARAM_) == 32 && offsetof(CCurve::_PARAM_, m_nChannel) == 4 &&
              offsetof(CCurve::_PARAM_, m_nCurveSize) == 8 && offsetof(CCurve::_PARAM_, m_pwCurve) == 16 &&
              offsetof(CCurve::_PARAM_, nReserved) == 24);

// The parameter is three consecutive hue-indexed tables: the hue shift (32768 none), the
// saturation and the lightness factors (32768 = 100 %).
class CHSBCurve : public CAlgorithm {
 public:
  static constexpr size_t STORED_BYTES = 3 * COMPRESSED_CURVE_SAMPLES * sizeof(unsigned short);  // 792

  // The stored form of three tables: hue, saturation and lightness, compressed.
  static std::vector<uint8_t> StoredBytes(const unsigned short* pTables);
  // False under 792 bytes or when the tables cannot be had; otherwise `tables` holds the three.
  static bool ParamFromStored(const void* pBytes, size_t nBytes, CScratch<unsigned short>& tables);

  // False without tables.
  bool DoAlgorithm() override;
  bool DoProcess(ALGORITHM_TASK* pTask) override;

  const unsigned short* m_pwCurve = nullptr;  // borrowed for a run
};
