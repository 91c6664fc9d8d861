#pragma once
// Where a dialog draws a reduced picture of an image inside the area it has for it: centred,
// as large as fits, the side that does not fill its way cut by what is left over. An empty
// image gets the whole area.
#include "Rect.h"

// The cut is the same on both ends, so an odd pixel of it stays in the picture.
Rect FitPicture(Rect area, Size image);
// The picture at exactly its fitted size, the cut's odd pixel at the bottom or the right.
Rect FitPictureExactly(Rect area, Size image);
