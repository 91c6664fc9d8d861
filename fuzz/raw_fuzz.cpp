// Camera RAW files from memory, under the global RAW lock as every caller holds it: LibRaw
// opens, reads and develops hostile bytes, and whatever develops lands in an image of its size
// with every pixel opaque.
#include <cstddef>
#include <cstdint>

#include "RAW.h"
#include "TarnholtImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const CRawLock lock;
  CMetaData::EXIF_INFO exif;
  CRAW::LoadExifData(data, size, &exif);
  CTarnholtImage16 image;
  if (!CRAW::DevelopRAW(data, size, &image)) return 0;
  if (!image.m_pBuffer || image.m_nTotalPixel != image.m_nWidth * image.m_nHeight) __builtin_trap();
  for (uint32_t i = 0; i < image.m_nTotalPixel; ++i)
    if (image.m_pBuffer[i].a != 65535) __builtin_trap();
  return 0;
}
