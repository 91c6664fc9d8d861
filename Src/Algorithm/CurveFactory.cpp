/*
 * Builds tone tables by formula, applies them to one channel of an image, and reduces them to a
 * few samples and back. MakeCurve writes the identity if asked and then hands the table to one
 * formula; formulas that read the current entries can be chained, each acting on the last one's
 * output. Formula results are limited to 0..65535 before they enter the table. Packing and
 * unpacking share SamplePosition, so changing a position would change how curves already stored
 * are read.
 */
#include "CurveFactory.h"

#include <algorithm>
#include <cmath>

#include "ColorSpace.h"
#include "TarnholtAssert.h"

namespace {
// The sine contrast's period constant: a little short of 2 pi, and part of stored results.
constexpr double SIN_PERIOD = 6.283;

// Input position of each compressed sample: dense near black, where curves bend most.
constexpr int SamplePosition(int k) {
  constexpr int head[] = {0, 128, 300, 512, 700, 1024};
  if (k < 6) return head[k];
  // Continues the head evenly, 1024 at k = 5 and 1536 at k = 6. The last sample sits at 65535, so
  // the final segment is 511 wide instead of 512.
  if (k < COMPRESSED_CURVE_SAMPLES - 1) return (k - 3) * 512;
  return 65535;
}
static_assert(SamplePosition(6) == 1536 && SamplePosition(130) == 65024 && SamplePosition(131) == 65535);

unsigned short Clamp16(int64_t v) { return static_cast<unsigned short>(std::clamp<int64_t>(v, 0, 65535)); }

// trunc(v) of a formula's result, limited to 0..65535 (NaN gives 0).
unsigned short Truncate16(double v) {
  // Written as a negated test because every comparison with NaN is false.
  if (!(v > 0)) return 0;
  // The limit is tested before the cast, since converting an out-of-range double to an integer is
  // undefined.
  return v >= 65535 ? 65535 : static_cast<unsigned short>(v);
}

// trunc(v * gain + 0.5) without overflow for absurd gains.
int64_t Scaled(int64_t v, double gain) {
  // The bound also leaves room for the callers to multiply by 256 within 64 bits.
  const double b = std::clamp(double(v) * gain + 0.5, -1e12, 1e12);
  return int64_t(b);
}
}  // namespace

void CCurveFactory::MakeCurve(unsigned short* pCurve, int nType, double d1, double d2, void*) {
  TARNHOLT_ASSERT(pCurve);
  if (!pCurve) return;
  // Kinds that work on top read the table first, so a newly allocated one needs this flag.
  if (nType & CURVE_RESET) {
    for (int i = 0; i < CURVE_ENTRIES; ++i) pCurve[i] = static_cast<unsigned short>(i);
  }
  // Arguments that are counts are truncated toward zero, as the stored curves were made.
  const auto count = [](double d) { return std::isfinite(d) ? int(std::clamp(d, -1e9, 1e9)) : 0; };
  // The mask drops the reset flag: 0x101 resets and then selects CURVE_LINE.
  switch (nType & 0xFF) {
    case CURVE_LINE:
      MakeLineCurve(pCurve, d1, count(d2));
      break;
    case CURVE_GAMMA:
      MakeGammaCurve(pCurve, d1);
      break;
    case CURVE_CONTRAST:
      MakeContrastCurve(pCurve, d1, count(d2));
      break;
    case CURVE_SIN:
      MakeSinConCurve(pCurve, d1);
      break;
    case CURVE_LEVEL:
      MakeLevelCurve(pCurve, count(d1), count(d2));
      break;
    case CURVE_LEVEL8:
      MakeLevelCurve8(pCurve, count(d1), count(d2));
      break;
    default:
      break;
  }
}

void CCurveFactory::MakeLineCurve(unsigned short* pCurve, double dGain, int nKnee) {
  const int64_t a = std::clamp(nKnee, 0, 65535);
  const int64_t t = 65535 - a;
  for (int i = 0; i < CURVE_ENTRIES; ++i) {
    const int64_t v = pCurve[i];
    int64_t b = Scaled(v, dGain);
    // In the top a levels the gained value fades back to the unchanged one, so white stays white.
    if (v > t) {
      // a is above 0 here, because a = 0 puts t at 65535, which v cannot exceed. With gain 1.2 and
      // a = 20000, v = 55535 gives b = 66642 and w = 128, so the result is their mean, 61088.
      const int64_t w = (v - t) * 256 / a;
      b = (b * (256 - w) + v * w) >> 8;
    }
    pCurve[i] = Clamp16(b);
  }
}

void CCurveFactory::MakeGammaCurve(unsigned short* pCurve, double dExponent) {
  // Exponent 2 takes 32768 to 16384. A negative exponent makes entry 0 infinite, which Truncate16
  // turns into 65535.
  for (int i = 0; i < CURVE_ENTRIES; ++i) pCurve[i] = Truncate16(std::pow(i / 65535.0, dExponent) * 65535 + 0.5);
}

