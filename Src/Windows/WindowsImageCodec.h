#pragma once
// The Windows build's image codec: the toolkit build's, with thumbnails, previews and the
// lossless rotation of JPEG files made through the platform's imaging library.
#include "ImageCodec.h"

namespace win {

class CImageCodec : public ::CImageCodec {
 public:
  // What a thumbnail of a picture the platform opened is made from.
  enum class ThumbSource {
    kPicture,   // the picture's pixels, reduced when larger than the wanted size
    kEmbedded,  // the EXIF thumbnail at 120 pixels, black bars removed
    kJpegPath,  // JpgLoadThumb
  };
  // A JPEG above 2,000,000 pixels, wanted above 120 pixels, is made from its EXIF thumbnail
  // when it has one and through the JPEG path when it has none; everything else from its pixels.
  static ThumbSource ChooseThumbSource(int type, uint32_t width, uint32_t height, unsigned size, bool hasEmbedded);
  // JpgLoadThumb reads only the DC coefficients of a JPEG with a side of 8 × size or more.
  static bool UsesDCDecode(uint32_t width, uint32_t height, unsigned size);

  // A TGA file through the codec layer and a RAW file's embedded preview under the RAW lock,
  // as in the toolkit build; a JPEG with fastJpeg through JpgLoadThumb; anything else by
  // ChooseThumbSource, or through the generic loader when the platform cannot open it (PCX).
  // The result is fitted to size; usedEmbedded tells whether the EXIF thumbnail was used.
  static bool LoadThumb(const wchar_t* path, unsigned int size, CTarnholtImage8* thumb, bool fastJpeg,
                        bool* usedEmbedded, unsigned short* height, unsigned short* width);
  // A JPEG decoded whole by the platform, or through its DC coefficients (UsesDCDecode),
  // fitted to size.
  static bool JpgLoadThumb(const wchar_t* path, unsigned int size, CTarnholtImage8* thumb, unsigned short* height,
                           unsigned short* width);
  // A JPEG decoded whole by the platform, a RAW file's embedded preview (a RAW file without a
  // usable one fails with image black, 200 × 200), any other file through the generic loader.
  static bool LoadImagePreview(const wchar_t* path, CTarnholtImage8* image);
  // Turns a JPEG file through the platform's lossless JPEG save: 1 a quarter turn clockwise,
  // 2 a half turn, 3 a quarter turn counter-clockwise. False, with the file as it was, for
  // another file type or value and for a turn that cannot be done perfectly.
  static bool LosslessJPGTransform(const wchar_t* path, unsigned int type);
};

}  // namespace win
