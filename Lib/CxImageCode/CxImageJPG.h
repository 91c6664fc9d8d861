#pragma once
// JPEG through libjpeg-turbo. The encoder uses the program's own defaults: optimised Huffman
// tables, the fast integer DCT, 4:2:0 or 4:4:4 chroma by the image's flag, an optional custom
// luminance table and the image's dots per inch. The decoder reads gray, YCbCr, RGB, CMYK and
// YCCK files, baseline or progressive, and refuses truncated ones.
#include "CxImage.h"

class CxImageJPG : public CxImage {
 public:
  using CxImage::Decode;
  using CxImage::Encode;
  bool Decode(CxFile* file);
  bool Encode(CxFile* file);

  // A fast thumbnail: one pixel per 8 × 8 block, (width + 7) / 8 × (height + 7) / 8 pixels,
  // made from the DC coefficients alone (sample = clamp(((dc × q0) >> 3) + 128), rounded
  // towards minus infinity). Chroma sampled more coarsely than luminance is repeated, not
  // interpolated. The decode limits apply to the file's full size.
  bool DecodeDCOnly(CxFile* file);

  // Reads the picture's size from the header alone. A zero side, a damaged header, a missing
  // file or another format gives false and leaves the out-parameters untouched; sides are cut
  // to 16 bits. The file is always closed before returning.
  static bool DecodeImageSize(const char* utf8Path, unsigned short* height, unsigned short* width);
  static bool DecodeImageSize(CxFile* file, unsigned short* height, unsigned short* width);
};
