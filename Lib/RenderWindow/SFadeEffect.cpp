/*
 * Plays a fading glow from the picture given to SetFadeOriginal. Each OnRender call lowers the
 * opacity and draws one step onto the canvas. FirstStep leaves m_imgOrg alone, while NextStep
 * reads it and writes its result back, so every later step builds on the one before. Without a
 * picture the opacity still runs down and the sprite still asks for its deletion.
 */
#include "SFadeEffect.h"

#include <algorithm>
#include <cstring>

#include "RenderWindow.h"
#include "Resample.h"
#include "TarnholtAssert.h"

namespace {
// The blur scales its interior down; these factors bring the glow back up and past it.
constexpr int kFirstGain = 3;
constexpr int kNextGain = 4;

// The products are computed as int and capped before the cast, so bright values saturate instead
// of wrapping: with gain 3, 60 becomes 180 and 100 becomes 255. Alpha is untouched.
void Brighten(CTarnholtImage8* image, int gain) {
  for (uint32_t i = 0; i < image->m_nTotalPixel; ++i) {
    CPixel8& p = image->m_pBuffer[i];
    p.b = uint8_t(std::min(p.b * gain, 255));
    p.g = uint8_t(std::min(p.g * gain, 255));
    p.r = uint8_t(std::min(p.r * gain, 255));
  }
}

// Copies the part of src that fits into the top-left of dst.
void CopyInto(CTarnholtImage8* dst, const CTarnholtImage8& src) {
  const uint32_t w = std::min(dst->m_nWidth, src.m_nWidth), h = std::min(dst->m_nHeight, src.m_nHeight);
  for (uint32_t y = 0; y < h; ++y) std::memcpy(dst->GetBuffer(0, y), src.GetBuffer(0, y), w * sizeof(CPixel8));
}
}  // namespace

CSFadeEffect::CSFadeEffect() { m_nAlpha = 255; }

void CSFadeEffect::SetFadeOriginal(CTarnholtImage8* pImage, bool bOpaque) {
  if (!pImage || !pImage->m_pBuffer) return;
  const uint32_t w = pImage->m_nWidth, h = pImage->m_nHeight;
  if (!m_imgOrg.Create(w + 2 * kBorder, h + 2 * kBorder)) return;
  std::fill_n(m_imgOrg.m_pBuffer, m_imgOrg.m_nTotalPixel, CPixel8());
  for (uint32_t y = 0; y < h; ++y) {
    const CPixel8* s = pImage->GetBuffer(0, y);
    CPixel8* d = m_imgOrg.GetBuffer(kBorder, y + kBorder);
    for (uint32_t x = 0; x < w; ++x, ++s, ++d) {
      *d = *s;
      if (bOpaque) d->a = 255;
      // Three parts colour to one part white: 0 becomes 63, and 255 stays 255.
      d->b = uint8_t((3 * d->b + 255) / 4);
      d->g = uint8_t((3 * d->g + 255) / 4);
      d->r = uint8_t((3 * d->r + 255) / 4);
    }
  }
}

bool CSFadeEffect::OnRender(unsigned int) {
  CSpriteLock lock(this);
  if (!RecreateCavas()) return false;
  // 255 marks the first frame. From 254 the opacity falls by 24 a frame to 14, and the next call
  // reaches -10 and ends the fade.
  if (m_nAlpha == 255) {
    m_nAlpha = 254;
  } else {
    m_nAlpha -= kAlphaStep;
    if (m_nAlpha < 0 || m_nStep >= kMaxSteps) {
      m_nAlpha = 0;
      UpdateRectangle(Rect(), true);
      if (m_pTopWnd) m_pTopWnd->DeleteMe(this);
      return true;
    }
  }
  if (!m_imgOrg.m_pBuffer) return true;
  // A step whose images cannot be made keeps the last picture; the next frame tries again.
  if (m_nStep == 0) {
    CTarnholtImage8 first;
    if (FirstStep(&first)) CopyInto(&m_BmpBase, first);
  } else if (NextStep()) {
    CopyInto(&m_BmpBase, m_imgOrg);
  }
  ++m_nStep;
  UpdateRectangle(Rect(), true);
  return true;
}

bool CSFadeEffect::FirstStep(CTarnholtImage8* out) const {
  if (!GaussBlurFlatLevel8(&m_imgOrg, out, 1)) return false;
  Brighten(out, kFirstGain);
  return true;
}

bool CSFadeEffect::NextStep() {
  CTarnholtImage8 half, blurred;
  const int w = std::max(int(m_imgOrg.m_nWidth) / 2, 1), h = std::max(int(m_imgOrg.m_nHeight) / 2, 1);
  if (!FastSubSampleResize(&m_imgOrg, &half, w, h, 1, Rect()) || !GaussBlurFlatLevel8(&half, &blurred, 2)) {
    return false;
  }
  Brighten(&blurred, kNextGain);
  const int W = int(m_BmpBase.m_nWidth), H = int(m_BmpBase.m_nHeight);
  // The old picture already lives on in blurred, so m_imgOrg can be recreated here at the canvas
  // size.
  return m_imgOrg.Create(uint32_t(W), uint32_t(H)) && FastResample(&blurred, &m_imgOrg, W, H, 0, 0, -1, -1, false);
}
