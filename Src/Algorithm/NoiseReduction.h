#pragma once
// The edge-guided noise reduction of the luminance, used by skin smoothing. The Y is first
// smoothed along the local edge direction while every pixel's edge strength is measured; then
// every 5 x 5 block is compared with nearby blocks (luminance and edge strength) and its inner
// pixels move toward the weighted mean of the best matches, fully where the picture is flat and
// less at strong edges. Colour noise can be cleaned at half size as the non-local-means filter
// does. The block pass runs as band tasks on the helper pool.
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "Algorithm.h"
#include "Channel.h"
#include "TarnholtImage.h"

class CNoiseReduction : public CAlgorithm {
 public:
  // Handed over in memory only, never stored.
  struct _PARAM_ {
    uint16_t nSize = sizeof(_PARAM_);
    uint16_t nPadding0 = 0;
    int32_t m_nAmount = 0;      // strength, 0..100 (skin smoothing passes 90)
    int32_t m_bCleanColor = 0;  // also clean colour noise
    int32_t m_bSkipBlocks = 0;  // skip the block matching
    uint8_t m_nMode = 0;        // MODE_FINE, MODE_HALF or any other value: coarse blocks
    uint8_t nPadding1[3] = {};
  };
  enum : uint8_t { MODE_FINE = 0, MODE_COARSE = 1, MODE_HALF = 2 };
  static constexpr int BLOCK = 5;
  // Images below this in both sides come back as they are.
  static constexpr uint32_t MIN_SIDE = 256;

  CNoiseReduction() = default;
  ~CNoiseReduction() override = default;

  // Takes the record at m_pParam. False when memory runs out or on an abort.
  bool DoAlgorithm() override;
  // One band of blocks on the image-wide grid; writes m_imgWork's Y, never its band image.
  bool DoProcess(ALGORITHM_TASK* pTask) override;
  // Nothing to put back: the bands write m_imgWork.
  void PutBackBlock(CTarnholtImage16*, int, int, int) override {}

  // The edge map into m_chEdge and m_imgWork's alpha, and the directional smoothing of m_chY
  // into m_chY and m_imgWork's Y. False when memory runs out.
  bool BuildEdge();
  // In half mode, m_chEdge and m_chY become their half-size maps.
  bool PrepareSmallSrc();
  // The plane becomes its 2 x 2 box average, an odd last row or column dropped.
  static bool PrepareSmall2(CChannel16* plane);
  // Where (x, y) of the image lies in m_chY and m_chEdge.
  void GetSrcXY(int* x, int* y) const;
  // The block whose top-left corner is (x, y), from the untouched Y, into m_imgWork.
  void ProcessBlock(int x, int y);
  // The colour pass over m_imgWork; false when memory runs out or on an abort.
  bool SmartUVClean();

  _PARAM_ m_Param;
  CChannel16 m_chY;     // Y smoothed along edges (half size in half mode)
  CChannel16 m_chOwnY;  // half mode: the full-size smoothed Y the blocks start from
  CChannel16 m_chEdge;  // edge magnitude, 0 on the border (half size in half mode)
  int m_nMatches = 8;          // K, the best matches kept
  int m_nUVRadius = 8;         // colour-cleaning window radius
  int m_nUVThreshold = 12000;  // colour-cleaning chroma limit
  int m_nStrength = 75;        // percent of the correction at strong edges
  int m_nInset = 1;            // rows and columns on each side of a block compared but not written
  int m_nMinOffset = 1;        // candidates lie farther than this (|dx| + |dy|) from the block
  int m_nSearchRadius = 4;
  // The source in YUV (Y in r, U in g, V in b); alpha the edge magnitude.
  CTarnholtImage16 m_imgWork;
};

static_assert(std::is_standard_layout_v<CNoiseReduction::_PARAM_> &&
              std::is_trivially_copyable_v<CNoiseReduction::_PARAM_>);
static_assert(sizeof(CNoiseReduction::_PARAM_) == 20);
static_assert(offsetof(CNoiseReduction::_PARAM_, m_nAmount) == 4 &&
              offsetof(CNoiseReduction::_PARAM_, m_bCleanColor) == 8 &&
              offsetof(CNoiseReduction::_PARAM_, m_bSkipBlocks) == 12 &&
              offsetof(CNoiseReduction::_PARAM_, m_nMode) == 16);
