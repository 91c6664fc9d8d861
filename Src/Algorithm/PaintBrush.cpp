#include "PaintBrush.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <cwchar>

#include "GaussBlur.h"
#include "Resample.h"

namespace {
std::atomic<BrushDialogRunner> s_pDialogRunner{nullptr};
std::atomic<BrushLabelPainter> s_pLabelPainter{nullptr};

// Far beyond any brush the dialog offers; keeps the mask's side inside what a plane can hold.
constexpr double MAX_MASK_SIDE = 40000;
}  // namespace

void SetBrushDialogRunner(BrushDialogRunner pRunner) { s_pDialogRunner = pRunner; }
void SetBrushLabelPainter(BrushLabelPainter pPainter) { s_pLabelPainter = pPainter; }

CPaintBrush::CPaintBrush() = default;

void CPaintBrush::UpdateBrush() {
  CChannel8 mask;
  if (MakeMask(&mask)) m_Mask.Swap(mask);
}

bool CPaintBrush::MakeMask(CChannel8* out) const {
  const int64_t S = std::max(m_nSize, 1);
  const int64_t F = std::max(m_nSoftness, 0);
  // The disc of diameter S sits centred in a square that leaves room for the soft edge.
  const double D = double(S) * (1 + double(F) / 80);
  if (D + 1 > MAX_MASK_SIDE) return false;
  const double centre = D / 2;
  const double R = double(S) / 2;
  const uint32_t N = uint32_t(D + 1);
  const double sigma = double(F * S) / 400;

  CChannel8 disc;
  if (!disc.Create(N, N)) return false;
  for (uint32_t i = 0; i < N; ++i) {
    for (uint32_t j = 0; j < N; ++j) {
      const double dx = double(j) - centre, dy = double(i) - centre;
      const double d = std::sqrt(dx * dx + dy * dy);
      uint8_t v = 0;
      if (d <= R - 0.5) {
        v = 255;
      } else if (d <= R + 0.5) {
        v = uint8_t(255 - int(255 * (d - R + 0.5)));  // one anti-aliased pixel of edge
      }
      disc.Set(j, i, v);
    }
  }
  CChannel8 mask;
  if (F != 0) {
    CGaussBlur blur;
    if (!blur.GaussBlurMask(&disc, &mask, sigma)) return false;
  } else {
    mask.Swap(disc);
  }
  // Pushes the faint outer values further down (64 becomes 48, 32 becomes 14), which steepens
  // the fall-off; from 128 up nothing changes.
  for (uint32_t i = 0; i < mask.m_nBufferSize; ++i) {
    const int e = mask.m_pBuffer[i];
    int k = e < 128 ? 128 - e : 0;
    k = k * k / 128;
    mask.m_pBuffer[i] = uint8_t(e * (128 - k) / 128);
  }
  out->Swap(mask);
  return true;
}

void CPaintBrush::BuildIcon(int n) {
  if (!m_Mask.m_pBuffer) UpdateBrush();
  if (!m_Mask.m_pBuffer) {
    if (m_bmpIcon.Create(1, 1)) m_bmpIcon.PutPixel(0, 0, CPixel8(0, 0, 0, 0));
    return;
  }
  n = std::max(n, 1);
  if (!m_bmpIcon.Create(uint32_t(n), uint32_t(n))) return;

  // Light grey whose alpha is the mask brightened by a square root and scaled by the opacity
  // (opacity 1 still shows about a tenth).
  const int opacity = std::clamp(m_nOpacity, 0, 100);
  CPixel8 look[256];
  for (int m = 0; m < 256; ++m) {
    const int alpha = int(255 * std::sqrt(m / 255.0)) * (opacity + 10) / 110;
    look[m] = CPixel8(240, 240, 240, uint8_t(alpha));
  }
  const uint32_t N = m_Mask.m_nWidth;
  if (N > uint32_t(n)) {
    CTarnholtImage8 full;
    if (!full.Create(N, m_Mask.m_nHeight)) return;
    for (uint32_t i = 0; i < full.m_nTotalPixel; ++i) full.m_pBuffer[i] = look[m_Mask.m_pBuffer[i]];
    if (!FastSubSampleResize(&full, &m_bmpIcon, n, n, 2, Rect())) return;
    // A brush too large to show at its size says its size instead.
    if (const BrushLabelPainter paint = s_pLabelPainter) {
      wchar_t text[16];
      std::swprintf(text, 16, L"%d", m_nSize);
      paint(&m_bmpIcon, text);
    }
    return;
  }
  std::memset(static_cast<void*>(m_bmpIcon.m_pBuffer), 0, m_bmpIcon.m_nBufferSize);
  const uint32_t offset = (uint32_t(n) - N) >> 1;
  for (uint32_t y = 0; y < m_Mask.m_nHeight; ++y) {
    for (uint32_t x = 0; x < N; ++x) m_bmpIcon.PutPixel(offset + x, offset + y, look[m_Mask.Get(x, y)]);
  }
}

bool CPaintBrush::SetBrush(int nMaxSize, Point pt, bool bFlag) {
  const BrushDialogRunner run = s_pDialogRunner;
  if (!run) return false;
  BRUSH_SETTINGS settings = {m_nSize, m_nSoftness, m_nOpacity};
  if (!run(settings, std::min(nMaxSize, MAX_DIALOG_SIZE), pt, bFlag)) return false;
  m_nSize = settings.nSize;
  m_nSoftness = settings.nSoftness;
  m_nOpacity = settings.nOpacity;
  return true;
}

int StepBrushSize(int nSize, int nStep, int nLimit) {
  return std::max(1, nStep > 0 ? std::min((4 * nSize + 2) / 3, nLimit) : 2 * nSize / 3);
}
