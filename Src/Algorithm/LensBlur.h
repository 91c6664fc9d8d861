#pragma once
// The out-of-focus blur of a camera lens: every pixel becomes the mean of its neighbourhood
// weighted by an aperture shape, turned to an angle, after a highlight curve has lifted the
// bright tones so that small lights bloom into bright aperture shapes. The diameter is the same
// everywhere or read per pixel from a depth plane. Large kernels compute every fourth pixel
// (the others copy a neighbour) and, larger still, sample every second kernel row and column.
//
// The record is filled by the lens-blur dialog and used as it is; it is never stored.
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "Algorithm.h"
#include "Channel.h"
#include "TarnholtImage.h"

// Turns a grey plane about its centre (width / 2, height / 2) by an angle in radians, sampling
// the source bilinearly with coordinates clamped into it. False when the source is empty or the
// destination cannot be made; source and destination must be different planes.
bool RotateMask(const CChannel8* pSrc, CChannel8* pDst, double dAngle);

class CLensBlur : public CAlgorithm {
 public:
  static constexpr int APERTURE_SIZE = 128;  // the aperture plane's side, and the largest kernel
  static constexpr int MAX_RADIUS = 64;
  // Above this diameter only pixels at an even column and row are computed.
  static constexpr int QUARTER_DIAMETER = 32;
  // Above this one the kernel is sampled every second row and column.
  static constexpr int SPARSE_DIAMETER = 64;
  // A kernel whose weights sum to no more than this keeps the source pixel.
  static constexpr int MIN_TOTAL_WEIGHT = 128;

  struct _PARAM_ {
    const CChannel8* m_pDepth = nullptr;     // per-pixel diameter in pixels (0 sharp); null: the full diameter
    const CChannel8* m_pAperture = nullptr;  // APERTURE_SIZE square, 255 fully open
    double m_dRadius = 8;                    // in pixels
    double m_dAngle = 0;                     // of the aperture, in radians
    int32_t m_nHighlight = 0;                // tones from 65535 - 200 x this up become white
    uint32_t nPadding = 0;
  };

  // False without a source, with a missing or wrongly sized aperture, a depth plane of another
  // size than the source, when memory runs out or on an abort.
  bool DoAlgorithm() override;
  bool DoProcess(ALGORITHM_TASK* pTask) override;

  // The turned aperture reduced to every even diameter the run uses, m_nDiameter down to 2.
  bool PrepareMask();
  // The highlight curve: the identity up to 32767, then a ramp reaching white at
  // 65535 - 200 x nHighlight.
  static void MakeHighlightCurve(int nHighlight, unsigned short* pCurve);
  // The diameter a pixel is blurred with: its depth rounded up to even and held to the largest.
  int PixelDiameter(int nDepth) const;

  _PARAM_ m_Param;
  // A column of APERTURE_SIZE square tiles: tile i holds the aperture at m_nDiameter - 2i
  // pixels, centred.
  CChannel8 m_Masks;
  int m_nDiameter = 0;
  CTarnholtImage16 m_Work;  // the source through the highlight curve, read by every band

 private:
  struct SPAN {
    uint8_t nFrom, nTo;  // the non-zero columns of a tile row, nFrom..nTo - 1; empty when equal
  };
  void BlurPixel(const CPixel16* pSrcPixel, CPixel16* pOut, int l, int y, int m) const;
  std::vector<SPAN> m_rgSpans;  // per tile row
};

static_assert(std::is_standard_layout_v<CLensBlur::_PARAM_> && std::is_trivially_copyable_v<CLensBlur::_PARAM_>);
static_assert(sizeof(CLensBlur::_PARAM_) == 40 && offsetof(CLensBlur::_PARAM_, m_pAperture) == 8 &&
              offsetof(CLensBlur::_PARAM_, m_dRadius) == 16 && offsetof(CLensBlur::_PARAM_, m_dAngle) == 24 &&
              offsetof(CLensBlur::_PARAM_, m_nHighlight) == 32);
