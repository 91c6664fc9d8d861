#pragma once
// The busy ring: three concentric bands with turning gaps, redrawn every frame, and an
// optional two-digit percentage in its middle. The window shows its one instance while it
// waits; long operations feed it percentages.
#include <cstdint>

#include "MessageSprite.h"

class CSProgress : public CDialogControl {
 public:
  // The percentage is drawn into this many pixels and shrunk for small rings.
  static constexpr int kDigitsWidth = 42, kDigitsHeight = 27;

  // Disabled, the ring takes no input: a press on it reaches what lies under it, a page that
  // keeps working while the ring turns.
  CSProgress() { m_bEnable = false; }
  ~CSProgress() override;

  bool RenderBaseLayer(unsigned int tick) override;

  // Ignored while hidden and when the value is the last one given.
  void SetProgress(int percent);
  int GetProgress() const { return m_nProgress; }
  // Hiding drops the digits; the last value is kept.
  void ShowSprite(bool show) override;
  // The ring's opacity at a point relative to its centre, for a ring of radius R.
  static uint8_t GetProgressAlpha(double x, double y, double R, int slowPhase, int fastPhase);

  CTarnholtImage8 m_bmpDigits;
  int m_nProgress = -1;
};
