#pragma once
// The mask-level histogram both settings panels show under their curve: how many pixels of
// the mask have each 8-bit level, counted on a copy reduced to 512 pixels on its longer side.
#include <array>
#include <cstdint>

#include "TarnholtImage.h"

using MASK_LEVELS = std::array<uint32_t, 256>;

// All zero for an image without pixels.
MASK_LEVELS CountMaskLevels(const CTarnholtImage16* pImage);
