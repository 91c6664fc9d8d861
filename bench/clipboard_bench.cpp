// The edit page's copy of a 24-megapixel layer (6000 x 4000, the filter benchmarks' photo):
// the layer dithered to 8 bits, in a band per core, beside the one band it was made in (ratio:
// ours over one band's); the picture copied to the desktop clipboard, beside the toolkit's own
// bitmap object, which encodes the PNG as it is made (ratio: ours over the toolkit's); and the
// picture pasted back into the program. The figure is the calling thread's time, the cores
// counter the cores the run may use. The clipboard's rows need a display (DISPLAY):
//   DISPLAY=:1 taskset -c 2-6 build/bench/clipboard_bench
#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

#include <wx/bitmap.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/image.h>
#include <wx/imagpng.h>

#include "BenchPhoto.h"
#include "BenchToolkit.h"
#include "CPU.h"
#include "Clipboard.h"
#include "ColorSpace.h"
#include "ImageCoreWx.h"
#include "RatioReporter.h"
#include "ToolkitClipboard.h"

namespace {

// The toolkit with the desktop clipboard installed; false without a display.
bool StartClipboard() {
  if (!StartToolkit()) return false;
  SetClipboardBackend(&ToolkitClipboard());
  return true;
}

const CTarnholtImage8& Picture() {
  static CTarnholtImage8 picture;
  if (!picture.m_pBuffer) Photo().DitherTo8Bit(&picture, 1);
  return picture;
}

void BM_DitherTo8Bit24MP(benchmark::State& state) {
  InitImageCore();
  const CTarnholtImage16& photo = Photo();
  CTarnholtImage8 out;
  for (auto _ : state) {
    if (!photo.DitherTo8Bit(&out, 1)) state.SkipWithError("no picture");
  }
  state.counters["cores"] = ProcessorCount();
}
BENCHMARK(BM_DitherTo8Bit24MP)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_DitherOneBand24MP(benchmark::State& state) {
  InitImageCore();
  const CTarnholtImage16& photo = Photo();
  CTarnholtImage8 out;
  out.Create(photo.m_nWidth, photo.m_nHeight);
  for (auto _ : state) CDitheredBands(photo, 1, photo.m_nHeight).Band(0, out.m_pBuffer);
}
BENCHMARK(BM_DitherOneBand24MP)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_CopyPicture24MP(benchmark::State& state) {
  if (!StartClipboard()) return state.SkipWithError("no display");
  CTarnholtImage8 picture;
  picture.DuplicateFrom(&Picture());
  for (auto _ : state) {
    if (!CClipboard::CopyBitmap(&picture)) state.SkipWithError("the clipboard refused the picture");
  }
  state.counters["cores"] = ProcessorCount();
}
BENCHMARK(BM_CopyPicture24MP)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The toolkit's way: the picture made a bitmap and handed over in its own object.
void BM_ToolkitBitmapObject24MP(benchmark::State& state) {
  if (!StartClipboard()) return state.SkipWithError("no display");
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
  for (auto _ : state) {
    wxImage converted;
    if (!ConvertToImage(Picture(), converted, true)) return state.SkipWithError("no image");
    const wxBitmap bitmap(converted, wxBITMAP_SCREEN_DEPTH, 1.0);
    wxClipboardLocker lock;
    if (!lock || !wxTheClipboard->SetData(new wxBitmapDataObject(bitmap))) state.SkipWithError("refused");
  }
  state.counters["cores"] = ProcessorCount();
}
BENCHMARK(BM_ToolkitBitmapObject24MP)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_PastePictureBack24MP(benchmark::State& state) {
  if (!StartClipboard()) return state.SkipWithError("no display");
  CTarnholtImage8 picture;
  picture.DuplicateFrom(&Picture());
  if (!CClipboard::CopyBitmap(&picture)) return state.SkipWithError("the clipboard refused the picture");
  for (auto _ : state) {
    CTarnholtImage8 pasted;
    if (!CClipboard::GetBitmap(&pasted) || pasted.m_nTotalPixel != picture.m_nTotalPixel) {
      state.SkipWithError("nothing pasted");
    }
  }
  state.counters["cores"] = ProcessorCount();
}
BENCHMARK(BM_PastePictureBack24MP)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  RatioReporter reporter(
      Pairs{{"BM_DitherTo8Bit24MP", "BM_DitherOneBand24MP"}, {"BM_CopyPicture24MP", "BM_ToolkitBitmapObject24MP"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
