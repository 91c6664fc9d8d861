#include "RenderThread.h"

#include <wx/time.h>

#include "RenderWindow.h"

unsigned int GetRenderTick() { return unsigned(wxGetUTCTimeMillis().GetLo()); }

CRenderThread::CRenderThread(CRenderWindow* wnd) : wxThread(wxTHREAD_JOINABLE), m_pWnd(wnd) {}

unsigned int CRenderThread::PauseAfterFrame(unsigned int elapsed) {
  return elapsed < kFramePeriod ? kFramePeriod - elapsed : 0;
}

wxThread::ExitCode CRenderThread::Entry() {
  // A window closed before it became ready must not wait for a ready flag that never comes.
  while (!m_pWnd->IsReady() && !TestDestroy()) Sleep(kReadyPoll);
  while (!TestDestroy()) {
    const unsigned int t0 = GetRenderTick();
    m_pWnd->RenderOneTime(t0);
    if (const unsigned int pause = PauseAfterFrame(GetRenderTick() - t0)) Sleep(pause);
  }
  m_pWnd->UnRegisterThread(this);
  return nullptr;
}
