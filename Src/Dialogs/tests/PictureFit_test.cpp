// The two fits of a picture into its area: where an odd pixel of the cut goes, and an empty
// image.
#include "PictureFit.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PictureFit, AnOddCutStaysInsideOrGoesToTheBottomOrRight) {
  const Rect area(10, 20, 100, 50);
  const struct {
    Size image;
    Rect fit, exact;
  } kCases[] = {
      {{200, 50}, {10, 32, 100, 26}, {10, 32, 100, 25}},  // wider: a cut of 25 rows
      {{50, 100}, {47, 20, 26, 50}, {47, 20, 25, 50}},    // taller: a cut of 75 columns
      {{300, 100}, {10, 28, 100, 34}, {10, 28, 100, 33}},  // the fitted side truncated: 33.3
      {{200, 100}, area, area},                           // the area's own shape
      {{0, 100}, area, area},                             // an empty image
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.image.width) + "x" + std::to_string(c.image.height));
    EXPECT_EQ(FitPicture(area, c.image), c.fit);
    EXPECT_EQ(FitPictureExactly(area, c.image), c.exact);
  }
}

}  // namespace
