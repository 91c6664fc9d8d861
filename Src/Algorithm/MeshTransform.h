#pragma once
// Warps an image by a regular grid of offsets, the warp tool's engine: each node says from
// where, relative to itself, the output at the node takes its colour; between nodes the offsets
// are interpolated bilinearly and the colours sampled bilinearly, transparent outside the
// source. Cells whose four nodes are unmoved are skipped and keep the source. Bands of whole
// cell rows on the helper pool when there is one, no progress; it needs no algorithm thread,
// so the tool may also run it directly.
#include <cstdint>
#include <memory>

#include "Algorithm.h"
#include "TarnholtImage.h"

// The offset in pixels from a node to the source position whose colour the output shows there.
struct GRID_POINT {
  double dx = 0;
  double dy = 0;
};

class CMeshTransform : public CAlgorithm {
 public:
  // Keeps a copy of nCols x nRows points stored row by row; node (c, r) sits at output pixel
  // (c * nCellSize, r * nCellSize). False, and no grid, for a cell size or count below 1 or
  // when memory runs out.
  bool SetMesh(const GRID_POINT* pPoints, int nCellSize, int nCols, int nRows);
  // The destination becomes the warped source; one of the source's size keeps its memory, so
  // that runs in quick succession fault in no fresh pages. False without a grid (the
  // destination is not touched) or when memory runs out.
  bool DoAlgorithm() override;
  // Renders into the output image the cell whose top-left node is pNode and whose top-left
  // output pixel is (x0, y0), cut at the image border.
  void TransformBlock(const GRID_POINT* pNode, int x0, int y0);

  std::unique_ptr<GRID_POINT[]> m_pGrid;
  int m_nCellSize = 0;
  int m_nCols = 0;
  int m_nRows = 0;

 private:
  CTarnholtImage16 m_work;             // the output of a run in place
  CTarnholtImage16* m_pOut = nullptr;  // the run's output: the destination or m_work
};
