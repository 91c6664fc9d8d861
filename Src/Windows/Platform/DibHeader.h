#pragma once
// The device-independent bitmap headers that the clipboard and the printer exchange: a 40-byte
// information header, and the 124-byte version 5 header that begins with the same fields.
// Little-endian, as the bytes travel.
#include <cstddef>
#include <cstdint>

namespace win {

constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiBitFields = 3;
// 'Win ': the colour space of the system.
constexpr uint32_t kLcsWindowsColorSpace = 0x57696E20;

struct BITMAP_INFO_HEADER {
  uint32_t biSize = 40;
  int32_t biWidth = 0;
  int32_t biHeight = 0;  // positive: rows from the bottom up
  uint16_t biPlanes = 1;
  uint16_t biBitCount = 0;
  uint32_t biCompression = kBiRgb;
  uint32_t biSizeImage = 0;
  int32_t biXPelsPerMeter = 0;
  int32_t biYPelsPerMeter = 0;
  uint32_t biClrUsed = 0;
  uint32_t biClrImportant = 0;
};
static_assert(sizeof(BITMAP_INFO_HEADER) == 40);
static_assert(offsetof(BITMAP_INFO_HEADER, biBitCount) == 14 && offsetof(BITMAP_INFO_HEADER, biSizeImage) == 20);

struct BITMAP_V5_HEADER {
  BITMAP_INFO_HEADER info;
  uint32_t bV5RedMask = 0;
  uint32_t bV5GreenMask = 0;
  uint32_t bV5BlueMask = 0;
  uint32_t bV5AlphaMask = 0;
  uint32_t bV5CSType = 0;
  int32_t bV5Endpoints[9] = {};  // red, green and blue end points, x y z each
  uint32_t bV5GammaRed = 0;
  uint32_t bV5GammaGreen = 0;
  uint32_t bV5GammaBlue = 0;
  uint32_t bV5Intent = 0;
  uint32_t bV5ProfileData = 0;
  uint32_t bV5ProfileSize = 0;
  uint32_t bV5Reserved = 0;
};
static_assert(sizeof(BITMAP_V5_HEADER) == 124);
static_assert(offsetof(BITMAP_V5_HEADER, bV5CSType) == 56 && offsetof(BITMAP_V5_HEADER, bV5Intent) == 108);

}  // namespace win
