// The album preview of a 24-megapixel JPEG: from the activation (the photo chosen, decoded,
// popped up) to the first full frame of the photo on a 1920 x 1080 preview, with a render
// thread composing the preview meanwhile; the longest gap between its frames shows whether the
// decode held the render thread back. The pop-up's nine 50-ms steps run on the window's timer,
// which the benchmark advances at once, so the figure is the decode and the first drawing.
// vipsthumbnail --size 2560 of the same file is shown beside it when libvips-tools is
// installed:
//   build/bench/album_preview_bench
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "Application.h"
#include "BenchFolder.h"
#include "CodecPicture.h"
#include "CxImage.h"
#include "FakeRenderWindow.h"
#include "RunCommand.h"
#include "SAlbumPreview.h"
#include "WideString.h"

namespace {
using Clock = std::chrono::steady_clock;

// The photo, in a folder removed at exit.
const std::string& TestFile() {
  static const CBenchFolder folder;
  static std::string file;
  if (file.empty()) {
    CxImage image;
    MakeCodecPicture(image);
    const std::string path = folder.Path("photo.jpg");
    if (!folder.Ready() || !image.Save(path.c_str(), CXIMAGE_FORMAT_JPG)) std::abort();
    file = path;
  }
  return file;
}

// vipsthumbnail's best of three, in seconds; negative when it does not run.
double VipsSeconds() {
  static double best = -2;
  if (best > -2) return best;
  best = -1;
  const std::string out = TestFile() + ".vips.jpg";
  for (int run = 0; run < 3; ++run) {
    const double s = RunSeconds({"vipsthumbnail", "--size", "2560", "-o", out, TestFile()});
    if (s < 0) break;
    best = best < 0 ? s : std::min(best, s);
  }
  std::filesystem::remove(out);
  return best;
}

void BM_PreviewActivationToFirstFrame(benchmark::State& state) {
  CFakeRenderWindow wnd;
  if (!g_App.Init(L"", Utf8ToWide(VELMORA_PROGRAM_DIR).c_str())) {
    state.SkipWithError("no resources");
    return;
  }
  const std::wstring path = Utf8ToWide(TestFile());
  CSAlbumPreview preview;
  const Rect area(0, 0, 1920, 1080);
  if (!preview.Create(nullptr, &wnd, 109, area, 4)) {
    state.SkipWithError("no preview");
    return;
  }
  wnd.AddTopSprite(&preview);
  preview.MoveSprite(area);
  preview.AddItem(path.c_str());
  // The render thread: one frame of the preview after another, as fast as the lock allows.
  std::atomic<bool> stop{false};
  std::atomic<long long> longestGapUs{0};
  std::atomic<int> frames{0};
  std::thread render([&] {
    unsigned int tick = 1;
    auto last = Clock::now();
    while (!stop) {
      {
        CRenderLock lock(&wnd);
        preview.OnRender(++tick);
      }
      ++frames;
      const auto now = Clock::now();
      const long long gap = std::chrono::duration_cast<std::chrono::microseconds>(now - last).count();
      if (gap > longestGapUs) longestGapUs = gap;
      last = now;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  double total = 0;
  for (auto _ : state) {
    longestGapUs = 0;
    const auto start = Clock::now();
    preview.SetCurItem(path.c_str());
    preview.PopupAnimation(Rect(100, 100, 200, 150), preview.CaculateBestFitRect(area), area);
    for (int i = 0; i < CSAlbumPreview::kPopupSteps; ++i) wnd.AdvanceTimers(CSAlbumPreview::kStepMs);
    // The popped-up preview is marked for drawing: a frame begun after now draws the photo.
    const int drawn = frames;
    while (frames < drawn + 2) std::this_thread::yield();
    total += std::chrono::duration<double>(Clock::now() - start).count();
    preview.HideMe();
    wnd.AdvanceTimers(CSAlbumPreview::kStepMs);
  }
  stop = true;
  render.join();
  const double seconds = total / double(state.iterations());
  state.counters["first_frame_ms"] = seconds * 1000;
  state.counters["longest_frame_gap_ms"] = double(longestGapUs.load()) / 1000;
  const double vips = VipsSeconds();
  if (vips < 0) {
    state.SetLabel("vipsthumbnail not run");
    return;
  }
  state.counters["vips_ms"] = vips * 1000;
  state.counters["ours/vips"] = seconds / vips;
}
BENCHMARK(BM_PreviewActivationToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(5);
}  // namespace

BENCHMARK_MAIN();
