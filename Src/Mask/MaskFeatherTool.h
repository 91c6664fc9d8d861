#pragma once
// The feather brush of the general tool panel: under the stroke the mask moves toward the
// 3 x 3 mean of the mask as the stroke began, as far as the stroke's weight says, softening
// the edge. Self-contained, so that the panel can hold it by value.
#include "MaskPaintTool.h"

class CMaskFeatherTool : public CMaskPaintTool {
 public:
  CMaskFeatherTool();

  void OnUpdateImage() override;
};

// One feather pass over the pixels of box that lie inside image's border (the outermost rows
// and columns never change): each pixel of weight w takes (a * w + alpha * (255 - w)) / 255 of
// its alpha, a the 3 x 3 mean of snapshot's alpha round it. Pixels of weight 0 stay, so a box
// holding every weighted pixel gives the same image as the whole interior. The three are one
// size.
void FeatherAlpha(const CChannel8& weights, const CTarnholtImage16& snapshot, CTarnholtImage16* image, Rect box);
