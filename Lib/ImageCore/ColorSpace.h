#pragma once
// Conversions between the working model (16-bit linear light in Adobe RGB primaries) and 8-bit
// sRGB or Adobe RGB, plus HSL of 16-bit pixels. Every curve is a lookup in the four tables
// below, built once by InitImageCore and read without locks afterwards.
#include <cstdint>

#include "TarnholtImage.h"

// 8-bit sRGB and Adobe RGB codes to 16-bit linear; 16-bit linear to 8-bit sRGB and Adobe RGB.
// All zero until InitImageCore runs (every conversion then yields black).
extern uint16_t g_sRGB[256];
extern uint16_t g_AdobeRGB[256];
extern uint8_t g_sRGBTab[65536];
extern uint8_t g_AdobeRGBTab[65536];

// Builds the tables; later calls do nothing. Runs at start-up before any image is converted.
void InitImageCore();

// Conversion types, wherever an operation takes one: 1 the 8-bit side is sRGB (its primaries are
// converted), 2 the 8-bit side is taken as already in the working primaries. Any other value (a
// file's metadata can say 3) counts as 1.
//
// Stateless; the operations trust their arguments: images with buffers and equal pixel counts.
class CColorSpace {
 public:
  static void Init();

  // One value in 0..1 through the sRGB curve and back.
  static double LineToGamma(double x);
  static double GammaToLine(double x);

  static void ToARGB16(const CTarnholtImage8* src, CTarnholtImage16* dst, int type);
  static void FromSRGBTo16(const CTarnholtImage8* src, CTarnholtImage16* dst);
  // Linearises with the sRGB curve and leaves the primaries as they are.
  static void FromARGBTo16(const CTarnholtImage8* src, CTarnholtImage16* dst);
  static void ToSRGB(const CTarnholtImage16* src, CTarnholtImage8* dst);
  static void ToAdobeRGB(const CTarnholtImage16* src, CTarnholtImage8* dst);

  // The working-to-sRGB primaries step alone, staying linear and 16-bit.
  static CPixel16 TosRGB16(CPixel16 pixel);
  static void TosRGB16(CTarnholtImage16* image);

  // Type-1 conversions of n pixels (single colours, palettes, rows).
  static void PixelToSRGB8(const CPixel16* src, CPixel8* dst, uint32_t n);
  static void PixelFromSRGB8(CPixel16* dst, const CPixel8* src, uint32_t n);
  // n pixels as FromSRGBTo16 (type 1) or FromARGBTo16 (type 2) converts them.
  static void PixelsFrom8(CPixel16* dst, const CPixel8* src, uint32_t n, int type);
  // n pixels as ToSRGB (type 1) or ToAdobeRGB (type 2) converts them.
  static void PixelsTo8(CPixel8* dst, const CPixel16* src, uint32_t n, int type);
  // n pixels of 16-bit sRGB-encoded samples, `channels` each (1 gray, 2 gray and alpha, 3 red,
  // green and blue, 4 with alpha), to working pixels, each value to the nearest; the conversion
  // type as above; alpha 65535 without one.
  static void PixelsFromSRGB16(CPixel16* dst, const uint16_t* samples, int channels, uint32_t n, int type);

  // In place: hue in the red slot, saturation in the green, lightness in the blue (0..65535).
  static void RGBToHSL(CPixel16* pixels, uint32_t n);
  static void HSLToRGB(CPixel16* pixels, uint32_t n);
};
