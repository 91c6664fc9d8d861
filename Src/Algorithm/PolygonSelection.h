#pragma once
// Fills a closed outline into an anti-aliased selection mask: nine samples per pixel, inside by
// the even-odd rule, so a self-crossing outline leaves its doubly covered parts empty. Runs on
// the calling thread over the caller's buffers only.
#include "Channel.h"
#include "Rect.h"

// One polygon edge, its upper end first.
struct LINE {
  double dYTop;
  double dYBottom;
  double dXTop;     // x at dYTop
  double dXBottom;  // x at dYBottom
  double dXAtRow[3];  // x at the row's three sample heights, or 1000000 where it does not cross
  bool bCounted[3];
};

// x of the edge at height y, half-open in y (top included, bottom not); 1000000 when the edge
// does not cross that height or is horizontal.
double GetLineXPos(const LINE& line, double y);

// pPoints holds the outline with its first point repeated at the end, nPoints entries, all
// coordinates below 100000 in magnitude. Fills the whole mask: 0 outside, 255 inside and
// 28 x samples + 3 for 1 to 8 of 9 samples inside. False, with the mask untouched, for an
// open outline, fewer than 4 points or a mask without memory.
bool PolygonSelection(const Point* pPoints, int nPoints, CChannel8* pMask);
