/*
 * Reads how an image file on disk is stored and writes an image back in that form where it can.
 * ReadStoredFormat fills a STORED_FORMAT from the JPEG tables, the PNG header or the TIFF tags.
 * WriteStoredFormat passes it to CanKeepStoredFormat, then picks a writer by type, with 8 bits as
 * the fallback. The 16-bit writers share SampleRow16, which converts one row at a time into a
 * reused buffer.
 */
#include "StoredFormat.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "ColorSpace.h"
#include "CxImageJPG.h"
#include "CxImagePNG.h"
#include "EncodeProgress.h"
#include "ImageCodec.h"
#include "MemoryTiff.h"
#include "TarnholtImage.h"
#include "WideString.h"

namespace {

constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// The compressions libtiff writes without loss.
constexpr uint16_t kKeptCompressions[] = {COMPRESSION_NONE, COMPRESSION_LZW, COMPRESSION_ADOBE_DEFLATE,
                                          COMPRESSION_DEFLATE, COMPRESSION_PACKBITS};

// One row of the image as interleaved sRGB samples of 16 bits, channels (3 or 4) per pixel.
void SampleRow16(const CPixel16* row, uint32_t width, int channels, uint16_t* out) {
  // Built on the first call and shared by later ones; the language makes this initialisation
  // thread-safe. The clamp keeps the rounded value within 0 to 65535, so the cast cannot wrap.
  static const std::vector<uint16_t> curve = [] {
    std::vector<uint16_t> c(65536);
    for (size_t v = 0; v < c.size(); ++v)
      c[v] = uint16_t(std::lround(std::clamp(CColorSpace::LineToGamma(double(v) / 65535.0), 0.0, 1.0) * 65535.0));
    return c;
  }();
  for (uint32_t x = 0; x < width; ++x) {
    const CPixel16 p = CColorSpace::TosRGB16(row[x]);
    *out++ = curve[p.r];
    *out++ = curve[p.g];
    *out++ = curve[p.b];
    // Alpha bypasses the curve, since it is coverage and not colour.
    if (channels == 4) *out++ = p.a;
  }
}

// Rows go to the encoder as they are converted: no copy of the image is held.
bool WritePng16(const std::string& path, const CTarnholtImage16* image) {
  std::vector<uint16_t> samples(size_t(image->m_nWidth) * 4);
  CxImagePNG::ROW_SOURCE source;
  source.width = image->m_nWidth;
  source.height = image->m_nHeight;
  source.channels = 4;
  source.depth = 16;
  // Each call overwrites the same buffer, so a returned row is good only until the next one is
  // asked for.
  source.row = [&](uint32_t y) {
    SampleRow16(image->GetBuffer(0, y), image->m_nWidth, 4, samples.data());
    return reinterpret_cast<const uint8_t*>(samples.data());
  };
  return CxImagePNG::WriteRows(path, source);
}

// The TIFF is built in memory and reaches path only after every row and the directory succeed, so
// a failed encode writes nothing there.
bool WriteTiff(const std::string& path, CTarnholtImage16* image, int bits, uint16_t compression) {
  // Unassociated alpha, as the pixels hold it, only where something shows through.
  const int channels = image->IsOpaque() ? 3 : 4;
  std::vector<uint16_t> deep;
  CTarnholtImage8 flat;
  if (bits == 16) {
    deep.resize(size_t(image->m_nWidth) * size_t(channels));
  } else if (!image->To8BitWithDither(&flat, 1)) {
    return false;
  }
  CMemoryTiff file;
  TIFF* tif = file.Open("w");
  if (!tif) return false;
  const uint32_t w = image->m_nWidth, h = image->m_nHeight;
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, channels);
  if (channels == 4) {
    const uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
  }
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
  // The default strip size is worked out from the row's byte size, so width, depth, samples and
  // planar layout must be set first.
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
  bool ok = true;
  std::vector<uint8_t> line(size_t(w) * size_t(channels));
  for (uint32_t y = 0; ok && y < h; ++y) {
    void* row = nullptr;
    if (bits == 16) {
      SampleRow16(image->GetBuffer(0, y), w, channels, deep.data());
      row = deep.data();
    } else {
      const CPixel8* p = flat.GetBuffer(0, y);
      uint8_t* out = line.data();
      for (uint32_t x = 0; x < w; ++x) {
        *out++ = p[x].r;
        *out++ = p[x].g;
        *out++ = p[x].b;
        if (channels == 4) *out++ = p[x].a;
      }
      row = line.data();
    }
    // A false from the progress call ends the loop just as a failed write does.
    ok = TIFFWriteScanline(tif, row, y, 0) >= 0 && CEncodeProgress::Rows(y + 1, h);
  }
  ok = ok && TIFFWriteDirectory(tif);
  // Closed on failure too, and before file.data is used, so the handle is released on both paths.
  TIFFClose(tif);
  return ok && WriteWhole(path, file.data);
}

}  // namespace

