// Thumbnails and previews of photo files. Speed comes first: an embedded EXIF thumbnail when
// the caller allows it, the DC coefficients of big JPEG files, a RAW file's embedded preview;
// nothing here develops a RAW file or keeps state between calls, so any thread may call in.
#include <libexif/exif-loader.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "CxFile.h"
#include "CxImageJPG.h"
#include "ExifWriter.h"
#include "ImageCodec.h"
#include "RAW.h"
#include "Resample.h"
#include "TarnholtImage.h"
#include "WideString.h"

namespace {

// A JPEG with a side of this many thumbnail sizes or more is read through its DC coefficients.
constexpr unsigned kDCFactor = 8;

// The long side becomes size, the short side keeps the proportion (integer division).
void FitSize(uint32_t w, uint32_t h, unsigned size, int* fitW, int* fitH) {
  if (h < w) {
    *fitW = int(size);
    *fitH = int(uint64_t(size) * h / w);
  } else {
    *fitW = int(uint64_t(size) * w / h);
    *fitH = int(size);
  }
}

// Decodes the whole picture in whatever format the data holds.
bool DecodeAnyFormat(CxFile* file, int fallback, CTarnholtImage8* image) {
  CxImage codec;
  codec.SetDecodeLimits(CTarnholtImage8::kMaxFileSide, CxImage::kMaxPixels);
  const int format = CImageCodec::GetDataFormat(file, fallback);
  return format != CXIMAGE_FORMAT_UNKNOWN && codec.Decode(file, format) && image->ImgToBmp(&codec);
}

bool DecodeAnyFile(const wchar_t* path, CTarnholtImage8* image) {
  CxIOFile file;
  return file.Open(WideToUtf8(path).c_str(), "rb") &&
         DecodeAnyFormat(&file, CTarnholtImage8::GetFileType(path), image);
}

// The DC-only decode, one pixel per whole 8 × 8 block (a cut block at the right or bottom
// edge is left out, and a side of 0 becomes 1), fitted to size.
bool DCThumb(CxFile* file, unsigned size, CTarnholtImage8* thumb) {
  CxImageJPG codec;
  CTarnholtImage8 blocks;
  if (!codec.DecodeDCOnly(file) || !blocks.ImgToBmp(&codec)) return false;
  const uint32_t w = std::max(codec.GetHeaderWidth() / 8, 1u), h = std::max(codec.GetHeaderHeight() / 8, 1u);
  CTarnholtImage8 source;
  if (!source.Create(w, h)) return false;
  for (uint32_t y = 0; y < h; ++y) std::memcpy(source.GetBuffer(0, y), blocks.GetBuffer(0, y), w * sizeof(CPixel8));
  return CImageCodec::BmpToThumb(&source, thumb, size);
}

// What a thumbnail is made from. A JPEG's size comes from its header, and a big one (a side of
// kDCFactor × size or more) goes straight to a DC thumbnail in thumb (*fitted set) without being
// decoded whole; anything else is decoded whole into image. height and width receive the
// picture's size.
bool ReadThumbSource(const wchar_t* path, unsigned size, CTarnholtImage8* thumb, CTarnholtImage8* image,
                     bool* fitted, unsigned short* height, unsigned short* width) {
  CxIOFile file;
  if (!file.Open(WideToUtf8(path).c_str(), "rb")) return false;
  const int fallback = CTarnholtImage8::GetFileType(path);
  unsigned short h = 0, w = 0;
  if (CImageCodec::GetDataFormat(&file, fallback) == CXIMAGE_FORMAT_JPG && CxImageJPG::DecodeImageSize(&file, &h, &w) &&
      (h >= kDCFactor * size || w >= kDCFactor * size)) {
    if (height) *height = h;
    if (width) *width = w;
    *fitted = true;
    return file.Seek(0, SEEK_SET) && DCThumb(&file, size, thumb);
  }
  if (!file.Seek(0, SEEK_SET) || !DecodeAnyFormat(&file, fallback, image)) return false;
  if (height) *height = uint16_t(image->m_nHeight);
  if (width) *width = uint16_t(image->m_nWidth);
  return true;
}

// Resamples with interpolation to the fitted size (enlarging too).
bool FitInterpolated(const CTarnholtImage8* source, unsigned size, CTarnholtImage8* thumb) {
  int w, h;
  FitSize(source->m_nWidth, source->m_nHeight, size, &w, &h);
  return CImageCodec::Resample(source, thumb, std::max(w, 1), std::max(h, 1), true);
}

// A RAW file's embedded preview handed to decode(data, length, kind), all under the global RAW
// lock: one RAW file is read at a time in the whole program. False when there is none.
template <class DECODE>
bool DecodeRawPreview(const wchar_t* path, DECODE decode) {
  CRawLock lock;
  unsigned int length = 0;
  int kind = 0;
  const std::unique_ptr<unsigned char[]> data(CRAW::LoadThumbnailData(path, &length, &kind));
  return data && decode(data.get(), length, kind);
}

}  // namespace

