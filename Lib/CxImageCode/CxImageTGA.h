#pragma once
// Targa files: colour-mapped, true-colour and gray, raw or run-length coded, either origin; 24 bits
// out, 32 with the alpha plane.
#include "CxImage.h"

class CxImageTGA : public CxImage {
 public:
  using CxImage::Decode;
  using CxImage::Encode;
  bool Decode(CxFile* file);
  bool Encode(CxFile* file);
};
