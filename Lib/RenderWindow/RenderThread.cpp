#include "RenderThread.h"

#include <atomic>
#include <chrono>
#include <cstdint>

#include "CrashTrace.h"
#include "RenderWindow.h"

namespace {
// The held tick, or -1 while the clock runs.
std::atomic<int64_t> g_nHeldTick{-1};

std::chrono::steady_clock::time_point ClockStart() {
  static const auto start = std::chrono::steady_clock::now();
  return start;
}
// Taken at start-up, so that ticks count from there rather than from the first reading.
[[maybe_unused]] const auto g_ClockStarted = ClockStart();
}  // namespace

unsigned int GetRenderTick() {
  const int64_t held = g_nHeldTick.load(std::memory_order_relaxed);
  if (held >= 0) return unsigned(held);
  const auto since = std::chrono::steady_clock::now() - ClockStart();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since);
  return unsigned(uint64_t(ms.count()));
}

void HoldRenderTick(unsigned int tick) { g_nHeldTick.store(int64_t(tick), std::memory_order_relaxed); }

void ReleaseRenderTick() { g_nHeldTick.store(-1, std::memory_order_relaxed); }

CRenderThread::CRenderThread(CRenderWindow* wnd) : wxThread(wxTHREAD_JOINABLE), m_pWnd(wnd) {}

unsigned int CRenderThread::PauseAfterFrame(unsigned int elapsed) {
  return elapsed < kFramePeriod - kMinPause ? kFramePeriod - elapsed : kMinPause;
}

wxThread::ExitCode CRenderThread::Entry() {
  const CThreadSignalStack signalStack;
  // A window closed before it became ready must not wait for a ready flag that never comes.
  while (!m_pWnd->IsReady() && !TestDestroy()) Sleep(kReadyPoll);
  while (!TestDestroy()) {
    const unsigned int t0 = GetRenderTick();
    m_pWnd->RenderOneTime(t0);
    Sleep(PauseAfterFrame(GetRenderTick() - t0));
  }
  m_pWnd->UnRegisterThread(this);
  return nullptr;
}
