#pragma once
// What the folder's display tests share: the toolkit, started once for all of them as the
// program starts it, an event loop they run by hand, and the X test tools.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>

#include "RenderWindowFrame.h"
#include "TarnholtImage.h"
#include "ToolkitCursor.h"

inline wxGUIEventLoop* g_pLoop = nullptr;

// The window with the main window's cursor loader, so that the services start.
class CTestMainWindow : public CRenderWindowFrame {
 public:
  explicit CTestMainWindow(const wxString& title) : CRenderWindowFrame(title) {}
  wxCursor LoadCursor(const char** xpm) override { return LoadXpmCursor(xpm); }
};

// An X server of the test program's own (Xvfb, the screen the display tests expect) and a home
// folder of its own (HOME and the XDG folders), so that display tests run side by side, each in
// a process of its own: DISPLAY names it from then on. The server ends with the program, even a
// crashed one. Stopping removes the home folder.
bool StartPrivateDisplay();
void StopPrivateDisplay();

class CGuiEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    ASSERT_TRUE(StartPrivateDisplay()) << "no X server of the test's own (Xvfb)";
    static int argc = 1;
    static char arg0[] = "gui_test";
    static char* argv[] = {arg0, nullptr};
    wxApp::SetInstance(new wxApp);
    ASSERT_TRUE(wxEntryStart(argc, argv));
    g_pLoop = new wxGUIEventLoop;
    wxEventLoopBase::SetActive(g_pLoop);
  }
  void TearDown() override {
    wxEventLoopBase::SetActive(nullptr);
    delete g_pLoop;
    wxEntryCleanup();
    StopPrivateDisplay();
  }
};
inline const auto* const g_pGuiEnvironment = ::testing::AddGlobalTestEnvironment(new CGuiEnvironment);

// How many times longer the program runs in the sanitizer builds: every limit of a wait for a
// condition is multiplied by it, so that only a failure reaches the limit there too.
// ThreadSanitizer slows the threads that hand each other work the most.
#if defined(__SANITIZE_THREAD__)
inline constexpr int kSlowdown = 10;
#elif defined(__SANITIZE_ADDRESS__)
inline constexpr int kSlowdown = 4;
#else
inline constexpr int kSlowdown = 1;
#endif

namespace gui_test {
// Runs the toolkit's events (queued ones and idle work included) until done or the end.
inline bool RunEventsUntil(const std::function<bool()>& done, std::chrono::steady_clock::time_point end) {
  for (;;) {
    while (g_pLoop->Pending()) g_pLoop->Dispatch();
    wxTheApp->ProcessPendingEvents();
    wxTheApp->ProcessIdle();
    if (done()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}
inline void WhenBefore(CRenderWindowFrame* frame, std::chrono::steady_clock::time_point end,
                       std::function<bool()> cond, std::function<void()> fn) {
  frame->CallAfterDelay(100, [frame, end, cond = std::move(cond), fn = std::move(fn)]() mutable {
    if (cond() || std::chrono::steady_clock::now() > end) {
      fn();
    } else {
      WhenBefore(frame, end, std::move(cond), std::move(fn));
    }
  });
}
}  // namespace gui_test

// Runs the toolkit's events until done or the limit (times kSlowdown). The way a display test
// waits for what it checks: the screen or the state polled until it holds. The limit only bounds
// a failure: a loaded two-core machine can take seconds to map a window.
inline bool Pump(const std::function<bool()>& done,
                 std::chrono::milliseconds limit = std::chrono::milliseconds(15000)) {
  return gui_test::RunEventsUntil(done, std::chrono::steady_clock::now() + limit * kSlowdown);
}

// Runs the toolkit's events for a fixed time: a person's pause between two inputs (two clicks
// far enough apart to make no double click), or the while in which something must not happen;
// never a wait for what a check reads (Pump's, or CScreenSettle's for the screen).
inline void Pause(std::chrono::milliseconds time) {
  gui_test::RunEventsUntil([] { return false; }, std::chrono::steady_clock::now() + time);
}

// Runs fn on the window's event loop once cond holds, looking again every 100 ms: the way to wait
// from inside a modal loop (a dialog's, a busy page's), where Pump cannot run. The limit (times
// kSlowdown) only bounds a failure: fn then runs all the same, and the test's checks tell what
// never came.
inline void When(CRenderWindowFrame* frame, std::function<bool()> cond, std::function<void()> fn,
                 std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  gui_test::WhenBefore(frame, std::chrono::steady_clock::now() + limit * kSlowdown, std::move(cond), std::move(fn));
}

// Runs an X test tool to its end; true when it succeeded.
inline bool RunTool(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// The screen grabbed until it stops changing, so that a picture or a check shows what the render
// thread has drawn of the state: each Grab writes the root window, or the rectangle of import's
// -crop geometry ("WxH+X+Y"), to path, reads it into out and says whether it is what the grab
// before showed. Polled by a wait; SaveSettledScreen waits itself.
class CScreenSettle {
 public:
  bool Grab(const std::string& crop, const std::string& path, CTarnholtImage8* out) {
    const std::string region = crop.empty() ? "" : " -crop " + crop + " +repage";
    if (!RunTool("import -window root" + region + " " + path) || !out->LoadFile(wxString::FromUTF8(path))) return false;
    const bool same = out->m_nWidth == m_Last.m_nWidth && out->m_nHeight == m_Last.m_nHeight &&
                      std::memcmp(out->m_pBuffer, m_Last.m_pBuffer, out->m_nTotalPixel * sizeof(CPixel8)) == 0;
    m_Last.DuplicateFrom(out);
    return same;
  }

 private:
  CTarnholtImage8 m_Last;
};
inline bool SaveSettledScreen(const std::string& path, const std::string& crop = "") {
  CScreenSettle settle;
  CTarnholtImage8 shot;
  return Pump([&] { return settle.Grab(crop, path, &shot); });
}

// A logical point of the window on the screen, as "x y" for the tools.
inline std::string ScreenPoint(CRenderWindowFrame* frame, Point logical) {
  const Point device = frame->iCT(logical);
  const wxPoint at = frame->ClientToScreen(wxPoint(device.x, device.y));
  return std::to_string(at.x) + " " + std::to_string(at.y);
}

// A logical rectangle of the window on the screen, as import's -crop geometry ("WxH+X+Y").
inline std::string ScreenGeometry(CRenderWindowFrame* frame, Rect logical) {
  const Point from = frame->iCT(logical.GetPosition());
  const Point to = frame->iCT(Point(logical.GetRight(), logical.GetBottom()));
  const wxPoint at = frame->ClientToScreen(wxPoint(from.x, from.y));
  return std::to_string(to.x - from.x) + "x" + std::to_string(to.y - from.y) + "+" + std::to_string(at.x) + "+" +
         std::to_string(at.y);
}

// Writes what the screen shows of a logical rectangle of the window to a picture file.
inline bool SaveScreenRegion(CRenderWindowFrame* frame, Rect logical, const std::string& path) {
  return RunTool("import -window root -crop " + ScreenGeometry(frame, logical) + " +repage " + path);
}

// What the X server shows at a logical point of the window, read from the server itself: the
// toolkit's screen surface keeps an old copy. An invalid colour when the server cannot be read.
wxColour ScreenAt(CRenderWindowFrame* frame, Point logical);
