#pragma once
// The exchange file through which a host editor's plug-in hands the program an image and gets
// the result back. Little-endian, no padding:
//   i32 width, i32 height, u8 channels (3: R, G, B; 4: R, G, B, A),
//   then the rows from the top, each pixel its samples as u16 in that order.
// Colour is sRGB-encoded in sRGB primaries, alpha plain coverage (65535 opaque). Working images
// are linear light in Adobe RGB (1998) primaries, so reading decodes and converts the primaries,
// and writing does the reverse. The program always writes 4 channels.
#include <cstdint>
#include <cstdio>
#include <string>

#include "TarnholtImage.h"

class CSafeFileWriter;

inline constexpr uint64_t kExchangeHeaderBytes = 9;
inline constexpr int32_t kExchangeMaxSide = 20000;

// sRGB decoding and encoding of a 16-bit sample, truncated and clamped to 0..65535.
unsigned short GammaToLine(unsigned short v);
unsigned short LineToGamma(unsigned short v);
// A working pixel as the exchange file holds it: sRGB primaries, sRGB-encoded; alpha as it is.
CPixel16 aRGBToGamma16(CPixel16 pixel);

// Reads an exchange image of fileSize bytes from file into image, checking the header first:
// 3 or 4 channels, sides 1 to 20,000, and exactly the bytes the header calls for. channels
// receives the count. False, image unchanged, for any other file or a short read.
bool ReadExchangeImage(FILE* file, uint64_t fileSize, CTarnholtImage16* image, int* channels);
// The file at utf8Path read as above and deleted once it was read whole; a file that fails
// stays where it is.
bool LoadExchangeFile(const std::string& utf8Path, CTarnholtImage16* image, int* channels);
// Writes image with 4 channels through the writer; false at the first failed write.
bool WriteExchangeImage(CSafeFileWriter& writer, const CTarnholtImage16* image);
// Replaces (or creates) the file at utf8Path with image; false keeps what was there.
bool SaveExchangeFile(const std::string& utf8Path, const CTarnholtImage16* image);
