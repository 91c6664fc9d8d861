#include "MeshTransform.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "FixedBilinear.h"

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
  if (!m_pGrid || !m_pSrcImage || !m_pDstImage) return false;
  // A destination of its own is rendered into directly, in the memory it has when its size
  // fits; only a run in place needs a working copy.
  const bool bInPlace = m_pDstImage == m_pSrcImage;
  m_pOut = bInPlace ? &m_work : m_pDstImage;
  if (!m_pOut->DuplicateFrom(m_pSrcImage)) return false;
  const int64_t w = m_pSrcImage->m_nWidth, h = m_pSrcImage->m_nHeight, s = m_nCellSize;
  const auto unmoved = [](const GRID_POINT& p) { return p.dx == 0 && p.dy == 0; };
  for (int r = 0; r + 1 < m_nRows && r * s < h; ++r) {
    for (int c = 0; c + 1 < m_nCols && c * s < w; ++c) {
      const GRID_POINT* node = &m_pGrid[size_t(r) * size_t(m_nCols) + size_t(c)];
      if (unmoved(node[0]) && unmoved(node[1]) && unmoved(node[m_nCols]) && unmoved(node[m_nCols + 1])) continue;
      TransformBlock(node, int(c * s), int(r * s));
    }
  }
  const bool bDone = !bInPlace || m_pDstImage->DuplicateFrom(&m_work);
  m_work.Free();
  return bDone;
}

void CMeshTransform::TransformBlock(const GRID_POINT* pNode, int x0, int y0) {
  const CTarnholtImage16& src = *m_pSrcImage;
  const int w = int(src.m_nWidth), h = int(src.m_nHeight), s = m_nCellSize;
  const GRID_POINT p1 = pNode[0], p2 = pNode[1], p3 = pNode[m_nCols], p4 = pNode[m_nCols + 1];
  const double size = s;
  for (int y = y0; y < y0 + s && y < h; ++y) {
    const double ty = y - y0;
    CPixel16* out = m_pOut->GetBuffer(0, uint32_t(y));
    for (int x = x0; x < x0 + s && x < w; ++x) {
      const double tx = x - x0;
      const double dx = ((p1.dx * (size - tx) + p2.dx * tx) / size * (size - ty) +
                         (p3.dx * (size - tx) + p4.dx * tx) / size * ty) / size;
      const double dy = ((p1.dy * (size - tx) + p2.dy * tx) / size * (size - ty) +
                         (p3.dy * (size - tx) + p4.dy * tx) / size * ty) / size;
      // Beyond one pixel outside every read is transparent, so far or broken offsets stop there.
      const double sx = std::isfinite(dx) ? std::clamp(x + dx, -2.0, w + 1.0) : -2.0;
      const double sy = std::isfinite(dy) ? std::clamp(y + dy, -2.0, h + 1.0) : -2.0;
      const double ft = std::floor(sx), fu = std::floor(sy);
      const int t = int(ft), u = int(fu);
      const uint32_t fx = uint32_t((sx - ft) * 256), fy = uint32_t((sy - fu) * 256);
      const CPixel16 a = src.GetPixelWithNull(t, u), b = src.GetPixelWithNull(t + 1, u);
      const CPixel16 c = src.GetPixelWithNull(t, u + 1), d = src.GetPixelWithNull(t + 1, u + 1);
      out[x] = FixedBilinear(a, b, c, d, fx, fy);
    }
  }
}
