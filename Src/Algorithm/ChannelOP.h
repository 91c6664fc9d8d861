#pragma once
// The shared toolbox of 8-bit mask operations (0 outside, 255 fully inside): feathering, growing
// and shrinking by a disc or a square, a band around the mask edge, and the bounding box. Every
// operation reads its first plane and (re)creates its second at the first's size; a source
// without pixel memory counts as an empty mask. Windows are clipped at the mask's border, so
// the border itself never erodes. Operations share no state and run on any thread; none is
// handed to the algorithm thread. All return false only when a plane cannot be created, and
// the destination is then undefined.
#include "Algorithm.h"
#include "Channel.h"
#include "Rect.h"

class CChannelOP : public CAlgorithm {
 public:
  // Gaussian blur of the mask with the radius in pixels, through the program's one blur; a
  // radius below 0.1 copies the mask.
  static bool Feather(CChannel8* pSrc, CChannel8* pDst, double dRadius);
  // Grey-level dilation by the disc of radius nRadius (pixels within Euclidean distance
  // nRadius). An empty source gives an all-0 destination.
  static bool Expand(CChannel8* pSrc, CChannel8* pDst, int nRadius);
  // Grey-level erosion by the same disc. When the nonzero pixels span fewer than 2 x nRadius
  // columns or rows the destination is all 0 and keeps its memory. Otherwise, when nothing is
  // left and bFreeIfEmpty is set, the destination is freed: callers test its buffer to learn
  // that the mask vanished.
  static bool Shrink(CChannel8* pSrc, CChannel8* pDst, int nRadius, bool bFreeIfEmpty);
  // A band nWidth wide around the mask edge: Expand by nWidth / 2 less Shrink by the rest. An
  // all-0 band leaves the destination freed.
  static bool Edge(CChannel8* pSrc, CChannel8* pDst, int nWidth);
  // Dilation and erosion by the (2 x nRadius + 1) square, as nRadius passes of a 3 x 3 window.
  static bool QuickExpand(CChannel8* pSrc, CChannel8* pDst, int nRadius);
  static bool QuickShrink(CChannel8* pSrc, CChannel8* pDst, int nRadius);
  // True when every pixel of the plane is 0 (also for a plane without pixels).
  static bool AllZero(const CChannel8& mask);
  // The exact bounding box of the nonzero pixels. An empty mask gives left = width,
  // top = height, right = bottom = 0, so its width and height are negative.
  static Rect GetMaskBoundary(const CChannel8* pMask);
};
