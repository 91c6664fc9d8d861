// The batch dialog over 50 generated 12-megapixel JPEG photos (4000 x 3000): each one loaded,
// resized to a long side of 3000, given a tone curve and sharpened on the algorithm thread,
// then written as JPEG at quality 90, the run driven through the dialog as the user starts it.
// Beside it ImageMagick's "mogrify -path OUT -resize 3000x3000 -unsharp 0x1 -quality 90" on the
// same files, one process for all of them. The counter photos_per_min is photos per minute:
//   build/bench/batch_bench
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <wx/init.h>

#include "AlgorithmThread.h"
#include "Application.h"
#include "BatchDlg.h"
#include "BenchFolder.h"
#include "BenchPeer.h"
#include "Curve.h"
#include "CurveFactory.h"
#include "FakeRenderWindow.h"
#include "GlobalData.h"
#include "ImageSize.h"
#include "RatioReporter.h"
#include "RunCommand.h"
#include "Sharpen.h"
#include "TestAlgorithmThread.h"
#include "WideString.h"

namespace fs = std::filesystem;

namespace {
constexpr int kPhotos = 50;
constexpr uint32_t kWidth = 4000, kHeight = 3000;
constexpr int kLongSide = 3000, kQuality = 90;

// The run's photos, outputs and the program's own data and cache folders, removed at exit.
const CBenchFolder& RunFolder() {
  // Built on the first call, which main makes before it registers its exit handler. Exit work runs
  // in reverse order, so that handler comes first and the folder's destructor after it.
  static const CBenchFolder folder;
  return folder;
}

fs::path Folder() { return RunFolder().Root(); }

// The photos, written once per process; empty when they cannot be made.
const std::vector<std::string>& Photos() {
  // The lambda runs on the first call only, and its result is kept even when it is empty. One
  // failed attempt therefore makes both benchmarks skip.
  static std::vector<std::string> paths = [] {
    std::vector<std::string> out;
    fs::create_directories(Folder() / "in");
    CTarnholtImage8 photo;
    if (!photo.Create(kWidth, kHeight)) return out;
    for (uint32_t y = 0; y < kHeight; ++y)
      for (uint32_t x = 0; x < kWidth; ++x) {
        // The detail adds 0 to 31 to a gradient of at most 199, so a channel peaks at 230 and
        // can't wrap in its 8 bits. At x = 3999 red is 199 + d.
        const uint32_t d = Detail(x, y) & 31;
        photo.PutPixel(x, y, CPixel8(uint8_t(x * 200 / kWidth + d), uint8_t(y * 200 / kHeight + d),
                                     uint8_t((x + y) * 100 / (kWidth + kHeight) + d), 255));
      }
    const std::string first = (Folder() / "in" / "photo00.jpg").string();
    if (!photo.SaveToFile(Utf8ToWide(first).c_str(), false)) return out;
    out.push_back(first);
    // Only photo00 is encoded; the other 49 are byte copies of it, so every photo carries the same
    // decoding and filtering load.
    for (int i = 1; i < kPhotos; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "photo%02d.jpg", i);
      const fs::path path = Folder() / "in" / name;
      std::error_code ec;
      // A failed copy drops the whole list, not just this entry, so no benchmark runs on fewer
      // than 50 photos.
      if (!fs::copy_file(first, path, ec)) return std::vector<std::string>();
      out.push_back(path.string());
    }
    return out;
  }();
  return paths;
}

std::vector<uint8_t> CurveBytes() {
  // The curve record points into this table, and static storage keeps that address valid after the
  // return. Each call refills it with the same curve.
  static std::vector<unsigned short> table(65536);
  CCurveFactory::MakeGammaCurve(table.data(), 0.8);
  CCurve::_PARAM_ curve;
  curve.m_nCurveSize = 65536;
  curve.m_pwCurve = table.data();
  return CCurve::StoredBytes(curve);
}

std::vector<uint8_t> SharpenBytes() {
  static std::vector<unsigned short> table(65536);
  // An identity response: entry i holds i, up to 65535, the largest value the type takes.
  for (size_t i = 0; i < table.size(); ++i) table[i] = uint16_t(i);
  CSharpen::_PARAM_ sharpen;
  sharpen.m_dRadius = 1.0;
  sharpen.m_nAmount = 50;
  sharpen.m_pwResponse = table.data();
  return CSharpen::StoredBytes(sharpen);
}

