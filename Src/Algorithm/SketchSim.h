#pragma once
// A photo as a pencil drawing: a tileable texture of slightly curved pencil lines, laid over a
// white page in four stroke directions weighted by the local edge direction, one darkness band
// after another; then the contrast is stretched, large dark areas deepened and, on request, the
// drawing goes back into the photo's colours as its luminance. The run draws from a generator of
// its own seeded alike every time, so it repeats whatever other threads draw meanwhile.
//
// History steps and scheme files store the record byte for byte as step kind 40.
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "Algorithm.h"
#include "Channel.h"
#include "TarnholtImage.h"
#include "TarnholtRandom.h"

class CSketchSim : public CAlgorithm {
 public:
  static constexpr int MIN_STEP = 4;  // the dialog's detail slider gives 4..64
  static constexpr int MAX_STEP = 64;
  static constexpr int MIN_SMOOTH = 1;
  static constexpr int MAX_SMOOTH = 5;  // 5 smooths nothing
  static constexpr uint32_t SEED = 10;

  struct _PARAM_ {
    // This record as it is stored: padding zeroed.
    _PARAM_ StoredCopy() const;

    uint16_t nSize = sizeof(_PARAM_);
    uint16_t nPadding0 = 0;
    int32_t m_nStep = 8;      // darkness band width of one stroke layer
    bool m_bColor = false;    // keep the photo's colours, replace only its luminance
    uint8_t nPadding1[3] = {};
    int32_t m_nSmooth = 2;    // below 5 the grey is smoothed with radius 5 - m_nSmooth
  };

  // Reads a stored record of nBytes bytes, step and smoothing held to the dialog's ranges.
  static _PARAM_ ParamFromStored(const void* pBytes, size_t nBytes);
  static void HoldToRanges(_PARAM_& param);

  // False when memory runs out or on an abort (the destination is then a copy of the source or
  // a partial drawing).
  bool DoAlgorithm() override;

  bool PrepareStrechBase();
  // A drawn texel v (not 0) with a draw of 0..15 added and 8 taken off; a value below 0 turns
  // mid-grey rather than vanishing.
  static uint8_t TexelNoise(int v, int nDraw);
  bool PrepareGray();
  bool InitDirMap();
  // Each direction's weight becomes its share of 255; a pixel without edges (the border) takes
  // a fixed mix that leans to the diagonals.
  void NormaliseDirMap();
  bool PrepareDirMap();
  bool ExtendByDir(int);
  bool DrawSketch();
  bool PostProcess();

  _PARAM_ m_Param;
  CChannel8 m_Gray;             // the photo's 8-bit sRGB grey, later the deepening weight
  CTarnholtImage8 m_DirMap;     // weights of stroke directions 0..3 in b, g, r, a
  CChannel8 m_StrokeTexture;    // T x T pencil lines

 private:
  CTarnholtRandom m_random;
};

static_assert(std::is_standard_layout_v<CSketchSim::_PARAM_> && std::is_trivially_copyable_v<CSketchSim::_PARAM_>);
static_assert(sizeof(CSketchSim::_PARAM_) == 16 && offsetof(CSketchSim::_PARAM_, m_nStep) == 4 &&
              offsetof(CSketchSim::_PARAM_, m_bColor) == 8 && offsetof(CSketchSim::_PARAM_, m_nSmooth) == 12);
