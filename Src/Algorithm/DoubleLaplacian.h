#pragma once
// The Laplacian relaxation with the same weights, iterated in double precision on two
// whole-image planes: nothing is rounded or clamped between passes, only once when the alpha is
// written back. A pass reads only the previous plane, so its rows run as bands on the helper pool
// with the same result as one band.
#include "LaplasianMattingOptimize.h"

class CDoubleLaplacian : public CLaplasianMattingOptimize {
 public:
  CDoubleLaplacian() = default;
  ~CDoubleLaplacian() override;

  // True once the relaxed alpha is in pAlpha; 0 passes rewrite it unchanged. There is no
  // shortcut: the run still needs a free pixel and memory for the weights and planes. An abort
  // during the passes fails the run and leaves pAlpha as it was.
  bool DoAlgorithm() override;
  // Never splits bands: the passes run theirs through RunRowBands.
  bool DoProcess(ALGORITHM_TASK* pTask) override;

  // Both planes filled with the alpha; false when memory runs out.
  bool CreateData();
  // One Jacobi pass from plane 1 into plane 0; false when a band failed or the job was aborted.
  bool BlurOneTime();

  // Plane 0 (the current alpha) then plane 1 (the previous pass), each W x H, row-major.
  double* m_pData = nullptr;

 private:
  void FreeData();
  unsigned char* m_pDataBlock = nullptr;
};
