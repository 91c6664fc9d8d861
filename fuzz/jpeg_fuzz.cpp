// The JPEG decoders, full and DC-only, on arbitrary bytes.
#include "CodecFuzz.h"
#include "CxImageJPG.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CxImageJPG full, dc;
  FuzzDecodeWith(full, data, size);
  FuzzDecodeWith(dc, data, size, &CxImageJPG::DecodeDCOnly);
  return 0;
}
