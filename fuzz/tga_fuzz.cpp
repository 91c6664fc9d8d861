// The TGA decoder on arbitrary bytes.
#include "CodecFuzz.h"
#include "CxImageTGA.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CxImageTGA codec;
  FuzzDecodeWith(codec, data, size);
  return 0;
}
