/*
 * Turns one reference colour into tone curves and runs them over the destination image. The white
 * balance takes the colour from the caller or measures it on the levelled picture, then gives each
 * channel a gain that moves the colour to its own grey; the spot metering uses one common gain.
 * The gains work in place, so the destination must hold the picture before they run: AutoLevel
 * puts it there in the automatic modes, DuplicateFrom otherwise.
 */
#include "WhiteBalance.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "AutoLevel.h"
#include "Channel.h"
#include "ColorSpace.h"
#include "CurveFactory.h"
#include "TarnholtAssert.h"

namespace {
// A null parameter yields alpha 0, which selects the automatic branch in both classes.
CPixel16 CallerPixel(const void* pParam) {
  return pParam ? *static_cast<const CPixel16*>(pParam) : CPixel16(0, 0, 0, 0);
}

// One identity table through a line curve of this gain and knee, applied to the channel of pImage.
bool ApplyGain(CTarnholtImage16* pImage, int nChannel, double dGain, int nKnee) {
  CScratch<unsigned short> table;
  if (!table.Allocate(CURVE_ENTRIES)) return false;
  CCurveFactory::MakeCurve(table.get(), CCurveFactory::CURVE_RESET | CCurveFactory::CURVE_LINE, dGain, nKnee);
  CCurveFactory::ApplyCurve(table.get(), pImage, nChannel);
  return true;
}
}  // namespace

bool CWhiteBalance::DoAlgorithm() {
  m_Pixel = CallerPixel(m_pParam);
  switch (m_Pixel.a) {
    case MODE_NONE:
      return true;
    case MODE_AUTO_SOFT: {
      if (!AutoChooseColor()) return false;
      // AutoChooseColor sets the three colours but leaves alpha alone, so WhiteBalance still sees
      // MODE_AUTO_SOFT and applies its exponent.
      const int g = m_Pixel.GetGray2();
      m_Pixel.r = uint16_t((m_Pixel.r + g) / 2);
      m_Pixel.b = uint16_t((m_Pixel.b + g) / 2);
      return WhiteBalance();
    }
    case MODE_AUTO:
      return AutoChooseColor() && WhiteBalance();
    default:
      if (!m_pDstImage || !m_pDstImage->DuplicateFrom(m_pSrcImage)) return false;
      return WhiteBalance();
  }
}

bool CWhiteBalance::AutoChooseColor() {
  if (!m_pDstImage || !CAutoLevel::AutoLevel(m_pSrcImage, m_pDstImage, 0)) return false;
  const CTarnholtImage16& image = *m_pDstImage;
  CChannel8 plane;
  if (!plane.Create(image.m_nWidth, image.m_nHeight)) return false;
  uint64_t histogram[256] = {};
  double sum[3] = {};
  uint64_t counted = 0;
  const uint32_t n = image.m_nTotalPixel;
  for (uint32_t i = 0; i < n; ++i) {
    const CPixel16 p = image.m_pBuffer[i];
    sum[0] += p.r;
    sum[1] += p.g;
    sum[2] += p.b;
    const int s = p.r + p.g + p.b;
    uint8_t d = 255;
    if (s > 38000 && s < 153000) {
      const int cr = p.r * 256 / s, cg = p.g * 256 / s, cb = p.b * 256 / s;
      // Half the summed differences between the channel shares, in 256ths: 0 for a grey. (30000,
      // 20000, 10000) has shares 128, 85 and 42, so d = (43 + 43 + 86) / 2 = 86.
      d = uint8_t(std::min((std::abs(cr - cg) + std::abs(cg - cb) + std::abs(cb - cr)) / 2, 255));
      ++histogram[d];
      ++counted;
    }
    plane.m_pBuffer[i] = d;
  }
  m_Pixel.r = uint16_t(sum[0] / n);
  m_Pixel.g = uint16_t(sum[1] / n);
  m_Pixel.b = uint16_t(sum[2] / n);
  // With so few mid-bright pixels the mean of the whole picture stands. From 13 on the quota is at
  // least 1 even when halved: 13 / 6 = 2, then 1.
  if (counted <= 12) return true;

  // The most neutral sixth of the counted pixels (a twelfth for a mean in the narrow hue window).
  CPixel16 hsl = m_Pixel;
  CColorSpace::RGBToHSL(&hsl, 1);
  uint64_t quota = counted / 6;
  if (hsl.r > 64 && hsl.r < 114) quota /= 2;
  int k = 0;
  for (uint64_t running = 0; running < quota && k < 256; ++k) running += histogram[k];
  uint64_t total[3] = {}, chosen = 0;
  for (uint32_t i = 0; i < n; ++i) {
    if (plane.m_pBuffer[i] > k) continue;
    const CPixel16 p = image.m_pBuffer[i];
    total[0] += p.r;
    total[1] += p.g;
    total[2] += p.b;
    ++chosen;
  }
  if (chosen > 0) {
    m_Pixel.r = uint16_t(total[0] / chosen);
    m_Pixel.g = uint16_t(total[1] / chosen);
    m_Pixel.b = uint16_t(total[2] / chosen);
  }
  return true;
}

bool CWhiteBalance::WhiteBalance() {
  uint16_t* rgb[3] = {&m_Pixel.b, &m_Pixel.g, &m_Pixel.r};
  for (uint16_t* v : rgb) {
    // Lifts dark channels by a sixteenth of their distance to 4096, so 0 becomes 256. No divisor
    // below can then be 0, even after the halving, and a nearly empty channel does not get an
    // enormous gain.
    if (*v < 4096) *v = uint16_t(*v + ((4096 - *v) * 256) / 4096);
  }
  if (m_Pixel.r > 58000 || m_Pixel.g > 58000 || m_Pixel.b > 58000) {
    for (uint16_t* v : rgb) *v /= 2;
  }
  const double g = std::max(m_Pixel.GetGray2(), 1);
  const double e = m_Pixel.a == MODE_AUTO_SOFT ? 1.4 : 1.0;
  // Channels in storage order: blue, green, red.
  for (int channel = 0; channel < 3; ++channel) {
    // With a grey of 30000 a red of 40000 gets the gain 0.75, or about 0.67 with the soft mode's
    // exponent 1.4.
    if (!ApplyGain(m_pDstImage, channel, std::pow(g / *rgb[channel], e), 20000)) return false;
  }
  return true;
}

bool CSpotMetering::DoAlgorithm() {
  m_Pixel = CallerPixel(m_pParam);
  if (!m_pDstImage || !m_pDstImage->DuplicateFrom(m_pSrcImage)) return false;
  return m_Pixel.a != 0 ? SpotMetering() : AutoChooseColor();
}

bool CSpotMetering::AutoChooseColor() {
  if (!m_pDstImage || !CAutoLevel::AutoLevel(m_pSrcImage, m_pDstImage, 0)) return false;
  TARNHOLT_ASSERT(0);
  return true;
}

bool CSpotMetering::SpotMetering() {
  // The limits keep the gain between 25000 / 50000 = 0.5 and 25000 / 10000 = 2.5, however dark or
  // bright the spot is.
  const int g = std::clamp(m_Pixel.GetGray2(), 10000, 50000);
  CScratch<unsigned short> table;
  if (!table.Allocate(CURVE_ENTRIES)) return false;
  CCurveFactory::MakeCurve(table.get(), CCurveFactory::CURVE_RESET | CCurveFactory::CURVE_LINE, 25000.0 / g, 40000);
  for (int channel = 0; channel < 3; ++channel) CCurveFactory::ApplyCurve(table.get(), m_pDstImage, channel);
  return true;
}
