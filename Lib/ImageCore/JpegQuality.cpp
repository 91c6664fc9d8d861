#include <cstdlib>
#include <cstring>

#include "CxFile.h"
#include "ImageCodec.h"
#include "TarnholtImage.h"
#include "WideString.h"

namespace {

// Applies the quality rules to an encoder. Files and memory encodes share them, quality 1
// becoming 2 in both, so that a size measured in memory is the size of the file. The codec
// image borrows table for the encode.
void SetQuality(CxImage& image, int quality, const unsigned int* table) {
  if (quality > 100) {
    image.SetJpegYUVSample(0);
    quality %= 100;
  }
  image.SetJpgAdpQTable(table[0] ? table : nullptr);
  if (quality == 0) quality = 100;
  if (quality < 2) quality = 2;
  image.SetJpegQuality(uint8_t(quality));
}

}  // namespace

void CImageCodec::SetQTable(const unsigned int* table) {
  if (table) std::memcpy(m_QTable, table, sizeof(m_QTable));
}

bool CImageCodec::SaveJpegFile(const wchar_t* path, const CTarnholtImage8* image, int quality, int dpi) const {
  CxImage codec;
  if (!path || !BmpToImg(image, &codec)) return false;
  codec.SetXDPI(dpi);
  codec.SetYDPI(dpi);
  if (GetImageType(path) != IMAGE_TYPE_JPEG) return false;
  SetQuality(codec, quality, m_QTable);
  return codec.Save(WideToUtf8(path).c_str(), CXIMAGE_FORMAT_JPG);
}

bool CImageCodec::SaveJpegFileMem(unsigned char** buffer, unsigned int* length, const CTarnholtImage8* image,
                                  int quality) const {
  if (!buffer || *buffer || !length) return false;
  CxImage codec;
  if (!BmpToImg(image, &codec)) return false;
  SetQuality(codec, quality, m_QTable);
  CxMemFile file;
  if (!codec.Encode(&file, CXIMAGE_FORMAT_JPG)) return false;
  size_t size = 0;
  unsigned char* bytes = file.Detach(&size);
  if (!bytes || size > 0xFFFFFFFFu) {
    std::free(bytes);
    return false;
  }
  *buffer = bytes;
  *length = unsigned(size);
  return true;
}

bool CImageCodec::DecodeJpegMem(const unsigned char* data, unsigned int length, CTarnholtImage8* image) {
  if (!data || !image) return false;
  CxImage codec;
  codec.SetDecodeLimits(CTarnholtImage8::kMaxFileSide, CxImage::kMaxPixels);
  CxMemFile file(data, length);
  if (!codec.Decode(&file, CXIMAGE_FORMAT_JPG)) return false;
  return image->ImgToBmp(&codec);
}
