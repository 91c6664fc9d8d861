// File input and output of the 8-bit image through the codec layer. The codec image is
// bottom-up blue-green-red; ours is top-down CPixel8, so every conversion flips the rows.
#include <wx/string.h>

#include <cwchar>

#include "CxFile.h"
#include "CxImage.h"
#include "ColorSpace.h"
#include "CxImagePNG.h"
#include "CxImageTIF.h"
#include "ImageCodec.h"
#include "Rect.h"
#include "TarnholtImage.h"
#include "WideString.h"

namespace {
struct FormatByExtension {
  const wchar_t* extension;
  int format;
};

constexpr FormatByExtension kFormats[] = {
    {L"bmp", CXIMAGE_FORMAT_BMP},  {L"gif", CXIMAGE_FORMAT_GIF}, {L"jpg", CXIMAGE_FORMAT_JPG},
    {L"jpeg", CXIMAGE_FORMAT_JPG}, {L"png", CXIMAGE_FORMAT_PNG}, {L"tif", CXIMAGE_FORMAT_TIF},
    {L"tiff", CXIMAGE_FORMAT_TIF}, {L"tga", CXIMAGE_FORMAT_TGA}, {L"pcx", CXIMAGE_FORMAT_PCX},
};

// A 16-bit decoder's rows, converted into the working image as they come, on whichever thread
// decoded them.
class CWorkingRows : public CxSampleRows {
 public:
  CWorkingRows(CTarnholtImage16* image, int type) : m_image(image), m_nType(type) {}
  bool Begin(uint32_t width, uint32_t height, int channels) override {
    m_nChannels = channels;
    return m_image->Create(width, height);
  }
  void Row(uint32_t y, const uint16_t* samples) override {
    CColorSpace::PixelsFromSRGB16(m_image->GetBuffer(0, y), samples, m_nChannels, m_image->m_nWidth, m_nType);
  }
  // Each row is converted into its own pixels.
  bool RowsInParallel() const override { return true; }

 private:
  CTarnholtImage16* m_image;
  int m_nType;
  int m_nChannels = 0;
};

template <class CODEC>
CxDecode16 Decode16(CxFile* file, CTarnholtImage16* image, int type) {
  CODEC codec;
  codec.SetDecodeLimits(CTarnholtImage8::kMaxFileSide, CxImage::kMaxPixels);
  CWorkingRows rows(image, type);
  return codec.Decode16(file, &rows);
}
}  // namespace

int CTarnholtImage8::GetFileType(const wchar_t* name) {
  // Only a backslash ends the search: after a slash it goes on into the folder names, where
  // a full stop yields an "extension" with a slash in it, which matches nothing.
  const wchar_t* extension = CImageCodec::FindExtension(name, 512, false);
  if (!extension) return CXIMAGE_FORMAT_UNKNOWN;
  for (const FormatByExtension& entry : kFormats)
    if (wcscasecmp(extension, entry.extension) == 0) return entry.format;
  return CXIMAGE_FORMAT_UNKNOWN;
}

bool CTarnholtImage8::LoadFile(const wchar_t* path, Size* fileSize) {
  const int format = GetFileType(path);
  if (format == CXIMAGE_FORMAT_UNKNOWN) return false;
  CxImage image;
  image.SetDecodeLimits(kMaxFileSide, CxImage::kMaxPixels);
  if (!image.Load(WideToUtf8(path).c_str(), format)) {
    if (image.IsOversized()) {
      Free();
      if (fileSize) *fileSize = Size(int(image.GetHeaderWidth()), int(image.GetHeaderHeight()));
    }
    return false;
  }
  return ImgToBmp(&image);
}

bool CTarnholtImage8::LoadFile(const wxString& path, Size* fileSize) {
  return LoadFile(static_cast<const wchar_t*>(path.wc_str()), fileSize);
}

bool CTarnholtImage8::SaveToFile(const wchar_t* path, bool withAlpha) const {
  const int format = GetFileType(path);
  if (format == CXIMAGE_FORMAT_UNKNOWN) return false;
  CxImage image;
  return BmpToImg(&image, withAlpha) && image.Save(WideToUtf8(path).c_str(), format);
}

