#include "WindowsImageCodec.h"

#include <algorithm>
#include <memory>

#include "CxImageJPG.h"
#include "PlatformImage.h"
#include "RAW.h"
#include "TarnholtImage.h"
#include "WideString.h"

namespace win {

namespace {

// Above this many pixels a JPEG's own thumbnail stands in for it: decoding it whole would
// cost far more than the album's thumbnail is worth.
constexpr uint64_t kEmbeddedAbovePixels = 2000000;
// Camera thumbnails are about 160 pixels wide: for a wanted size up to this they are as good
// as the picture, and it is the size they are taken at.
constexpr unsigned kEmbeddedSize = 120;
constexpr unsigned kDCFactor = 8;
// What a RAW file without a usable preview leaves in the caller's image.
constexpr uint32_t kNoPreviewSide = 200;

void ReportSize(uint32_t w, uint32_t h, unsigned short* height, unsigned short* width) {
  if (height) *height = uint16_t(std::min<uint32_t>(h, 0xFFFF));
  if (width) *width = uint16_t(std::min<uint32_t>(w, 0xFFFF));
}

// The whole picture through the generic loader, as for a preview, fitted to size.
bool GenericThumb(const wchar_t* path, unsigned size, CTarnholtImage8* thumb, unsigned short* height,
                  unsigned short* width) {
  CTarnholtImage8 image;
  if (!CImageCodec::LoadImagePreview(path, &image)) return false;
  ReportSize(image.m_nWidth, image.m_nHeight, height, width);
  return CImageCodec::BmpToThumb(&image, thumb, size);
}

bool BlackImage(CTarnholtImage8* image, uint32_t side) {
  if (!image->Create(side, side)) return false;
  std::fill(image->m_pBuffer, image->m_pBuffer + image->m_nTotalPixel, CPixel8(0, 0, 0, 255));
  return true;
}

}  // namespace

CImageCodec::ThumbSource CImageCodec::ChooseThumbSource(int type, uint32_t width, uint32_t height, unsigned size,
                                                        bool hasEmbedded) {
  if (type != IMAGE_TYPE_JPEG || uint64_t(width) * height <= kEmbeddedAbovePixels || size <= kEmbeddedSize)
    return ThumbSource::kPicture;
  return hasEmbedded ? ThumbSource::kEmbedded : ThumbSource::kJpegPath;
}

bool CImageCodec::UsesDCDecode(uint32_t width, uint32_t height, unsigned size) {
  return width >= uint64_t(kDCFactor) * size || height >= uint64_t(kDCFactor) * size;
}

bool CImageCodec::LoadThumb(const wchar_t* path, unsigned int size, CTarnholtImage8* thumb, bool fastJpeg,
                            bool* usedEmbedded, unsigned short* height, unsigned short* width) {
  if (!path || !thumb || size == 0) return false;
  if (usedEmbedded) *usedEmbedded = false;
  const int type = GetImageType(path);
  if (type == IMAGE_TYPE_TGA || type == IMAGE_TYPE_RAW)
    return ::CImageCodec::LoadThumb(path, size, thumb, false, nullptr, height, width);
  if (type == IMAGE_TYPE_JPEG && fastJpeg) return JpgLoadThumb(path, size, thumb, height, width);
  const std::unique_ptr<CPlatformBitmap> bitmap = CPlatformBitmap::FromFile(path);
  if (!bitmap) return GenericThumb(path, size, thumb, height, width);
  const uint32_t w = bitmap->GetWidth(), h = bitmap->GetHeight();
  ReportSize(w, h, height, width);
  const bool hasEmbedded = bitmap->GetPropertyItemSize(PropertyTagThumbnailData) > 0;
  CTarnholtImage8 image;
  switch (ChooseThumbSource(type, w, h, size, hasEmbedded)) {
    case ThumbSource::kEmbedded:
      if (bitmap->GetThumbnailImage(kEmbeddedSize, &image)) {
        RemoveBlackEdge(&image);
        if (usedEmbedded) *usedEmbedded = true;
        return BmpToThumb(&image, thumb, size);
      }
      [[fallthrough]];  // a thumbnail that does not decode: the picture's own blocks
    case ThumbSource::kJpegPath:
      return JpgLoadThumb(path, size, thumb, height, width);
    case ThumbSource::kPicture:
      break;
  }
  // A big JPEG is read through its DC coefficients rather than decoded whole for a small thumbnail.
  if (bitmap->GetFormat() == CXIMAGE_FORMAT_JPG && UsesDCDecode(w, h, size))
    return JpgLoadThumb(path, size, thumb, height, width);
  if (!bitmap->LockBits(&image)) return GenericThumb(path, size, thumb, height, width);
  if (image.m_nWidth > size || image.m_nHeight > size) return BmpToThumb(&image, thumb, size);
  return thumb->DuplicateFrom(&image);
}

bool CImageCodec::JpgLoadThumb(const wchar_t* path, unsigned int size, CTarnholtImage8* thumb, unsigned short* height,
                               unsigned short* width) {
  if (!path || !thumb || size == 0) return false;
  unsigned short h = 0, w = 0;
  if (CxImageJPG::DecodeImageSize(WideToUtf8(path).c_str(), &h, &w) && UsesDCDecode(w, h, size)) {
    ReportSize(w, h, height, width);
    return ::CImageCodec::JpgLoadThumb(path, size, thumb, nullptr, nullptr);
  }
  const std::unique_ptr<CPlatformBitmap> bitmap = CPlatformBitmap::FromFile(path);
  CTarnholtImage8 image;
  if (!bitmap || !bitmap->LockBits(&image)) return false;
  ReportSize(image.m_nWidth, image.m_nHeight, height, width);
  return BmpToThumb(&image, thumb, size);
}

bool CImageCodec::LoadImagePreview(const wchar_t* path, CTarnholtImage8* image) {
  if (!path || !image) return false;
  const int type = GetImageType(path);
  if (type == IMAGE_TYPE_JPEG) {
    const std::unique_ptr<CPlatformBitmap> bitmap = CPlatformBitmap::FromFile(path);
    return bitmap && bitmap->LockBits(image);
  }
  if (type != IMAGE_TYPE_RAW) return image->LoadFile(path);
  CRawLock lock;
  unsigned int length = 0;
  int kind = 0;
  const std::unique_ptr<unsigned char[]> data(CRAW::LoadThumbnailData(path, &length, &kind));
  if (data && kind == 1) {
    const std::unique_ptr<CPlatformBitmap> bitmap = CPlatformBitmap::FromStream(data.get(), length);
    if (bitmap && bitmap->LockBits(image)) return true;
  } else if (data && kind == 2 && LoadPPMData(data.get(), length, image)) {
    return true;
  }
  BlackImage(image, kNoPreviewSide);
  return false;
}

bool CImageCodec::LosslessJPGTransform(const wchar_t* path, unsigned int type) {
  if (!path || GetImageType(path) != IMAGE_TYPE_JPEG || type < 1 || type > 3) return false;
  const ImageCodecInfo* encoder = FindEncoder(L"image/jpeg");
  const std::unique_ptr<CPlatformBitmap> bitmap = CPlatformBitmap::FromFile(path);
  if (!encoder || !bitmap) return false;
  // The orientation is not removed first: the turn itself sets it to 1, which reads the same
  // as none and tells later readers that nothing is left to turn.
  return bitmap->Save(path, encoder, EncoderValueTransformRotate90 + type - 1);
}

}  // namespace win
