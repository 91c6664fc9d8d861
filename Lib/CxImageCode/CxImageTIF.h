#pragma once
// TIFF through libtiff: the first page of any file libtiff can turn into RGBA (8-bit RGB, RGBA
// and gray strips are read exactly, with their alpha); LZW-compressed 8-bit RGB, RGBA or gray
// strips out.
#include "CxImage.h"

class CxImageTIF : public CxImage {
 public:
  using CxImage::Decode;
  using CxImage::Encode;
  bool Decode(CxFile* file);
  bool Encode(CxFile* file);
};
