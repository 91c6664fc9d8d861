// Inpainting of a 12-megapixel synthetic photo (4000 x 3000): a grainy sky gradient over a
// brick wall whose bricks vary in colour. Round holes of radius 40 cover 1 % or 5 % of it;
// every contender reads the same 8-bit picture with the holes painted magenta, and its result
// is scored against the true pixels.
//
//   ours/<share>/<R>: CImageInpainting at R = 8, 32 and 63 on the 16-bit copy of the picture,
//     feathering and extension mode off, as smart erase and the repair tool run it.
//   smart_extend: the smart-extend case: an object over 20 % of the picture, its mask grown by 2
//     pixels, R = 32 in extension mode (over a second here means it belongs under a progress box).
//   gmic/<share>: G'MIC's patch-based inpainting, "inpaint_patch[0] [1],7" (named "inpaint" in
//     G'MIC 2.9), when the gmic command is installed; its time includes starting the process and
//     reading and writing the PNG files.
//   shiftmap/<share>, telea/<share>: OpenCV's cv::xphoto::inpaint with INPAINT_SHIFTMAP (on the
//     picture in Lab) and cv::inpaint with INPAINT_TELEA (radius 3), when libopencv-dev and
//     libopencv-contrib-dev were found at configure time.
// Figures: err, the mean |result - truth| per colour channel over the holes in 8-bit sRGB
// levels (a flat grey fill errs by about 40 here); hole_share, the masked share in percent. Ours
// and OpenCV run on one thread; BM_OursOn/r<R>_<helpers>: ours on the 5 % holes on 1 and on 8
// helpers, with the ratio of the two after the table. A missing peer is skipped, never required.
//
//   build/bench/inpaint_bench
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "BenchPeer.h"
#include "BenchPool.h"
#include "ChannelOP.h"
#include "ColorSpace.h"
#include "Folders.h"
#include "ImageInpainting.h"
#include "RunCommand.h"
#include "WideString.h"

#ifdef VELMORA_HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>
#include <opencv2/xphoto.hpp>
#endif

