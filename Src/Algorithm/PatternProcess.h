#pragma once
// Applies a small integer kernel (its pattern) to a 16-bit image, an 8-bit image or a 16-bit
// plane: each output sample is the weighted sum of the input samples under the kernel divided
// by a fixed divisor. The kernel is applied as written (correlation, not mirrored) with its
// anchor on the output sample; samples outside the image repeat the nearest edge sample.
// The weights are borrowed: the caller keeps them alive while it applies the pattern.
// One object serves one thread at a time.
#include "Channel.h"
#include "TarnholtImage.h"

class CPatternProcess {
 public:
  // Weights row by row (nHeight rows of nWidth), the divisor (never 0), the kernel's size and
  // the column and row of its anchor inside it. Weights must stay small enough that every sum
  // over 16-bit samples fits a signed 32-bit integer.
  void SetPattern(int* pPattern, int nDivisor, int nWidth, int nHeight, int nOffsetX, int nOffsetY);

  // The destination becomes a copy of the source whose blue, green and red are filtered and
  // clamped to 0..65535; alpha is the source's. Only channel selector -1 (the three colour
  // channels) filters: any other leaves the plain copy. The third argument is not used.
  void Apply(CTarnholtImage16* pSrcImage, CTarnholtImage16* pDstImage, int nReserved = 0, int nChannel = -1);
  // The destination must already have the source's pixel count; only its blue, green and red
  // bytes are written, each the low 8 bits of the quotient (no clamping: the kernel must keep
  // results in 0..255), and its alpha stays. The arguments after them as above, except that a
  // channel selector other than -1 writes nothing.
  void Apply(CTarnholtImage8* pSrcImage, CTarnholtImage8* pDstImage, int nReserved = 0, int nChannel = -1);
  // Filters one plane into another of the same pixel count, clamped to 0..65535.
  void Apply(CChannel16* pSrc, CChannel16* pDst);

  int* m_pPattern = nullptr;
  int m_nDivisor = 1;
  int m_nPatternWidth = 0;
  int m_nPatternHeight = 0;
  int m_nOffsetX = 0;
  int m_nOffsetY = 0;

 private:
  bool Usable() const;
};
