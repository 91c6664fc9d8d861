#pragma once
// TIFF through libtiff: the first page of any file libtiff can turn into RGBA (8-bit RGB, RGBA
// and gray strips are read exactly, with their alpha); Decode16 reads 16-bit RGB, RGBA, gray and
// gray with alpha exactly, in strips or tiles, contiguous or planar, in any of the four upright
// orientations. LZW-compressed 8-bit RGB, RGBA or gray strips out.
#include "CxImage.h"

class CxImageTIF : public CxImage {
 public:
  using CxImage::Decode;
  using CxImage::Encode;
  bool Decode(CxFile* file);
  // A 16-bit file's samples, whole, into rows (see CxSampleRows); the decode limits hold.
  CxDecode16 Decode16(CxFile* file, CxSampleRows* rows);
  bool Encode(CxFile* file);
};
