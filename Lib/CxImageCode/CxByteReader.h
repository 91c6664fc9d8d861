#pragma once
// Buffered byte-by-byte reading for the run-length decoders, and the little-endian fields of
// the file formats we parse ourselves (PNG's chunks, which we write, are big-endian).
#include <cstdint>
#include <cstring>

#include "CxFile.h"

inline uint16_t GetLE16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t GetLE32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void PutLE16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline void PutLE32(uint8_t* p, uint32_t v) {
  PutLE16(p, v);
  PutLE16(p + 2, v >> 16);
}
inline uint32_t GetBE32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}
inline void PutBE32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

// Dots per inch from pixels per metre and back, rounded.
inline int32_t DpiFromPixelsPerMetre(uint32_t ppm) {
  return int32_t((uint64_t(ppm) * 254 + 5000) / 10000);
}
inline uint32_t PixelsPerMetreFromDpi(int32_t dpi) {
  return dpi > 0 ? uint32_t((uint64_t(dpi) * 10000 + 127) / 254) : 0;
}

class CxByteReader {
 public:
  explicit CxByteReader(CxFile* file) : m_file(file) {}
  // Next byte, or -1 at the end of the stream.
  int Get() {
    if (m_pos == m_len && !Fill()) return -1;
    return m_buffer[m_pos++];
  }
  // Reads n bytes; false (with the stream exhausted) when fewer are left.
  bool Read(uint8_t* out, size_t n) {
    while (n > 0) {
      if (m_pos == m_len && !Fill()) return false;
      const size_t take = n < m_len - m_pos ? n : m_len - m_pos;
      std::memcpy(out, m_buffer + m_pos, take);
      m_pos += take;
      out += take;
      n -= take;
    }
    return true;
  }

 private:
  bool Fill() {
    m_pos = 0;
    m_len = m_file->Read(m_buffer, 1, sizeof(m_buffer));
    return m_len > 0;
  }

  CxFile* m_file;
  uint8_t m_buffer[16384];
  size_t m_pos = 0;
  size_t m_len = 0;
};
