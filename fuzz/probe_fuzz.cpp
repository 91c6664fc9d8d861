// The JPEG and PNG header probes on arbitrary bytes.
#include "CxFile.h"
#include "CxImageJPG.h"
#include "CxImagePNG.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  unsigned short height = 0, width = 0;
  CxMemFile jpeg(data, size);
  CxImageJPG::DecodeImageSize(&jpeg, &height, &width);
  CxMemFile png(data, size);
  CxImagePNG::DecodeImageSize(&png, &height, &width);
  return 0;
}
