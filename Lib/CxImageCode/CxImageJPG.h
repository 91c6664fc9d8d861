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

  // The whole picture, the same pixels as Decode, straight into rows as it is decoded (see
  // CxPixelRows); the decode limits hold. False with the reason in GetLastError; rows may
  // have been written.
  bool DecodeRows(CxFile* file, CxPixelRows* rows);

  // A fast thumbnail: one pixel per 8 × 8 block, (width + 7) / 8 × (height + 7) / 8 pixels,
  // through libjpeg's 1/8-scale decoding, which computes the DC term alone (sample =
  // clamp(((dc × q0 + 4) >> 3) + 128), rounded to nearest). Chroma stored at half the
  // resolution comes from its 2 × 2 reduction rather than being repeated. Memory is the small
  // picture and libjpeg's row buffers (plus the coefficients of a progressive file). The
  // decode limits apply to the file's full size.
  bool DecodeDCOnly(CxFile* file);

  // Reads the picture's size from the header alone. A zero side, a damaged header, a missing
  // file or another format gives false and leaves the out-parameters untouched; sides are cut
  // to 16 bits. The file is always closed before returning.
  static bool DecodeImageSize(const char* utf8Path, unsigned short* height, unsigned short* width);
  static bool DecodeImageSize(CxFile* file, unsigned short* height, unsigned short* width);

  // The quality a file was written at, from its header alone: the one of libjpeg's scaled
  // standard tables (1 to 100) nearest its luminance and chrominance tables, and whether its
  // chroma is stored at half the width and height (4:2:0). A damaged header, a missing file
  // or another format gives false and leaves the out-parameters untouched.
  static bool DecodeQuality(const char* utf8Path, int* quality, bool* halfChroma);

 private:
  // The whole picture, or one pixel per 8 × 8 block.
  bool DecodeScaled(CxFile* file, bool dcOnly);
  // Decodes every scanline, top first, into the memory row(y) gives: 4 bytes a pixel (blue,
  // green, red, 255) with bgra, else 1 for gray files and 3 (blue, green, red) for the others.
  // begin(width, height, gray) runs once before the first row; false from it (with the reason
  // set) refuses the picture.
  template <class BEGIN, class ROW>
  bool DecodeScanlines(CxFile* file, bool dcOnly, bool bgra, BEGIN begin, ROW row);
};
