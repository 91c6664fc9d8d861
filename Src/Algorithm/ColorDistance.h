#pragma once
// The one colour distance of the extraction algorithms: 8-bit sRGB levels in a luma and two
// colour-difference coordinates, the luma difference at half weight. About 3 reads as the same
// colour to the eye, about 12 as a clearly different one. Alpha takes no part.
#include "Pixel.h"

double PixelDistance8(CPixel8 a, CPixel8 b);
// Working pixels go to 8-bit sRGB levels through g_sRGBTab channel by channel, without the
// primaries mix of CColorSpace::PixelToSRGB8: the distances must stay those of the plain
// lookup. Needs InitImageCore.
double PixelDistance(CPixel16 a, CPixel16 b);
