// The GIF decoder on arbitrary bytes.
#include "CodecFuzz.h"
#include "CxImageGIF.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CxImageGIF codec;
  FuzzDecodeWith(codec, data, size);
  return 0;
}
