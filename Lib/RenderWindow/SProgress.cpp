/*
 * Paints the turning ring and keeps the percentage shown in it. SetProgress prepares the digits as
 * a small image ahead of time, so RenderBaseLayer has just to blend them over the ring, which it
 * computes pixel by pixel from the tick. The two meet in m_bmpDigits, which SetProgress and
 * ShowSprite change under the sprite lock. An empty m_bmpDigits means a ring without digits.
 */
#include "SProgress.h"

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <numbers>

#include "Application.h"
#include "Resample.h"

CSProgress::~CSProgress() { m_bmpDigits.Free(); }

void CSProgress::SetProgress(int percent) {
  if (percent == m_nProgress || !m_bVisible) return;
  {
    CSpriteLock lock(this);
    m_bmpDigits.Free();
  }
  m_nProgress = percent;
  wchar_t text[16];
  std::swprintf(text, std::size(text), L"%02d", percent);
  CTarnholtImage8 digits;
  if (!digits.Create(kDigitsWidth, kDigitsHeight)) return;
  std::fill(digits.m_pBuffer, digits.m_pBuffer + digits.m_nTotalPixel, CPixel8(0, 0, 0, 0));
  g_App.m_ImageRes.PutDigi(&digits, text, 0, 0, g_App.m_Skin.m_Palette[1], true);
  {
    CSpriteLock lock(this);
    const int side = std::min(m_rectInParent.width, m_rectInParent.height);
    // The width of the digits follows the ring: a side of 100 gives 32, drawn 32 by 16; a side of
    // 200 gives 64, above 53, and takes the image unshrunk. Below 2 no digits are shown.
    const int e = side * 16 / 50;
    if (e > 53) {
      m_bmpDigits.Swap(digits);
    } else if (e >= 2) {
      FastSubSampleResize(&digits, &m_bmpDigits, e, e / 2, 2, Rect());
    }
  }
  m_bRedraw = true;
}

void CSProgress::ShowSprite(bool show) {
  if (!show) {
    CSpriteLock lock(this);
    m_bmpDigits.Free();
  }
  CSprite::ShowSprite(show);
}

// Phases are degrees. One is added and the other subtracted, so the middle band turns against its
// neighbours; the added 360 keeps the left side of % positive.
uint8_t CSProgress::GetProgressAlpha(double x, double y, double R, int slowPhase, int fastPhase) {
  const double r = std::sqrt(x * x + y * y);
  // The angle folded into half a turn, so every pattern repeats twice around the ring; atan2
  // keeps it defined on the vertical axis.
  auto angle = [x, y] {
    double theta = std::atan2(y, x);
    if (theta > std::numbers::pi / 2) theta -= std::numbers::pi;
    if (theta <= -std::numbers::pi / 2) theta += std::numbers::pi;
    return int(180 * (theta + std::numbers::pi) / std::numbers::pi);
  };
  if (r < 0.5 * R) {
    return (r > 0.37 * R && r < 0.4 * R && (angle() + 360 - fastPhase) % 180 > 10) ? 192 : 0;
  }
  if (r < 0.75 * R) {
    const int m = (angle() + slowPhase) % 180;
    return (m > 10 && m < 170) ? 144 : 0;
  }
  if (r > 0.8 * R && r < R) return (angle() + 360 - fastPhase) % 180 > 10 ? 96 : 0;
  return 0;
}

bool CSProgress::RenderBaseLayer(unsigned int tick) {
  CTarnholtImage8& canvas = m_BmpBase;
  if (!canvas.m_pBuffer) return false;
  const int h = int(std::min(canvas.m_nWidth, canvas.m_nHeight)) / 2;
  const int n = 2 * h;
  // Phases stay small so the angle sums never go negative.
  const int slowPhase = int((tick / 100u) % 180u);
  const int fastPhase = int((tick / 50u) % 360u);
  CPixel8 colour = g_App.m_Skin.m_Palette[4];
  for (int i = 0; i < n; ++i) {
    CPixel8* row = canvas.GetBuffer(0, uint32_t(i));
    for (int j = 0; j < n; ++j) {
      const double x = j - h, y = i - h;
      // Four samples half a pixel apart smooth the edges. Their sum is at most 4 * 192 = 768, so
      // the quarter fits the alpha byte.
      const int sum = GetProgressAlpha(x, y, h, slowPhase, fastPhase) + GetProgressAlpha(x + 0.5, y, h, slowPhase, fastPhase) +
                      GetProgressAlpha(x, y + 0.5, h, slowPhase, fastPhase) +
                      GetProgressAlpha(x + 0.5, y + 0.5, h, slowPhase, fastPhase);
      colour.a = uint8_t(sum / 4);
      row[j] = colour;
    }
  }
  if (m_bmpDigits.m_pBuffer) {
    g_App.m_ImageRes.BlendImage(&canvas, &m_bmpDigits, (n - int(m_bmpDigits.m_nWidth)) / 2,
                                (n - int(m_bmpDigits.m_nHeight)) / 2, true);
  }
  UpdateRectangle(Rect(), true);
  return true;
}
