#pragma once
// What kind of photo a file name names, and the photo-file utilities built on the codec layer.
#include "CxImage.h"

class CTarnholtImage8;

// The program's image types. Not the codec layer's format identifiers (CXIMAGE_FORMAT_*):
// a camera RAW file has an image type but no codec.
enum ImageType : int {
  IMAGE_TYPE_UNKNOWN = -1,
  IMAGE_TYPE_JPEG = 1,
  IMAGE_TYPE_BMP = 2,
  IMAGE_TYPE_GIF = 3,
  IMAGE_TYPE_PNG = 4,
  IMAGE_TYPE_TIFF = 5,
  IMAGE_TYPE_TGA = 6,
  IMAGE_TYPE_PCX = 7,
  IMAGE_TYPE_RAW = 8,
};

class CImageCodec {
 public:
  // The image type of a file name by its extension (any letter case); IMAGE_TYPE_UNKNOWN for
  // other extensions, names without one, and names of 2047 characters or more.
  static int GetImageType(const wchar_t* name);
  // The source becomes a 24-bit codec image without alpha at 72 dots per inch; false for a
  // null or empty source.
  static bool BmpToImg(const CTarnholtImage8* source, CxImage* image);

  // The extension of a name: what follows the last full stop, found walking back from the end
  // and stopping (with null) at a backslash, at a slash too when slashEnds is set, or at the
  // start of the name. Names of bufferSize - 1 characters or more have none.
  static const wchar_t* FindExtension(const wchar_t* name, size_t bufferSize, bool slashEnds);

  // Copies a file byte for byte (JpegTransform.cpp). False when the source cannot be read,
  // the destination is the source itself (same device and inode) or any write fails.
  static bool CopyFile(const wchar_t* source, const wchar_t* destination);

  // JPEG writing (JpegQuality.cpp). Qualities above 100 mean quality % 100 without chroma
  // subsampling; 0 means 100. The file must be named .jpg or .jpeg; it is replaced only by a
  // complete new one.
  static bool SaveJpegFile(const wchar_t* path, const CTarnholtImage8* image, int quality, int dpi);
  // *buffer must be null; it receives a block released with free().
  static bool SaveJpegFileMem(unsigned char** buffer, unsigned int* length, const CTarnholtImage8* image,
                              int quality);
  static bool DecodeJpegMem(const unsigned char* data, unsigned int length, CTarnholtImage8* image);
  // A custom luminance table for the encodes above, used while m_QTable[0] is not 0.
  static unsigned int m_QTable[64];
};
