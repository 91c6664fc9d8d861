/*
 * Copies pixels one by one between the four-channel buffer of CTarnholtImage8 and wxImage, which
 * keeps packed RGB triples and a separate alpha plane. Pixel i of the buffer therefore matches
 * bytes 3 * i to 3 * i + 2 of the triples and byte i of the alpha plane.
 */
#include "ImageCoreWx.h"

bool ConvertToImage(const CTarnholtImage8& source, wxImage& image, bool withAlpha) {
  if (!source.m_pBuffer || !image.Create(int(source.m_nWidth), int(source.m_nHeight), true) ||
      !image.IsOk())
    return false;
  // A newly created wxImage has no alpha plane, so GetAlpha would give null without this.
  if (withAlpha && !image.HasAlpha()) image.InitAlpha();
  unsigned char* rgb = image.GetData();
  unsigned char* alpha = withAlpha ? image.GetAlpha() : nullptr;
  if (!rgb || (withAlpha && !alpha)) return false;
  const size_t n = size_t(source.m_nWidth) * source.m_nHeight;
  for (size_t i = 0; i < n; ++i) {
    const CPixel8 p = source.m_pBuffer[i];
    rgb[3 * i] = p.r;
    rgb[3 * i + 1] = p.g;
    rgb[3 * i + 2] = p.b;
    if (alpha) alpha[i] = p.a;
  }
  return true;
}

bool GetFromImage(CTarnholtImage8& target, const wxImage* image) {
  // Checked before Create, so a bad toolkit image leaves the target as it was.
  if (!image || !image->IsOk() || image->GetWidth() <= 0 || image->GetHeight() <= 0) return false;
  if (!target.Create(uint32_t(image->GetWidth()), uint32_t(image->GetHeight()))) return false;
  const unsigned char* rgb = image->GetData();
  const unsigned char* alpha = image->HasAlpha() ? image->GetAlpha() : nullptr;
  const size_t n = size_t(target.m_nWidth) * target.m_nHeight;
  for (size_t i = 0; i < n; ++i)
    target.m_pBuffer[i] =
        CPixel8(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2], alpha ? alpha[i] : 255);
  return true;
}
