// The PNG decoder on arbitrary bytes.
#include "CodecFuzz.h"
#include "CxImagePNG.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CxImagePNG codec;
  FuzzDecodeWith(codec, data, size);
  return 0;
}
