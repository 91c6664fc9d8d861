#include "BlendPixel.h"

#include <cmath>

uint32_t SoftLightChannel(uint32_t a, uint32_t b) {
  // The base picks the branch and the square root is of the blend value; above 0.25 the
  // curve F is the identity, which is what makes the 4095/4096 step so steep.
  const double s = a / 65535.0;
  const double t = std::sqrt(b / 65535.0);
  double v;
  if (s <= 0.5) {
    v = t - ((1 - 2 * s) * t) * (1 - t);
  } else {
    const double f = t <= 0.25 ? ((16 * t - 12) * t + 4) * t : t;
    v = t + (2 * s - 1) * (f - t);
  }
  // v stays within 0..1 on both branches, so truncation is all the rounding there is.
  return uint32_t(65535 * v);
}

void BlendPixel(CPixel16* base, CPixel16* blend, CPixel16* out, int mode) {
  DispatchBlendMode(mode, [&](auto m) {
    constexpr int M = decltype(m)::value;
    if constexpr (M == BLEND_NORMAL) {
      *out = *blend;
    } else {
      out->r = uint16_t(BlendChannel<M>(base->r, blend->r));
      out->g = uint16_t(BlendChannel<M>(base->g, blend->g));
      out->b = uint16_t(BlendChannel<M>(base->b, blend->b));
    }
  });
}
