#pragma once
// Doubles the width and height of a 16-bit image with detail synthesis: every band of source
// rows is enlarged three times by the fractal enlarger and brought down to two times by the
// resampler's area average with sharpening. Every band, the only one too, has three edge or
// neighbour rows of context above and below. Bands run in parallel on the helper pool and write
// their own rows of the destination, which is created before they start. Takes no parameter
// record.
#include "Algorithm.h"
#include "TarnholtImage.h"
#include "X3Enlarge.h"

class C2XEnlarge : public CAlgorithm {
 public:
  static constexpr int BAND_ROWS = 128;
  static constexpr int BAND_OVERLAP = 3;
  static constexpr int REDUCE_SHARPEN = 50;

  C2XEnlarge();
  ~C2XEnlarge() override;

  // The destination becomes exactly 2W x 2H. False when it cannot be created or a band fails;
  // it then holds the rows of the bands that succeeded.
  bool DoAlgorithm() override;
  // Enlarges one band and copies its own rows, context rows left out, into the destination.
  bool DoProcess(ALGORITHM_TASK* pTask) override;

  // The fractal enlarger's switches: more texture than its default, every stage but the
  // extra smoothing. Tests switch the texture off to compare runs.
  CX3Enlarge::_PARAM_ m_X3Param;
  // The texture's seed: bands draw by their rows, so the bytes depend on it alone, not on the
  // split or the order the pool takes the bands in.
  uint32_t m_nTextureSeed = CX3Enlarge::DEFAULT_TEXTURE_SEED;
  // Source rows per band, context included; tests shorten it.
  int m_nBandRows = BAND_ROWS;
};
