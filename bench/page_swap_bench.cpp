// The user-interface thread's time when it switches away from an edit page holding a
// 24-megapixel (6000 x 4000) 16-bit photo, when it switches back, and when it closes the page,
// on a tab frame of a headless window as the main window does it:
//   taskset -c 2-6 build/bench/page_swap_bench
// Switching away hands the page's swap file to its writer; the writer's own time (the bytes it
// wrote, the seconds it took) is reported beside it, off the user-interface thread. Switching
// back hands the file to its reader: the figure is the switch and the delivery of the reader's
// end, when the document goes into the page, and the seconds until the page has it beside it.
// Switching back while the file is still being written stops the writer: the figure is the
// switch and the first input's wait for the writer, beside the whole write's time, which the
// switch back once waited for (ratio: the figure over it).
// Switching between two 24-megapixel pages, on the toolkit's own frame window (a display needed:
// DISPLAY) and on the headless one: the figure is the switch and the delivery of the swap's
// ends while its writer and reader run, the frame's menus changed as the page changes them
// (ratio: the toolkit window's figure over the headless one's); switch_ms: the switch alone.
// The figure of each benchmark is the calling thread's wall time; the swap file lives in a
// private folder.
#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>

#include "BenchEditWindow.h"
#include "BenchPeer.h"
#include "BenchToolkit.h"
#include "CPU.h"
#include "RenderWindowFrame.h"
#include "ToolkitCursor.h"
#include "WideString.h"

