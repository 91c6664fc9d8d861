#pragma once
// How a photo's file stores it, so that writing it back, or saving it in another format, keeps
// what the format holds: 16-bit PNG and TIFF stay 16-bit, a TIFF keeps its compression, a JPEG
// its quality and chroma resolution.
#include <cstdint>

class CTarnholtImage16;

struct STORED_FORMAT {
  int bits = 8;                      // bits per sample
  uint16_t compression = 5;          // a TIFF's Compression tag (5, LZW, for a new file); 0 for PNG
  uint32_t pages = 1;                // a TIFF's directories
  // A JPEG's quality as CImageCodec::SaveJpegFile takes it (above 100: chroma at full
  // resolution); 95 with full chroma for a new file.
  int quality = 195;
};

// The format of the JPEG, PNG or TIFF file at path (by its extension); a JPEG's quality is
// estimated from its tables. False when it cannot be read.
bool ReadStoredFormat(const wchar_t* path, STORED_FORMAT* format);
// Whether WriteStoredFormat writes type (IMAGE_TYPE_PNG or IMAGE_TYPE_TIFF) in that format as
// it is: 8 or 16 bits, one page, and for TIFF a compression libtiff encodes losslessly.
bool CanKeepStoredFormat(int type, const STORED_FORMAT& format);
// Whether WriteStoredFormat writes type with the image's transparency: PNG, TIFF and TGA with
// its alpha, GIF with its clear pixels (alpha below half). JPEG, BMP and PCX hold none.
bool HoldsTransparency(int type);
// Writes the flattened image (working space) to path as type: PNG always with alpha, TIFF, TGA
// and GIF with it when the image has any transparency; PNG and TIFF in the format's depth and
// compression where CanKeepStoredFormat allows, else 8-bit (LZW for TIFF); JPEG at the format's
// quality and 72 dots per inch; each 8-bit type dithered. Through the safe writer: a failure
// leaves the file as it was.
bool WriteStoredFormat(const wchar_t* path, int type, const STORED_FORMAT& format, CTarnholtImage16* image);
