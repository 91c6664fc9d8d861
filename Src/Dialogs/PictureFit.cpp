#include "PictureFit.h"

#include <cstdint>

namespace {

// Both fits start the picture half the cut in; they differ only in where the odd pixel goes.
Rect Fit(Rect area, Size image, bool bOddPixelInside) {
  Rect pic = area;
  if (image.width <= 0 || image.height <= 0) return pic;
  const int64_t w = image.width, h = image.height;
  if (h * area.width < w * area.height) {
    const int cut = int(area.height - area.width * h / w);
    pic.y += cut / 2;
    pic.height -= bOddPixelInside ? cut / 2 * 2 : cut;
  } else {
    const int cut = int(area.width - area.height * w / h);
    pic.x += cut / 2;
    pic.width -= bOddPixelInside ? cut / 2 * 2 : cut;
  }
  return pic;
}

}  // namespace

Rect FitPicture(Rect area, Size image) { return Fit(area, image, true); }

Rect FitPictureExactly(Rect area, Size image) { return Fit(area, image, false); }
