#pragma once
// Strokes: a coverage plane (0 untouched, 255 fully covered) that a brush mask raises along the
// pointer's path, one segment at a time. Coverage only ever grows: a pixel keeps the most any
// segment gave it.
#include "Channel.h"
#include "Rect.h"

// PaintSegment's radial profile holds this many entries, so brush masks this wide or wider
// cannot be drawn as smooth segments and are stamped instead.
constexpr int BRUSH_PROFILE_SIZE = 1024;

// Raises every pixel of box (cut to the plane) that is not yet at 255 to the brush's radial
// profile at the pixel's distance from the segment p1-p2, times nOpacity percent. The profile is
// the right half of the mask's middle row, read between entries by linear interpolation; one
// distance and one lookup per pixel, however long the segment. The mask must be narrower than
// BRUSH_PROFILE_SIZE.
void PaintSegment(CChannel8* pStroke, const CChannel8& brush, int nOpacity, Point p1, Point p2, Rect box);
// Lays the mask, times nOpacity percent, with its centre (w / 2, h / 2) on every step of the
// segment p1-p2 whose point lies in the plane (as many steps as the longer axis has pixels),
// raising what it covers. Returns the union of the laid masks cut to the plane; empty when no
// step lay in it.
Rect StampSegment(CChannel8* pStroke, const CChannel8& brush, int nOpacity, Point p1, Point p2);
// The box the mask laid along p1-p2, its centre on the segment, may cover, one pixel wider to
// the right and below; not cut to any plane. A segment from beside the picture across its edge
// paints the part of it that meets the picture.
Rect SweptBox(const CChannel8& brush, Point p1, Point p2);