namespace {
constexpr uint32_t kWidth = 6000, kHeight = 4000;

// Smooth ramps with a little noise, opaque, as a camera photo.
void AddPhoto(CBVDoc& doc) {
  CTarnholtImage16 image;
  if (!image.Create(kWidth, kHeight)) return;
  for (uint32_t y = 0; y < kHeight; ++y) {
    CPixel16* row = image.GetBuffer(0, y);
    for (uint32_t x = 0; x < kWidth; ++x) {
      const uint32_t d = Detail(x, y);
      row[x] = CPixel16(uint16_t(x * 10 + (d & 0xFF)), uint16_t(y * 16 + (d >> 8 & 0xFF)),
                        uint16_t((x + y) * 6 + (d >> 16 & 0xFF)), 65535);
    }
  }
  doc.AddImageLayer(&image, L"photo", -1);
}

void AddSmall(CBVDoc& doc) {
  CTarnholtImage16 image;
  if (!image.Create(64, 48)) return;
  std::fill_n(image.m_pBuffer, image.m_nTotalPixel, CPixel16(30000, 30000, 30000, 65535));
  doc.AddImageLayer(&image, L"small", -1);
}

double Seconds(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

long long FileSize(const wchar_t* path) {
  struct stat st {};
  return stat(WideToUtf8(path).c_str(), &st) == 0 ? (long long)st.st_size : 0;
}

// The small page, then the photo's, current; null, the benchmark skipped, when either fails.
CSEditPage* OpenPhotoAfterSmall(BENCH_WINDOW& window, benchmark::State& state, CSEditPage** other) {
  *other = window.bReady ? window.Open(L"other.jpg", AddSmall) : nullptr;
  CSEditPage* const photo = *other ? window.Open(L"photo.jpg", AddPhoto) : nullptr;
  if (!photo) state.SkipWithError("no pages");
  return photo;
}

void BM_SwitchAwayFrom24MP(benchmark::State& state) {
  BENCH_WINDOW window;
  CSEditPage* other = nullptr;
  CSEditPage* const photo = OpenPhotoAfterSmall(window, state, &other);
  if (!photo) return;
  window.Settle(other);
  double written = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    window.frame.SetCurPage(other, false);
    state.SetIterationTime(Seconds(start));
    state.PauseTiming();
    window.Settle(photo);
    written += Seconds(start);
    window.frame.SetCurPage(photo, false);
    state.ResumeTiming();
  }
  state.counters["writer_s"] = written / double(state.iterations());
  state.counters["file_MB"] = double(FileSize(photo->m_szMemFile)) / (1024.0 * 1024.0);
}
BENCHMARK(BM_SwitchAwayFrom24MP)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SwitchBackTo24MP(benchmark::State& state) {
  BENCH_WINDOW window;
  CSEditPage* other = nullptr;
  CSEditPage* const photo = OpenPhotoAfterSmall(window, state, &other);
  if (!photo) return;
  double read = 0;
  for (auto _ : state) {
    state.PauseTiming();
    window.frame.SetCurPage(other, false);
    window.Settle(photo);
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    window.frame.SetCurPage(photo, false);
    double ui = Seconds(start);
    // The reader's time is its own; the page's taking the document in is this thread's.
    while (photo->IsSwapReading()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      const auto deliver = std::chrono::steady_clock::now();
      window.wnd.DeliverAll();
      ui += Seconds(deliver);
    }
    read += Seconds(start);
    state.SetIterationTime(ui);
    if (photo->m_Doc.GetLayerCount() != 1) {
      state.SkipWithError("not read back");
      return;
    }
  }
  state.counters["in_s"] = read / double(state.iterations());
}
BENCHMARK(BM_SwitchBackTo24MP)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Back to the photo's page after_ms after leaving it, its swap file still being written: the
// switch, then what the first input does first (AwaitDocument), which waits for the writer to
// stop at its next band; switch_ms: the switch alone. whole_write_s: the same write left to
// end, measured once in the run.
void BM_SwitchBackDuring24MPWrite(benchmark::State& state) {
  BENCH_WINDOW window;
  CSEditPage* other = nullptr;
  CSEditPage* const photo = OpenPhotoAfterSmall(window, state, &other);
  if (!photo) return;
  window.Settle(other);
  const auto whole = std::chrono::steady_clock::now();
  window.frame.SetCurPage(other, false);
  window.Settle(photo);
  const double wholeSeconds = Seconds(whole);
  window.frame.SetCurPage(photo, false);
  window.Settle(photo);
  double ui = 0, switched = 0;
  for (auto _ : state) {
    window.frame.SetCurPage(other, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(state.range(0)));
    if (!photo->IsSwapWriting() || photo->m_Doc.GetLayerCount() != 1) {
      state.SkipWithError("the write had ended");
      return;
    }
    const auto start = std::chrono::steady_clock::now();
    window.frame.SetCurPage(photo, false);
    switched += Seconds(start);
    photo->AwaitDocument();
    const double seconds = Seconds(start);
    state.SetIterationTime(seconds);
    ui += seconds;
    window.Settle(photo);
    if (photo->m_Doc.GetLayerCount() != 1) {
      state.SkipWithError("the document went");
      return;
    }
  }
  state.counters["switch_ms"] = switched * 1000 / double(state.iterations());
  state.counters["whole_write_s"] = wholeSeconds;
  state.counters["ratio"] = ui / double(state.iterations()) / wholeSeconds;
  state.counters["cores"] = ProcessorCount();
}
BENCHMARK(BM_SwitchBackDuring24MPWrite)
    ->ArgName("after_ms")
    ->Arg(0)
    ->Arg(100)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The photo's page closed as after the close question's Yes. left 0: the page is the current
// one, the album-like small page shown instead. left 1: the page was left right before, its
// swap file still being written, as when the program is closed straight after a switch; the
// close stops the writer at its next band.
void BM_Close24MP(benchmark::State& state) {
  BENCH_WINDOW window;
  CSEditPage* const other = window.bReady ? window.Open(L"other.jpg", AddSmall) : nullptr;
  if (!other) {
    state.SkipWithError("no pages");
    return;
  }
  const bool left = state.range(0) != 0;
  for (auto _ : state) {
    state.PauseTiming();
    CSEditPage* const photo = window.Open(L"photo.jpg", AddPhoto);
    window.Settle(other);
    if (!photo) {
      state.SkipWithError("no page");
      return;
    }
    if (left) window.frame.SetCurPage(other, false);
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    window.Close(photo);
    state.SetIterationTime(Seconds(start));
    window.Settle(other);
  }
}
BENCHMARK(BM_Close24MP)->ArgName("left")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The toolkit's frame window with the main window's cursors.
class CBenchFrame : public CRenderWindowFrame {
 public:
  CBenchFrame() : CRenderWindowFrame(wxS("page_swap_bench")) {}
  wxCursor LoadCursor(const char** xpm) override { return LoadXpmCursor(xpm); }
};

// The tab frame on the toolkit's frame window, as the program has it, without its render thread.
struct TOOLKIT_WINDOW {
  TOOLKIT_WINDOW() {
    if (!StartToolkit()) return;
    wnd = new CBenchFrame;
    // The program's cursors are made on the main window.
    g_pMainWindow = wnd;
    bReady = StartBenchProgram() && wnd->Create() && PlaceTabFrame(wnd, &top, &frame);
  }
  ~TOOLKIT_WINDOW() {
    frame.Free(true);
    g_Tools.Free();
    if (wnd) wnd->Destroy();
    while (!wxTopLevelWindows.IsEmpty()) wxTheApp->ProcessIdle();
  }
  CSEditPage* Open(const wchar_t* name, const std::function<void(CBVDoc&)>& fill) {
    return OpenEditPage(&frame, name, fill);
  }
  void DeliverAll() { wxTheApp->ProcessPendingEvents(); }