bool CTarnholtImage8::SaveToFile(const wxString& path, bool withAlpha) const {
  return SaveToFile(static_cast<const wchar_t*>(path.wc_str()), withAlpha);
}

bool CTarnholtImage16::SaveDitheredPng(const wchar_t* path) const {
  if (!path || !m_pBuffer) return false;
  CxImagePNG::ROW_SOURCE source;
  source.width = m_nWidth;
  source.height = m_nHeight;
  source.channels = 4;
  source.xDpi = source.yDpi = 72;
  // The encoder's bands are dithered on its threads, as a wavefront down the picture. CPixel8 is
  // blue, green, red, alpha in memory: the rows go to the encoder as they are made.
  static_assert(sizeof(CPixel8) == 4);
  const uint32_t bandRows = CxImagePNG::BandRows(source);
  CDitheredBands bands(*this, 1, bandRows);
  source.band = [&](uint32_t first, uint32_t, uint8_t* out) {
    bands.Band(first / bandRows, reinterpret_cast<CPixel8*>(out));
    return true;
  };
  return CxImagePNG::WriteRows(WideToUtf8(path), source);
}

int CTarnholtImage16::Load16BitFile(const wchar_t* path, int type) {
  const int format = CTarnholtImage8::GetFileType(path);
  if (format != CXIMAGE_FORMAT_PNG && format != CXIMAGE_FORMAT_TIF) return 0;
  CxIOFile file;
  if (!file.Open(WideToUtf8(path).c_str(), "rb")) return -1;
  const CxDecode16 result = format == CXIMAGE_FORMAT_PNG ? Decode16<CxImagePNG>(&file, this, type)
                                                         : Decode16<CxImageTIF>(&file, this, type);
  if (result == CxDecode16::kRead) return 1;
  if (result == CxDecode16::kNot16Bit) return 0;
  Free();
  return -1;
}

bool CTarnholtImage8::ImgToBmp(const CxImage* image) {
  if (!image || !image->IsValid()) return false;
  const uint32_t w = image->GetWidth(), h = image->GetHeight();
  if (!Create(w, h)) return false;
  const CxRGBQuad* palette = image->GetPalette();
  const int32_t transparent = image->GetTransIndex();
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* src = image->GetBits(h - 1 - y);
    CPixel8* dst = GetBuffer(0, y);
    if (palette) {
      for (uint32_t x = 0; x < w; ++x) {
        const CxRGBQuad& c = palette[src[x]];
        dst[x] = CPixel8(c.r, c.g, c.b, src[x] == transparent ? 0 : 255);
      }
    } else {
      const uint8_t* alpha =
          image->HasAlpha() ? image->GetAlpha() + size_t(h - 1 - y) * w : nullptr;
      for (uint32_t x = 0; x < w; ++x)
        dst[x] = CPixel8(src[3 * x + 2], src[3 * x + 1], src[3 * x], alpha ? alpha[x] : 255);
    }
  }
  return true;
}

bool CTarnholtImage8::BmpToImg(CxImage* image, bool withAlpha) const {
  if (!image || !m_pBuffer || !image->Create(m_nWidth, m_nHeight, 24)) return false;
  if (withAlpha && !image->AlphaCreate()) return false;
  for (uint32_t y = 0; y < m_nHeight; ++y) {
    const CPixel8* src = GetBuffer(0, y);
    uint8_t* dst = image->GetBits(m_nHeight - 1 - y);
    uint8_t* alpha = withAlpha ? image->GetAlpha() + size_t(m_nHeight - 1 - y) * m_nWidth : nullptr;
    for (uint32_t x = 0; x < m_nWidth; ++x) {
      dst[3 * x] = src[x].b;
      dst[3 * x + 1] = src[x].g;
      dst[3 * x + 2] = src[x].r;
      if (alpha) alpha[x] = src[x].a;
    }
  }
  image->SetXDPI(72);
  image->SetYDPI(72);
  return true;
}