bool ReadStoredFormat(const wchar_t* path, STORED_FORMAT* format) {
  if (!path || !format) return false;
  const int type = CImageCodec::GetImageType(path);
  if (type == IMAGE_TYPE_JPEG) {
    int quality = 0;
    bool halfChroma = false;
    if (!CxImageJPG::DecodeQuality(WideToUtf8(path).c_str(), &quality, &halfChroma)) return false;
    *format = STORED_FORMAT();
    // One number carries both settings: quality 90 with halved chroma stays 90, with other chroma
    // it becomes 190.
    format->quality = halfChroma ? quality : quality + 100;
    return true;
  }
  std::vector<unsigned char> data;
  if ((type != IMAGE_TYPE_PNG && type != IMAGE_TYPE_TIFF) || !ReadWhole(WideToUtf8(path), &data)) return false;
  *format = STORED_FORMAT();
  if (type == IMAGE_TYPE_PNG) {
    // The signature, then IHDR: its length, type, width, height and the bit depth.
    if (data.size() < 33 || std::memcmp(data.data(), kPngSignature, 8) != 0 || std::memcmp(&data[12], "IHDR", 4) != 0)
      return false;
    format->bits = data[24];
    format->compression = 0;
    return true;
  }
  CMemoryTiff file;
  file.data = std::move(data);
  TIFF* tif = file.Open("r");
  if (!tif) return false;
  uint16_t bits = 1, compression = COMPRESSION_NONE;
  // A missing tag yields the TIFF default, 1 bit, which CanKeepStoredFormat refuses.
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  format->bits = bits;
  format->compression = compression;
  format->pages = TIFFNumberOfDirectories(tif);
  TIFFClose(tif);
  return true;
}

bool CanKeepStoredFormat(int type, const STORED_FORMAT& format) {
  if (format.bits != 8 && format.bits != 16) return false;
  if (type == IMAGE_TYPE_PNG) return true;
  // WriteTiff produces a single directory, so a file of several pages doesn't count as keepable.
  if (type != IMAGE_TYPE_TIFF || format.pages != 1) return false;
  for (uint16_t kept : kKeptCompressions)
    if (format.compression == kept) return TIFFIsCODECConfigured(kept) != 0;
  return false;
}

bool HoldsTransparency(int type) {
  return type == IMAGE_TYPE_PNG || type == IMAGE_TYPE_TIFF || type == IMAGE_TYPE_TGA || type == IMAGE_TYPE_GIF;
}

bool WriteStoredFormat(const wchar_t* path, int type, const STORED_FORMAT& format, CTarnholtImage16* image) {
  if (!path || !image || !image->m_pBuffer) return false;
  const bool keep = CanKeepStoredFormat(type, format);
  // A TIFF of 16 bits with a compression outside the list falls back on both counts, to 8 bits and
  // LZW.
  const int bits = keep ? format.bits : 8;
  if (type == IMAGE_TYPE_TIFF) return WriteTiff(WideToUtf8(path), image, bits, keep ? format.compression : COMPRESSION_LZW);
  if (type == IMAGE_TYPE_PNG) return bits == 16 ? WritePng16(WideToUtf8(path), image) : image->SaveDitheredPng(path);
  CTarnholtImage8 flat;
  if (!image->To8BitWithDither(&flat, 1)) return false;
  // JPEG is never keepable by the test above, yet its quality is still used, in the form
  // ReadStoredFormat gives it.
  if (type == IMAGE_TYPE_JPEG) return CImageCodec().SaveJpegFile(path, &flat, format.quality, 72);
  return flat.SaveToFile(path, HoldsTransparency(type) && !image->IsOpaque());
}
