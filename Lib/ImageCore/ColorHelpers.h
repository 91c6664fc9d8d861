#pragma once
// Colour helpers shared by the pickers, the colour-range selection and the curve builders.
#include "Rect.h"
#include "TarnholtImage.h"

// Mean colour of the disc of the given radius around the point; pixels outside the image
// count as transparent black. The all-zero pixel when the mean alpha is 0.
CPixel16 GetSample(const CTarnholtImage16* image, Point point, int radius);
// Hue on a 16-bit circle (sector centres red 0, green 21760, blue 43520) and the lightness.
unsigned short GetHue(CPixel16 pixel, unsigned short& lightness);
// The cubic through (x0, y0) and (x1, y1) with slopes m0 and m1 there.
double hermite(double x0, double x1, double y0, double y1, double m0, double m1, double x);
