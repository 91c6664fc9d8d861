#pragma once
// Alignment of a hand-held photo to a reference photo of the same scene. Square blocks of the
// two photos are matched on their luminance, first on copies at most 640 pixels long with a
// full search, then at full size around the scaled coarse matches; the matched offsets become
// an affine map by row and column least squares, twice refitted on the half of the blocks that
// agree best with the map before. Frames that differ by less than a grey level on average are
// the identity; a scene too smooth for the blocks falls back to one shift of the whole frame.
// Works on 8-bit images; the algorithm's own source and destination images are not used. One
// object serves a whole set of photos aligned to one reference.
#include <cstdint>
#include <vector>

#include "Algorithm.h"
#include "Rect.h"
#include "TarnholtImage.h"
#include "TarnholtImageTemp.h"

// Where the pixels of the reference photo lie in another photo: x' = XX x + XY y + X0,
// y' = YX x + YY y + Y0. Passed and kept by value; a constructed map is the valid identity.
struct SHAKE_MAP {
  bool m_bValid = true;
  double m_dXX = 1;
  double m_dXY = 0;
  double m_dX0 = 0;
  double m_dYX = 0;
  double m_dYY = 1;
  double m_dY0 = 0;

  double MapConvertX(double x, double y) const { return m_dXX * x + m_dXY * y + m_dX0; }
  double MapConvertY(double x, double y) const { return m_dYX * x + m_dYY * y + m_dY0; }
};

// The map being built and its grid of reference blocks.
class CShakeMapData {
 public:
  enum : uint8_t { TEXTURELESS = 0, MATCHED = 1, UNMATCHED = 3 };
  struct MAP_RECT {
    Rect m_rc;          // the block in the reference: (column B, row B, B, B)
    double m_dX = 0;    // matched offset in the other photo, whole pixels
    double m_dY = 0;
    uint8_t m_nStatus = UNMATCHED;
    double m_dScore = 0;  // normalised correlation of the match
  };

  // A grid of w / B by h / B blocks. The same w, h and B as the last success keep the grid as
  // it is (a run rewrites every cell). False when memory runs out.
  bool Create(int w, int h, int nBlockSize);
  // Frees the grid; the map becomes the identity, marked not valid.
  void Free();
  MAP_RECT* Cell(int col, int row) const { return m_Grid.GetBuffer(uint32_t(col), uint32_t(row)); }

  SHAKE_MAP m_Map;
  CTarnholtImageTemp<MAP_RECT> m_Grid;
  int m_nCols = 0;
  int m_nRows = 0;
  int m_nBlockSize = 0;
  int m_nWidth = 0;
  int m_nHeight = 0;
};

class CShakeMap : public CAlgorithm {
 public:
  // The photos larger than this on their longer side are first matched on a reduced copy.
  static constexpr int COARSE_LONG_SIDE = 640;
  static constexpr int MIN_REFERENCE_SIDE = 1024;
  static constexpr double MIN_SCORE = 0.8;
  // Neighbour differences below this in either direction mark a block as flat.
  static constexpr int MIN_EDGE = 20;
  // Block means further apart than this are not compared (photos of one exposure / exposures).
  static constexpr int BRIGHTNESS_TOLERANCE = 32;
  static constexpr int EXPOSURE_TOLERANCE = 160;
  static constexpr int CHROMA_TOLERANCE = 16;
  // Frames whose grey differs by less than this per pixel on average are one frame.
  static constexpr double NEAR_IDENTICAL = 1.0;
  // The whole-frame shift search starts with a full search on the first halving no longer
  // than this: small enough to be quick, large enough to keep the scene's finer structure,
  // whose absence leaves a smooth scene's shift ambiguous.
  static constexpr int SHIFT_TOP_SIDE = 320;

  // The caller's record, copied whole by a run.
  struct SHAKE_MAP_PARAM {
    bool m_bExposureDiffers = false;  // the photos are bracketed exposures
    // A photo from a tripod: the coarse search stays within one pixel, and a run that finds no
    // map keeps the one held before it and succeeds.
    bool m_bKeepOnFailure = false;
    CTarnholtImage8* m_pReference = nullptr;  // borrowed
    CTarnholtImage8* m_pImage = nullptr;      // borrowed: the photo to align
  };

