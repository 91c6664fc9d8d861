// The window's two short-lived effect sprites: the click ripple and the fade. Each is a
// top-level sprite that deletes itself at the end of its animation. User-interface thread.
#include <memory>
#include <new>

#include "ClickWave.h"
#include "RenderWindow.h"
#include "SFadeEffect.h"

namespace {
constexpr int kClickWaveSide = 200;
constexpr int kClickWaveZ = 205;
constexpr int kFadeZ = 170;
}  // namespace

void CRenderWindow::AddClickWave() {
  std::unique_ptr<CClickWave> wave(new (std::nothrow) CClickWave);
  if (!wave) return;
  wave->m_bAutoDelete = true;
  const Point p = CT(GetPointerPosition());
  const Rect rect(p.x - kClickWaveSide / 2, p.y - kClickWaveSide / 2, kClickWaveSide, kClickWaveSide);
  CRenderLock lock(this);
  if (!wave->Create(nullptr, this, 0, rect, kClickWaveZ)) return;
  m_rgTopSprite.push_back(wave.release());
}

void CRenderWindow::AddFadeEffect(Rect rect, CTarnholtImage8* image) {
  std::unique_ptr<CSFadeEffect> fade(new (std::nothrow) CSFadeEffect);
  if (!fade) return;
  fade->m_bAutoDelete = true;
  if (image && image->m_pBuffer && int(image->m_nWidth) == rect.width && int(image->m_nHeight) == rect.height) {
    fade->SetFadeOriginal(image, false);
  } else {
    // The crop cuts the region to the canvas, and the glow goes where the copied pixels were;
    // a region wholly off the canvas has nothing to fade.
    CTarnholtImage8 shown;
    if (!CropFromCavas(&rect, &shown)) return;
    fade->SetFadeOriginal(&shown, true);
  }
  rect.Inflate(CSFadeEffect::kBorder, CSFadeEffect::kBorder);
  CRenderLock lock(this);
  if (!fade->Create(nullptr, this, 0, rect, kFadeZ)) return;
  m_rgTopSprite.push_back(fade.release());
}
