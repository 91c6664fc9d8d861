#pragma once
// PNG through libpng 1.6: every colour type and depth in (transparency becomes the alpha plane,
// interlaced files included; Decode keeps the high byte of 16-bit samples, Decode16 all of it);
// 8-bit or 16-bit RGB, RGBA or gray out.
#include <cstdint>
#include <functional>
#include <string>

#include "CxImage.h"

class CxImagePNG : public CxImage {
 public:
  using CxImage::Decode;
  using CxImage::Encode;
  bool Decode(CxFile* file);
  // A 16-bit file's samples, whole, into rows (see CxSampleRows); the decode limits hold.
  CxDecode16 Decode16(CxFile* file, CxSampleRows* rows);
  bool Encode(CxFile* file);

  // libpng's own choice for 8-bit photos, named so that a peer can be run at the same: zlib
  // level 6, and every filter tried on each row, the one that looks smallest kept.
  static constexpr int kZlibLevel = 6;

  // A picture that is never held whole: row(y), asked for y = 0, 1, ... from the top, gives
  // that row's width pixels of `channels` samples (1 gray, 3 colour, 4 colour and alpha),
  // valid until the next call, or null when it cannot. Samples of depth 8 are bytes, colour in
  // blue-green-red order; samples of depth 16 are 16-bit values in the machine's order, red
  // first. dpi 0 writes no resolution.
  // A source that makes its rows a band at a time gives band instead of row: band(first,
  // count, out) puts rows first .. first + count - 1 at out one after the other, laid out as
  // row's, or gives false when it cannot. The bands, BandRows rows each but the last, are
  // asked for from the top on the helper pool, several at once, each call started only once
  // the call before it has; a call may wait for the one before it, never for a later one.
  struct ROW_SOURCE {
    uint32_t width = 0, height = 0;
    int channels = 4;
    int depth = 8;
    int32_t xDpi = 0, yDpi = 0;
    std::function<const uint8_t*(uint32_t y)> row;
    std::function<bool(uint32_t first, uint32_t count, uint8_t* out)> band;
  };
  // The rows of each band the picture is compressed in (a band source's bands).
  static uint32_t BandRows(const ROW_SOURCE& source);
  // Encodes the rows as they come, filtered as libpng filters them, reporting them to
  // CEncodeProgress; false with the reason in error on a source, write or libpng failure or a
  // stop. A picture is compressed in bands of rows on the helper pool, nThreads bands at a time
  // (0: one per processor); the file is the same whatever the number. The rows are reported, and a row
  // source's rows asked for, on the calling thread.
  static bool EncodeRows(CxFile* file, const ROW_SOURCE& source, std::string* error, int nThreads = 0);
  // EncodeRows into the file at utf8Path through the safe writer: on any failure the file there
  // is as it was.
  static bool WriteRows(const std::string& utf8Path, const ROW_SOURCE& source, std::string* error = nullptr);

  // Reads the picture's size from the header chunks alone (no pixel data). A zero side, a
  // damaged header, a missing file or another format gives false and leaves the out-parameters
  // untouched; sides are cut to 16 bits. The file is always closed before returning.
  static bool DecodeImageSize(const char* utf8Path, unsigned short* height, unsigned short* width);
  static bool DecodeImageSize(CxFile* file, unsigned short* height, unsigned short* width);
};
