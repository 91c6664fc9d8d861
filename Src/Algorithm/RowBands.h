#pragma once
// A loop over bands of rows on the helper pool, for stages whose rows are independent of one
// another: each band writes only what belongs to its own rows, so the result is the same for
// one band and for many.
#include <functional>

#include "Algorithm.h"

// Calls body(first, last) for consecutive bands of rows covering 0 .. pLayout's height - 1, laid
// out by the automatic split over pLayout (one band for small images or without helpers), each
// starting on a multiple of nRowMultiple. The image is only measured, never read. False when a
// band's body returned false, or when the algorithm thread's job was aborted (bands not yet
// started then never run). The bands post no progress. nRows > 0 cuts bands of that many rows
// instead, helpers or not, for a body whose work goes by blocks of rows.
bool RunRowBands(const CTarnholtImage16* pLayout, const std::function<bool(int, int)>& body, int nRows = 0,
                 int nRowMultiple = 1);
// The same over a picture of nWidth x nHeight that is not a 16-bit image (a plane, an 8-bit
// image): the split is the one a 16-bit image of that size would get.
bool RunRowBands(uint32_t nWidth, uint32_t nHeight, const std::function<bool(int, int)>& body, int nRows = 0,
                 int nRowMultiple = 1);

// The 8-bit copy that pSrc.To8Bit(pDst, nType) makes, converted in bands of rows.
bool To8BitInRowBands(const CTarnholtImage16& src, CTarnholtImage8* pDst, int nType);
