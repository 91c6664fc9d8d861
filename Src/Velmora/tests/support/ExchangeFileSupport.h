#pragma once
// Exchange files as a host's plug-in writes them, for the exchange tests.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "../../../../Lib/ImageCore/tests/support/TestFiles.h"

using testfiles::ReadBytes;

// The bytes of an exchange file: the header, then the samples as they are (little-endian).
inline std::vector<uint8_t> ExchangeBytes(int32_t w, int32_t h, int c, const std::vector<uint16_t>& samples) {
  std::vector<uint8_t> bytes(9);
  std::memcpy(bytes.data(), &w, 4);
  std::memcpy(bytes.data() + 4, &h, 4);
  bytes[8] = uint8_t(c);
  for (uint16_t s : samples) {
    bytes.push_back(uint8_t(s));
    bytes.push_back(uint8_t(s >> 8));
  }
  return bytes;
}

// Samples spread over the range, alpha included, for w x h pixels of c channels.
inline std::vector<uint16_t> ExchangeSamples(int w, int h, int c) {
  std::vector<uint16_t> samples(size_t(w) * h * c);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = uint16_t((i * 7919 + 311) % 65536);
  return samples;
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}
