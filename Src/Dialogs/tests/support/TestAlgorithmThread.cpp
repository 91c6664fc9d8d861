#include "TestAlgorithmThread.h"

#include <wx/app.h>
#include <wx/init.h>

#include "AlgorithmThread.h"
#include "FakeRenderWindow.h"

bool StartTestLibrary() {
  // Display tests have started the whole toolkit already. The base library's instance:
  // wxTheApp casts to the toolkit's wxApp, which a headless program does not link (an
  // instrumented cast needs its type information).
  static const bool s_bStarted = wxAppConsole::GetInstance() || wxInitialize();
  return s_bStarted;
}

CAlgorithmThread* StartTestAlgorithmThread(CFakeRenderWindow& wnd, int nHelpers) {
  // Threads need the library started.
  if (!StartTestLibrary()) return nullptr;
  auto* thread = new CAlgorithmThread(&wnd, &wnd, nHelpers);
  if (thread->Create() != wxTHREAD_NO_ERROR || thread->Run() != wxTHREAD_NO_ERROR) {
    delete thread;
    return nullptr;
  }
  g_AThread = thread;
  return thread;
}

void StopTestAlgorithmThread(CAlgorithmThread*& thread) {
  if (!thread) return;
  thread->Delete();
  delete thread;
  g_AThread.Reset(thread);
  thread = nullptr;
}
