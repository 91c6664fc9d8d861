// For the soak's --known key-repeat: wxGTK 3.2.2 leaves a key event's repeat flag unset, and
// the window reads it for every key, which UBSan reports (an invalid bool) and ends the
// program at, before any other finding can show. Preloaded, this runs the toolkit's own
// constructor of a key event and then clears the flag, as a fixed toolkit would.
#include <dlfcn.h>

#include <cstdlib>

#include <wx/event.h>

namespace {
struct Peek : wxKeyEvent {
  static void Clear(wxKeyEvent* e) { static_cast<Peek*>(e)->m_isRepeat = false; }
};
using Constructor = void (*)(wxKeyEvent*, wxEventType);
}  // namespace

// Only this program: the programs it starts (a shell, the desktop's opener) have no toolkit to
// bind this library to.
__attribute__((constructor)) static void NotForChildren() { unsetenv("LD_PRELOAD"); }

// wxKeyEvent::wxKeyEvent(wxEventType), complete and base object.
extern "C" void _ZN10wxKeyEventC1Ei(wxKeyEvent* self, wxEventType type) {
  static const auto toolkit = reinterpret_cast<Constructor>(dlsym(RTLD_NEXT, "_ZN10wxKeyEventC1Ei"));
  toolkit(self, type);
  Peek::Clear(self);
}
extern "C" void _ZN10wxKeyEventC2Ei(wxKeyEvent* self, wxEventType type) {
  static const auto toolkit = reinterpret_cast<Constructor>(dlsym(RTLD_NEXT, "_ZN10wxKeyEventC2Ei"));
  toolkit(self, type);
  Peek::Clear(self);
}
