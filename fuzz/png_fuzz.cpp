// The PNG decoders (8 and 16 bits) on arbitrary bytes.
#include "CodecFuzz.h"
#include "CxImagePNG.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CxImagePNG codec;
  FuzzDecodeWith(codec, data, size);
  FuzzDecode16With<CxImagePNG>(data, size);
  return 0;
}
