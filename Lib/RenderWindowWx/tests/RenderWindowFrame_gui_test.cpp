#include "RenderWindowFrame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>

#include "MessageSprite.h"
#include "RenderWindowHooks.h"
#include "Sprite.h"
#include "TarnholtAssert.h"

namespace {
using namespace std::chrono_literals;

wxGUIEventLoop* g_pLoop = nullptr;

// The toolkit, started as the program starts it, with an event loop the tests run by hand.
class CGuiEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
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
  }
};
const auto* s_pGui = ::testing::AddGlobalTestEnvironment(new CGuiEnvironment);

// Runs the toolkit's events (queued ones and idle work included) until done or the limit.
bool Pump(const std::function<bool()>& done, std::chrono::milliseconds limit = 5000ms) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    while (g_pLoop->Pending()) g_pLoop->Dispatch();
    wxTheApp->ProcessPendingEvents();
    wxTheApp->ProcessIdle();
    if (done()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(5ms);
  }
}

// Every failed assertion while it lives.
class CAssertRecorder {
 public:
  CAssertRecorder() { m_Previous = tarnholt::SetAssertHandler(&Record); }
  ~CAssertRecorder() { tarnholt::SetAssertHandler(m_Previous); }
  static std::vector<std::string> Failed() {
    std::lock_guard<std::mutex> lock(s_mutex);
    return s_failed;
  }

 private:
  static void Record(const char*, int, const char* function, const char* condition) {
    std::lock_guard<std::mutex> lock(s_mutex);
    s_failed.push_back(std::string(function) + ": " + condition);
  }
  tarnholt::AssertHandler m_Previous;
  static inline std::mutex s_mutex;
  static inline std::vector<std::string> s_failed;
};

class CTestFrame : public CRenderWindowFrame {
 public:
  CTestFrame() : CRenderWindowFrame(wxS("Velmora")) {}
  size_t ThreadCount() {
    wxCriticalSectionLocker lock(m_csThread);
    return m_rgThread.size();
  }
};

// Stands in for a thumbnail loader: registers with the window and runs until it is ended.
class CIdleLoader : public wxThread {
 public:
  CIdleLoader() : wxThread(wxTHREAD_JOINABLE) {}

 protected:
  ExitCode Entry() override {
    g_pMainWindow->RegisterThread(this);
    while (!TestDestroy()) Sleep(10);
    g_pMainWindow->UnRegisterThread(this);
    return nullptr;
  }
};

// A top-level sprite of one colour, owned by the window.
class CSolid : public CSprite {
 public:
  explicit CSolid(CPixel8 color) : m_Color(color) { m_bAutoDelete = true; }
  bool RenderBaseLayer(unsigned int) override {
    if (!m_bRedraw) return false;
    std::fill_n(m_BmpBase.m_pBuffer, m_BmpBase.m_nTotalPixel, m_Color);
    UpdateRectangle(Rect(), true);
    return true;
  }
  CPixel8 m_Color;
};