void CCurveFactory::MakeContrastCurve(unsigned short* pCurve, double dFactor, int nKnee) {
  const int64_t n = std::clamp(nKnee, 0, 32766);
  const int64_t t = 32768 - n;
  for (int i = 0; i < CURVE_ENTRIES; ++i) {
    const int64_t v = pCurve[i];
    const int64_t b = v > 32768 ? v - 32768 : 32768 - v;
    int64_t q = Scaled(b, dFactor);
    if (b > t) {
      // n = 0 never gets here, as b is at most 32768 = t. With factor 1.5 and n = 20000, v = 55536
      // has b = 22768 and w = 128; q goes from 34152 to 28460, and the entry becomes 61228.
      const int64_t w = (b - t) * 256 / n;
      q = (q * (256 - w) + b * w) >> 8;
    }
    // Keeps the upper half from passing 32768 + 32767 = 65535.
    q = std::min<int64_t>(q, 32767);
    pCurve[i] = Clamp16(v > 32767 ? 32768 + q : 32768 - q);
  }
}

void CCurveFactory::MakeSinConCurve(unsigned short* pCurve, double dStrength) {
  for (int i = 0; i < CURVE_ENTRIES; ++i) {
    const double u = pCurve[i] / 65536.0;
    // A negative strength steepens the middle: -0.1 takes 16384 down to 9830 and 49152 up to
    // 55705. A positive one flattens it.
    pCurve[i] = Truncate16((u + std::sin(u * SIN_PERIOD) * dStrength) * 65536);
  }
}

void CCurveFactory::MakeLevelCurve(unsigned short* pCurve, int nLow, int nHigh, int nFirst, int nLast) {
  for (int i = std::max(nFirst, 0); i < std::min(nLast, CURVE_ENTRIES); ++i) {
    // With nHigh at or below nLow these two tests cover every entry, giving a hard step at nLow
    // and no division by zero. Limits 10000 and 50000 take 30000 to 32767.
    if (i < nLow) {
      pCurve[i] = 0;
    } else if (i >= nHigh) {
      pCurve[i] = 65535;
    } else {
      pCurve[i] = Truncate16(double(i - nLow) * 65535 / double(nHigh - nLow));
    }
  }
}

void CCurveFactory::MakeLevelCurve8(unsigned short* pCurve, int nLow, int nHigh, int nFirst, int nLast) {
  const double el = CColorSpace::LineToGamma(nLow / 65535.0);
  const double eh = CColorSpace::LineToGamma(nHigh / 65535.0);
  for (int i = std::max(nFirst, 0); i < std::min(nLast, CURVE_ENTRIES); ++i) {
    const double e = CColorSpace::LineToGamma(i / 65535.0);
    // Past both tests e lies strictly between el and eh, so the divisor below is positive.
    if (e <= el) {
      pCurve[i] = 0;
    } else if (e >= eh) {
      pCurve[i] = 65535;
    } else {
      pCurve[i] = Truncate16(65535 * CColorSpace::GammaToLine((e - el) / (eh - el)) + 0.5);
    }
  }
}

void CCurveFactory::ApplyCurve(const unsigned short* pCurve, CTarnholtImage16* pImage, int nChannel,
                               const CTarnholtImage16* pSrc) {
  TARNHOLT_ASSERT(pCurve && pImage && nChannel >= 0 && nChannel <= 3);
  if (!pCurve || !pImage || !pImage->m_pBuffer || nChannel < 0 || nChannel > 3) return;
  if (!pSrc) pSrc = pImage;
  TARNHOLT_ASSERT(pSrc->m_pBuffer && pSrc->m_nTotalPixel >= pImage->m_nTotalPixel);
  if (!pSrc->m_pBuffer || pSrc->m_nTotalPixel < pImage->m_nTotalPixel) return;
  // CPixel16 holds b, g, r, a in that order, so a channel is every fourth value.
  const uint16_t* in = reinterpret_cast<const uint16_t*>(pSrc->m_pBuffer) + nChannel;
  uint16_t* out = reinterpret_cast<uint16_t*>(pImage->m_pBuffer) + nChannel;
  const size_t count = pImage->m_nTotalPixel;
  // Each value is read before the same position is written, so pSrc may be pImage itself.
  for (size_t i = 0; i < count; ++i) out[i * 4] = pCurve[in[i * 4]];
}

void CompressCurve(const unsigned short* pCurve, unsigned short* pOut) {
  for (int k = 0; k < COMPRESSED_CURVE_SAMPLES; ++k) pOut[k] = pCurve[SamplePosition(k)];
}

void DecompressCurve(unsigned short* pCurve, const unsigned short* pIn) {
  for (int k = 0; k + 1 < COMPRESSED_CURVE_SAMPLES; ++k) {
    const int32_t x0 = SamplePosition(k), x1 = SamplePosition(k + 1);
    const int32_t y0 = pIn[k], y1 = pIn[k + 1];
    // Neighbouring segments both write their shared position, with the same value. Division
    // truncates toward y0: from 1000 at 0 to 0 at 128, entry 1 is 1000 - 7 = 993. An identity
    // table comes back exactly.
    for (int32_t j = x0; j <= x1; ++j) pCurve[j] = static_cast<unsigned short>(y0 + (y1 - y0) * (j - x0) / (x1 - x0));
  }
}
