// The PCX decoder on arbitrary bytes.
#include "CodecFuzz.h"
#include "CxImagePCX.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CxImagePCX codec;
  FuzzDecodeWith(codec, data, size);
  return 0;
}
