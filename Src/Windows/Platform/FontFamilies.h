#pragma once
// The font families of the screen, as the Windows front end enumerates them: one entry per
// family with whether it is a raster font and its character set. On Linux they come from
// fontconfig.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace win {

constexpr uint8_t kAnsiCharset = 0, kSymbolCharset = 2;

struct FONT_FAMILY {
  std::wstring strFace;
  bool bRaster = false;
  uint8_t nCharSet = kAnsiCharset;
};

// Tests put their own list in place; left empty, fontconfig's families: a family is a raster
// font when none of its faces is an outline, and of the symbol set when none covers Latin
// capitals.
std::function<std::vector<FONT_FAMILY>()>& FontFamilyList();

std::vector<FONT_FAMILY> EnumFontFamilies();

}  // namespace win
