#pragma once
// Conversions between the 8-bit image and the toolkit's image. They live apart from
// ImageCore so that the image model links no GUI library; only the interface uses them.
#include <wx/image.h>

#include "TarnholtImage.h"

// The toolkit image becomes a copy of the source (red, green, blue, and the alpha when
// withAlpha is set). False for an empty source or when the toolkit image cannot be made.
bool ConvertToImage(const CTarnholtImage8& source, wxImage& image, bool withAlpha);
// The target becomes a copy of the toolkit image, alpha 255 where it has no alpha channel.
// False for a null or invalid toolkit image or when the target cannot be made.
bool GetFromImage(CTarnholtImage8& target, const wxImage* image);