// What the X server shows at a logical point of the window, read from the server itself: the
// toolkit's screen surface keeps an old copy.
wxColour ScreenAt(CRenderWindowFrame* frame, Point logical) {
  static Display* const display = XOpenDisplay(nullptr);
  const Point device = frame->iCT(logical);
  const wxPoint at = frame->ClientToScreen(wxPoint(device.x, device.y));
  if (!display) return wxColour();
  XImage* image = XGetImage(display, DefaultRootWindow(display), at.x, at.y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return wxColour();
  const unsigned long pixel = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  return wxColour((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
}
}  // namespace

TEST(RenderWindowFrame, ShowsASpriteWhereItLiesAndEndsEveryThreadOnClose) {
  CAssertRecorder asserts;
  RenderWindowHooks().MakeLoader = [](int) { return new CIdleLoader; };
  auto* frame = new CTestFrame;
  ASSERT_TRUE(frame->Create());
  RenderWindowHooks().MakeLoader = nullptr;
  const std::vector<CSprite*> own = {frame->GetFrameSprite(), frame->GetProgressSprite(), frame->GetTipSprite(),
                                     frame->GetFocusIndicateSprite(), frame->GetDialogBaseLayer()};
  EXPECT_EQ(frame->GetTopSprites(), own);
  frame->Show();
  ASSERT_TRUE(frame->OnInitDialog());
  // The render thread and the two loaders.
  ASSERT_TRUE(Pump([&] { return frame->ThreadCount() == 3; }));

  const CPixel8 color(30, 120, 220, 255);
  auto* sprite = new CSolid(color);
  ASSERT_TRUE(sprite->Create(nullptr, frame, 7, Rect(100, 60, 80, 50), 50));
  frame->AddTopSprite(sprite);
  frame->SetReady(true);
  // A window the window manager does not activate is shown darkened.
  const auto shown = [&] {
    const int k = frame->IsActivatedWindow() ? 1 : 2;
    return wxColour(color.r / k, color.g / k, color.b / k);
  };
  ASSERT_TRUE(Pump([&] { return ScreenAt(frame, Point(140, 85)) == shown(); }))
      << ScreenAt(frame, Point(140, 85)).GetAsString().ToStdString();
  for (const Point inside : {Point(102, 62), Point(177, 107)}) EXPECT_EQ(ScreenAt(frame, inside), shown());
  for (const Point outside : {Point(96, 85), Point(140, 56), Point(184, 85), Point(140, 114)}) {
    EXPECT_EQ(ScreenAt(frame, outside), *wxBLACK) << outside.x << "," << outside.y;
  }

  const auto start = std::chrono::steady_clock::now();
  frame->Close(true);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  EXPECT_EQ(frame->ThreadCount(), 0u);
  EXPECT_EQ(g_pMainWindow, nullptr);
  ASSERT_TRUE(Pump([] { return wxTopLevelWindows.IsEmpty(); }));
  // Every screen copy was drawn on this thread.
  EXPECT_TRUE(CAssertRecorder::Failed().empty()) << CAssertRecorder::Failed().front();
}

TEST(RenderWindowFrame, ABlitFromAnotherThreadIsRefused) {
  CAssertRecorder asserts;
  auto* frame = new CTestFrame;
  ASSERT_TRUE(frame->Create());
  bool drawn = true;
  std::thread([&] { drawn = frame->FastBltImageSlide(nullptr, 0, 0, 10, 10); }).join();
  EXPECT_FALSE(drawn);
  ASSERT_EQ(CAssertRecorder::Failed().size(), 1u);
  EXPECT_NE(CAssertRecorder::Failed()[0].find("wxIsMainThread()"), std::string::npos);
  frame->Close(true);
  ASSERT_TRUE(Pump([] { return wxTopLevelWindows.IsEmpty(); }));
}

TEST(RenderWindowFrame, PostsFromFourThreadsArriveThroughTheEventQueueInOrder) {
  struct CRecorder : CMessageSprite {
    bool ProcessMessage(wxSharedPtr<SPRITE_MES> mes) override {
      received.emplace_back(mes->pSender, mes->wParam);
      return true;
    }
    std::vector<std::pair<CMessageSprite*, unsigned long long>> received;
  };
  auto* frame = new CTestFrame;
  ASSERT_TRUE(frame->Create());
  CRecorder target;
  CMessageSprite senders[4];
  ASSERT_TRUE(target.Create(nullptr, frame, 0, Rect(0, 0, 4, 4), 0));
  std::vector<std::thread> threads;
  for (CMessageSprite& sender : senders) {
    threads.emplace_back([&target, &sender] {
      for (unsigned long long i = 0; i < 250; ++i) target.PostMessage(SPM_VALUE_CHANGED, i, 0, &sender);
    });
  }
  for (std::thread& t : threads) t.join();
  ASSERT_TRUE(Pump([&] { return target.received.size() >= 1000; }));
  EXPECT_EQ(target.received.size(), 1000u);
  for (CMessageSprite& sender : senders) {
    std::vector<unsigned long long> seen;
    for (const auto& [from, value] : target.received) {
      if (from == &sender) seen.push_back(value);
    }
    EXPECT_EQ(seen.size(), 250u);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  }
  frame->Close(true);
  ASSERT_TRUE(Pump([] { return wxTopLevelWindows.IsEmpty(); }));
}
