#pragma once
// What every codec fuzz target does with one input: decode it from memory under small limits,
// and when it decodes, convert it to the program's image and encode it again.
#include <cstddef>
#include <cstdint>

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