int CImageCodec::GetDataFormat(CxFile* file, int fallback) {
  uint8_t head[4] = {};
  const size_t got = file->Read(head, 1, sizeof(head));
  file->Seek(0, SEEK_SET);
  if (got < 2) return fallback;
  if (head[0] == 0xFF && head[1] == 0xD8) return CXIMAGE_FORMAT_JPG;
  if (got == 4 && std::memcmp(head, "\x89PNG", 4) == 0) return CXIMAGE_FORMAT_PNG;
  if (got == 4 && std::memcmp(head, "GIF8", 4) == 0) return CXIMAGE_FORMAT_GIF;
  if (got == 4 && (std::memcmp(head, "II*\0", 4) == 0 || std::memcmp(head, "MM\0*", 4) == 0))
    return CXIMAGE_FORMAT_TIF;
  if (head[0] == 'B' && head[1] == 'M') return CXIMAGE_FORMAT_BMP;
  if (head[0] == 0x0A && head[1] <= 5 && got >= 3 && head[2] == 1) return CXIMAGE_FORMAT_PCX;
  return fallback;
}

bool CImageCodec::BmpToThumb(const CTarnholtImage8* source, CTarnholtImage8* thumb, unsigned int size) {
  if (!source || !source->m_pBuffer || !thumb || size == 0) return false;
  int w, h;
  FitSize(source->m_nWidth, source->m_nHeight, size, &w, &h);
  return FastSubSampleResize(source, thumb, w, h, 2, Rect());
}

bool CImageCodec::LoadThumb(const wchar_t* path, unsigned int size, CTarnholtImage8* thumb, bool precise,
                            bool* usedEmbedded, unsigned short* height, unsigned short* width) {
  if (!path || !thumb || size == 0) return false;
  const int type = GetImageType(path);
  if (type == IMAGE_TYPE_JPEG && precise) return JpgLoadThumb(path, size, thumb, nullptr, nullptr);
  if (type == IMAGE_TYPE_TGA) {
    CTarnholtImage8 image;
    if (!image.LoadFile(path)) return false;
    if (height) *height = uint16_t(image.m_nHeight);
    if (width) *width = uint16_t(image.m_nWidth);
    return FitInterpolated(&image, size, thumb);
  }
  if (type == IMAGE_TYPE_RAW) {
    return DecodeRawPreview(path, [&](const unsigned char* data, unsigned length, int kind) {
      if (kind == 1) return JpgLoadThumbMem(data, length, size, thumb);
      CTarnholtImage8 image;
      return LoadPPMData(data, length, &image) && FitInterpolated(&image, size, thumb);
    });
  }
  return wxLoadThumb(path, size, thumb, type, usedEmbedded, height, width);
}

bool CImageCodec::wxLoadThumb(const wchar_t* path, unsigned int size, CTarnholtImage8* thumb, int type,
                              bool* usedEmbedded, unsigned short* height, unsigned short* width) {
  return _LoadThumb(path, size, thumb, type, usedEmbedded, height, width) ||
         JpgLoadThumb(path, size, thumb, height, width);
}

bool CImageCodec::_LoadThumb(const wchar_t* path, unsigned int size, CTarnholtImage8* thumb, int type,
                             bool* usedEmbedded, unsigned short* height, unsigned short* width) {
  (void)height;
  (void)width;
  if (!path || !thumb || size == 0) return false;
  CTarnholtImage8 image;
  const bool embedded = type == IMAGE_TYPE_JPEG && LoadThumbFromScheme(WideToUtf8(path).c_str(), &image);
  if (usedEmbedded) *usedEmbedded = embedded;
  bool fitted = false;
  if (!embedded && !ReadThumbSource(path, size, thumb, &image, &fitted, nullptr, nullptr)) return false;
  if (fitted) return true;
  if (image.m_nWidth >= size || image.m_nHeight >= size) {
    int w, h;
    FitSize(image.m_nWidth, image.m_nHeight, size, &w, &h);
    if (!FastSubSampleResize(&image, thumb, w, h, 1, Rect())) return false;
  } else if (!thumb->DuplicateFrom(&image)) {
    return false;
  }
  if (!embedded) return true;
  // Cropping the bars changes the aspect, so the long side is brought back to size.
  RemoveBlackEdge(thumb);
  CTarnholtImage8 copy;
  return copy.DuplicateFrom(thumb) && BmpToThumb(&copy, thumb, size);
}

bool CImageCodec::JpgLoadThumb(const wchar_t* path, unsigned int size, CTarnholtImage8* thumb,
                               unsigned short* height, unsigned short* width) {
  if (!path || !thumb || size == 0) return false;
  CTarnholtImage8 image;
  bool fitted = false;
  unsigned short h = 0, w = 0;
  if (!ReadThumbSource(path, size, thumb, &image, &fitted, &h, &w)) return false;
  if (height) *height = h;
  if (width) *width = w;
  return fitted || BmpToThumb(&image, thumb, size);
}

