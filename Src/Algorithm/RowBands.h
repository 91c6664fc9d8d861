#pragma once
// A loop over bands of rows on the helper pool, for stages whose rows are independent of one
// another: each band writes only what belongs to its own rows, so the result is the same for
// one band and for many.
#include <cstdint>
#include <functional>
#include <vector>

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

// Rows per band for a stage that gathers per band and joins the bands in row order: about 32
// bands, so that every helper has several to take, and at least 16 rows each.
int GatherBandRows(uint32_t nHeight);

// Calls body(first, last, list) for bands of GatherBandRows(nHeight) rows, each appending what
// it finds to a list of its own, and joins the lists in row order into `out`: the list one scan
// in row order makes. False as RunRowBands (then `out` holds no more than it did).
template <class T>
bool GatherRowBands(uint32_t nWidth, uint32_t nHeight, const std::function<bool(int, int, std::vector<T>&)>& body,
                    std::vector<T>& out) {
  const int rows = GatherBandRows(nHeight);
  std::vector<std::vector<T>> lists((nHeight + uint32_t(rows) - 1) / uint32_t(rows));
  if (!RunRowBands(nWidth, nHeight, [&](int first, int last) { return body(first, last, lists[size_t(first / rows)]); },
                   rows)) {
    return false;
  }
  for (const std::vector<T>& list : lists) out.insert(out.end(), list.begin(), list.end());
  return true;
}
