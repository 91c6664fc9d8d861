#pragma once
// The contrast ratio of two colours (1 to 21) as readability guidelines measure it: text wants
// at least 4.5 against what lies behind it.
#include <algorithm>
#include <cmath>

#include "Pixel.h"

inline double ContrastRatio(CPixel8 a, CPixel8 b) {
  const auto luminance = [](CPixel8 p) {
    const auto linear = [](int v) {
      const double c = v / 255.0;
      return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(p.r) + 0.7152 * linear(p.g) + 0.0722 * linear(p.b);
  };
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
