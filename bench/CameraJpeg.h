#pragma once
// What the thumbnail benchmarks share to make camera-like JPEG files: an encode to bytes, a
// write of bytes to a file and the EXIF block a camera leaves with its small thumbnail.
#include <libexif/exif-data.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ExifWriter.h"
#include "ImageCodec.h"
#include "TarnholtImage.h"
#include "WideString.h"

// The JPEG bytes of a picture; empty when it cannot be encoded.
inline std::string EncodeJpeg(const CTarnholtImage8& image, int quality) {
  unsigned char* buffer = nullptr;
  unsigned int length = 0;
  if (!CImageCodec().SaveJpegFileMem(&buffer, &length, &image, quality)) return {};
  std::string bytes(reinterpret_cast<char*>(buffer), length);
  std::free(buffer);
  return bytes;
}

inline bool WriteBytes(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && written;
}

// An EXIF block holding only the thumbnail, as the smallest camera block would.
inline bool AddExifThumbnail(const std::string& path, const std::string& jpeg) {
  ExifData* exif = exif_data_new();
  if (!exif) return false;
  exif->data = static_cast<unsigned char*>(std::malloc(jpeg.size()));
  if (!exif->data) {
    exif_data_unref(exif);
    return false;
  }
  std::memcpy(exif->data, jpeg.data(), jpeg.size());
  exif->size = unsigned(jpeg.size());
  const bool written = WriteExifToJpeg(Utf8ToWide(path).c_str(), exif);
  exif_data_unref(exif);
  return written;
}
