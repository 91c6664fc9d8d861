#pragma once
// Colour helpers shared by the pickers, the colour-range selection and the curve builders.
#include <algorithm>

#include "Rect.h"
#include "TarnholtImage.h"

// Mean colour of the disc of the given radius around the point; pixels outside the image
// count as transparent black. The all-zero pixel when the mean alpha is 0.
CPixel16 GetSample(const CTarnholtImage16* image, Point point, int radius);
// Hue on a 16-bit circle (sector centres red 0, green 21760, blue 43520) and the lightness.
// Inline, and with selects where the largest component decides: select by colour asks it for
// every pixel of a layer, whose components change places from pixel to pixel.
inline unsigned short GetHue(CPixel16 pixel, unsigned short& lightness) {
  const int r = pixel.r, g = pixel.g, b = pixel.b;
  const int mx = std::max({r, g, b}), mn = std::min({r, g, b});
  lightness = (unsigned short)((mx + mn) / 2);
  const bool red = r == mx, green = !red && g == mx;
  const int diff = red ? g - b : green ? b - r : r - g;
  const double start = red ? 0 : green ? 21760 : 43520;
  const double hue = diff * 10922 / double(std::max(mx - mn, 1)) + start;
  return mx == mn ? 0 : (unsigned short)(int(hue) & 0xFFFF);
}
// The cubic through (x0, y0) and (x1, y1) with slopes m0 and m1 there.
double hermite(double x0, double x1, double y0, double y1, double m0, double m1, double x);
