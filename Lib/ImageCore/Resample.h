#pragma once
// Display-quality resamplers and the small blur of the user interface (thumbnails, views,
// previews, icon strips, the fade effect), and the plane resamplers of the mask code. Integer
// arithmetic over index and fraction tables sized from the arguments; no state survives a
// call, so any thread may run them. Big images are shared out by rows to helper threads for
// the length of the call; the results are the same either way. Source and destination must be
// different objects.
//
// A source rectangle given as x, y, width, height takes -1 for a width or height that reaches
// the source's right or bottom edge; a rectangle that leaves the source is refused (false).
#include <cstddef>

#include "Channel.h"
#include "Rect.h"
#include "TarnholtImage.h"

// Point samples, n x n of them averaged per output pixel (n = 1 copies single pixels). w and h
// below 1 become 1; an empty rect means the whole source, and a rect is cut to the source. At
// the source's own size dst becomes a copy of the whole source, whatever the rect.
bool FastSubSampleResize(const CTarnholtImage8* src, CTarnholtImage8* dst, int w, int h, int n, Rect rect);
// The same in 16 bits, then converted to 8 bits with the colour-space type.
bool FastSubSampleResize16(const CTarnholtImage16* src, CTarnholtImage8* dst, int w, int h, int n, Rect rect,
                           int type);
// Test hook: a sampling that reads and writes more than bytes in all streams its rows past the
// caches, as one larger than the last-level cache does; 0 restores that threshold.
void SubSampleStreamAboveForTest(size_t bytes);

// Bilinear with 8-bit weights whose complements are 255 - f, so results run about 1% dark (a
// flat 255 gives 252 or 253): the views are tuned to that look. dst must already hold
// dstW x dstH pixels and is written with rows of dstW. alphaOnly writes nothing but alpha.
bool FastResample(const CTarnholtImage8* src, CTarnholtImage8* dst, int dstW, int dstH, int srcX, int srcY,
                  int srcW, int srcH, bool alphaOnly);

// Separable integer Gaussian, level 1 to 16. The two passes use different windows and the
// uncut interior keeps the kernel's fixed scale (level 1: x 817/2048 across); the fade effect
// brightens the result back by its own factor.
bool GaussBlurFlatLevel8(const CTarnholtImage8* src, CTarnholtImage8* dst, int level);

// Four-sample weighted shrink by the coverage of each output cell's first and last source
// column and row.
bool FastThumbShrink(const CTarnholtImage8* src, CTarnholtImage8* dst, int dstW, int dstH, int srcX, int srcY,
                     int srcW, int srcH);

// Mean of level x level blocks (cut blocks at the right and bottom average what they have);
// roundUp keeps those cut blocks. level <= 1 copies.
bool ImageLevelResample(const CTarnholtImage16* src, CTarnholtImage16* dst, int level, bool roundUp);
bool ChannelLevelResample(const CChannel8* src, CChannel8* dst, int level, bool roundUp);

// Exact area average to shrink, the bilinear above to enlarge (or when the shrink has no
// memory, or shrinks one way and enlarges the other). dst keeps its buffer at the same size.
bool ChannelFastResample(const CChannel8* src, CChannel8* dst, int dstW, int dstH, int srcX, int srcY, int srcW,
                         int srcH);
// The area average alone, in one pass over the source rows with 1/1024 fractions; false when
// the target is larger than the rectangle either way.
bool ChannelHighResolutionShrink(const CChannel8* src, CChannel8* dst, int dstW, int dstH, int srcX, int srcY,
                                 int srcW, int srcH);
