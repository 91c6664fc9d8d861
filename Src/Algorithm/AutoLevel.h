#pragma once
// Tone stretches of a 16-bit image from its histograms. Auto level stretches each colour
// channel on its own (and so also corrects a colour cast); auto contrast stretches the three
// with one curve from the grey histogram (and so keeps the colour balance). The plain names
// stretch in gamma space, the names ending in 16 the linear values. The black point is never
// above 30000 and the white point never below 40000, so a flat image is not blown apart.
// Alpha never changes. The histograms and the stretch run in bands of rows on the helper pool
// (the same result for one band and many); no shared state.
#include <cstdint>

#include "Algorithm.h"

// The stored step of the auto level and auto contrast history and scheme steps (kinds 13 and
// 14): one byte, nothing else. The cut is not stored: replays always clip 2 per mille.
struct AUTO_LEVEL_STEP {
  uint8_t bLinear;  // 1: AutoLevel16 or AutoContrast16; 0: the gamma-space variant
};
static_assert(sizeof(AUTO_LEVEL_STEP) == 1);

class CAutoLevel : public CAlgorithm {
 public:
  // The destination becomes the stretched copy of the source. dCut and nCut are per mille of
  // the pixels that may clip at each end (a negative cut counts as 0). False when the copy or
  // the histograms cannot be had; the destination is then undefined.
  static bool AutoLevel(CTarnholtImage16* pSrc, CTarnholtImage16* pDst, double dCut);
  static bool AutoLevel16(CTarnholtImage16* pSrc, CTarnholtImage16* pDst, double dCut);
  static bool AutoContrast(CTarnholtImage16* pSrc, CTarnholtImage16* pDst, int nCut);
  static bool AutoContrast16(CTarnholtImage16* pSrc, CTarnholtImage16* pDst, int nCut);
};
