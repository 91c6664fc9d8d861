#pragma once
// Relaxes a 16-bit alpha over the pixels an unknown mask leaves free, so that it follows the
// colour edges of a reference image: 5 x 5 weights of a matting Laplacian built from 3 x 3
// windows (each judged on its channel of largest range), then Jacobi passes in bands on the
// helper pool. Fixed pixels (255 in the mask) are never written.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Algorithm.h"
#include "Channel.h"

// The statistics of every pixel's 3 x 3 window of pRef (edge pixels repeat outside the image):
// the mean of the window's channel of largest range, and that channel's index (0 blue, 1 green,
// 2 red) << 14 | its deviation / 4. Both planes must already have pRef's size. Rows run in bands
// on the helper pool; false only when the algorithm thread's job was aborted.
bool BuildWindowStatistics(const CTarnholtImage16* pRef, CChannel16* pMean, CChannel16* pDeviation);
// The unscaled Laplacian entries of pixel (x, y) for its 5 x 5 neighbours (3 x 3 with
// bSmallWindow, from the pixel's own window alone), at (dy + 2) * 5 + dx + 2; neighbours off the
// image give 0. The centre holds its own window sum, which callers replace by minus the rest.
// Only the entries whose bit (1 << index) is set in nWanted are summed; the others hold 0.
constexpr uint32_t ALL_TERM_SUMS = (1u << 25) - 1;
void WindowTermSums(const CTarnholtImage16* pRef, const CChannel16& mean, const CChannel16& deviation,
                    bool bSmallWindow, int x, int y, int nWidth, int nHeight, double sums[25],
                    uint32_t nWanted = ALL_TERM_SUMS);

class CLaplasianMattingOptimize : public CAlgorithm {
 public:
  // Lives in memory only: its pointers mean nothing once stored.
  struct _PARAM_ {
    uint16_t nSize = sizeof(_PARAM_);
    uint8_t reserved0[6] = {};
    CTarnholtImage16* pRefImage = nullptr;  // colour reference, the alpha's size; required
    CChannel8* pRefCh = nullptr;            // grey reference; no relaxation is guided by it
    bool bSmallWindow = false;              // weights only for the 8 nearest, from the own window
    uint8_t reserved1[7] = {};
    CChannel16* pAlpha = nullptr;  // read and relaxed in place
    CChannel8* pchUnknown = nullptr;  // 255 fixed, anything else solved; the alpha's size
    int32_t nIterations = 0;  // passes; 0 leaves the alpha as it is
    uint8_t reserved2[4] = {};
  };

  // The weights of one free pixel: neighbour (dx, dy) at (dy + 2) * 5 + dx + 2; neighbours off
  // the image weigh 0 and the centre is minus the sum of the rest.
  struct L_MAT {
    int16_t w[25];
  };

  CLaplasianMattingOptimize() = default;
  ~CLaplasianMattingOptimize() override;

  // True when every pass ran over all its bands. An abort stops the passes and returns false;
  // passes done by then stay in the alpha.
  bool DoAlgorithm() override;
  // One pass over the band's destination rows, from m_chPrevAlpha into pAlpha.
  bool DoProcess(ALGORITHM_TASK* pTask) override;
  // A pass reads and writes only the shared planes: its bands need no image blocks.
  bool PrepareTaskBlock(ALGORITHM_TASK* pTask, CTarnholtImage16* pSrcBlock, CTarnholtImage16* pDstBlock) override;
  void PutBackBlock(CTarnholtImage16* pBlock, int nFrom, int nTo, int nOffsetY) override;

  // The number of free pixels, with one weight entry allocated for each; 0 when there is none
  // or memory runs out.
  int CallocLMatrix();
  // Window statistics and every free pixel's weights; false when the statistics planes cannot
  // be created.
  bool CreateMatrixByColor();
  void GetLMatValue_Color(int x, int y, L_MAT* pMat, int nWidth, int nHeight);
  void Free();

  _PARAM_ m_param;
  CChannel16 m_chMean;       // per pixel: its window's chosen channel mean
  CChannel16 m_chDeviation;  // per pixel: channel (0 blue, 1 green, 2 red) << 14 | deviation / 4
  L_MAT* m_pMatrix = nullptr;  // one entry per free pixel, row-major
  int m_nMatrixCount = 0;
  std::vector<L_MAT*> m_rgpRowMatrix;  // per row: its first entry, null for a row with none
  CChannel16 m_chPrevAlpha;

 protected:
  // The record's planes exist and share the reference's size.
  bool RecordIsUsable() const;

 private:
  // GetLMatValue_Color for the entries whose bit is set in nWanted; the others must already
  // hold their weights. The centre always follows from the rest.
  void SetWeights(int x, int y, L_MAT* pMat, int nWidth, int nHeight, uint32_t nWanted);

  unsigned char* m_pMatrixBlock = nullptr;
};

// The record's planes exist and share the colour reference's size.
bool LaplacianRecordIsUsable(const CLaplasianMattingOptimize::_PARAM_& p);

static_assert(std::is_standard_layout_v<CLaplasianMattingOptimize::_PARAM_>);
static_assert(sizeof(CLaplasianMattingOptimize::_PARAM_) == 56);
static_assert(offsetof(CLaplasianMattingOptimize::_PARAM_, pRefImage) == 8);
static_assert(offsetof(CLaplasianMattingOptimize::_PARAM_, pRefCh) == 16);
static_assert(offsetof(CLaplasianMattingOptimize::_PARAM_, bSmallWindow) == 24);
static_assert(offsetof(CLaplasianMattingOptimize::_PARAM_, pAlpha) == 32);
static_assert(offsetof(CLaplasianMattingOptimize::_PARAM_, pchUnknown) == 40);
static_assert(offsetof(CLaplasianMattingOptimize::_PARAM_, nIterations) == 48);
static_assert(sizeof(CLaplasianMattingOptimize::L_MAT) == 50);
