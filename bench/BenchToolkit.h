#pragma once
// The toolkit, once, on the display DISPLAY names, as the program starts it, for the benchmarks
// of toolkit windows and the desktop clipboard; false without a display.
#include <cstdlib>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>

inline bool StartToolkit() {
  static const bool started = [] {
    if (!std::getenv("DISPLAY")) return false;
    static int argc = 1;
    static char arg0[] = "velmora_bench";
    static char* argv[] = {arg0, nullptr};
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv)) return false;
    static wxGUIEventLoop loop;
    wxEventLoopBase::SetActive(&loop);
    return true;
  }();
  return started;
}
