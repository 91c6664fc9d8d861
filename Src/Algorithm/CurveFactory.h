#pragma once
// Tone curves for 16-bit images: tables of 65,536 output values, one per input value, built by
// formula once per run and then applied with one look-up per sample. CompressCurve and
// DecompressCurve keep a table as 132 samples, the form curves take inside undo-history steps
// and scheme files. Every function works only on the arrays it is given.
#include <cstdint>

#include "TarnholtImage.h"

// Entries of a curve table, and samples of one compressed curve (several curves are stored one
// after the other, in machine byte order).
constexpr int CURVE_ENTRIES = 65536;
constexpr int COMPRESSED_CURVE_SAMPLES = 132;

class CCurveFactory {
 public:
  // The formula kinds, in the low byte of MakeCurve's type. Kinds marked "on top" transform
  // the table's current values; the others overwrite it.
  enum : int {
    CURVE_LINE = 1,       // gain d1, fading back to no gain over the top d2 levels; on top
    CURVE_GAMMA = 2,      // (i / 65535) ^ d1
    CURVE_CONTRAST = 3,   // distance from the middle times d1, fading back over the outer d2 levels; on top
    CURVE_SIN = 4,        // sine-shaped contrast of strength d1; on top
    CURVE_LEVEL = 5,      // black point d1 and white point d2, stretched linearly
    CURVE_LEVEL8 = 6,     // the same stretch done on sRGB-coded values
    CURVE_RESET = 0x100,  // first make the table the identity
  };

  // Builds or transforms a table of CURVE_ENTRIES values; an unknown kind does only the reset,
  // if asked. The last argument is not used.
  static void MakeCurve(unsigned short* pCurve, int nType, double d1, double d2, void* pUnused = nullptr);
  // Channel nChannel (0 blue, 1 green, 2 red, 3 alpha) of every pixel of pImage becomes the
  // curve's value for the same channel of the same pixel of pSrc (null: pImage itself). Does
  // nothing for another channel or a pSrc with fewer pixels.
  static void ApplyCurve(const unsigned short* pCurve, CTarnholtImage16* pImage, int nChannel,
                         const CTarnholtImage16* pSrc = nullptr);

  static void MakeLineCurve(unsigned short* pCurve, double dGain, int nKnee);
  static void MakeGammaCurve(unsigned short* pCurve, double dExponent);
  static void MakeContrastCurve(unsigned short* pCurve, double dFactor, int nKnee);
  static void MakeSinConCurve(unsigned short* pCurve, double dStrength);
  // The levels stretch from nLow to nHigh, linear or in gamma space; only the entries nFirst ..
  // nLast - 1 are written (each depends on its own level alone), all of them unless told.
  static void MakeLevelCurve(unsigned short* pCurve, int nLow, int nHigh, int nFirst = 0, int nLast = CURVE_ENTRIES);
  static void MakeLevelCurve8(unsigned short* pCurve, int nLow, int nHigh, int nFirst = 0, int nLast = CURVE_ENTRIES);
};

// pOut[k] = the curve at the k-th sample position: 0, 128, 300, 512, 700, 1024, then every 512
// from 1536 to 65024, then 65535.
void CompressCurve(const unsigned short* pCurve, unsigned short* pOut);
// Rebuilds every entry of pCurve by straight lines between the samples; each sample position
// gets its sample back exactly.
void DecompressCurve(unsigned short* pCurve, const unsigned short* pIn);
