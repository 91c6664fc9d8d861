#pragma once
// GIF through giflib: the first frame of a file, placed on its logical screen, as a palette
// image with its transparent index. Saving writes one frame: pictures of up to 256 colours
// exactly, others through giflib's median-cut quantiser; pixels whose alpha is below 128
// become the transparent colour.
#include "CxImage.h"

class CxImageGIF : public CxImage {
 public:
  using CxImage::Decode;
  using CxImage::Encode;
  bool Decode(CxFile* file);
  bool Encode(CxFile* file);
};
