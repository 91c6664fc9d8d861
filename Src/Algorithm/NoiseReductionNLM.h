#pragma once
// The noise-reduction filter. Luminance noise goes by non-local means: the picture is walked in
// B x B blocks, and each block's Y becomes the weighted mean of the blocks at nearby positions
// whose surrounding patches look alike, one candidate search serving the whole block. Colour
// noise goes at half size, by averaging the chroma of neighbours of similar luminance; the
// full-size Y and alpha are restored afterwards. Also measures an image's noise level and the
// default strength it suggests. The luminance pass runs as band tasks on the helper pool.
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "Algorithm.h"
#include "CPU.h"
#include "Channel.h"
#include "Rect.h"
#include "TarnholtImage.h"
#include "TarnholtImageTemp.h"

class CNoiseReductionNLM : public CAlgorithm {
 public:
  // The noise-reduction record. Undo-history steps and scheme files store it byte for byte as
  // step kind 29, so its layout is a file format: 12 bytes, machine byte order.
  struct _PARAM_ {
    // Size 12, everything else 0.
    _PARAM_() = default;
    // This record as it is stored: padding zeroed.
    _PARAM_ StoredCopy() const;

    uint16_t nSize = sizeof(_PARAM_);
    uint16_t nPadding0 = 0;
    int32_t m_nAmount = 0;  // strength, 1..100
    // One byte each, 0 or 1; bytes rather than bool so that any stored byte reads defined.
    uint8_t m_bCleanColor = 0;  // also clean colour noise
    uint8_t m_bColorOnly = 0;   // skip the luminance pass
    uint16_t nPadding1 = 0;
  };

  // The block side B, the patch margin f and the search radius s of a run.
  struct SIZES {
    int nBlock;
    int nMargin;
    int nSearch;
  };

  CNoiseReductionNLM();
  ~CNoiseReductionNLM() override;

  // Reads a stored record of nBytes bytes: a shorter one keeps zeros for its tail, a longer one
  // is cut; the amount is held to the dialog's 1..100 and the flags to 0 or 1.
  static _PARAM_ ParamFromStored(const void* pBytes, size_t nBytes);
  // B from the longer side (2 below 3000 pixels, 3 to 3999, 4 from 4000), then f and s from
  // the amount (held to 1..100); 2 f + B never passes 8.
  static SIZES SizesFor(int64_t nLongSide, int nAmount);

  // Takes the record at m_pParam, copies the source into the destination and filters it
  // there. False when memory runs out or on an abort; the destination is then in RGB again.
  bool DoAlgorithm() override;
  // One band of the luminance pass; its blocks start on the image-wide B grid.
  bool DoProcess(ALGORITHM_TASK* pTask) override;
  // Non-local means of one block: patch is the block widened by f and cut at the image, search
  // the candidate top-left corners of patches of the same size.
  void ProcessBlock(ALGORITHM_TASK* pTask, const Rect& block, const Rect& patch, const Rect& search);

  // The noise level of image (the source when null): the weighted mean of the standard
  // deviations of its flat 16 x 16 blocks, in 16-bit steps. Leaves the luminance plane of that
  // image built; 0 when it cannot be had.
  double GetNoiseLevel(CTarnholtImage16* image);
  // The default amount for image: 20 at a level of 0, rising to 60 from 800 on.
  int AutoGetAmount(CTarnholtImage16* image);
  static int AmountForLevel(double dLevel);

  // Builds m_YPlane from image, in the luminance of CTarnholtImage16::ToYUV, so that a
  // patch's values are those its Y carries; false when the plane cannot be allocated.
  bool PrepareYChannel(const CTarnholtImage16* image);
  // The colour pass over the YUV destination; false when memory runs out or on an abort.
  bool SmartUVClean();
  // Cleans rows nFrom..nTo-1 of the half-size YUV image from the untouched chroma copies.
  void SmartUVClean(CTarnholtImage16* half, int nFrom, int nTo);

  double m_dNoiseLevel = 0;            // the last estimate
  int m_nPatchMargin = 0;              // f: how far a patch reaches beyond its block on each side
  int m_nSearchRadius = 0;             // s: how far candidate patches reach from the block's own
  int m_nBlockSize = 4;                // B: the side of the blocks that share one candidate search
  CTarnholtImageTemp<float> m_YPlane;  // the source's luminance, during a run only
  CChannel16 m_chMean;                 // mean Y of the (2f + B)-square whose top-left corner is each position
  CChannel16 m_chY, m_chA;             // the full-size Y and alpha the colour pass restores
  CChannel16 m_chU, m_chV;             // the half-size chroma the colour pass reads from
  int m_nUVRadius = 8;                 // radius of the colour-cleaning window
  int m_nUVThreshold = 12000;          // chroma distance limit of the colour-cleaning window
  CCPU m_cpu;
  _PARAM_ m_Param;

 private:
  // The luminance and colour passes over the YUV destination, m_YPlane built.
  bool Filter();
};

static_assert(std::is_standard_layout_v<CNoiseReductionNLM::_PARAM_> &&
              std::is_trivially_copyable_v<CNoiseReductionNLM::_PARAM_>);
static_assert(sizeof(CNoiseReductionNLM::_PARAM_) == 12);
static_assert(offsetof(CNoiseReductionNLM::_PARAM_, m_nAmount) == 4 &&
              offsetof(CNoiseReductionNLM::_PARAM_, m_bCleanColor) == 8 &&
              offsetof(CNoiseReductionNLM::_PARAM_, m_bColorOnly) == 9);

// The mean squared difference of two W x H patches of float rows `stride` apart, four lanes
// at a time; W must be below 9.
float PatchDistanceSSE(const float* a, const float* b, int width, int height, int stride);
// The same sum in plain arithmetic, row by row; once the sum passes fLimit the remaining rows
// are skipped and the sum so far (over W x H) is returned.
float PatchDistanceScalar(const float* a, const float* b, int width, int height, int stride, float fLimit);
// out(x, y) = the integer mean of field `channel` (0 b, 1 g, 2 r, 3 a) over the n x n window
// whose top-left corner is (x, y), cut at the right and bottom edges. False when memory runs
// out.
bool GetImageAverageMap(const CTarnholtImage16* image, int channel, CChannel16* out, int n);
