#pragma once
// Layer blend modes: the colour a layer pixel gives over the pixel below it. No alpha or
// opacity weighting here; every caller weighs the result in its own way afterwards.
#include <cstdint>
#include <cstdlib>
#include <type_traits>

#include "Pixel.h"

// Mode numbers as stored in layers and records. 3, 4 and every unlisted number act as normal.
enum : int {
  BLEND_NORMAL = 0,
  BLEND_DARKEN = 1,
  BLEND_LIGHTEN = 2,
  BLEND_MULTIPLY = 5,
  BLEND_SCREEN = 6,
  BLEND_OVERLAY = 7,
  BLEND_HARDLIGHT = 8,
  BLEND_SOFTLIGHT = 9,
  BLEND_DIFFERENCE = 10,
};

// base is the lower pixel, blend the upper one; out may be a third pixel. Normal copies all
// four channels of blend into out; every other mode writes only red, green and blue, so
// out's alpha keeps what the caller put there.
void BlendPixel(CPixel16* base, CPixel16* blend, CPixel16* out, int mode);

// Soft light is the one mode in floating point.
uint32_t SoftLightChannel(uint32_t a, uint32_t b);

// x / 65535 for 0 <= x <= 65535 * 65535 + 32767 without a division, which lets loops over
// pixels vectorise.
inline uint32_t Div65535(uint32_t x) { return (x + (x >> 16) + 1) >> 16; }

// One colour channel in one mode, a from the lower pixel, b from the upper; 0..65535 in and
// out. Compositing loops instantiate this per mode so the dispatch happens once per layer.
template <int MODE>
inline uint32_t BlendChannel(uint32_t a, uint32_t b) {
  if constexpr (MODE == BLEND_DARKEN) {
    return a < b ? a : b;
  } else if constexpr (MODE == BLEND_LIGHTEN) {
    return a > b ? a : b;
  } else if constexpr (MODE == BLEND_MULTIPLY) {
    // Divides by 65536, not 65535: full times full gives 65534. Fits 32 bits unsigned.
    return (a * b + 32767) >> 16;
  } else if constexpr (MODE == BLEND_SCREEN) {
    return 65535 - Div65535((65535 - a) * (65535 - b) + 32767);
  } else if constexpr (MODE == BLEND_OVERLAY) {
    // The products stay below 2^31. Both branches are computed so the choice is a select.
    const uint32_t low = (a * b) >> 15, high = 65535 - (((65535 - a) * (65535 - b)) >> 15);
    return a < 32768 ? low : high;
  } else if constexpr (MODE == BLEND_HARDLIGHT) {
    const uint32_t low = (a * b) >> 15, high = 65535 - (((65535 - a) * (65535 - b)) >> 15);
    return b < 32768 ? low : high;
  } else if constexpr (MODE == BLEND_SOFTLIGHT) {
    return SoftLightChannel(a, b);
  } else if constexpr (MODE == BLEND_DIFFERENCE) {
    return a > b ? a - b : b - a;
  } else {
    return b;
  }
}

// Calls f(std::integral_constant<int, MODE>{}) with the mode's canonical number, so that a
// loop over many pixels can be compiled once per mode.
template <class F>
inline decltype(auto) DispatchBlendMode(int mode, F&& f) {
  switch (mode) {
    case BLEND_DARKEN: return f(std::integral_constant<int, BLEND_DARKEN>{});
    case BLEND_LIGHTEN: return f(std::integral_constant<int, BLEND_LIGHTEN>{});
    case BLEND_MULTIPLY: return f(std::integral_constant<int, BLEND_MULTIPLY>{});
    case BLEND_SCREEN: return f(std::integral_constant<int, BLEND_SCREEN>{});
    case BLEND_OVERLAY: return f(std::integral_constant<int, BLEND_OVERLAY>{});
    case BLEND_HARDLIGHT: return f(std::integral_constant<int, BLEND_HARDLIGHT>{});
    case BLEND_SOFTLIGHT: return f(std::integral_constant<int, BLEND_SOFTLIGHT>{});
    case BLEND_DIFFERENCE: return f(std::integral_constant<int, BLEND_DIFFERENCE>{});
    default: return f(std::integral_constant<int, BLEND_NORMAL>{});
  }
}
