// A bitmap on the clipboard from another program, read as a CF_DIB and as a CF_DIBV5: any block
// decodes without a crash or an overrun, a refused one leaves the image as it was, and a pasted
// one has as many pixels as the block can hold.
#include <cstddef>
#include <cstdint>

#include "ClipboardCoders.h"
#include "TarnholtImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (const bool v5 : {false, true}) {
    CTarnholtImage8 image;
    if (!image.Create(1, 1)) return 0;
    image.m_pBuffer[0] = CPixel8(1, 2, 3, 4);
    if (win::DecodeDib(data, size, v5, &image) != win::DibPaste::Pasted) {
      if (image.m_nTotalPixel != 1 || !(image.m_pBuffer[0] == CPixel8(1, 2, 3, 4))) __builtin_trap();
      continue;
    }
    if (uint64_t(image.m_nTotalPixel) * 3 > size) __builtin_trap();
  }
  return 0;
}
