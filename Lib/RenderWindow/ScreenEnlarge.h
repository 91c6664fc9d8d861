#pragma once
// The enlargement of the window canvas for the screen at display scales 1.5 and 2, in fixed
// integer patterns: each 2 x 2 block of canvas pixels becomes 3 x 3 screen pixels, or each pixel
// 2 x 2. Averages are taken per colour channel and truncated; averaged pixels get alpha 0,
// copied ones keep all four channels.
#include "Rect.h"
#include "TarnholtImage.h"

// Enlarges the part of image that starts at origin by factor 1.5 or 2 into out, which is made
// outSize large and cleared. The filled part starts at (0, 0) and is outSize cut down to whole
// output blocks (multiples of 3, or even numbers); its size goes to *filled. Source pixels past
// the image's last row or column repeat that row or column. False, with *filled empty, when out
// cannot be made or the factor is neither.
bool EnlargeForScreen(const CTarnholtImage8& image, Point origin, double factor, Size outSize, CTarnholtImage8* out,
                      Size* filled);
