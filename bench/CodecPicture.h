#pragma once
// The 24-megapixel photograph-like picture the codec benchmarks encode once and then decode:
// soft gradients and a little grain, the same on every run.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "CxImage.h"

constexpr uint32_t kCodecPictureWidth = 6000, kCodecPictureHeight = 4000;

inline void MakeCodecPicture(CxImage& image) {
  constexpr uint32_t w = kCodecPictureWidth, h = kCodecPictureHeight;
  if (!image.Create(w, h, 24)) std::abort();
  uint32_t seed = 12345;
  for (uint32_t y = 0; y < h; ++y) {
    uint8_t* row = image.GetBits(y);
    for (uint32_t x = 0; x < w; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const int grain = int(seed >> 28) - 8;
      const double fx = double(x) / w, fy = double(y) / h;
      row[3 * x] = uint8_t(std::clamp(int(90 + 80 * std::sin(9 * fx + 4 * fy)) + grain, 0, 255));
      row[3 * x + 1] = uint8_t(std::clamp(int(120 + 90 * std::cos(7 * fy - 3 * fx)) + grain, 0, 255));
      row[3 * x + 2] = uint8_t(std::clamp(int(140 + 100 * std::sin(13 * fx * fy)) + grain, 0, 255));
    }
  }
}
