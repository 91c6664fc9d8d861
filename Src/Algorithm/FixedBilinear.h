#pragma once
// The bilinear blend of the resampling geometry operations in 8-bit fixed point: across with
// weights 256 - fx and fx, each step shifted right by 8, then down with 256 - fy and fy; all
// four components, alpha like the colours.
#include <cstdint>

#include "Pixel.h"

inline CPixel16 FixedBilinear(CPixel16 p00, CPixel16 p10, CPixel16 p01, CPixel16 p11, uint32_t fx, uint32_t fy) {
  const auto blend = [fx, fy](uint32_t v00, uint32_t v10, uint32_t v01, uint32_t v11) {
    const uint32_t top = (v00 * (256 - fx) + v10 * fx) >> 8, bottom = (v01 * (256 - fx) + v11 * fx) >> 8;
    return uint16_t((top * (256 - fy) + bottom * fy) >> 8);
  };
  return CPixel16(blend(p00.r, p10.r, p01.r, p11.r), blend(p00.g, p10.g, p01.g, p11.g),
                  blend(p00.b, p10.b, p01.b, p11.b), blend(p00.a, p10.a, p01.a, p11.a));
}
