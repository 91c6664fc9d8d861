#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <iterator>

#include "BVDoc.h"
#include "CxImage.h"
#include "ImageCodec.h"
#include "MetaData.h"
#include "RAW.h"
#include "WideString.h"

void CBVDoc::UVSmooth(CTarnholtImage8* image) {
  if (!image || !image->m_pBuffer) return;
  const int w = int(image->m_nWidth), h = int(image->m_nHeight);
  image->ToYUV();
  auto at = [image](int x, int y) -> CPixel8& { return *image->GetBuffer(uint32_t(x), uint32_t(y)); };
  auto blocky = [&](int x, int y) {
    return std::abs(at(x, y).g - at(x + 1, y).g) > 2 || std::abs(at(x, y).g - at(x, y + 1).g) > 2;
  };
  int count = 0;
  for (int y = 0; y < h - 2; y += 2)
    for (int x = 0; x < w - 2; x += 2)
      if (blocky(x, y)) ++count;
  if (count < (w * h) / 10) {
    for (int y = 0; y < h - 2; y += 2)
      for (int x = 0; x < w - 2; x += 2) {
        if (!blocky(x, y)) continue;
        for (uint8_t CPixel8::*slot : {&CPixel8::g, &CPixel8::b}) {
          const int c = at(x, y).*slot, r = at(x + 2, y).*slot, d = at(x, y + 2).*slot,
                    rd = at(x + 2, y + 2).*slot;
          at(x + 1, y).*slot = uint8_t((c + r) >> 1);
          at(x, y + 1).*slot = uint8_t((c + d) >> 1);
          at(x + 1, y + 1).*slot = uint8_t((c + r + d + rd) >> 2);
        }
      }
  }
  image->ToRGB();
}

// The codecs refuse, from the header, every picture that a layer could not hold.
static_assert(CxImage::kMaxPixels * sizeof(CPixel16) + 16 < 0x80000000ull &&
              (CxImage::kMaxPixels + 1) * sizeof(CPixel16) + 16 >= 0x80000000ull);

int CBVDoc::LoadFromFlatFile(const wchar_t* path) {
  // A path the document cannot hold whole is refused: a cut one would name another file.
  if (!path || std::wcslen(path) >= std::size(m_szFileName)) return 0;
  // Taken before the read: a change while it reads shows as one.
  const FILE_STAMP stamp = ReadFileStamp(WideToUtf8(path));
  wxSharedPtr<CBVLayer> layer = CreateLayerByClassID(0);
  if (!layer) return 0;
  const wchar_t* slash = std::wcsrchr(path, L'/');
  CutCopy(layer->m_szName, 32, slash ? slash + 1 : path);
  layer->m_bFloat = false;

  const int type = CImageCodec::GetImageType(path);
  int result = 0;
  if (type == IMAGE_TYPE_RAW) {
    CRawLock lock;
    result = CRAW::DevelopRAW(path, &layer->m_Bmp) ? 1 : 0;
  } else if (type != IMAGE_TYPE_UNKNOWN) {
    CMetaData meta;
    meta.FromFile(path);
    const uint16_t cs = meta.m_ExifInfo.m_nColorSpace.value;
    // Type 3 has no conversion of its own; it is read as sRGB like 0.
    const int conversion = cs == 2 ? 2 : 1;
    // Only GIF and PNG keep their transparency.
    const bool opaque = type != IMAGE_TYPE_GIF && type != IMAGE_TYPE_PNG;
    // A 16-bit PNG or TIFF goes straight into the layer: an 8-bit reading would lose the low
    // byte of every sample, and a save back with it.
    const int deep = layer->m_Bmp.Load16BitFile(path, conversion);
    CTarnholtImage8 image8;
    if (deep > 0) {
      if (opaque)
        for (uint32_t i = 0; i < layer->m_Bmp.m_nTotalPixel; ++i) layer->m_Bmp.m_pBuffer[i].a = 65535;
      result = 1;
    } else if (deep == 0 && CImageCodec::LoadImagePreview(path, &image8)) {
      if (opaque)
        for (uint32_t i = 0; i < image8.m_nTotalPixel; ++i) image8.m_pBuffer[i].a = 255;
      if (type == IMAGE_TYPE_JPEG) UVSmooth(&image8);
      if (layer->m_Bmp.From8Bit(&image8, conversion))
        result = (type == IMAGE_TYPE_JPEG && cs == SHORTNUM::kNotSet) ? 2 : 1;
    }
  }
  if (result == 0) return 0;

  Free();
  wxCriticalSectionLocker lock(m_csDoc);
  m_sizeCavas = Size(int(layer->m_Bmp.m_nWidth), int(layer->m_Bmp.m_nHeight));
  CutCopy(m_szFileName, 1024, path);
  m_FileStamp = stamp;
  m_rgpLayers.push_back(layer);
  m_nCurLayer = 0;
  return result;
}
