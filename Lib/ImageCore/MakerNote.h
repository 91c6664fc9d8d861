#pragma once
// Camera makers' notes (EXIF tag 37500): a header naming the maker or the note's layout, then a
// directory in the TIFF entry layout. Only the ISO speed is taken from them
// (CMetaData::ParseMakerNote); every number of a note is read big-endian, whatever the byte
// order of the EXIF block around it.
#include <cstdint>

inline uint16_t get2(const unsigned char* p) { return uint16_t(p[0] << 8 | p[1]); }
inline uint32_t get4(const unsigned char* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}
