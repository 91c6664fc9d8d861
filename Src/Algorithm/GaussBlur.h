#pragma once
// The one Gaussian blur of the program, for 16-bit images, 8-bit images and 8-bit planes. It is
// separable and integer, with at most ten taps a side; a radius above 2.5 blurs a copy reduced
// by the least whole factor that brings the radius down to 2.5 and brings the result back to
// full size bilinearly. As an algorithm its parameter is one double, the radius in pixels.
//
// An object keeps its last decision (m_nScale, m_dRadius), so it blurs on one thread at a time;
// band algorithms that blur inside their bands make one per call, as its own run does: that
// splits the image into bands for the helper pool, each blurred with enough rows around it
// that the result is the one the whole image gives. A direct call runs its stages (reduction,
// both passes, enlargement) in bands of rows on the helper pool too, with the same bytes.
#include <climits>
#include <functional>

#include "Algorithm.h"
#include "BlurBands.h"
#include "Channel.h"
#include "TarnholtImage.h"

class CGaussBlur : public CAlgorithm {
 public:
  // Weights for offsets -15..15 at index 16 + offset; index 0 is unused.
  static constexpr int KERNEL_SIZE = 32;
  static constexpr int KERNEL_CENTRE = 16;
  // The largest radius the kernel itself takes; larger ones reduce the image first.
  static constexpr double MAX_KERNEL_RADIUS = 2.5;

  CGaussBlur();

  // m_pParam points at the radius; false without one, or when it is not a finite number.
  bool DoAlgorithm() override;
  // Blurs one band with the run's radius.
  bool DoProcess(ALGORITHM_TASK* pTask) override;
  bool PrepareTaskBlock(ALGORITHM_TASK* pTask, CTarnholtImage16* pSrcBlock, CTarnholtImage16* pDstBlock) override;

  // pDst (a different object) becomes pSrc blurred with the radius, all four channels or the
  // plane's bytes; below radius 0.1 it becomes a plain copy. False when pSrc has no pixels or
  // memory runs out (pDst may then hold part of the result).
  bool GaussBlur(const CTarnholtImage16* pSrc, CTarnholtImage16* pDst, double dRadius);
  // The same blur of a 16-bit image handed on row by row: sink(y, row) gets each output row
  // (4 samples a pixel) as soon as it is made, so a caller that combines it with the source
  // finds both in the cache; the row is valid during the call only. False as GaussBlur.
  using ROW_SINK = std::function<void(uint32_t y, const uint16_t* row)>;
  bool GaussBlurRows(const CTarnholtImage16* pSrc, double dRadius, const ROW_SINK& sink);
  bool GaussBlur8(const CTarnholtImage8* pSrc, CTarnholtImage8* pDst, double dRadius);
  bool GaussBlurMask(const CChannel8* pSrc, CChannel8* pDst, double dRadius);

  // m_nScale becomes the least whole factor that brings the radius to 2.5 or less, but never
  // more than nShortSide (an image's shorter side), so that a reduced copy keeps at least one
  // pixel each way; m_dRadius becomes the radius over the scale, at most 2.5.
  void DecideRadiusAndScale(double dRadius, uint32_t nShortSide = UINT32_MAX);
  // The rows a band needs above and below it for a blur of this radius.
  int DecideRadius(double dRadius);

  // Fills the weights for a radius of at most 2.5, normalised to a sum near 2048, and returns
  // the taps a side, the centre included.
  static int BuildKernel(double dRadius, int (&rgnWeight)[KERNEL_SIZE]);

  double m_dRadius = 0;  // the kernel's radius after the last decision
  int m_nScale = 1;      // the reduction factor of the last decision

 private:
  double m_dRunRadius = 0;  // the radius DoAlgorithm was given
  CBlurBands m_bands;
};
