#pragma once
// Whether two photos may show one scene, before the album merges a series: on small thumbnails
// only the balance of light between the left and right halves and between the top and bottom
// halves is compared, never the brightness itself, so two exposures of one scene pass. Also the
// mean grey the exposure merge orders its photos by. No state; any thread.
#include "Channel.h"
#include "Rect.h"
#include "TarnholtImage.h"

class CSamePhoto {
 public:
  // A first photo brighter on one side by more than this counts as lit from that side.
  static constexpr int kSideMargin = 32;
  // Two balances further apart than this are two scenes.
  static constexpr int kBalanceTolerance = 16;

  // False for thumbnails of different sizes; with sizeOnly nothing else is compared. An axis
  // less than two pixels long has no halves and is not compared.
  bool IsSamePhoto(const CTarnholtImage8* first, const CTarnholtImage8* other, bool sizeOnly) const;
  // The mean of the plane's bytes over the rectangle; 0 for an empty one.
  unsigned char GetGray(const CChannel8* plane, Rect rect) const;
  // The mean grey of every pixel; 0 for an empty image.
  unsigned char GetAverageGray(const CTarnholtImage8* image) const;
};