std::shared_ptr<CAutoSchemeSteps> Scheme() {
  auto steps = std::make_shared<CAutoSchemeSteps>();
  CImageSize::_PARAM_ resize = CImageSize::DefaultParam();
  resize.nWidth = resize.nHeight = kLongSide;
  resize.nMethod = CImageSize::METHOD_BICUBIC;
  resize.nSizeType = 3;
  resize = resize.StoredCopy();
  const std::vector<uint8_t> curve = CurveBytes(), sharpen = SharpenBytes();
  // The steps are listed in the order resize, curve, sharpen, so the later two have the reduced
  // picture to work on.
  steps->m_rgSteps = {AUTO_STEP::Make(12, &resize, sizeof resize),
                      AUTO_STEP::Make(22, curve.data(), uint32_t(curve.size())),
                      AUTO_STEP::Make(25, sharpen.data(), uint32_t(sharpen.size()))};
  return steps;
}

void BM_BatchDialog(benchmark::State& state) {
  const std::vector<std::string>& photos = Photos();
  if (photos.size() != size_t(kPhotos)) return state.SkipWithError("the photos could not be written");
  CFakeRenderWindow wnd;
  if (!g_App.Init(L"", Utf8ToWide(VELMORA_PROGRAM_DIR).c_str())) return state.SkipWithError("no resources");
  CAlgorithmThread* thread = StartTestAlgorithmThread(wnd, -1);
  if (!thread) return state.SkipWithError("no algorithm thread");
  const std::string out = (Folder() / "out").string();
  int done = 0;
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    // Each run starts with an empty output folder. The clock is already running, so this reset and
    // the dialog's setup count in the time.
    fs::remove_all(out);
    fs::create_directories(out);
    CBatchDlg dialog;
    if (!dialog.Create(L"IDD_DLG_BATCH", Rect()) || !dialog.OnInitDialog()) {
      state.SkipWithError("no dialog");
      // Leaves the loop instead of returning, so the algorithm thread is still stopped below.
      break;
    }
    dialog.m_Steps = Scheme();
    dialog.m_JpegParam.m_nQuality = kQuality;
    dialog.m_bOrgPath = 0;
    dialog.m_strSavePath = Utf8ToWide(out).c_str();
    dialog.UpdateData(false);
    for (const std::string& path : photos) {
      BATCH_FILE file;
      std::wcscpy(file.m_szPath, Utf8ToWide(path).c_str());
      std::wcscpy(file.m_szName, L"photo");
      dialog.m_rgFiles.push_back(std::move(file));
    }
    dialog.OnOK();
    // Stands in for the event loop: wait until the algorithm thread is idle, deliver what the
    // window has queued, and repeat until the dialog clears its running flag.
    while (dialog.m_bRunning) {
      thread->WaitWhileBusy();
      wnd.DeliverAll();
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Reset for each run, so the check after the loop judges the last one.
    done = 0;
    for (const BATCH_FILE& f : dialog.m_rgFiles) done += f.m_nStatus == BATCH_FILE::STATUS_DONE;
  }
  StopTestAlgorithmThread(thread);
  if (done != kPhotos) return state.SkipWithError("not every photo was written");
  // Photos over all runs, scaled to a minute: one run of 50 photos in 100 seconds gives 30.
  state.counters["photos_per_min"] = kPhotos * 60.0 * double(state.iterations()) / seconds;
}

void BM_BatchMogrify(benchmark::State& state) {
  const std::vector<std::string>& photos = Photos();
  if (photos.size() != size_t(kPhotos)) return state.SkipWithError("the photos could not be written");
  const std::string out = (Folder() / "mogrify").string();
  fs::create_directories(out);
  // Without -path mogrify would overwrite its inputs, which both benchmarks share. The 3000x3000
  // geometry is a box that keeps proportions, so 4000 x 3000 becomes 3000 x 2250.
  std::vector<std::string> args = {"mogrify", "-path", out, "-resize", "3000x3000", "-unsharp", "0x1", "-quality", "90"};
  args.insert(args.end(), photos.begin(), photos.end());
  const double seconds = RunSeconds(args);
  if (seconds < 0) return state.SkipWithError("mogrify did not run");
  // The command has already run once, before the loop; the loop only reports that measured time.
  for (auto _ : state) state.SetIterationTime(seconds);
  state.counters["photos_per_min"] = kPhotos * 60.0 / seconds;
}

// Real time, because the filters run on another thread, whose work the main thread's CPU time
// would leave out.
BENCHMARK(BM_BatchDialog)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_BatchMogrify)->Unit(benchmark::kSecond)->Iterations(1)->UseManualTime();
}  // namespace

int main(int argc, char** argv) {
  wxInitializer wx;
  if (!RunFolder().Ready()) return 1;
  // Done before any benchmark initialises the application, so its data goes into the run's folder.
  RunFolder().HoldProgramData();
  // The program's data lets go of its folders before they are removed.
  std::atexit([] { g_Data.Free(); });
  benchmark::Initialize(&argc, argv);
  // Initialize has removed the flags it knows from argv; whatever is left ends the program before
  // any photo is made.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter(std::vector<std::pair<std::string, std::string>>{{"BM_BatchDialog", "BM_BatchMogrify"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
