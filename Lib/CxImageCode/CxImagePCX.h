#pragma once
// PCX files: 1 to 8 bits in one plane, 1 bit in up to four planes, 8 bits in three or four planes;
// 24 bits in three planes out.
#include "CxImage.h"

class CxImagePCX : public CxImage {
 public:
  using CxImage::Decode;
  using CxImage::Encode;
  bool Decode(CxFile* file);
  bool Encode(CxFile* file);
};
