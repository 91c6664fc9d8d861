#pragma once
// Keep/drop matting for photos of any size: a photo whose longer side is below 2000 pixels is
// matted as it is; a larger one is reduced by a whole factor with block means, matted at the
// reduced size without the final relaxation, and brought back to full size through local linear
// colour models fitted on the reduced matte, so that the full-size edge follows the photo's own
// colours rather than the blocks.
#include <vector>

#include <wx/sharedptr.h>

#include "Algorithm.h"
#include "Channel.h"
#include "InOutMatting.h"

class CMattingAccelerator : public CAlgorithm {
 public:
  // One sample of a local fit, on the 0..65535 scale.
  struct LINEAR_PX {
    double x0;  // the first colour value kept
    double x1;  // the second
    double alpha;
  };

  // Longer sides from this one on are matted at a reduced size.
  static constexpr int DIRECT_LIMIT = 2000;

  CMattingAccelerator() = default;
  ~CMattingAccelerator() override = default;

  // The reduction factor for an image: 1 below the limit, else the least factor from 2 up that
  // brings the longer side (integer division) to the limit or below.
  static int GetImageSizeRatio(const CTarnholtImage16* pImage);

  // Takes the arguments of keep/drop matting: the full-size source, the destination and a
  // keep/drop record whose masks have the source's size. On success the destination holds the
  // source's size and colours (cleaned where the matte is nearly transparent) and the matte in
  // its alpha. A failure before the enlargement leaves the destination as it was. Runs
  // MatteRecord on a copy of the caller's record.
  bool DoAlgorithm() override;
  // The whole run on the record in m_param, which lets go of its masks as soon as they are
  // reduced (at the latest when the run ends): a caller that hands its shares of the masks
  // over in m_param holds no full-size mask through the enlargement, nor between runs.
  bool MatteRecord();

  // The reduced source and masks at nWidth x nHeight by block means of m_nRatio x m_nRatio
  // (border blocks average only their pixels inside the image); false when memory runs out.
  bool PrepareSmall(int nWidth, int nHeight);
  // Keep/drop matting of the reduced source into m_SmallResult, without the final relaxation,
  // reporting into 0..70 of this algorithm's progress.
  bool MatteSmall();
  // The full-size destination from the reduced result; false when it cannot be allocated.
  bool EnlargeResult();
  // Least-squares fit alpha = c0 * x0 + c1 * x1 + c2 into pCoef; false (pCoef untouched) when
  // the normal equations are singular.
  static bool LinearCalculate(const LINEAR_PX* pSamples, int nCount, double* pCoef);

  CInOutMatting::_PARAM_ m_param;  // the run's record; its masks only while the run reads them
  CTarnholtImage16 m_SmallImage;
  CTarnholtImage16 m_SmallResult;
  // Shared with the reduced pass's record for the length of that pass.
  wxSharedPtr<CChannel8> m_SmallInMask{new CChannel8};
  wxSharedPtr<CChannel8> m_SmallOutMask{new CChannel8};
  int m_nRatio = 0;

 private:
  void ReleaseMasks();
  // One block's way to its full-size alpha: the model fitted on its reduced window, or the
  // reduced pixel alone.
  struct BLOCK_MODEL {
    double weight[3] = {0, 0, 0};  // on R, G and B
    double offset = 0;
    bool bModel = false;
    CPixel16 reduced;  // the block's pixel of the reduced result
  };
  // Per reduced column, the lowest and highest R, G, B and reduced alpha over a window's rows.
  struct WINDOW_COLUMNS {
    explicit WINDOW_COLUMNS(int nWidth);
    std::vector<int> lo[4], hi[4];
  };
  // The models of the blocks of reduced row y'.
  void FitRow(int ys, WINDOW_COLUMNS& columns, std::vector<LINEAR_PX>& samples, std::vector<BLOCK_MODEL>& models) const;
  // The full-size pixels of reduced row y' from its blocks' models.
  void WriteRow(int ys, const std::vector<BLOCK_MODEL>& models);
};
