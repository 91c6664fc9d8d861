#pragma once
// The 24-megapixel 16-bit photo of the filter and tone benchmarks, made once per process.
#include <cstdint>

#include "BenchPeer.h"
#include "TarnholtImage.h"

constexpr uint32_t kPhotoWidth = 6000, kPhotoHeight = 4000;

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
