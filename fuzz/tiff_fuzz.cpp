// The TIF decoder on arbitrary bytes.
#include "CodecFuzz.h"
#include "CxImageTIF.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CxImageTIF codec;
  FuzzDecodeWith(codec, data, size);
  return 0;
}