bool CImageCodec::JpgLoadThumbMem(const unsigned char* data, unsigned int length, unsigned int size,
                                  CTarnholtImage8* thumb) {
  if (!data || !thumb || size == 0) return false;
  CxMemFile file(data, length);
  return DCThumb(&file, size, thumb);
}

bool CImageCodec::LoadThumbFromScheme(const char* utf8Path, CTarnholtImage8* image) {
  if (!utf8Path || !image) return false;
  ExifLoader* loader = exif_loader_new();
  if (!loader) return false;
  FeedExifLoader(loader, utf8Path);
  ExifData* exif = exif_loader_get_data(loader);
  exif_loader_unref(loader);
  if (!exif) return false;
  const bool loaded = exif->data && exif->size && GdiJpgLoad(nullptr, exif->data, exif->size, image);
  exif_data_unref(exif);
  return loaded;
}

bool CImageCodec::LoadPPMData(const unsigned char* data, unsigned int length, CTarnholtImage8* image) {
  if (!data || !image || length < 4) return false;
  uint16_t w, h;
  std::memcpy(&w, data, 2);
  std::memcpy(&h, data + 2, 2);
  if (uint64_t(length) != 3ull * w * h + 4 || !image->Create(w, h)) return false;
  const unsigned char* p = data + 4;
  for (uint32_t i = 0; i < image->m_nTotalPixel; ++i, p += 3) image->m_pBuffer[i] = CPixel8(p[0], p[1], p[2], 255);
  return true;
}

bool CImageCodec::LoadImagePreview(const wchar_t* path, CTarnholtImage8* image) {
  if (!path || !image) return false;
  const int type = GetImageType(path);
  if (type == IMAGE_TYPE_JPEG) return GdiJpgLoad(path, nullptr, 0, image);
  if (type == IMAGE_TYPE_RAW) {
    return DecodeRawPreview(path, [image](const unsigned char* data, unsigned length, int kind) {
      return kind == 1 ? GdiJpgLoad(nullptr, data, length, image) : LoadPPMData(data, length, image);
    });
  }
  return image->LoadFile(path);
}

bool CImageCodec::IsTooLargeToOpen(const wchar_t* path) {
  CxIOFile file;
  if (!path || !file.Open(WideToUtf8(path).c_str(), "rb")) return false;
  const int format = GetDataFormat(&file, CTarnholtImage8::GetFileType(path));
  // With a limit of one pixel every decoder stops at the header and keeps the size it found.
  CxImage codec;
  codec.SetDecodeLimits(1, 1);
  if (format == CXIMAGE_FORMAT_UNKNOWN || codec.Decode(&file, format) || !codec.IsOversized()) return false;
  const uint32_t w = codec.GetHeaderWidth(), h = codec.GetHeaderHeight();
  return w > CTarnholtImage8::kMaxFileSide || h > CTarnholtImage8::kMaxFileSide ||
         uint64_t(w) * h > CxImage::kMaxPixels;
}

bool CImageCodec::GdiJpgLoad(const wchar_t* path, const unsigned char* data, unsigned int length,
                             CTarnholtImage8* image) {
  if (!image) return false;
  if (path) return DecodeAnyFile(path, image);
  if (!data) return false;
  CxMemFile file(data, length);
  return DecodeAnyFormat(&file, CXIMAGE_FORMAT_UNKNOWN, image);
}

void CImageCodec::RemoveBlackEdge(CTarnholtImage8* image) {
  if (!image || !image->m_pBuffer) return;
  const uint32_t w = image->m_nWidth, h = image->m_nHeight;
  // Two samples per line, a quarter in from each end: green at the first, red at the second.
  const auto blackRow = [&](uint32_t y) {
    return image->GetPixel(w / 4, y).g == 0 && image->GetPixel(3 * w / 4, y).r == 0;
  };
  const auto blackColumn = [&](uint32_t x) {
    return image->GetPixel(x, h / 4).g == 0 && image->GetPixel(x, 3 * h / 4).r == 0;
  };
  uint32_t top = 0, left = 0, bottom = h - 1, right = w - 1;
  while (top < h / 4 && blackRow(top)) ++top;
  while (bottom > h - h / 4 && blackRow(bottom)) --bottom;
  while (left < w / 4 && blackColumn(left)) ++left;
  while (right > w - w / 4 && blackColumn(right)) --right;
  if (top == 0 && left == 0 && bottom == h - 1 && right == w - 1) return;
  CTarnholtImage8 cropped;
  const uint32_t cw = right - left + 1, ch = bottom - top + 1;
  if (!cropped.Create(cw, ch)) return;
  for (uint32_t y = 0; y < ch; ++y)
    std::memcpy(cropped.GetBuffer(0, y), image->GetBuffer(left, top + y), cw * sizeof(CPixel8));
  image->Swap(cropped);
}