  // One matched block.
  struct MAP_NODE {
    int m_nCol = 0;
    int m_nRow = 0;
    Rect m_rc;
    int m_nDX = 0;  // the cell's offset, truncated
    int m_nDY = 0;
    double m_dError = 0;  // distance from the current map, weighted by the score
    double m_dScore = 0;
  };

  // How one level of a run matches its blocks, from the image size alone.
  struct MARCH_LEVEL {
    int nScale;        // i: the reduction of the coarse level (1: no coarse level)
    int nBlockSize;    // B = 8 i
    int nRadius;       // the full search's radius, for a level without coarse guesses
    int nGuessRadius;  // the search around a coarse guess, scaled up
    int nStep;         // every nStep-th pixel of a block is compared around a guess
    int nCols;
    int nRows;
  };
  static MARCH_LEVEL PlanLevel(int w, int h, bool bKeepOnFailure);

  CShakeMap() = default;

  // Aligns m_Param.m_pImage to m_Param.m_pReference; the result is m_MapData.m_Map. False when
  // an image has no pixels, the reference is under 1024 pixels either way, the sizes differ or
  // neither the blocks nor the whole-frame shift find a map (unless the record keeps the map
  // held before).
  bool DoAlgorithm() override;

  // The mean grey difference of two photos of one size is below NEAR_IDENTICAL.
  static bool NearlyIdentical(const CTarnholtImage8& a, const CTarnholtImage8& b);
  // The whole-pixel shift of img against ref whose overlap correlates best, from the smallest
  // halving up, within the level's search radius; the map when it correlates above MIN_SCORE.
  bool FitTranslation(const CTarnholtImage8& ref, const CTarnholtImage8& img);

  // The map of img against ref at this object's scale; bProgress reports 50 and 90.
  bool BuildMarchMap(const CTarnholtImage8* ref, const CTarnholtImage8* img, bool bProgress);
  // The YUV working copies; the alpha of the other photo's copy becomes the mean Y of the
  // n x n window whose top-left corner is the pixel, cut at the right and bottom edges.
  bool PrepareChannel(const CTarnholtImage8* ref, const CTarnholtImage8* img, int n);
  // Matches one reference block in the other photo within radius of the guess (the block's own
  // corner without one), comparing every step-th pixel of every step-th row.
  void MarchBlock(CShakeMapData::MAP_RECT* pCell, const Point* pGuess, int nRadius, double dMinScore, int nStep);
  // Errors of the nodes under the current map, the nodes sorted by them, and the number the fit
  // uses: keep, or with keep 0 those closer to the map than 6 per mille of the longer side.
  void SelectNodeByMap(int nKeep);
  // The map from the used nodes: slopes from the grid's rows and columns of more than three
  // nodes, offsets from their means. False without such a row or column.
  bool CaculateMatrix(int nCols, int nRows);

  // The colour of img at the mapped point of (x, y), bilinear in 256ths with alpha 255; false,
  // out untouched, when the point is not inside the last row and column.
  static bool GetPixelByMap(const CTarnholtImage8* img, int x, int y, SHAKE_MAP map, CPixel8& out);

  std::vector<MAP_NODE> m_rgNodes;
  int m_nUseNodes = 0;
  // Borrowed; m_pReference is the first reference this object met and stays for its life.
  const CTarnholtImage8* m_pImage = nullptr;
  const CTarnholtImage8* m_pReference = nullptr;
  CTarnholtImage8 m_RefYUV;    // Y in red, U in green, V in blue
  CTarnholtImage8 m_ImageYUV;  // the same, the window means in alpha
  std::vector<uint8_t> m_ImageY;  // its Y alone, row by row: what the block search reads most
  int m_nBlockSize = 0;
  SHAKE_MAP_PARAM m_Param;
  CShakeMapData m_MapData;
};

// The mean chromas of two blocks are close enough to be one surface.
bool UVMarch(int uRef, int vRef, int uCand, int vCand);