namespace {

constexpr uint32_t kWidth = 4000, kHeight = 3000;
constexpr int kHoleRadius = 40;
const CPixel8 kMagenta(255, 0, 255, 255);

uint32_t Hash(uint32_t v) {
  v ^= v >> 16;
  v *= 0x7feb352d;
  v ^= v >> 15;
  v *= 0x846ca68b;
  return v ^ (v >> 16);
}

CPixel8 Truth(uint32_t x, uint32_t y) {
  const int grain = int(Detail(x, y) % 9) - 4;
  const auto level = [grain](int v) { return uint8_t(std::clamp(v + grain, 0, 255)); };
  if (y < 1200) return CPixel8(level(90 + int(y) / 16), level(140 + int(y) / 20), level(230 - int(x) / 80), 255);
  // Bricks of 48 x 20 with 3-pixel joints, every other course shifted by half a brick.
  const uint32_t course = (y - 1200) / 20, row = (y - 1200) % 20;
  const uint32_t shifted = x + (course % 2) * 24, column = shifted % 48;
  if (row < 3 || column < 3) return CPixel8(level(200), level(195), level(185), 255);
  const uint32_t tone = Hash(course * 131 + shifted / 48) % 40;
  return CPixel8(level(150 + int(tone)), level(70 + int(tone) / 2), level(50 + int(tone) / 3), 255);
}

struct Scene {
  CTarnholtImage8 truth;
  CTarnholtImage8 picture;  // the truth with magenta holes
  CTarnholtImage16 source;  // the picture as ours reads it
  CChannel8 mask;           // 255 in the holes
  double share = 0;
  std::string picturePath, maskPath;
};

// Holes at fixed pseudo-random places, at least 100 pixels from the edges, until the share is
// reached.
const Scene& GetScene(int percent) {
  static std::map<int, Scene> scenes;
  Scene& scene = scenes[percent];
  if (scene.source.m_pBuffer) return scene;
  InitImageCore();
  scene.truth.Create(kWidth, kHeight);
  for (uint32_t y = 0; y < kHeight; ++y)
    for (uint32_t x = 0; x < kWidth; ++x) scene.truth.PutPixel(x, y, Truth(x, y));
  scene.mask.Create(kWidth, kHeight);
  std::memset(scene.mask.m_pBuffer, 0, scene.mask.m_nBufferSize);
  const uint64_t goal = uint64_t(kWidth) * kHeight * uint64_t(percent) / 100;
  uint64_t masked = 0;
  for (uint32_t n = 1; masked < goal; ++n) {
    const int cx = 100 + int(Hash(n * 2) % (kWidth - 200)), cy = 100 + int(Hash(n * 2 + 1) % (kHeight - 200));
    for (int y = cy - kHoleRadius; y <= cy + kHoleRadius; ++y)
      for (int x = cx - kHoleRadius; x <= cx + kHoleRadius; ++x) {
        if ((x - cx) * (x - cx) + (y - cy) * (y - cy) > kHoleRadius * kHoleRadius) continue;
        uint8_t& m = *scene.mask.GetBuffer(uint32_t(x), uint32_t(y));
        masked += m == 0;
        m = 255;
      }
  }
  scene.share = 100.0 * double(masked) / (double(kWidth) * kHeight);
  scene.picture.DuplicateFrom(&scene.truth);
  for (uint32_t i = 0; i < scene.mask.m_nTotalPixel; ++i)
    if (scene.mask.m_pBuffer[i]) scene.picture.m_pBuffer[i] = kMagenta;
  scene.source.From8Bit(&scene.picture, 1);

  const std::string stem = PrivateTempFolder() + "/inpaint-bench-" + std::to_string(percent);
  scene.picturePath = stem + "-picture.png";
  scene.maskPath = stem + "-mask.png";
  scene.picture.SaveToFile(Utf8ToWide(scene.picturePath).c_str(), false);
  CTarnholtImage8 mask8;
  mask8.Create(kWidth, kHeight);
  for (uint32_t i = 0; i < mask8.m_nTotalPixel; ++i) {
    const uint8_t m = scene.mask.m_pBuffer[i];
    mask8.m_pBuffer[i] = CPixel8(m, m, m, 255);
  }
  mask8.SaveToFile(Utf8ToWide(scene.maskPath).c_str(), false);
  return scene;
}

// Mean |result - truth| per colour channel over the holes, in 8-bit levels; the result is
// 8-bit BGR(A) with the given bytes per pixel.
double HoleError(const Scene& scene, const uint8_t* result, int bytesPerPixel) {
  double sum = 0;
  uint64_t n = 0;
  for (uint32_t i = 0; i < scene.mask.m_nTotalPixel; ++i) {
    if (!scene.mask.m_pBuffer[i]) continue;
    const CPixel8 t = scene.truth.m_pBuffer[i];
    const uint8_t* p = result + size_t(i) * size_t(bytesPerPixel);
    sum += std::abs(p[0] - t.b) + std::abs(p[1] - t.g) + std::abs(p[2] - t.r);
    n += 3;
  }
  return sum / double(n);
}

void Report(benchmark::State& state, const Scene& scene, double err) {
  state.counters["err"] = err;
  state.counters["hole_share"] = scene.share;
}

// Times each run into pDst; false, with the benchmark skipped, when one fails.
bool TimeInpainting(benchmark::State& state, const Scene& scene, CTarnholtImage16* pDst, INPAINT_PARAM param) {
  for (auto _ : state) {
    CImageInpainting inpainting;
    const auto start = std::chrono::steady_clock::now();
    const bool ok = inpainting.RunSynchronously(const_cast<CTarnholtImage16*>(&scene.source), pDst, &param);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (!ok) {
      state.SkipWithError("inpainting failed");
      return false;
    }
  }
  return true;
}

void BM_Ours(benchmark::State& state) {
  const Scene& scene = GetScene(int(state.range(0)));
  CChannel8 mask;
  mask.DuplicateFrom(&scene.mask);
  INPAINT_PARAM param;
  param.m_pMask = &mask;
  param.m_nRadius = int(state.range(1));
  CTarnholtImage16 filled;
  if (!TimeInpainting(state, scene, &filled, param)) return;
  CTarnholtImage8 result;
  filled.To8Bit(&result, 1);
  Report(state, scene, HoleError(scene, reinterpret_cast<const uint8_t*>(result.m_pBuffer), 4));
}
BENCHMARK(BM_Ours)->ArgsProduct({{1, 5}, {8, 32, 63}})->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// The 5 % holes at R = 8 and 32 on one helper and on eight; the eight-helper time over the
// one-helper time is printed after the table.
void BM_OursOn(benchmark::State& state, int radius, int helpers) {
  const Scene& scene = GetScene(5);
  CChannel8 mask;
  mask.DuplicateFrom(&scene.mask);
  INPAINT_PARAM param;
  param.m_pMask = &mask;
  param.m_nRadius = radius;
  CTarnholtImage16 filled;
  PoolScope pool(helpers);
  TimeInpainting(state, scene, &filled, param);
}
BENCHMARK_CAPTURE(BM_OursOn, r8_1helper, 8, 1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK_CAPTURE(BM_OursOn, r8_8helpers, 8, 8)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK_CAPTURE(BM_OursOn, r32_1helper, 32, 1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK_CAPTURE(BM_OursOn, r32_8helpers, 32, 8)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// An ellipse over 20 % of the picture; its mask grown by 2 as smart extend grows the object's.
void BM_SmartExtend(benchmark::State& state) {
  const Scene& scene = GetScene(1);
  CChannel8 object, grown;
  object.Create(kWidth, kHeight);
  const double a = kWidth * 0.2523, b = kHeight * 0.2523;  // pi a b = 0.2 x W x H
  for (uint32_t y = 0; y < kHeight; ++y)
    for (uint32_t x = 0; x < kWidth; ++x) {
      const double dx = (x - kWidth / 2.0) / a, dy = (y - kHeight / 2.0) / b;
      object.Set(x, y, dx * dx + dy * dy <= 1 ? 255 : 0);
    }
  CChannelOP::Expand(&object, &grown, 2);
  INPAINT_PARAM param;
  param.m_pMask = &grown;
  param.m_nRadius = 32;
  param.m_bIgnoreBlank = 1;
  CTarnholtImage16 layer;
  if (!TimeInpainting(state, scene, &layer, param)) return;
  uint64_t masked = 0;
  for (uint32_t i = 0; i < grown.m_nTotalPixel; ++i) masked += grown.m_pBuffer[i] != 0;
  state.counters["object_share"] = 100.0 * double(masked) / (double(kWidth) * kHeight);
}
BENCHMARK(BM_SmartExtend)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_Gmic(benchmark::State& state) {
  const Scene& scene = GetScene(int(state.range(0)));
  const std::string out = PrivateTempFolder() + "/inpaint-bench-gmic-" + std::to_string(state.range(0)) + ".png";
  for (auto _ : state) {
    double seconds = -1;
    for (const char* command : {"inpaint_patch[0]", "inpaint[0]"}) {
      seconds = RunSeconds({"gmic", scene.picturePath, scene.maskPath, command, "[1],7", "output[0]", out});
      if (seconds >= 0) break;
    }
    CTarnholtImage8 result;
    if (seconds < 0 || !result.LoadFile(Utf8ToWide(out).c_str()) || result.m_nWidth != kWidth ||
        result.m_nHeight != kHeight) {
      state.SkipWithError("gmic not installed or failed");
      return;
    }
    state.SetIterationTime(seconds);
    Report(state, scene, HoleError(scene, reinterpret_cast<const uint8_t*>(result.m_pBuffer), 4));
  }
}
BENCHMARK(BM_Gmic)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

#ifdef VELMORA_HAVE_OPENCV
// The picture as 8-bit BGR and the holes as OpenCV's masks: 255 to fill, and for shiftmap its
// inverse (non-zero marks the known pixels).
struct CvScene {
  cv::Mat bgr, holes, known;
};

CvScene MakeCvScene(const Scene& scene) {
  CvScene cv;
  cv::Mat bgra(int(kHeight), int(kWidth), CV_8UC4, const_cast<CPixel8*>(scene.picture.m_pBuffer));
  cv::cvtColor(bgra, cv.bgr, cv::COLOR_BGRA2BGR);
  cv.holes = cv::Mat(int(kHeight), int(kWidth), CV_8UC1, const_cast<uint8_t*>(scene.mask.m_pBuffer)).clone();
  cv::bitwise_not(cv.holes, cv.known);
  return cv;
}

template <class F>
void RunOpenCV(benchmark::State& state, F fill) {
  const Scene& scene = GetScene(int(state.range(0)));
  const CvScene cv = MakeCvScene(scene);
  const int threads = cv::getNumThreads();
  cv::setNumThreads(1);
  cv::Mat out;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    fill(cv, out);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  cv::setNumThreads(threads);
  Report(state, scene, HoleError(scene, out.data, 3));
}

void BM_Shiftmap(benchmark::State& state) {
  RunOpenCV(state, [](const CvScene& cv, cv::Mat& out) {
    cv::Mat lab, filled;
    cv::cvtColor(cv.bgr, lab, cv::COLOR_BGR2Lab);
    cv::xphoto::inpaint(lab, cv.known, filled, cv::xphoto::INPAINT_SHIFTMAP);
    cv::cvtColor(filled, out, cv::COLOR_Lab2BGR);
  });
}
BENCHMARK(BM_Shiftmap)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_Telea(benchmark::State& state) {
  RunOpenCV(state, [](const CvScene& cv, cv::Mat& out) { cv::inpaint(cv.bgr, cv.holes, out, 3, cv::INPAINT_TELEA); });
}
BENCHMARK(BM_Telea)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
#endif

}  // namespace

int main(int argc, char** argv) {
  return RunPoolBenchmarks(argc, argv,
                           {{"BM_OursOn/r8_8helpers", "BM_OursOn/r8_1helper"},
                            {"BM_OursOn/r32_8helpers", "BM_OursOn/r32_1helper"}});
}
