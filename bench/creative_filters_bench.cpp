// The creative filters on generated photos: the pencil sketch on 12 megapixels (4000 x 3000) at
// the finest step 4, the old-photo effect on 24 megapixels (6000 x 4000) with every part on,
// and the diffuse glow on 24 megapixels at the dialog's largest radius (the shorter side x
// 250 / 300, 3333 pixels), each on one thread (0 helpers) and on the helper pool (one helper
// per processor).
//
// Peers, each only when it is there: OpenCV's pencilSketch in this binary (8-bit, when
// libopencv-dev was found at configure time), ImageMagick's convert ("-sketch 0x20+120" beside
// the sketch, "-sepia-tone 80% +noise Gaussian -vignette 0x40" beside the old photo) and GEGL's
// softglow beside the glow. The commands' times include starting the process and the file
// input and output (convert_copy_ms shows a plain convert of the same file).
//
//   build/bench/creative_filters_bench
#include <chrono>
#include <filesystem>

#include "AddSomething.h"
#include "BenchPeer.h"
#include "BenchPhoto.h"
#include "BenchPool.h"
#include "ColorSpace.h"
#include "DiffuseFilter.h"
#include "SketchSim.h"

#ifdef VELMORA_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>
#endif

namespace {
int Helpers(benchmark::State& state) { return int(state.range(0)); }

void BM_Sketch(benchmark::State& state) {
  InitImageCore();
  const CTarnholtImage16& photo = Photo12();
  if (!photo.m_pBuffer) return state.SkipWithError("out of memory");
  PoolScope pool(Helpers(state));
  CSketchSim::_PARAM_ p;
  p.m_nStep = 4;
  p.m_nSmooth = 2;
  CTarnholtImage16 result;
  bool ok = true;
  const double s = SecondsPerCall(state, [&] {
    CSketchSim sketch;
    ok = sketch.RunSynchronously(const_cast<CTarnholtImage16*>(&photo), &result, &p) && ok;
  });
  if (!ok) return state.SkipWithError("sketch failed");
  state.counters["ours_ms"] = s * 1000;
#ifdef VELMORA_HAVE_OPENCV
  CTarnholtImage8 shown;
  if (photo.To8Bit(&shown, 1)) {
    cv::Mat bgra(int(kPhoto12Height), int(kPhoto12Width), CV_8UC4, shown.m_pBuffer), bgr, grey, colour;
    cv::cvtColor(bgra, bgr, cv::COLOR_BGRA2BGR);
    const auto start = std::chrono::steady_clock::now();
    cv::pencilSketch(bgr, grey, colour, 60, 0.07f, 0.02f);
    const double cvSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["opencv_ms"] = cvSeconds * 1000;
    state.counters["ours/opencv"] = s / cvSeconds;
  }
#endif
  if (PeerReady(state, "sketch.v", photo.m_pBuffer, photo.m_nBufferSize, kPhoto12Width, kPhoto12Height, 4, "ushort",
                "rgb16"))
    ReportConvert(state, s, "sketch", "sketch.v", {"-sketch", "0x20+120"}, "out.png");
}
BENCHMARK(BM_Sketch)->Arg(0)->Arg(-1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_OldPhoto(benchmark::State& state) {
  InitImageCore();
  const CTarnholtImage16& photo = Photo();
  if (!photo.m_pBuffer) return state.SkipWithError("out of memory");
  CAddSomething::_PARAM_ p;
  p.m_nFade = 60;
  p.m_nGrain = 20;
  p.m_nScratch = 30;
  p.m_nDarkCorner = 50;
  p.m_ptCenter = {50, 50};
  CTarnholtImage16 result;
  bool ok = true;
  const double s = SecondsPerCall(state, [&] {
    CAddSomething old;
    ok = old.RunSynchronously(const_cast<CTarnholtImage16*>(&photo), &result, &p) && ok;
  });
  if (!ok) return state.SkipWithError("old photo failed");
  state.counters["ours_ms"] = s * 1000;
  if (PeerReady(state, "photo.v", photo.m_pBuffer, photo.m_nBufferSize, kPhotoWidth, kPhotoHeight, 4, "ushort",
                "rgb16"))
    ReportConvert(state, s, "old_photo", "photo.v", {"-sepia-tone", "80%", "+noise", "Gaussian", "-vignette", "0x40"},
                  "out.png");
}
BENCHMARK(BM_OldPhoto)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// GEGL's softglow on a PNG of the photo, once; negative when gegl is missing or fails.
double GeglSoftglowSeconds() {
  static const double seconds = [] {
    CPeer& peer = CPeer::Get();
    const std::string png = peer.Path("in.png");
    if (!std::filesystem::exists(png) && RunSeconds({"vips", "copy", peer.Path("photo.v"), png}) < 0) return -1.0;
    return RunSeconds({"gegl", png, "-o", peer.Path("glow.png"), "--", "gegl:softglow"});
  }();
  return seconds;
}

void BM_DiffuseGlow(benchmark::State& state) {
  InitImageCore();
  const CTarnholtImage16& photo = Photo();
  if (!photo.m_pBuffer) return state.SkipWithError("out of memory");
  PoolScope pool(Helpers(state));
  CDiffuseFilter::_PARAM_ p;
  p.m_dRadius = std::min(kPhotoWidth, kPhotoHeight) * 250 / 300.0;
  p.m_nAmount = 35;
  CTarnholtImage16 result;
  bool ok = true;
  const double s = SecondsPerCall(state, [&] {
    CDiffuseFilter glow;
    ok = glow.RunSynchronously(const_cast<CTarnholtImage16*>(&photo), &result, &p) && ok;
  });
  if (!ok) return state.SkipWithError("glow failed");
  state.counters["ours_ms"] = s * 1000;
  if (!PeerReady(state, "photo.v", photo.m_pBuffer, photo.m_nBufferSize, kPhotoWidth, kPhotoHeight, 4, "ushort",
                 "rgb16"))
    return;
  if (const double gegl = GeglSoftglowSeconds(); gegl > 0) {
    state.counters["gegl_softglow_ms"] = gegl * 1000;
    state.counters["ours/gegl_softglow"] = s / gegl;
  }
}
BENCHMARK(BM_DiffuseGlow)->Arg(0)->Arg(-1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
}  // namespace

int main(int argc, char** argv) { return RunPoolBenchmarks(argc, argv); }
