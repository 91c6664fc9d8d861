#include "MakerNote.h"

#include <cmath>
#include <cstring>

#include "MetaData.h"

namespace {

constexpr size_t kHeaderSize = 10;
constexpr unsigned kMaxEntries = 100;

bool StartsWith(const unsigned char* header, const char* text) {
  return std::memcmp(header, text, std::strlen(text)) == 0;
}

// The header holds the text and its terminating zero.
bool HeaderIs(const unsigned char* header, const char* text) {
  return std::memcmp(header, text, std::strlen(text) + 1) == 0;
}

// The ISO speed of a shot-information record: its third value is the base ISO in steps of
// 1/32 of a stop, 32 × 4 steps below ISO 50. 0x7FFF marks an unknown speed.
bool ShotInfoISO(const unsigned char* note, size_t size, uint32_t offset, uint32_t count,
                 uint16_t* iso) {
  if (offset > size || size - offset < uint64_t(count) * 2) return false;
  const uint16_t x = get2(note + offset + 4);
  if (x == 0x7FFF) return false;
  const double speed = 50.0 * std::pow(2.0, x / 32.0 - 4.0);
  if (!(speed < 65535.0)) return false;
  *iso = uint16_t(speed);
  return true;
}

}  // namespace

void CMetaData::ParseMakerNote(const unsigned char* data, int32_t size) {
  if (!data || size < int32_t(kHeaderSize) + 2) return;
  const size_t n = size_t(size);
  if (StartsWith(data, "KDK") || StartsWith(data, "VER") || StartsWith(data, "IIII") ||
      StartsWith(data, "MMMM") || StartsWith(data, "KC") || StartsWith(data, "MLY"))
    return;
  bool nikon = false;
  size_t dir = 0;
  if (HeaderIs(data, "Nikon")) {
    // A TIFF header follows the 10 bytes: byte-order mark, 42, the directory's offset from it.
    nikon = true;
    if (n < 18 || get2(data + 12) != 42) return;
    dir = 10 + size_t(get4(data + 14));
    if (dir >= n) return;
  } else if (HeaderIs(data, "OLYMPUS")) {
    dir = 12;
  } else if (StartsWith(data, "FUJIFILM") || StartsWith(data, "SONY") || HeaderIs(data, "Panasonic")) {
    dir = 12;
  } else if (HeaderIs(data, "OLYMP") || HeaderIs(data, "LEICA") || HeaderIs(data, "Ricoh") ||
             HeaderIs(data, "EPSON")) {
    dir = 8;
  } else if (HeaderIs(data, "AOC") || HeaderIs(data, "QVC")) {
    dir = 6;
  }
  if (n - dir < 2) return;
  const unsigned count = get2(data + dir);
  if (count > kMaxEntries) return;
  SHORTNUM& iso = m_ExifInfo.m_nISO;
  size_t pos = dir + 2;
  for (unsigned i = 0; i < count; ++i) {
    if (n - pos < 12) return;
    const unsigned char* entry = data + pos;
    const uint16_t tag = get2(entry);
    const uint32_t components = get4(entry + 4);
    const uint32_t value = get4(entry + 8);
    pos += 12;
    if (pos >= n) return;
    if (tag == 2 && nikon && !iso.IsSet()) {
      // Two 16-bit values; the second is the speed.
      iso.value = uint16_t(value & 0xFFFF);
      return;
    }
    if (tag == 4 && components >= 27 && components <= 34) {
      // Too long for the value field, which holds the record's offset in the note.
      uint16_t speed;
      if (!iso.IsSet() && ShotInfoISO(data, n, value, components, &speed)) iso.value = speed;
      return;
    }
  }
}
