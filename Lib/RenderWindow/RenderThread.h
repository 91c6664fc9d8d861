#pragma once
// The thread that composes the window: once the window is ready it renders a frame, then sleeps
// what is left of the frame's 50 ms (at least a few ms), until the window closes and ends it.
#include <wx/thread.h>

class CRenderWindow;

// The render tick: milliseconds of a monotonic clock since the process started, in 32 bits.
// It never jumps back with the wall clock, but it wraps after 49 days; compare ticks by their
// difference. Any thread.
unsigned int GetRenderTick();
// For tests: holds the tick at a value (a later value advances it) until released, when the
// clock shows again. The fake frame clock holds it at its own tick.
void HoldRenderTick(unsigned int tick);
void ReleaseRenderTick();

class CRenderThread : public wxThread {
 public:
  // At most one frame starts every kFramePeriod ms.
  static constexpr unsigned int kFramePeriod = 50;
  // Even after a frame longer than the period: the render lock is free for this long, so the
  // user-interface thread waiting for it takes it instead of waiting behind frame after frame
  // (a big photo under a slow build or a busy machine).
  static constexpr unsigned int kMinPause = 5;
  // How often the thread looks whether the window has become ready.
  static constexpr unsigned int kReadyPoll = 100;

  // Joinable. The window registers it before it starts, and ends it when it closes.
  explicit CRenderThread(CRenderWindow* wnd);

  // The sleep after a frame that took elapsed ms (a tick difference, so a wrapped clock
  // still gives the right figure): the rest of the period, or kMinPause.
  static unsigned int PauseAfterFrame(unsigned int elapsed);

 protected:
  ExitCode Entry() override;

 private:
  CRenderWindow* m_pWnd;
};
