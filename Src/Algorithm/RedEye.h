#pragma once
// Red-eye removal inside a brushed area: within the bounding box of the eye mask every pixel
// is scored for looking like a red pupil (hue near red, saturated, neither very dark nor
// light), the score is softened by about a pixel, and the red of scored pixels is pulled toward
// the larger of green and blue.
//
// The parameter points at a CChannel8* variable: the eye mask, a plane of the source's size
// whose bytes weigh where red eyes may be. Single-threaded, so the repair tools may run it on
// their own thread through RunSynchronously; nothing is stored.
#include "Algorithm.h"
#include "Channel.h"
#include "Rect.h"

class CRedEye : public CAlgorithm {
 public:
  // The smallest box side accepted.
  static constexpr int MIN_SIDE = 4;

  // False, with the destination untouched, for a mask box that is empty, under 4 x 4 or over
  // half the image either way, a mask of another size than the source, or lack of memory.
  bool DoAlgorithm() override;

  CChannel8* m_pEyeMask = nullptr;
  Rect m_rcEye;           // box of the mask's non-zero bytes
  CChannel8 m_chRedness;  // the score of each pixel of the box, 0..255

 private:
  bool CheckBoundary();
  bool BuildMask();
  bool Process();
};
