/*
 * Both entry points convert their pixels with ToYUV and share one Euclidean Distance; they differ
 * only in how channels reach 8-bit levels.
 */
#include "ColorDistance.h"

#include <cmath>

#include "ColorSpace.h"

namespace {

struct YUV {
  double y, u, v;
};

YUV ToYUV(double r, double g, double b) {
  // The u and v weights each sum to zero, so greys 100 and 110 differ only in y: distance 5.
  return {0.2126 * r + 0.7152 * g + 0.0722 * b, 0.33 * r - 0.5 * g + 0.17 * b + 128,
          0.12 * r + 0.38 * g - 0.5 * b + 128};
}

double Distance(YUV p, YUV q) {
  const double dy = 0.5 * (p.y - q.y), du = p.u - q.u, dv = p.v - q.v;
  return std::sqrt(dy * dy + du * du + dv * dv);
}

}  // namespace

double PixelDistance8(CPixel8 a, CPixel8 b) { return Distance(ToYUV(a.r, a.g, a.b), ToYUV(b.r, b.g, b.b)); }

double PixelDistance(CPixel16 a, CPixel16 b) {
  return Distance(ToYUV(g_sRGBTab[a.r], g_sRGBTab[a.g], g_sRGBTab[a.b]),
                  ToYUV(g_sRGBTab[b.r], g_sRGBTab[b.g], g_sRGBTab[b.b]));
}
