#pragma once
// One pixel of 8 or 16 bits per channel, stored b, g, r, a so that a CPixel8 read as a
// little-endian word is 0xAARRGGBB. Images and codecs copy pixels as whole words.
#include <algorithm>
#include <cstdint>

struct CPixel8 {
  uint8_t b = 0, g = 0, r = 0, a = 0;

  constexpr CPixel8() = default;
  constexpr CPixel8(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha)
      : b(blue), g(green), r(red), a(alpha) {}
  constexpr bool operator==(const CPixel8&) const = default;
  constexpr int GetGray2() const { return (3 * r + 6 * g + b) / 10; }
};
static_assert(sizeof(CPixel8) == 4);

struct alignas(8) CPixel16 {
  uint16_t b = 0, g = 0, r = 0, a = 0;

  constexpr CPixel16() = default;
  constexpr CPixel16(uint16_t red, uint16_t green, uint16_t blue)
      : b(blue), g(green), r(red), a(65535) {}
  constexpr CPixel16(uint16_t red, uint16_t green, uint16_t blue, uint16_t alpha)
      : b(blue), g(green), r(red), a(alpha) {}
  constexpr bool operator==(const CPixel16&) const = default;
  constexpr int GetGray2() const { return (3 * r + 6 * g + b) / 10; }
  // Clamps each value to 0..65535; alpha stays.
  constexpr void SafeSet(int red, int green, int blue) {
    r = uint16_t(std::clamp(red, 0, 65535));
    g = uint16_t(std::clamp(green, 0, 65535));
    b = uint16_t(std::clamp(blue, 0, 65535));
  }
};
static_assert(sizeof(CPixel16) == 8 && alignof(CPixel16) == 8);
