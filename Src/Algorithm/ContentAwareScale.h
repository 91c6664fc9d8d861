#pragma once
// Content-aware scaling by seam carving: narrows or lowers a photo by removing the paths of least
// visible energy instead of resampling, so that people and buildings keep their shape. An
// analysis orders every seam once on a half-resolution copy; each scaling run then removes the
// seams with the lowest numbers from the full-resolution photo, so a dialog previews any size
// after one analysis. One job on the algorithm thread; the maps and the cumulative energy of each
// seam are built in bands on the helper pool, the seams themselves tracked one after another.
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "Algorithm.h"
#include "Channel.h"

class CContentAwareBands;

class CContentAwareScale : public CAlgorithm {
 public:
  // The run's record, in memory only: the protection mask is borrowed.
  struct _PARAM_ {
    uint16_t nSize = sizeof(_PARAM_);
    uint16_t nPadding0 = 0;
    int32_t nx = 0;        // target width, at most the source's; 0 for an analysis
    int32_t ny = 0;        // target height, at most the source's; 0 for an analysis
    int32_t bAnalyse = 0;  // non-zero: only build the seam maps
    const CChannel8* pProtection = nullptr;  // source-sized, 255 protects fully; or null
    int32_t nReserved = 0;
    uint32_t nPadding1 = 0;
  };

  CContentAwareScale();
  ~CContentAwareScale() override;

  // With bAnalyse set, builds the seam maps and leaves the destination alone. Otherwise scales
  // one dimension: the width when nx is below the source width, else the height; a missing map
  // is analysed first (for every seam, whatever the targets). A target equal to the source
  // copies it. False on an abort, when memory runs out, or for targets above the source.
  bool DoAlgorithm() override;
  // Both seam maps; false (and no maps) on failure or abort.
  bool AnalysePhoto();
  bool ScaleByMap();
  void Free();

  bool BuildGrayMap();
  bool BuildGradientMap();
  // Raises the energy of protected cells and keeps their protection in m_ProtectionMap, so that
  // energy recomputed beside a seam stays raised.
  void MergeProtection();
  // Width analysis on copies of the working maps, which it consumes (pProtection null without
  // protection).
  bool BuildHSeanMap(CChannel8& gray, CChannel8& gradient, CChannel8* pProtection);
  // Height analysis on the member working maps turned over their diagonal.
  bool BuildVSeanMap();
  // Numbers the vertical seams of maps of gray's size into pOrder (the same size), removing
  // them from the maps, until nKeep columns are left; progress from nProgressFrom to
  // nProgressTo. False on an abort or when memory runs out.
  bool OrderSeams(CChannel8& gray, CChannel8& gradient, CChannel8* pProtection, uint16_t* pOrder, int nKeep,
                  int nProgressFrom, int nProgressTo);
  // Cumulative energy of vertical seams over the first cw x ch cells of gradient into pM, compact
  // at row stride cw, for the nSeam-th seam: one of the band run's workers, which build it in
  // blocks of rows, each block in parts across the seams. The same cells for one part and
  // many; row 0 is already there.
  void BuildMinEnergyMap(CContentAwareBands& bands, const CChannel8& gradient, uint32_t* pM, int cw, int ch,
                         int nSeam) const;
  // Removes the cheapest vertical seam from the working maps and from pColumn (each working
  // cell's column in the full map), numbers it in pOrder and writes its working column per row
  // into pSeam.
  void TrackSeanHorizontal(CChannel8& gray, CChannel8& gradient, CChannel8* pProtection, uint16_t* pOrder,
                           uint16_t* pColumn, const uint32_t* pM, int cw, int ch, int* pSeam);
  // Recomputes the energy beside the removed seam; cw x ch is the size before the removal.
  void UpdateGradient(const CChannel8& gray, CChannel8& gradient, const CChannel8* pProtection, const int* pSeam,
                      int cw, int ch) const;
  void ScaleHorizontal();
  void ScaleVertical();

  _PARAM_ m_param;
  uint16_t* m_pHSeanMap = nullptr;  // mw x mh, seam numbers of width reduction, 0 = kept
  uint16_t* m_pVSeanMap = nullptr;  // mw x mh, seam numbers of height reduction
  CChannel8 m_GrayMap;
  CChannel8 m_GradientMap;
  CChannel8 m_ProtectionMap;  // protection at each cell's top-left pixel; empty without protection
  uint16_t m_nMapWidth = 0;
  uint16_t m_nMapHeight = 0;
};

static_assert(std::is_standard_layout_v<CContentAwareScale::_PARAM_> &&
              std::is_trivially_copyable_v<CContentAwareScale::_PARAM_>);
static_assert(sizeof(void*) != 8 || sizeof(CContentAwareScale::_PARAM_) == 32);
static_assert(offsetof(CContentAwareScale::_PARAM_, nx) == 4 && offsetof(CContentAwareScale::_PARAM_, ny) == 8 &&
              offsetof(CContentAwareScale::_PARAM_, bAnalyse) == 12);
static_assert(sizeof(void*) != 8 || (offsetof(CContentAwareScale::_PARAM_, pProtection) == 16 &&
                                     offsetof(CContentAwareScale::_PARAM_, nReserved) == 24));

unsigned int GetMinValue(unsigned int a, unsigned int b, unsigned int c);
// The step (-1, 0 or +1) toward the smallest of A = M(x - 1), B = M(x) and D = M(x + 1), ties
// leaning toward x + 1. At either end the missing neighbour is passed as UINT_MAX: at 0 a tie
// of B and D then moves, at the last position a tie of A and B stays.
int GetMinValuePos(unsigned int a, unsigned int b, unsigned int d);
// How many cells from pCell on, nStep apart and at most nLimit, hold a seam number v with
// 0 < v < nEnd (removed at this target).
int GetIgnoreLength(const unsigned short* pCell, unsigned short nStep, unsigned short nLimit, unsigned short nEnd);
// The mean of n pixels nStep apart, each channel rounded down.
CPixel16 GetAveragePixel(const CPixel16* pPixel, int n, int nStep);
