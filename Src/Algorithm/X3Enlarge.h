#pragma once
// Enlarges a 16-bit image to exactly three times its width and height. The source is analysed
// first (the direction map: the smoothest line through each pixel, the smoothest pattern of
// each 2 x 2 cell, how strongly each pixel is a local peak); each colour channel is then
// interpolated so that every 3 x 3 block repeats, scaled down, how its source neighbourhood
// deviates from the local mean, its gaps are filled along the cell patterns and the result is
// smoothed along each pixel's direction. Optional image stages follow: peak smoothing, a 3 x 3
// smoothing, thin-line thinning, iterative deblurring and a fine luminance texture.
//
// Everything runs on the calling thread, without progress or abort. One object runs one
// enlargement at a time; separate objects may run on separate threads at once.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "Algorithm.h"
#include "Channel.h"
#include "TarnholtImage.h"

class CX3Enlarge : public CAlgorithm {
 public:
  // The switches of a run; set in memory by the callers, never stored.
  struct _PARAM_ {
    uint16_t nSize = 24;
    uint16_t nPadding = 0;
    int32_t nTexture = 32;   // amplitude of the added luminance texture; 0 switches it off
    int32_t nDeblur = 100;   // deblurring with strength nDeblur / 30; 0 switches it off
    int32_t bPeak = 1;       // peak prediction in every channel and peak smoothing afterwards
    int32_t bShrinkLine = 1; // thin lines are thinned after the enlargement
    int32_t bSmooth = 0;     // a 3 x 3 smoothing of the enlarged image
  };

  // Bits of a direction map word.
  enum : uint16_t {
    DIR_MASK = 0x000F,        // smoothest of the 16 line directions
    CELL_FIRST = 0x0200,      // the cell's "\" diagonal is smoother than its "/" one
    CELL_BEST_SHIFT = 10,     // smoothest cell pattern: 0 "/", 1 "\", 2 horizontal, 3 vertical
    PEAK_SHIFT = 12,          // peak strength 0..15
  };

  static constexpr uint32_t DEFAULT_TEXTURE_SEED = 0x5EED;

  CX3Enlarge();

  // Takes the record at m_pParam and enlarges m_pSrcImage into m_pDstImage.
  bool DoAlgorithm() override;
  // The enlargement never splits itself into bands.
  bool DoProcess(ALGORITHM_TASK* pTask) override;

  // The destination becomes 3W x 3H, all four channels written; alpha is always the plain
  // block interpolation of the source alpha. False when memory runs out (the destination then
  // holds what the stages before wrote) or when source and destination are one image.
  bool FracalX3Enlarge(const CTarnholtImage16* pSrc, CTarnholtImage16* pDst);
  // Enlarges one plane of the current source (the direction map must be built for its size).
  // The source plane is overwritten with the predicted peaks.
  bool FracalX3Enlarge(CChannel16* pSrc, CChannel16* pDst);
  // Plain block interpolation (bilinear at the sub-pixel offsets -1/3, 0, +1/3) into a plane
  // that already has three times the source's size; border pixels fill their block flat.
  static void SimpleEnlarge3X(const CChannel16* pSrc, CChannel16* pDst);

  // Direction map of a source image; false when the map cannot be created.
  bool CreateDirMap(const CTarnholtImage16* pSrc);

  // Channel stages.
  void PredictLocalPeak(const CChannel16* pSrc, CChannel16* pDst);
  // False, with nothing changed, when the factor plane cannot be allocated.
  bool CoarseInterpolate(CChannel16* pSrc, CChannel16* pDst);
  // The initial self-similarity factor of a pixel from its 3 x 3 source samples and the
  // block centres of the same pixels ([row][column]).
  static float GetFracalInitVar(const uint16_t src[3][3], const uint16_t centres[3][3]);
  // Sets the 3 x 3 block of source pixel (x, y); pSrc and pFactor point at the pixel's sample
  // and factor, pDst at the block's top-left sample.
  void AdjustVarAndSetValues(const uint16_t* pSrc, uint16_t* pDst, const float* pFactor, int nSrcWidth,
                             int nDstWidth, int x, int y) const;
  // The four corner flags of pixel (x, y)'s block (top-left, top-right, bottom-left,
  // bottom-right): set when the smoother diagonal of the cell a corner points across is the
  // one that crosses the line from the pixel to that corner's neighbour.
  void ValidPattern(int x, int y, uint8_t flags[4]) const;
  // Smooths every sample at least 4 inside the border along its pixel's direction, reading
  // the copy of the destination.
  void AntiAliasByDir(const CChannel16* pCopy, CChannel16* pDst) const;

