#pragma once
// What kind of photo a file name names, and the photo-file utilities built on the codec layer.
#include "CxImage.h"

class CTarnholtImage8;
struct CPixel8;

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
  // A first table entry of 0 means no custom luminance table.
  CImageCodec() { m_QTable[0] = 0; }
  ~CImageCodec() = default;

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

  // The codec format (CXIMAGE_FORMAT_*) the data's signature names, read from the start of the
  // file, which is left there; fallback when none does, as for TGA, which has no signature.
  static int GetDataFormat(CxFile* file, int fallback);

  // Thumbnails and previews (Thumbnail.cpp). Every thumbnail is fitted to size: the long side
  // becomes size, the short side keeps the proportion (integer division). height and width,
  // when given, receive the file's full size on the paths that know it; usedEmbedded, when
  // given, is written only on the toolkit path (_LoadThumb).
  // precise false lets a JPEG's embedded EXIF thumbnail stand in for its pixels.
  static bool LoadThumb(const wchar_t* path, unsigned int size, CTarnholtImage8* thumb, bool precise,
                        bool* usedEmbedded, unsigned short* height, unsigned short* width);
  // A JPEG's thumbnail from its pixels: the DC coefficients alone when a side is 8 × size or
  // more, a full decode otherwise. Other formats are decoded whole.
  static bool JpgLoadThumb(const wchar_t* path, unsigned int size, CTarnholtImage8* thumb, unsigned short* height,
                           unsigned short* width);
  // JPEG data in memory, always through the DC coefficients.
  static bool JpgLoadThumbMem(const unsigned char* data, unsigned int length, unsigned int size,
                              CTarnholtImage8* thumb);
  // _LoadThumb, and JpgLoadThumb when it fails. type is the file's image type.
  static bool wxLoadThumb(const wchar_t* path, unsigned int size, CTarnholtImage8* thumb, int type,
                          bool* usedEmbedded, unsigned short* height, unsigned short* width);
  // The embedded EXIF thumbnail (JPEG only), the DC coefficients of a big JPEG as above, or the
  // whole decoded file, shrunk to fit but never enlarged; an embedded thumbnail loses its black
  // bars and is fitted again.
  static bool _LoadThumb(const wchar_t* path, unsigned int size, CTarnholtImage8* thumb, int type,
                         bool* usedEmbedded, unsigned short* height, unsigned short* width);
  // The embedded EXIF thumbnail of a file, decoded. False when there is none.
  static bool LoadThumbFromScheme(const char* utf8Path, CTarnholtImage8* image);
  // A RAW preview bitmap: width and height (16 bits each, machine order), then rows of red,
  // green, blue bytes; refused unless the length is exactly 3 × w × h + 4.
  static bool LoadPPMData(const unsigned char* data, unsigned int length, CTarnholtImage8* image);
  // An 8-bit picture of a photo file: a JPEG decoded whole, a RAW file's embedded preview,
  // any other file through its codec.
  static bool LoadImagePreview(const wchar_t* path, CTarnholtImage8* image);
  // Whether the file's header tells of a picture too large to open (see
  // CTarnholtImage8::LoadFile), which is then refused before anything is decoded.
  static bool IsTooLargeToOpen(const wchar_t* path);
  // Decodes a file (path not null) or a memory block, finding the format from the data.
  static bool GdiJpgLoad(const wchar_t* path, const unsigned char* data, unsigned int length,
                         CTarnholtImage8* image);
  // The fit rule, then 2 × 2 point samples per target pixel; small sources are enlarged.
  static bool BmpToThumb(const CTarnholtImage8* source, CTarnholtImage8* thumb, unsigned int size);
  // Crops the black bars of a camera thumbnail, at most a quarter of each side.
  static void RemoveBlackEdge(CTarnholtImage8* image);

  // width × height, alpha 255 (Resample.cpp). interpolate: area average to shrink, bilinear when either side
  // grows; otherwise the nearest pixel. A copy when the size is already right.
  static bool Resample(const CTarnholtImage8* source, CTarnholtImage8* result, int width, int height,
                       bool interpolate);
  // In place: red, green, blue become hue, saturation, lightness (0..255) and back; alpha stays
  // (ImageCodec.cpp).
  static void RGB2HSB8(CPixel8* pixels, int n);
  static void HSB2RGB8(CPixel8* pixels, int n);

  // Copies a file byte for byte (JpegTransform.cpp). False when the source cannot be read,
  // the destination is the source itself (same device and inode) or any write fails.
  static bool CopyFile(const wchar_t* source, const wchar_t* destination);
  // Turns a JPEG file without decoding it: 1 a quarter turn clockwise, 2 a half turn, 3 a
  // quarter turn counter-clockwise; every marker stays, the EXIF orientation becomes 1, the
  // pixel dimensions follow the turn and the embedded thumbnail is turned too (or dropped when
  // it cannot be). False, with the file untouched, for a side that is not a whole number of
  // blocks, a file that is not a readable JPEG or a failed write. Other values change nothing.
  static bool LosslessJPGTransform(const wchar_t* path, unsigned int transform);

  // JPEG writing (JpegQuality.cpp). Qualities above 100 mean quality % 100 without chroma
  // subsampling; 0 means 100 and 1 means 2, in files and in memory alike. The file must be
  // named .jpg or .jpeg; it is replaced only by a complete new one.
  bool SaveJpegFile(const wchar_t* path, const CTarnholtImage8* image, int quality, int dpi) const;
  // *buffer must be null; it receives a block released with free().
  bool SaveJpegFileMem(unsigned char** buffer, unsigned int* length, const CTarnholtImage8* image,
                       int quality) const;
  static bool DecodeJpegMem(const unsigned char* data, unsigned int length, CTarnholtImage8* image);
  // A custom luminance table (natural order) for this object's encodes.
  void SetQTable(const unsigned int* table);

 private:
  // Used by the encodes while m_QTable[0] is not 0.
  unsigned int m_QTable[64];
};
