#pragma once
// Extraction of an object shot in front of a blue or green backdrop: from up to ten sampled
// backdrop colours, the destination becomes a copy of the source whose alpha is the matte and
// whose colours are cleaned of the backdrop's spill. The darkest sampled colour is the key. A
// near-grey key cannot be told by its hue, so such a run builds a trimap from plain colour
// distance and hands it to keep/drop matting instead.
//
// Stages of the colour path: per-run tables (hue likeness of the key, reflection curves), a
// first alpha estimate from how much of the key's hue and colourfulness each pixel carries,
// bands that turn it into output alpha, grey out the spill and refine the edge from local
// foreground and background colours, an optional feather, and a relaxation of the faint fringe.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Algorithm.h"
#include "Channel.h"
#include "TarnholtNew.h"

class CChromakey : public CAlgorithm {
 public:
  static constexpr int MAX_KEYS = 10;

  // Stored byte for byte in mask-history steps and scheme steps (automation kind 38):
  // little-endian, no pointers, the same 360 bytes in every build.
  struct _PARAM_ {
    uint16_t m_nSize = sizeof(_PARAM_);
    uint8_t reserved0[6] = {};
    CPixel16 m_Keys[MAX_KEYS] = {};  // sampled backdrop colours
    uint8_t m_nKeys = 0;             // valid entries of m_Keys
    uint8_t reserved1 = 0;
    uint16_t m_nHueLeft = 2000;   // hue width below the key's hue (full circle 65535)
    uint16_t m_nHueRight = 2000;  // and above it
    uint8_t m_nRelChroma = 0;     // percent of lightness-relative colourfulness in the estimate
    uint8_t m_nEdgeRadius = 2;    // edge refinement radius and band overlap; 0 switches it off
    uint8_t m_nReflection = 0;    // reflection removal, 0..100
    uint8_t m_nFeather = 0;       // feather radius of the matte; 0 none
    uint8_t reserved2[2] = {};
    uint32_t m_bBatch = 0;        // 1: re-pick the key in the image and apply m_Curve at the end
    uint8_t m_Curve[256] = {};    // mask-level curve: output level for input level i

    // Brings every field into the range the chroma-key page gives it; a replayed record can
    // come from anywhere.
    void Clamp();
  };

  CChromakey() = default;
  ~CChromakey() override = default;

  // The whole extraction from m_pSrcImage into m_pDstImage with the record at m_pParam. False
  // when memory runs out, a stage fails or the job was aborted.
  bool DoAlgorithm() override;
  // One band of the current pass: the estimate, its stretch, or the output alpha and spill
  // removal followed by the edge refinement.
  bool DoProcess(ALGORITHM_TASK* pTask) override;
  // The estimate's and the relaxation's passes work on whole planes: their bands need no
  // blocks and put nothing back.
  bool PrepareTaskBlock(ALGORITHM_TASK* pTask, CTarnholtImage16* pSrcBlock, CTarnholtImage16* pDstBlock) override;
  void PutBackBlock(CTarnholtImage16* pBlock, int nFrom, int nTo, int nOffsetY) override;

  // m_clrKey becomes the source pixel closest to it (the first of equals).
  void RePickColor();
  // The grey-key path: a trimap by distance from the key, then keep/drop matting.
  bool CoarseMatteNonColor();
  // The alpha table (once per object), the reflection curves and the hue weights; false when
  // memory runs out.
  bool PrepareCurve();
  // The destination's alpha through the record's mask-level curve.
  void ApplyCurve();