  // Image stages on the enlarged image; each false when its copy or plane cannot be made.
  bool ProcessPeakPixel(CTarnholtImage16* pDst) const;
  // The 3 x 3 smoothing 1 1 1 / 1 4 1 / 1 1 1 of the colour channels.
  static bool Smooth(CTarnholtImage16* pDst);
  // Pulls samples inside thin bright lines toward their darker neighbours and inside thin dark
  // lines toward their brighter ones. The enlarged image must be three times the source.
  bool ShrinkLine(const CTarnholtImage16* pSrc, CTarnholtImage16* pDst) const;
  // Iterative deblurring of the enlarged image against a 5 x 5 binomial-like blur.
  bool IterActDeblur(CTarnholtImage16* pDst) const;
  bool AddFakeTexture(CTarnholtImage16* pDst) const;
  // Luminance offsets around 32768 of the texture, one per sample of the plane's size; its
  // rows are rows m_nTextureRow.. of the run's texture.
  void CreateNoisePlane(CChannel16* pNoise) const;

  int m_nSrcWidth;
  int m_nSrcHeight;
  int m_nDstWidth;
  int m_nDstHeight;
  // One word per source pixel: bits 0-3 direction, 8-11 cell code (bit 8 set where a cell was
  // measured, bit 9 CELL_FIRST, 10-11 the best pattern), 12-15 peak strength.
  CChannel16 m_DirMap;
  _PARAM_ m_Param;
  // The texture of a run: its seed, and which of its rows the destination's first row is. A
  // band of a larger enlargement sets its own first row, and then draws what the whole run
  // would for those rows; one seed gives the same texture on every run.
  uint32_t m_nTextureSeed = DEFAULT_TEXTURE_SEED;
  int m_nTextureRow = 0;

 private:
  // The anti-aliasing's copy of a channel, kept from channel to channel of one enlargement.
  CChannel16 m_AliasCopy;

  uint16_t Word(int x, int y) const { return m_DirMap.m_pBuffer[size_t(y) * m_DirMap.m_nWidth + x]; }
  int Strength(int x, int y) const { return Word(x, y) >> PEAK_SHIFT; }
};
static_assert(std::is_standard_layout_v<CX3Enlarge::_PARAM_> && sizeof(CX3Enlarge::_PARAM_) == 24);
static_assert(offsetof(CX3Enlarge::_PARAM_, nTexture) == 4 && offsetof(CX3Enlarge::_PARAM_, nDeblur) == 8 &&
              offsetof(CX3Enlarge::_PARAM_, bPeak) == 12 && offsetof(CX3Enlarge::_PARAM_, bShrinkLine) == 16 &&
              offsetof(CX3Enlarge::_PARAM_, bSmooth) == 20);

// |b1 - b2| + |g1 - g2| + |r1 - r2|; alpha does not count.
inline int PxDis(CPixel16 a, CPixel16 b) {
  auto d = [](int p, int q) { return p > q ? p - q : q - p; };
  return d(a.b, b.b) + d(a.g, b.g) + d(a.r, b.r);
}
// Each colour of a moved w percent toward b, truncated toward a; a's alpha.
inline CPixel16 BPx(CPixel16 a, CPixel16 b, int w) {
  CPixel16 p = a;
  p.b = uint16_t(a.b + (int(b.b) - int(a.b)) * w / 100);
  p.g = uint16_t(a.g + (int(b.g) - int(a.g)) * w / 100);
  p.r = uint16_t(a.r + (int(b.r) - int(a.r)) * w / 100);
  return p;
}
// The integer part of sqrt((c - a)(c - b)) for the centre c between neighbours a and b; 0 when
// the centre lies between them.
int GetPeakValue(uint16_t a, uint16_t c, uint16_t b);
inline uint16_t Median(uint16_t a, uint16_t b, uint16_t c) {
  return std::max(std::min(a, b), std::min(std::max(a, b), c));
}
// The factor between a pixel and one neighbour: their factors a and b, their samples c and d,
// the 3 x 3 means e around the pixel and f around the neighbour.
float EstimateVar(float a, float b, uint16_t c, uint16_t d, uint16_t e, uint16_t f);
// The smallest (largest) of a sample and its four direct neighbours; nStride in samples.
uint16_t GetMinAround(const uint16_t* p, int nStride);
uint16_t GetMaxAround(const uint16_t* p, int nStride);
// The line thinning's weights for a centre-map value: the neighbourhood minimum's (inside a
// bright line), the sample's own and the neighbourhood maximum's (inside a dark line).
struct LINE_WEIGHTS {
  int nMin, nOwn, nMax;
};
LINE_WEIGHTS LineShrinkWeights(int nCentre);
// How much each pixel lies inside a thin structure: 128 balanced, far above inside a thin
// bright line on a dark surround, far below inside a thin dark one. The gray plane serves as
// scratch. False when the map cannot be created or the blur fails.
bool BuildCenterMap(CChannel8* pGray, CChannel8* pMap);
