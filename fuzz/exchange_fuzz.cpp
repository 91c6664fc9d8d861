// A plug-in exchange file, damaged or planted: any run of bytes reads without a crash, an
// overrun or an allocation the header alone asks for, and what reads has the size and the
// channel count its header gives.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "PluginExchange.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* file = size ? fmemopen(const_cast<uint8_t*>(data), size, "rb") : std::fopen("/dev/null", "rb");
  if (!file) return 0;
  CTarnholtImage16 image;
  int channels = 0;
  const bool read = ReadExchangeImage(file, size, &image, &channels);
  std::fclose(file);
  if (!read) {
    if (image.m_pBuffer) __builtin_trap();
    return 0;
  }
  int32_t w = 0, h = 0;
  std::memcpy(&w, data, 4);
  std::memcpy(&h, data + 4, 4);
  if (uint32_t(w) != image.m_nWidth || uint32_t(h) != image.m_nHeight || channels != data[8]) __builtin_trap();
  return 0;
}