  // Fills m_AlphaWork with the stretched first estimate (0 backdrop .. 65535 object). The
  // destination keeps the source's pixels. False when the channel cannot be made or the job
  // was aborted.
  bool DesatAlphaEstimate();
  // The two passes of the estimate over a band's own rows; false on an abort.
  bool EstimateRows(ALGORITHM_TASK* pTask);
  bool StretchRows(ALGORITHM_TASK* pTask);
  // Output alpha and spill removal of the band's own rows; the output alpha also goes into
  // m_AlphaWork.
  void Process(ALGORITHM_TASK* pTask);
  // Local foreground and background means around every partly transparent pixel of the band's
  // own rows re-judge its alpha and colour; false when a working mask cannot be made.
  bool RefineBorder(ALGORITHM_TASK* pTask);
  // Relaxes the destination alpha where it lies from 16 to 240 on the 16-bit scale (a faint
  // fringe), in bands; nothing to relax is a success. False when a plane cannot be made or the
  // relaxation fails.
  bool LaplacianOptimize();
  // The relaxation of a band's own rows, written into the destination's alpha.
  bool RelaxRows(ALGORITHM_TASK* pTask);

  // What Process makes of a stretched estimate.
  int OutputAlpha(unsigned int v) const;

  // The passes a band run can make.
  enum class PASS { ESTIMATE, STRETCH, OUTPUT, RELAX };

  _PARAM_ m_Param;
  CPixel16 m_clrKey = CPixel16(0, 0, 0, 0);
  bool m_bNonColor = false;  // the last run took the grey-key path; read by the page
  // The estimate, then each band's output alpha for its own rows (each band writes only
  // those). Bands read m_Estimate, which no band writes.
  CChannel16 m_AlphaWork;
  CChannel16 m_Estimate;  // the stretched estimate, kept for the edge refinement
  PASS m_nPass = PASS::OUTPUT;  // set before each band run, read by its bands
  std::vector<uint32_t> m_rgnHistogram;  // of the first estimate; bands add to it under m_lock
  uint32_t m_nLowCut = 0;  // estimates up to here are surely backdrop
  // The alpha before the relaxation and its fixed pixels (255), read by the relaxation's bands.
  CChannel16 m_FringeAlpha;
  CChannel8 m_FringeFixed;
  // Made by the first run that needs them and kept for later runs.
  CScratch<int32_t> m_pAlphaTable;  // 65536: estimate to output alpha
  CScratch<uint16_t> m_pHueWeight;  // 65536: backdrop likeness of a hue, 65535 at the key's
  CScratch<uint16_t> m_pCurves;     // 3 x 65536: reflection removal of red, green, blue
};

static_assert(std::is_standard_layout_v<CChromakey::_PARAM_>);
static_assert(sizeof(CChromakey::_PARAM_) == 360);
static_assert(offsetof(CChromakey::_PARAM_, m_nSize) == 0);
static_assert(offsetof(CChromakey::_PARAM_, m_Keys) == 8);
static_assert(offsetof(CChromakey::_PARAM_, m_nKeys) == 88);
static_assert(offsetof(CChromakey::_PARAM_, m_nHueLeft) == 90);
static_assert(offsetof(CChromakey::_PARAM_, m_nHueRight) == 92);
static_assert(offsetof(CChromakey::_PARAM_, m_nRelChroma) == 94);
static_assert(offsetof(CChromakey::_PARAM_, m_nEdgeRadius) == 95);
static_assert(offsetof(CChromakey::_PARAM_, m_nReflection) == 96);
static_assert(offsetof(CChromakey::_PARAM_, m_nFeather) == 97);
static_assert(offsetof(CChromakey::_PARAM_, m_bBatch) == 100);
static_assert(offsetof(CChromakey::_PARAM_, m_Curve) == 104);

// A key this close to grey (channel deviations from its grey summing below 1000) has no hue to
// key on.
bool IsBadChromakeyColor(CPixel16 c);
// The same test with a wider margin (8000), for the grey pixels of an image.
bool IsBadChromakeyColor_Wide(CPixel16 c);
// Euclidean distance of the 16-bit colours, truncated.
int RGBDistance(CPixel16 a, CPixel16 b);
// a - b the short way round the 16-bit hue circle.
int HueDistanceWithSign(int a, int b);
// p's luma with c's colour; p's alpha.
CPixel16 Tint(CPixel16 p, CPixel16 c);
