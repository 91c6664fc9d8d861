#pragma once
// Solves the closed-form matting system for an alpha instead of relaxing it pass by pass: with
// L the matting Laplacian of a reference image (the relaxation's window terms, kept in doubles)
// and D marking the fixed pixels, (L + 1000 D) x = 1000 D a by conjugate gradients restarted
// every 40 steps, and x becomes the new alpha. A large alpha is solved over the box around its
// pixels to solve, reduced only when that box is itself too large for memory.
#include <cstdint>
#include <vector>

#include "Algorithm.h"
#include "Channel.h"
#include "LaplasianMattingOptimize.h"
#include "Rect.h"

// A dense vector of doubles.
class CVector {
 public:
  CVector() = default;
  ~CVector() { Free(); }
  CVector(const CVector&) = delete;

  // n values, contents undefined; pName (at most 31 characters kept) labels it. False when
  // memory runs out.
  bool Create(unsigned n, const wchar_t* pName);
  double& operator[](int nIndex) { return m_pData[nIndex]; }
  double operator[](int nIndex) const { return m_pData[nIndex]; }
  // Copies the other's values; an empty vector first takes its size, and vectors of different
  // sizes copy nothing.
  CVector& operator=(const CVector& other);
  // The sum of the products of equal indices, accumulated in double precision: the sums run
  // over millions of terms of about 10^9 each. Both sizes must be equal.
  double DotProduct(const CVector* pv) const;
  void Free();

  double* m_pData = nullptr;
  wchar_t m_szName[32] = {};
  uint32_t m_nSize = 0;

 private:
  unsigned char* m_pBlock = nullptr;
};

class CLaplacianOptimizeV2 : public CAlgorithm {
 public:
  // The relaxation's record, with the same meanings.
  using _PARAM_ = CLaplasianMattingOptimize::_PARAM_;

  // The weights of one pixel: neighbour (dx, dy) at (dy + 2) * 5 + dx + 2; the centre holds minus
  // the sum of the rest, plus 1000 for a fixed pixel once the system is set up.
  struct L_MAT {
    double w[25];
  };

  // The largest number of pixels solved at their own size (264 bytes each).
  static constexpr uint32_t MAX_SOLVED_PIXELS = 4000000;
  // The weight of a fixed pixel's given alpha.
  static constexpr double DATA_WEIGHT = 1000;
  static constexpr int RESTART_STEPS = 40;
  // The solve has converged when the residual's root mean square over the pixels to solve is
  // below this (on the 0..65535 scale).
  static constexpr double STOP_RESIDUAL = 300;

  CLaplacianOptimizeV2() = default;
  ~CLaplacianOptimizeV2() override;

  // m_pParam points at a filled record. True when the solve ran or had nothing to do (no pass
  // asked for, no pixel to solve); false when memory runs out, the record has no usable
  // reference, or the algorithm thread's job was aborted, each with the alpha unchanged.
  bool DoAlgorithm() override;

  // The working copies: the caller's planes themselves for an image of at most
  // MAX_SOLVED_PIXELS; for a larger one, copies of the box around its pixels to solve, reduced
  // when the box is larger than that.
  bool PrepareSmallCopy();
  bool CreateLaplacionMatrix();
  bool InitCGVectors();
  // The iteration and the write-back; false only when a band of work could not run.
  bool PerformCGIteractive();
  // py = A px. False only when the bands were stopped by an abort.
  bool CalculateVectorMulMatrix(const CVector* px, CVector* py);
  // The sum over all pixels of pp times (A pp), into *pResult.
  bool CalculateVectorMulMatrixSelf(const CVector* pp, double* pResult);
  bool CreateMatrixByColor();
  void GetLMatValue_Color(int x, int y, L_MAT* pMat, int nWidth, int nHeight);
  void Free();

  // pDst becomes (W / nRatio) x (H / nRatio) means of nRatio x nRatio blocks of pSrc.
  static bool ResizeMask(const CChannel16* pSrc, CChannel16* pDst, int nRatio);

  _PARAM_ m_param;
  _PARAM_ m_smallparam;  // the record the solver works on
  int m_nRatio = 1;
  // The part of the caller's alpha that the solve covers and writes back.
  Rect m_rcSolve;
  CTarnholtImage16 m_SmallRef;
  CChannel8 m_SmallUnknown;
  CChannel16 m_SmallAlpha;
  uint32_t m_dwVecSize = 0;
  int m_nUnknownCount = 0;
  L_MAT* m_pMatrix = nullptr;
  CChannel16 m_chMean, m_chDeviation;
  // r, previous r, scratch A x, b, x, previous x, p, previous p.
  CVector m_rgVector[8];
  double m_dStep = 0;
  // The steps of each restart cycle of the last solve.
  std::vector<int> m_rgCycleSteps;

 private:
  enum { VR0, VR1, VTEMP, VB, VX0, VX1, VP0, VP1 };
  // The solved x written back into the caller's alpha.
  void WriteBack();
  unsigned char* m_pMatrixBlock = nullptr;
};
