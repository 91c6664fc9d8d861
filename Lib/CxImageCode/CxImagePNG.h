#pragma once
// PNG through libpng 1.6: every colour type and depth in (16-bit samples keep their high byte,
// transparency becomes the alpha plane, interlaced files included); 8-bit RGB, RGBA or gray out.
#include "CxImage.h"

class CxImagePNG : public CxImage {
 public:
  using CxImage::Decode;
  using CxImage::Encode;
  bool Decode(CxFile* file);
  bool Encode(CxFile* file);

  // Reads the picture's size from the header chunks alone (no pixel data). A zero side, a
  // damaged header, a missing file or another format gives false and leaves the out-parameters
  // untouched; sides are cut to 16 bits. The file is always closed before returning.
  static bool DecodeImageSize(const char* utf8Path, unsigned short* height, unsigned short* width);
  static bool DecodeImageSize(CxFile* file, unsigned short* height, unsigned short* width);
};
