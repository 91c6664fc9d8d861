#pragma once
// Pictures and JPEG files made in code for the thumbnail and rotation tests.
#include <libexif/exif-data.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <utility>

#include "ExifWriter.h"
#include "ImageCodec.h"
#include "TarnholtImage.h"
#include "support/TestFiles.h"

namespace testfiles {

using PixelAt = std::function<CPixel8(uint32_t, uint32_t)>;

inline void Picture(CTarnholtImage8& image, uint32_t w, uint32_t h, const PixelAt& at) {
  ASSERT_TRUE(image.Create(w, h));
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) image.PutPixel(x, y, at(x, y));
}

// A smooth, unsymmetric picture: every turn of it looks different.
inline PixelAt Gradient(uint32_t w, uint32_t h) {
  return [w, h](uint32_t x, uint32_t y) {
    return CPixel8(uint8_t(255 * x / w), uint8_t(255 * y / h), uint8_t((x * 3 + y) % 256), 255);
  };
}

inline void Gradient(CTarnholtImage8& image, uint32_t w, uint32_t h) { Picture(image, w, h, Gradient(w, h)); }

inline Bytes JpegBytes(const CTarnholtImage8& image, int quality) {
  unsigned char* buffer = nullptr;
  unsigned int length = 0;
  EXPECT_TRUE(CImageCodec().SaveJpegFileMem(&buffer, &length, &image, quality));
  Bytes out(buffer, buffer + length);
  std::free(buffer);
  return out;
}

inline Bytes JpegBytes(uint32_t w, uint32_t h, const PixelAt& at, int quality) {
  CTarnholtImage8 image;
  Picture(image, w, h, at);
  return JpegBytes(image, quality);
}

// A small baseline JPEG whose frame header claims side × side pixels: only a reader that
// decodes past the header would find that the picture is not there.
inline Bytes JpegClaimingSide(uint16_t side) {
  Bytes jpeg = JpegBytes(16, 16, Gradient(16, 16), 90);
  for (size_t i = 2; i + 8 < jpeg.size(); ++i) {
    if (jpeg[i] != 0xFF || jpeg[i + 1] != 0xC0) continue;
    for (size_t at : {i + 5, i + 7}) {
      jpeg[at] = uint8_t(side >> 8);
      jpeg[at + 1] = uint8_t(side);
    }
    break;
  }
  return jpeg;
}

// An EXIF block of the given byte order with the tags the rotation rewrites and, when thumb
// is not empty, that JPEG as its thumbnail. The caller unrefs it.
inline ExifData* ExifWithThumbnail(const Bytes& thumb, ExifByteOrder order) {
  ExifData* exif = exif_data_new();
  exif_data_set_byte_order(exif, order);
  const uint16_t orientation = 6;
  const uint32_t pixelX = 4000, pixelY = 3008;
  SetPropertyItem(exif, EXIF_TAG_ORIENTATION, EXIF_FORMAT_SHORT, &orientation, false, nullptr);
  SetPropertyItem(exif, EXIF_TAG_MAKE, EXIF_FORMAT_ASCII, L"Velmora", false, nullptr);
  for (auto [tag, value] : {std::pair{EXIF_TAG_PIXEL_X_DIMENSION, pixelX}, {EXIF_TAG_PIXEL_Y_DIMENSION, pixelY}}) {
    ExifEntry* entry = exif_entry_new();
    exif_content_add_entry(exif->ifd[EXIF_IFD_EXIF], entry);
    exif_entry_initialize(entry, tag);
    EXPECT_EQ(entry->format, EXIF_FORMAT_LONG);
    exif_set_long(entry->data, order, value);
    exif_entry_unref(entry);
  }
  if (!thumb.empty()) {
    exif->data = static_cast<unsigned char*>(std::malloc(thumb.size()));
    std::memcpy(exif->data, thumb.data(), thumb.size());
    exif->size = unsigned(thumb.size());
  }
  return exif;
}

// A JPEG file of the picture with that EXIF block.
inline CTempFile JpegFileWithExif(const std::string& name, const Bytes& jpeg, ExifData* exif) {
  CTempFile file(name, jpeg);
  EXPECT_TRUE(WriteExifToJpeg(file.Wide().c_str(), exif));
  return file;
}

}  // namespace testfiles
