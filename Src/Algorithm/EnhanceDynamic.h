#pragma once
// Brings out the shadows and holds back the highlights of a photo by one of three methods: a
// global tone curve, a blend of a lifted and a held-back rendering weighted by feathered shadow
// and highlight masks, or a single-image HDR that fuses a darkened, the unchanged and a
// brightened rendering by the smoothed local brightness. Runs as one job on the calling thread,
// without bands (the film look runs it inside one of its own).
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "Algorithm.h"
#include "Channel.h"
#include "TarnholtNew.h"

class CEnhanceDynamic : public CAlgorithm {
 public:
  enum : int32_t {
    METHOD_CURVE = 0,
    METHOD_BLENDING = 1,
    METHOD_HDR = 2,  // any other method leaves the copy of the source
  };
  // Ratios below this are chosen from the picture, and the HDR result is stretched afterwards.
  static constexpr double AUTO_RATIO = 0.001;

  // The dynamic-range record. Undo-history steps and scheme files store it byte for byte as
  // step kind 35, so its layout is a file format: 40 bytes, machine byte order.
  struct _PARAM_ {
    // Size 40, everything else 0 (the automatic ratio).
    _PARAM_() = default;
    // This record as it is stored: padding zeroed.
    _PARAM_ StoredCopy() const;

    uint16_t nSize = sizeof(_PARAM_);
    uint16_t nPadding0 = 0;
    uint32_t nPadding1 = 0;
    double m_dRatio = 0;        // tangent ratio of the HDR renderings
    int32_t m_nMethod = 0;      // METHOD_*
    int32_t m_nShadow = 0;      // 0..100
    int32_t m_nHighlight = 0;   // 0..100
    int32_t m_nRadius = 0;      // HDR smoothing, 1/500 of the shorter side, 0..100
    int32_t m_nEnhance = 0;     // HDR steepness of the local weighting, 0..100
    int32_t m_nReserved = 0;
  };

  // Reads a stored record of nBytes bytes into param: a shorter one keeps zeros for its tail, a
  // longer one is cut; the amounts are held to the dialog's 0..100 and the ratio to 0..4. False
  // (param unusable) for a ratio that is not a finite number.
  static bool ParamFromStored(const void* pBytes, size_t nBytes, _PARAM_& param);

  // Takes the record at m_pParam and makes the destination a copy of the source; both amounts
  // 0 end there. False for a ratio that is not a finite number, when the copy or a method
  // fails, or on an abort.
  bool DoAlgorithm() override;

  // The methods, from the source into the destination (already the source's copy).
  bool ProcessCurve();
  bool BledingMethod();
  bool SingleHDR();
  // The automatic ratio, 2..4, from the share of an 8-bit grey plane below 32 or above 220.
  static double GetRatioByHistogram(const CChannel8* pGray);
  // The HDR's weight tables by smoothed grey: the darkened rendering weighs T1[v], the
  // unchanged T2[v] - T1[v], the brightened 256 - T2[v].
  static void HdrWeights(int nShadow, int nHighlight, int nEnhance, int pT1[256], int pT2[256]);

  _PARAM_ m_Param;
  CScratch<unsigned short> m_wCurve;  // the curve method's table, kept after its run
};

static_assert(std::is_standard_layout_v<CEnhanceDynamic::_PARAM_> &&
              std::is_trivially_copyable_v<CEnhanceDynamic::_PARAM_>);
static_assert(sizeof(CEnhanceDynamic::_PARAM_) == 40);
static_assert(offsetof(CEnhanceDynamic::_PARAM_, m_dRatio) == 8 && offsetof(CEnhanceDynamic::_PARAM_, m_nMethod) == 16 &&
              offsetof(CEnhanceDynamic::_PARAM_, m_nShadow) == 20 &&
              offsetof(CEnhanceDynamic::_PARAM_, m_nHighlight) == 24 &&
              offsetof(CEnhanceDynamic::_PARAM_, m_nRadius) == 28 &&
              offsetof(CEnhanceDynamic::_PARAM_, m_nEnhance) == 32 &&
              offsetof(CEnhanceDynamic::_PARAM_, m_nReserved) == 36);
