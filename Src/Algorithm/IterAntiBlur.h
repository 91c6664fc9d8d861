#pragma once
// Sharpens a 16-bit image known to be blurred by a small point-spread function. Luminance and
// the two colour differences are deblurred separately: the sharp image is estimated by
// re-blurring and back-projecting the residual, each estimate is held inside the local range
// of the blurred input (so edges do not overshoot), and ringing halos near strong edges are
// softened in the red colour difference. A band algorithm with mirrored band edges; alpha is
// kept.
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "Algorithm.h"
#include "Channel.h"
#include "TarnholtImage.h"

class CIterAntiBlur : public CAlgorithm {
 public:
  // Set in memory by the caller, never stored: it holds a borrowed pointer.
  struct _PARAM_ {
    uint16_t nSize = 56;
    uint16_t nPadding0 = 0;
    uint32_t nPadding1 = 0;
    int32_t* pPattern = nullptr;  // nPatternHeight rows of nPatternWidth weights, borrowed
    int32_t nPatternWidth = 0;    // at most 32
    int32_t nPatternHeight = 0;   // at most 32
    int32_t nOffsetX = 0;         // the kernel's column and row that lie on the output pixel
    int32_t nOffsetY = 0;
    int32_t nDivisor = 0;   // of the weighted sums: the weights' sum
    int32_t nStrength = 0;  // iterations for luminance; the colour differences get a third
    int32_t bSplit = 1;     // non-zero: bands over the helper pool; 0: one band
    int32_t nRingMode = 1;  // how tightly results keep to the local range: 2 exactly, 1, 0 loosely
    int32_t nReserved = 0;
    int32_t nPadding2 = 0;
  };

  static constexpr int MAX_PATTERN_SIDE = 32;

  CIterAntiBlur();

  // Takes the record at m_pParam; false for a missing kernel or one wider or higher than 32, a
  // zero divisor or an anchor outside the kernel, and when a band fails.
  bool DoAlgorithm() override;
  bool DoProcess(ALGORITHM_TASK* pTask) override;

  // The kernel turned by 180 degrees, for back-projection.
  void PrepareReverseMask();
  // Deblurs one plane with n residual iterations and range-limited passes.
  bool DeblurringChannel(const CChannel16* pIn, CChannel16* pOut, int n);
  // Solves P(t) = d by n back-projections, starting from t.
  bool _DeblurringChannel(const CChannel16* pDif, CChannel16* pT, int n);
  // Per pixel the allowed range: the maximum's high byte in the high byte, the minimum's in the
  // low byte.
  bool CreateMinMaxMap(const CChannel16* pIn, CChannel16* pMap) const;
  // out = a - b + 32768, held to 0..65535.
  static void GetDifImage(const CChannel16* pA, const CChannel16* pB, CChannel16* pOut);
  // io += dif - 32768, then held to the map's range widened by the level (100 keeps it,
  // lower levels widen it toward 0..65535); without a map to 0..65535.
  static void AddDifImage(const CChannel16* pMap, CChannel16* pIo, const CChannel16* pDif, int nLevel);
  static void ExpandMinMax(int& nMin, int& nMax, int nLevel);
  // Softens ringing next to strong edges.
  bool RemoveRingArtifacts(CChannel16* pIo) const;
  static bool BuildEdge(const CChannel16* pIn, CChannel16* pEdge);
  // The ring around the kernel's footprint: the kernel dilated twice less dilated once.
  bool CreateMaskDif(std::vector<int>& ring, int& nDivisor) const;
  static void AutoLevelRingMap(CChannel16* pRing, const CChannel16* pEdge);
  static bool BlurChannel(CChannel16* pIo, const CChannel16* pRing);

  int m_rgReverseMask[4096];
  int m_nRevAnchorX = 0;
  int m_nRevAnchorY = 0;
  _PARAM_ m_param;

 private:
  // The kernel (P) and its 180-degree turn (Q) applied to a plane.
  void Blur(const CChannel16* pSrc, CChannel16* pDst) const;
  void BackProject(const CChannel16* pSrc, CChannel16* pDst) const;
};
static_assert(std::is_standard_layout_v<CIterAntiBlur::_PARAM_> && sizeof(CIterAntiBlur::_PARAM_) == 56);
static_assert(offsetof(CIterAntiBlur::_PARAM_, pPattern) == 8 && offsetof(CIterAntiBlur::_PARAM_, nPatternWidth) == 16 &&
              offsetof(CIterAntiBlur::_PARAM_, nPatternHeight) == 20 && offsetof(CIterAntiBlur::_PARAM_, nOffsetX) == 24 &&
              offsetof(CIterAntiBlur::_PARAM_, nOffsetY) == 28 && offsetof(CIterAntiBlur::_PARAM_, nDivisor) == 32 &&
              offsetof(CIterAntiBlur::_PARAM_, nStrength) == 36 && offsetof(CIterAntiBlur::_PARAM_, bSplit) == 40 &&
              offsetof(CIterAntiBlur::_PARAM_, nRingMode) == 44 && offsetof(CIterAntiBlur::_PARAM_, nReserved) == 48);
