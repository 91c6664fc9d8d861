// The BMP decoder on arbitrary bytes.
#include "CodecFuzz.h"
#include "CxImageBMP.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CxImageBMP codec;
  FuzzDecodeWith(codec, data, size);
  return 0;
}
