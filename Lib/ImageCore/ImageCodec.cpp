#include "ImageCodec.h"

#include <cwchar>

#include "TarnholtImage.h"

namespace {
struct TypeByExtension {
  const wchar_t* extension;
  int type;
};

// The RAW family is wider than what the RAW developer opens: rw1, nrw, ptx, sr2 and bay are
// recognised as camera files but cannot be developed.
constexpr TypeByExtension kImageTypes[] = {
    {L"jpg", IMAGE_TYPE_JPEG},  {L"jpeg", IMAGE_TYPE_JPEG}, {L"bmp", IMAGE_TYPE_BMP},
    {L"gif", IMAGE_TYPE_GIF},   {L"png", IMAGE_TYPE_PNG},   {L"tif", IMAGE_TYPE_TIFF},
    {L"tiff", IMAGE_TYPE_TIFF}, {L"tga", IMAGE_TYPE_TGA},   {L"pcx", IMAGE_TYPE_PCX},
    {L"raw", IMAGE_TYPE_RAW},   {L"rw1", IMAGE_TYPE_RAW},   {L"nef", IMAGE_TYPE_RAW},
    {L"nrw", IMAGE_TYPE_RAW},   {L"cr2", IMAGE_TYPE_RAW},   {L"crw", IMAGE_TYPE_RAW},
    {L"orf", IMAGE_TYPE_RAW},   {L"mrw", IMAGE_TYPE_RAW},   {L"pef", IMAGE_TYPE_RAW},
    {L"ptx", IMAGE_TYPE_RAW},   {L"dcr", IMAGE_TYPE_RAW},   {L"erf", IMAGE_TYPE_RAW},
    {L"dng", IMAGE_TYPE_RAW},   {L"srf", IMAGE_TYPE_RAW},   {L"sr2", IMAGE_TYPE_RAW},
    {L"arw", IMAGE_TYPE_RAW},   {L"raf", IMAGE_TYPE_RAW},   {L"rw2", IMAGE_TYPE_RAW},
    {L"bay", IMAGE_TYPE_RAW},   {L"srw", IMAGE_TYPE_RAW},
};
// Red, green and blue of each pixel through one of the codec layer's colour conversions.
void ConvertColors(CPixel8* pixels, int n, CxRGBQuad (*convert)(CxRGBQuad)) {
  for (int i = 0; pixels && i < n; ++i) {
    CPixel8& p = pixels[i];
    CxRGBQuad in;
    in.r = p.r;
    in.g = p.g;
    in.b = p.b;
    const CxRGBQuad out = convert(in);
    p.r = out.r;
    p.g = out.g;
    p.b = out.b;
  }
}

}  // namespace

const wchar_t* CImageCodec::FindExtension(const wchar_t* name, size_t bufferSize, bool slashEnds) {
  if (!name || !*name) return nullptr;
  const size_t length = std::wcslen(name);
  // A name that does not fit the classifier's buffer has no extension.
  if (length >= bufferSize - 1) return nullptr;
  for (size_t i = length; i-- > 0;) {
    if (name[i] == L'.') return name + i + 1;
    if (name[i] == L'\\' || (slashEnds && name[i] == L'/')) return nullptr;
  }
  return nullptr;
}

int CImageCodec::GetImageType(const wchar_t* name) {
  const wchar_t* extension = FindExtension(name, 2048, true);
  if (!extension) return IMAGE_TYPE_UNKNOWN;
  for (const TypeByExtension& entry : kImageTypes)
    if (wcscasecmp(extension, entry.extension) == 0) return entry.type;
  return IMAGE_TYPE_UNKNOWN;
}

bool CImageCodec::BmpToImg(const CTarnholtImage8* source, CxImage* image) {
  return source && source->BmpToImg(image, false);
}

void CImageCodec::RGB2HSB8(CPixel8* pixels, int n) { ConvertColors(pixels, n, CxImage::RGBtoHSL); }

void CImageCodec::HSB2RGB8(CPixel8* pixels, int n) { ConvertColors(pixels, n, CxImage::HSLtoRGB); }
