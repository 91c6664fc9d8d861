#pragma once
// The 24-megapixel 16-bit photo of the filter and tone benchmarks and its 12-megapixel corner,
// each made once per process.
#include <cstdint>

#include "BenchPeer.h"
#include "TarnholtImage.h"

constexpr uint32_t kPhotoWidth = 6000, kPhotoHeight = 4000;
constexpr uint32_t kPhoto12Width = 4000, kPhoto12Height = 3000;

// Smooth gradients with fine detail on top, opaque: ImageMagick weighs colour by alpha.
inline const CTarnholtImage16& Photo() {
  static CTarnholtImage16 photo;
  if (!photo.m_pBuffer) {
    photo.Create(kPhotoWidth, kPhotoHeight);
    for (uint32_t y = 0; y < kPhotoHeight; ++y)
      for (uint32_t x = 0; x < kPhotoWidth; ++x) {
        const uint32_t d = Detail(x, y) & 8191;
        photo.PutPixel(x, y, CPixel16(uint16_t(x * 9 + d), uint16_t(y * 14 + d), uint16_t((x + y) * 5 + d), 65535));
      }
  }
  return photo;
}

// The top left 4000 x 3000 of Photo().
inline const CTarnholtImage16& Photo12() {
  static CTarnholtImage16 photo;
  if (!photo.m_pBuffer && photo.Create(kPhoto12Width, kPhoto12Height)) {
    for (uint32_t y = 0; y < kPhoto12Height; ++y)
      for (uint32_t x = 0; x < kPhoto12Width; ++x) photo.PutPixel(x, y, Photo().GetPixel(x, y));
  }
  return photo;
}
