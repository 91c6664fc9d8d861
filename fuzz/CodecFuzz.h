#pragma once
// What every codec fuzz target does with one input: decode it from memory under small limits,
// and when it decodes, convert it to the program's image and encode it again; the 16-bit
// decoders hand out every row once, inside the picture they announced.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "CxFile.h"
#include "CxImage.h"
#include "TarnholtImage.h"

// Small enough that a hostile header cannot exhaust a fuzzer's memory.
constexpr uint32_t kFuzzMaxSide = 4096;
constexpr uint64_t kFuzzMaxPixels = 1 << 22;

template <class CODEC>
bool FuzzDecodeWith(CODEC& codec, const uint8_t* data, size_t size,
                    bool (CODEC::*decode)(CxFile*) = &CODEC::Decode) {
  CxMemFile file(data, size);
  codec.SetDecodeLimits(kFuzzMaxSide, kFuzzMaxPixels);
  if (!(codec.*decode)(&file)) return false;
  CTarnholtImage8 image;
  image.ImgToBmp(&codec);
  CxMemFile out;
  codec.Encode(&out);
  return true;
}

// The rows of a 16-bit decode, checked as they come.
class CFuzzSampleRows : public CxSampleRows {
 public:
  bool Begin(uint32_t width, uint32_t height, int channels) override {
    if (m_bBegun || width == 0 || height == 0 || channels < 1 || channels > 4) __builtin_trap();
    m_bBegun = true;
    m_nWidth = width;
    m_nChannels = channels;
    m_seen.assign(height, false);
    return true;
  }
  void Row(uint32_t y, const uint16_t* samples) override {
    if (!m_bBegun || y >= m_seen.size() || m_seen[y]) __builtin_trap();
    m_seen[y] = true;
    // Every sample is read, so that a row shorter than announced shows.
    uint32_t sum = 0;
    for (size_t i = 0; i < size_t(m_nWidth) * size_t(m_nChannels); ++i) sum += samples[i];
    m_nSum += sum;
  }
  bool Whole() const {
    for (bool seen : m_seen)
      if (!seen) return false;
    return m_bBegun;
  }

 private:
  bool m_bBegun = false;
  uint32_t m_nWidth = 0;
  int m_nChannels = 0;
  std::vector<bool> m_seen;
  uint32_t m_nSum = 0;
};

template <class CODEC>
void FuzzDecode16With(const uint8_t* data, size_t size) {
  CODEC codec;
  CxMemFile file(data, size);
  codec.SetDecodeLimits(kFuzzMaxSide, kFuzzMaxPixels);
  CFuzzSampleRows rows;
  if (codec.Decode16(&file, &rows) == CxDecode16::kRead && !rows.Whole()) __builtin_trap();
}
