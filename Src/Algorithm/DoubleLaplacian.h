#pragma once
// The Laplacian relaxation with the same weights, iterated in double precision on two
// whole-image planes on the calling thread: nothing is rounded or clamped between passes, only
// once when the alpha is written back.
#include "LaplasianMattingOptimize.h"

class CDoubleLaplacian : public CLaplasianMattingOptimize {
 public:
  CDoubleLaplacian() = default;
  ~CDoubleLaplacian() override;

  // True once the relaxed alpha is in pAlpha; 0 passes rewrite it unchanged. There is no
  // shortcut: the run still needs a free pixel and memory for the weights and planes.
  bool DoAlgorithm() override;
  // Never splits bands.
  bool DoProcess(ALGORITHM_TASK* pTask) override;

  // Both planes filled with the alpha; false when memory runs out.
  bool CreateData();
  // One Jacobi pass from plane 1 into plane 0.
  void BlurOneTime();

  // Plane 0 (the current alpha) then plane 1 (the previous pass), each W x H, row-major.
  double* m_pData = nullptr;

 private:
  void FreeData();
  unsigned char* m_pDataBlock = nullptr;
};
