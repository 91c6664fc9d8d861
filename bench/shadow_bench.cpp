// The drop-shadow maker on a 24-megapixel object image (6000 x 4000, a soft-edged disc of
// alpha filling most of it) with the dialog's largest blur (100: radius 80 at scale 4000) and
// offset (20, 20), beside ImageMagick's shadow of the same alpha at a comparable sigma in the
// same run, when convert is there:
//   convert obj.png ( +clone -background black -shadow 50x60+60+60 ) +swap -background none
//           -layers merge +repage out.png
// convert's time includes starting the process and reading and writing the PNG files
// (convert_copy_ms shows a plain convert of the same file), and it runs for minutes; without
// convert on the PATH only our figures are shown.
//
//   build/bench/shadow_bench
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

#include "BenchFolder.h"
#include "BenchPeer.h"
#include "BenchPool.h"
#include "ColorSpace.h"
#include "SimpleShadowMaker.h"
#include "WideString.h"

namespace {
constexpr uint32_t kWidth = 6000, kHeight = 4000;

const CTarnholtImage16& ObjectImage() {
  static CTarnholtImage16 object;
  if (!object.m_pBuffer && object.Create(kWidth, kHeight)) {
    const double cx = kWidth / 2.0, cy = kHeight / 2.0, r = kHeight * 0.45;
    for (uint32_t y = 0; y < kHeight; ++y) {
      for (uint32_t x = 0; x < kWidth; ++x) {
        const double d = std::hypot((x - cx) / 1.4, y - cy);
        const double a = std::clamp((r - d) / 20.0, 0.0, 1.0);
        *object.GetBuffer(x, y) = CPixel16(uint16_t(x * 10), uint16_t(y * 16), 30000, uint16_t(a * 65535));
      }
    }
  }
  return object;
}

// The object as a PNG in a private folder removed at exit, written once; "" when it cannot be.
std::string ObjectPng() {
  static std::string path;
  if (!path.empty()) return path;
  static const CBenchFolder folder;
  CTarnholtImage8 image;
  if (!folder.Ready() || !ObjectImage().To8Bit(&image, 1) ||
      !image.SaveToFile(Utf8ToWide(folder.Path("obj.png")).c_str(), true))
    return "";
  return path = folder.Path("obj.png");
}

void BM_Shadow(benchmark::State& state) {
  InitImageCore();
  const CTarnholtImage16& object = ObjectImage();
  if (!object.m_pBuffer) return state.SkipWithError("out of memory");
  PoolScope pool(int(state.range(0)));
  CSimpleShadowMaker::_PARAM_ p;
  p.m_nBlur = 100;
  p.m_nOpacity = 50;
  p.m_ptOffset = wxPoint(20, 20);
  CTarnholtImage16 shadow;
  bool ok = true;
  const double s = SecondsPerCall(state, [&] {
    CSimpleShadowMaker maker;
    ok = maker.RunSynchronously(const_cast<CTarnholtImage16*>(&object), &shadow, &p) && ok;
  });
  if (!ok) return state.SkipWithError("shadow failed");
  state.counters["ours_ms"] = s * 1000;
  state.counters["shadow_mpx"] = double(shadow.m_nTotalPixel) / 1e6;

  // ImageMagick's sigma 60 and offset 60 stand beside our radius and offset of 80 at scale
  // 4000; one run per process, as its true Gaussian of sigma 60 takes minutes on 24 megapixels.
  static double convertSeconds = -2, copySeconds = -2;
  if (convertSeconds == -2) {
    const std::string png = ObjectPng();
    const std::string out = std::filesystem::path(png).parent_path() / "out.png";
    convertSeconds = png.empty() ? -1
                                 : RunSeconds({"convert", png, "(", "+clone", "-background", "black", "-shadow",
                                                "50x60+60+60", ")", "+swap", "-background", "none", "-layers",
                                                "merge", "+repage", out});
    copySeconds = png.empty() ? -1 : RunSeconds({"convert", png, out});
  }
  if (convertSeconds > 0) {
    state.counters["convert_shadow_ms"] = convertSeconds * 1000;
    state.counters["convert_copy_ms"] = copySeconds * 1000;
    state.counters["ours/convert"] = s / convertSeconds;
  } else {
    state.SetLabel("convert did not run");
  }
}
BENCHMARK(BM_Shadow)->Arg(0)->Arg(-1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
}  // namespace

int main(int argc, char** argv) { return RunPoolBenchmarks(argc, argv); }
