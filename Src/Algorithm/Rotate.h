#pragma once
// Free rotation: turns an image about its centre by any angle into the bounding box of the
// turned picture, transparent outside it and anti-aliased through alpha over a one-pixel
// border, then optionally cuts the largest centred rectangle of the box's proportions whose
// corners lie on the picture. The turning runs in bands of rows on the helper pool; the source
// and the destination are different images. The lens correction shares its sampling and its crop.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "Algorithm.h"
#include "Rect.h"
#include "StoredRecord.h"
#include "TarnholtImage.h"

class CRotate : public CAlgorithm {
 public:
  // The angles a replayed record is held to: the dialog's -180..180 degrees as it converts them.
  static constexpr double MAX_ANGLE = 3.1415926;

  // The free-rotation record. Undo-history steps and scheme files store it byte for byte as
  // step kind 8: 24 bytes, machine byte order, padding zero.
  struct _PARAM_ {
    uint16_t nSize = sizeof(_PARAM_);
    uint16_t nPadding0 = 0;
    uint32_t nPadding1 = 0;
    double m_dAngle = 0;  // radians; positive turns the picture clockwise on screen
    int32_t m_bCrop = 0;  // non-zero: crop automatically after turning
    uint32_t nPadding2 = 0;

    // This record as it is stored: padding zeroed.
    _PARAM_ StoredCopy() const;
  };

  // Reads a stored record of nBytes bytes: a short one keeps zeros for its tail (angle 0 is a
  // plain copy), a longer one is cut, and a size field beyond the bytes present copies only
  // those. The angle is held to +-MAX_ANGLE; false for an angle that is not a finite number.
  static bool ParamFromStored(const void* pBytes, size_t nBytes, _PARAM_& param);

  // Takes the record at m_pParam. Angle 0 makes the destination a plain copy (alpha kept, no
  // crop); otherwise the destination becomes the turned bounding box. False when memory runs
  // out, for an angle that is not finite, or when the source is the destination.
  bool DoAlgorithm() override;
  // Fills the destination, already created, with the turned source, in bands of rows on the
  // helper pool; false when the algorithm thread's job was aborted.
  bool RotateNow();
  // Cuts the destination in place to the centred rectangle of its proportions whose corners
  // are not transparent, or, for a picture too thin for one, to its largest opaque box (at
  // least one pixel); false when memory runs out.
  bool CropImage();
  // The source pixel with alpha forced to 65535 inside, transparent black outside.
  CPixel16 GetPixel(int x, int y) const;
  // Each component (a * p1 + (256 - a) * p2) >> 8 with a = f * 256 truncated.
  static CPixel16 BlendPixel(CPixel16 p1, CPixel16 p2, double f);
  // Sample's result where all four pixels lie in the source: columns x and x + 1 of two rows,
  // alpha taken as opaque, weights ax and ay out of 256 (each below 256).
  static CPixel16 BlendInside(const CPixel16* pRow0, const CPixel16* pRow1, int x, uint32_t ax, uint32_t ay);

  // The bilinear sample at (sx, sy) that rotation and lens correction share: integer parts
  // toward zero, the second neighbour away from zero, 8-bit weights. READ gives the pixel at
  // (x, y), transparent outside.
  template <class READ>
  static CPixel16 Sample(double sx, double sy, const READ& read);
  // The binary search of the automatic crop on image: with bEdgeMidpoints the midpoints of
  // the rectangle's sides are tested as well as its corners. False when memory runs out.
  static bool CropCentred(CTarnholtImage16& image, bool bEdgeMidpoints);

  _PARAM_ m_Param;
  double m_dSin = 0;
  double m_dCos = 1;
  Point m_ptSrcCenter;
  Point m_ptDstCenter;
};

static_assert(std::is_standard_layout_v<CRotate::_PARAM_> && std::is_trivially_copyable_v<CRotate::_PARAM_>);
static_assert(sizeof(CRotate::_PARAM_) == 24);
static_assert(offsetof(CRotate::_PARAM_, m_dAngle) == 8 && offsetof(CRotate::_PARAM_, m_bCrop) == 16);

// The stored form of the free-rotation and lens-distortion records, one number and the crop flag:
// reads nBytes bytes as LoadStoredRecord does, refuses (false, param untouched) a number that is
// not finite, holds it to +-dLimit, makes the flag 0 or 1 and zeroes the padding.
template <class PARAM>
bool ValueRecordFromStored(const void* pBytes, size_t nBytes, PARAM& param, double PARAM::*pValue, double dLimit) {
  PARAM read;
  LoadStoredRecord(read, pBytes, nBytes);
  if (!std::isfinite(read.*pValue)) return false;
  read = read.StoredCopy();
  read.*pValue = std::clamp(read.*pValue, -dLimit, dLimit);
  read.m_bCrop = read.m_bCrop != 0;
  param = read;
  return true;
}

template <class READ>
CPixel16 CRotate::Sample(double sx, double sy, const READ& read) {
  const int ix = int(sx), iy = int(sy);
  const int ix2 = sx > 0 ? ix + 1 : ix - 1;
  const int iy2 = sy > 0 ? iy + 1 : iy - 1;
  const double fx = sx > ix ? sx - ix : ix - sx;
  const double fy = sy > iy ? sy - iy : iy - sy;
  const CPixel16 top = BlendPixel(read(ix2, iy), read(ix, iy), fx);
  const CPixel16 bottom = BlendPixel(read(ix2, iy2), read(ix, iy2), fx);
  return BlendPixel(bottom, top, fy);
}
