#include "MeshTransform.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "CPU.h"
#include "DoubleLanes.h"
#include "FixedBilinear.h"
#include "RowBands.h"

bool CMeshTransform::SetMesh(const GRID_POINT* pPoints, int nCellSize, int nCols, int nRows) {
  m_pGrid.reset();
  m_nCellSize = nCellSize;
  m_nCols = nCols;
  m_nRows = nRows;
  if (!pPoints || nCellSize < 1 || nCols < 1 || nRows < 1) return false;
  const size_t n = size_t(nCols) * size_t(nRows);
  m_pGrid.reset(new (std::nothrow) GRID_POINT[n]);
  if (!m_pGrid) return false;
  std::copy(pPoints, pPoints + n, m_pGrid.get());
  return true;
}

bool CMeshTransform::DoAlgorithm() {
  if (!m_pGrid || !m_pSrcImage || !m_pSrcImage->m_pBuffer || !m_pDstImage) return false;
  // A destination of its own is rendered into directly, in the memory it has when its size
  // fits; only a run in place needs a working copy.
  const bool bInPlace = m_pDstImage == m_pSrcImage;
  const CTarnholtImage16& src = *m_pSrcImage;
  m_pOut = bInPlace ? &m_work : m_pDstImage;
  if (!m_pOut->Create(src.m_nWidth, src.m_nHeight)) return false;
  const int w = int(src.m_nWidth), s = m_nCellSize;
  const auto unmoved = [](const GRID_POINT& p) { return p.dx == 0 && p.dy == 0; };
  // Bands of whole cell rows: each copies its rows of the source, then renders its moved cells
  // over them while they are still in the cache. Cells read only the source.
  const bool bDone = RunRowBands(m_pSrcImage, [&](int first, int last) {
    std::memcpy(m_pOut->GetBuffer(0, uint32_t(first)), src.GetBuffer(0, uint32_t(first)),
                size_t(last - first) * size_t(w) * sizeof(CPixel16));
    for (int64_t r = first / s; r + 1 < m_nRows && r * s < last; ++r) {
      for (int64_t c = 0; c + 1 < m_nCols && c * s < w; ++c) {
        const GRID_POINT* node = &m_pGrid[size_t(r) * size_t(m_nCols) + size_t(c)];
        if (unmoved(node[0]) && unmoved(node[1]) && unmoved(node[m_nCols]) && unmoved(node[m_nCols + 1])) continue;
        TransformBlock(node, int(c * s), int(r * s));
      }
    }
    return true;
  }, 0, s);
  const bool bCopied = bDone && (!bInPlace || m_pDstImage->DuplicateFrom(&m_work));
  m_work.Free();
  return bCopied;
}

namespace {
// The source positions of one output row y of a cell of size s whose top-left pixel is (x0, y0),
// ty rows down it, from the offsets across its top and bottom edges (edges: top x, bottom x, top
// y, bottom y, n each, n a multiple of kLanes): each row blends them down, in the order of
// operations the whole formula has.
VELMORA_AVX2_CLONES void RowPositions(const double* edges, int n, int x0, int y, int ty, int s, int w, int h,
                                      double* xs, double* ys) {
  const double size = s, down = ty, up = size - down;
  // Dividing by a power of two is multiplying by its exact inverse: the same result, without
  // the division's wait.
  const bool bPowerOfTwo = (s & (s - 1)) == 0;
  const double inverse = 1 / size;
  const auto scaled = [&](DV& v) { v = bPowerOfTwo ? v * inverse : v / size; };
  // Beyond one pixel outside every read is transparent, so far or broken offsets stop there.
  const auto held = [](DV& v, const DV& offset, double low, double high) {
    v = offset - offset == 0 ? (v < low ? low : (high < v ? high : v)) : low;
  };
  DV lanes;
  for (uint32_t i = 0; i < kLanes; ++i) lanes[i] = i;
  for (int k = 0; k < n; k += int(kLanes)) {
    DV topX, bottomX, topY, bottomY;
    Load(topX, edges + k);
    Load(bottomX, edges + n + k);
    Load(topY, edges + 2 * n + k);
    Load(bottomY, edges + 3 * n + k);
    DV dx = topX * up + bottomX * down, dy = topY * up + bottomY * down;
    scaled(dx);
    scaled(dy);
    DV sx = lanes + double(x0 + k) + dx, sy = double(y) + dy;
    held(sx, dx, -2.0, w + 1.0);
    held(sy, dy, -2.0, h + 1.0);
    Store(xs + k, sx);
    Store(ys + k, sy);
  }
}
}  // namespace

void CMeshTransform::TransformBlock(const GRID_POINT* pNode, int x0, int y0) {
  const CTarnholtImage16& src = *m_pSrcImage;
  const int w = int(src.m_nWidth), h = int(src.m_nHeight), s = m_nCellSize;
  const int xEnd = std::min(x0 + s, w), yEnd = std::min(y0 + s, h), n = xEnd - x0;
  const GRID_POINT p1 = pNode[0], p2 = pNode[1], p3 = pNode[m_nCols], p4 = pNode[m_nCols + 1];
  const double size = s;
  // The offsets across the cell's top and bottom edges, the same in every row of the cell;
  // each row blends them down, in the order of operations the whole formula has.
  const int padded = (n + int(kLanes) - 1) / int(kLanes) * int(kLanes);  // the last lanes read zero offsets
  std::vector<double> edges(size_t(padded) * 4);
  double *topX = edges.data(), *bottomX = topX + padded, *topY = bottomX + padded, *bottomY = topY + padded;
  for (int k = 0; k < n; ++k) {
    const double tx = k;
    topX[k] = (p1.dx * (size - tx) + p2.dx * tx) / size;
    bottomX[k] = (p3.dx * (size - tx) + p4.dx * tx) / size;
    topY[k] = (p1.dy * (size - tx) + p2.dy * tx) / size;
    bottomY[k] = (p3.dy * (size - tx) + p4.dy * tx) / size;
  }
  std::vector<double> positions(size_t(padded) * 2);
  double *xs = positions.data(), *ys = xs + padded;
  const CPixel16* pixels = src.m_pBuffer;
  for (int y = y0; y < yEnd; ++y) {
    // First every source position of the row, then the reads.
    RowPositions(edges.data(), padded, x0, y, y - y0, s, w, h, xs, ys);
    CPixel16* out = m_pOut->GetBuffer(uint32_t(x0), uint32_t(y));
    for (int k = 0; k < n; ++k) {
      const double sx = xs[k], sy = ys[k];
      // The floor of a value held to -2 .. size + 1, without the library call.
      int t = int(sx), u = int(sy);
      t -= sx < t;
      u -= sy < u;
      const uint32_t fx = uint32_t((sx - t) * 256), fy = uint32_t((sy - u) * 256);
      if (t >= 0 && u >= 0 && t + 1 < w && u + 1 < h) {
        const CPixel16* above = pixels + size_t(u) * size_t(w) + size_t(t);
        out[k] = FixedBilinear(above[0], above[1], above[w], above[w + 1], fx, fy);
      } else {
        out[k] = FixedBilinear(src.GetPixelWithNull(t, u), src.GetPixelWithNull(t + 1, u),
                               src.GetPixelWithNull(t, u + 1), src.GetPixelWithNull(t + 1, u + 1), fx, fy);
      }
    }
  }
}
