#pragma once
// Windows bitmaps: 1, 4, 8 (also run-length coded), 16, 24 and 32 bits per pixel in; 24 bits (8 for
// palette images) out. No alpha either way.
#include "CxImage.h"

class CxImageBMP : public CxImage {
 public:
  using CxImage::Decode;
  using CxImage::Encode;
  bool Decode(CxFile* file);
  bool Encode(CxFile* file);
};
