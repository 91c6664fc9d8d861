#pragma once
// The mean of the n x n window whose top-left corner is each place of a w x h plane, cut at
// the right and bottom edges. Column sums over the rows [y, y + n) move down one row at a time
// and the window sum moves along a row the same way, so every mean costs a few additions.
#include <algorithm>
#include <cstdint>

#include "TarnholtNew.h"

// sample(x, y) gives the value at a place, put(x, y, mean) takes the integer mean of its
// window; put may write into the plane sample reads as long as it leaves the sampled values
// alone. Only the rows first .. last - 1 are put (all of them unless told): their column sums
// start at row first, so bands of rows give the means of the whole plane, each in a band of its
// own. False when n is below 1 or the column sums cannot be allocated.
template <class Sample, class Put>
bool WindowMeans(int w, int h, int n, Sample sample, Put put, int first = 0, int last = -1) {
  if (n < 1) return false;
  if (last < 0) last = h;
  CScratch<uint64_t> columns;
  if (!columns.Allocate(uint64_t(std::max(w, 0)))) return false;
  for (int x = 0; x < w; ++x) {
    columns[size_t(x)] = 0;
    for (int y = first; y < std::min(first + n, h); ++y) columns[size_t(x)] += uint64_t(sample(x, y));
  }
  for (int y = first; y < last; ++y) {
    const uint64_t rows = uint64_t(std::min(y + n, h) - y);
    uint64_t sum = 0;
    for (int x = 0; x < std::min(n, w); ++x) sum += columns[size_t(x)];
    for (int x = 0; x < w; ++x) {
      put(x, y, sum / (uint64_t(std::min(x + n, w) - x) * rows));
      sum -= columns[size_t(x)];
      if (x + n < w) sum += columns[size_t(x + n)];
    }
    for (int x = 0; x < w; ++x) {
      columns[size_t(x)] -= uint64_t(sample(x, y));
      if (y + n < h) columns[size_t(x)] += uint64_t(sample(x, y + n));
    }
  }
  return true;
}
