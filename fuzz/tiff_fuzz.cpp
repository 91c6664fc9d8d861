// The TIF decoders (8 and 16 bits) on arbitrary bytes.
#include "CodecFuzz.h"
#include "CxImageTIF.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CxImageTIF codec;
  FuzzDecodeWith(codec, data, size);
  FuzzDecode16With<CxImageTIF>(data, size);
  return 0;
}