  CRenderWindowFrame* wnd = nullptr;
  CMessageSprite top;
  CSTabFrame frame;
  bool bReady = false;
};

// Until neither page's swap writer or reader is at work; the seconds this thread spent
// delivering their ends.
template <class Window>
double DeliverSwapEnds(Window& window, CSEditPage* a, CSEditPage* b) {
  double seconds = 0;
  for (;;) {
    const auto deliver = std::chrono::steady_clock::now();
    window.DeliverAll();
    seconds += Seconds(deliver);
    if (!a->IsSwapWriting() && !a->IsSwapReading() && !b->IsSwapWriting() && !b->IsSwapReading()) return seconds;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Back and forth between two photos' pages, each switch swapping one out and the other in.
template <class Window>
double SwitchBetween24MPPages(Window& window, benchmark::State& state) {
  CSEditPage* const first = window.bReady ? window.Open(L"first.jpg", AddPhoto) : nullptr;
  CSEditPage* const second = first ? window.Open(L"second.jpg", AddPhoto) : nullptr;
  if (!second) {
    state.SkipWithError(window.bReady ? "no pages" : "no window (a display: DISPLAY)");
    return 0;
  }
  DeliverSwapEnds(window, first, second);
  double total = 0, switched = 0;
  for (auto _ : state) {
    CSEditPage* const to = window.frame.GetCurPage() == first ? second : first;
    const auto start = std::chrono::steady_clock::now();
    window.frame.SetCurPage(to, false);
    const double seconds = Seconds(start);
    const double all = seconds + DeliverSwapEnds(window, first, second);
    state.SetIterationTime(all);
    switched += seconds;
    total += all;
  }
  state.counters["switch_ms"] = switched * 1000 / double(state.iterations());
  state.counters["cores"] = ProcessorCount();
  return total / double(state.iterations());
}

double g_dHeadlessSwitch = 0;

void BM_SwitchBetween24MPPagesHeadless(benchmark::State& state) {
  BENCH_WINDOW window;
  g_dHeadlessSwitch = SwitchBetween24MPPages(window, state);
}
BENCHMARK(BM_SwitchBetween24MPPagesHeadless)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4);

void BM_SwitchBetween24MPPagesOnTheToolkitWindow(benchmark::State& state) {
  TOOLKIT_WINDOW window;
  const double seconds = SwitchBetween24MPPages(window, state);
  if (g_dHeadlessSwitch > 0) state.counters["ratio"] = seconds / g_dHeadlessSwitch;
}
BENCHMARK(BM_SwitchBetween24MPPagesOnTheToolkitWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4);
}  // namespace

BENCHMARK_MAIN();
