// The album's noise reduction from several shots, on five 24-megapixel (6000 x 4000) shots of
// the synthetic scene of Src/Algorithm/tests/support/TestScene.h with a flat grey patch
// (800 x 800 in the middle), each moved by a known whole-pixel shift and given seeded Gaussian
// noise (sigma 12 on every colour channel). The middle shot is the reference.
//
// BM_AverageShots: ours as the album runs it, in memory: CShakeMap aligns each other shot to the
// reference, CSAlbumPage::MergePhotoToResult adds every shot to the sums, the sums are divided.
// Beside it, in the same binary when libopencv-dev was found, BM_OpenCV_ECCMean:
// cv::findTransformECC (MOTION_AFFINE, 50 iterations or 1e-5, Gaussian 5) of each shot's grey
// to the reference's, cv::warpAffine of the shot onto the reference and the mean of the five.
// BM_ImageMagickMean: "convert SHOT*.png -evaluate-sequence mean OUT.png" on the shots as PNG
// files, which averages them unaligned (its time includes reading and writing the files).
//
// Counters: patch_sd, the flat patch's standard deviation in the result (green, 8-bit levels;
// one shot's is about 12 and five aligned shots give 12 / sqrt 5 = 5.4; a flat patch hides
// misalignment); rms_to_clean, the root mean square difference from the reference rendered
// without noise, where a misaligned mean blurs the scene's detail; shift_err_px, the worst
// distance between a found shift and the true one.
//
//   build/bench/multi_shot_merge_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "BenchFolder.h"
#include "RunCommand.h"
#include "SAlbumPage.h"
#include "ShakeMap.h"
#include "support/TestScene.h"
#ifdef VELMORA_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video.hpp>
#endif

namespace {

constexpr int kW = 6000, kH = 4000, kShots = 5, kReference = kShots / 2;
constexpr int kPatchX = 2600, kPatchY = 1600, kPatchSide = 800;
constexpr double kNoise = 12;
constexpr std::array<std::array<int, 2>, kShots> kShifts = {{{3, -2}, {-4, 1}, {0, 0}, {2, 5}, {-1, -3}}};

SHAKE_MAP Shift(int i) {
  SHAKE_MAP map;
  map.m_dX0 = kShifts[size_t(i)][0];
  map.m_dY0 = kShifts[size_t(i)][1];
  return map;
}

// Shot i as the camera saw it: the scene and the patch moved by its shift; noisy or clean.
void Render(int i, bool noisy, CTarnholtImage8* shot) {
  CTestScene().Render(*shot, kW, kH, Shift(i));
  const int dx = kShifts[size_t(i)][0], dy = kShifts[size_t(i)][1];
  for (int y = kPatchY + dy; y < kPatchY + dy + kPatchSide; ++y) {
    CPixel8* row = shot->GetBuffer(0, uint32_t(y));
    for (int x = kPatchX + dx; x < kPatchX + dx + kPatchSide; ++x) row[x] = CPixel8(134, 128, 122, 255);
  }
  if (!noisy) return;
  std::mt19937 random(uint32_t(1000 + i));
  std::normal_distribution<double> noise(0, kNoise);
  const auto add = [&](uint8_t v) { return uint8_t(std::clamp(std::lround(v + noise(random)), 0L, 255L)); };
  for (uint32_t p = 0; p < shot->m_nTotalPixel; ++p) {
    CPixel8& c = shot->m_pBuffer[p];
    c = CPixel8(add(c.r), add(c.g), add(c.b), 255);
  }
}

const CTarnholtImage8& Shot(int i) {
  static CTarnholtImage8 shots[kShots];
  if (!shots[i].m_pBuffer) Render(i, true, &shots[i]);
  return shots[i];
}

// The reference without noise: what a perfect merge would give.
const CTarnholtImage8& Clean() {
  static CTarnholtImage8 clean;
  if (!clean.m_pBuffer) Render(kReference, false, &clean);
  return clean;
}

// The root mean square of the difference from the clean reference (green, every third pixel
// of every third row, 16 pixels in from the edges): misalignment shows here, noise too.
template <class Green>
double ErrorToClean(const Green& green) {
  double squares = 0;
  int n = 0;
  for (int y = 16; y < kH - 16; y += 3) {
    for (int x = 16; x < kW - 16; x += 3) {
      const double d = green(x, y) - Clean().GetPixel(uint32_t(x), uint32_t(y)).g;
      squares += d * d;
      ++n;
    }
  }
  return std::sqrt(squares / n);
}

// The standard deviation of the patch's inside (10 pixels in from its edges) in reference
// coordinates; green(x, y) reads a result.
template <class Green>
double PatchDeviation(const Green& green) {
  double sum = 0, squares = 0;
  int n = 0;
  for (int y = kPatchY + 10; y < kPatchY + kPatchSide - 10; ++y) {
    for (int x = kPatchX + 10; x < kPatchX + kPatchSide - 10; ++x) {
      const double g = green(x, y);
      sum += g;
      squares += g * g;
      ++n;
    }
  }
  const double mean = sum / n;
  return std::sqrt(std::max(0.0, squares / n - mean * mean));
}

double ShiftError(int i, double foundX, double foundY) {
  const double tx = kShifts[size_t(i)][0] - kShifts[kReference][0], ty = kShifts[size_t(i)][1] - kShifts[kReference][1];
  return std::hypot(foundX - tx, foundY - ty);
}

void BM_AverageShots(benchmark::State& state) {
  for (int i = 0; i < kShots; ++i) Shot(i);
  MERGE_SUMS sums;
  double worst = 0;
  bool ok = true;
  for (auto _ : state) {
    std::vector<SHAKE_MAP> maps(kShots);
    worst = 0;
    for (int i = 0; i < kShots; ++i) {
      if (i == kReference) continue;
      CShakeMap aligner;
      CShakeMap::SHAKE_MAP_PARAM param;
      param.m_pReference = const_cast<CTarnholtImage8*>(&Shot(kReference));
      param.m_pImage = const_cast<CTarnholtImage8*>(&Shot(i));
      ok = aligner.RunSynchronously(nullptr, nullptr, &param) && ok;
      maps[size_t(i)] = aligner.m_MapData.m_Map;
      worst = std::max(worst, ShiftError(i, maps[size_t(i)].m_dX0, maps[size_t(i)].m_dY0));
    }
    sums.nWidth = kW;
    sums.nHeight = kH;
    sums.rgbn.assign(size_t(kW) * kH * 4, 0);
    for (int i = 0; i < kShots; ++i) CSAlbumPage::MergePhotoToResult(&sums, &Shot(i), maps[size_t(i)]);
    for (size_t p = 0; p < sums.rgbn.size(); p += 4) {
      const uint32_t n = sums.rgbn[p + 3];
      for (size_t c = 0; c < 3; ++c) sums.rgbn[p + c] = n ? sums.rgbn[p + c] / n : 0;
    }
  }
  if (!ok) state.SkipWithError("an alignment failed");
  state.counters["shift_err_px"] = worst;
  const auto green = [&](int x, int y) { return double(sums.rgbn[(size_t(y) * kW + x) * 4 + 1]); };
  state.counters["patch_sd"] = PatchDeviation(green);
  state.counters["rms_to_clean"] = ErrorToClean(green);
}
BENCHMARK(BM_AverageShots)->Unit(benchmark::kMillisecond)->Iterations(1);

#ifdef VELMORA_HAVE_OPENCV
cv::Mat Bgra(const CTarnholtImage8& photo) {
  return cv::Mat(int(photo.m_nHeight), int(photo.m_nWidth), CV_8UC4, photo.m_pBuffer);
}

void BM_OpenCV_ECCMean(benchmark::State& state) {
  for (int i = 0; i < kShots; ++i) Shot(i);
  cv::Mat reference;
  cv::cvtColor(Bgra(Shot(kReference)), reference, cv::COLOR_BGRA2GRAY);
  cv::Mat mean;
  double worst = 0;
  for (auto _ : state) {
    cv::Mat sum = cv::Mat::zeros(kH, kW, CV_32FC4);
    worst = 0;
    for (int i = 0; i < kShots; ++i) {
      if (i == kReference) {
        cv::accumulate(Bgra(Shot(i)), sum);
        continue;
      }
      cv::Mat grey, warped;
      cv::cvtColor(Bgra(Shot(i)), grey, cv::COLOR_BGRA2GRAY);
      cv::Mat warp = cv::Mat::eye(2, 3, CV_32F);
      cv::findTransformECC(reference, grey, warp, cv::MOTION_AFFINE,
                           cv::TermCriteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 50, 1e-5), cv::noArray(), 5);
      worst = std::max(worst, ShiftError(i, warp.at<float>(0, 2), warp.at<float>(1, 2)));
      cv::warpAffine(Bgra(Shot(i)), warped, warp, cv::Size(kW, kH), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP);
      cv::accumulate(warped, sum);
    }
    sum.convertTo(mean, CV_8UC4, 1.0 / kShots);
  }
  state.counters["shift_err_px"] = worst;
  const auto green = [&](int x, int y) { return double(mean.at<cv::Vec4b>(y, x)[1]); };
  state.counters["patch_sd"] = PatchDeviation(green);
  state.counters["rms_to_clean"] = ErrorToClean(green);
}
BENCHMARK(BM_OpenCV_ECCMean)->Unit(benchmark::kMillisecond)->Iterations(1);
#endif

// A private folder for the shots as files; removed at exit.
const CBenchFolder& PeerFolder() {
  static const CBenchFolder folder;
  return folder;
}

void BM_ImageMagickMean(benchmark::State& state) {
  if (!PeerFolder().Ready()) {
    state.SkipWithError("no folder for the shots");
    return;
  }
  std::vector<std::string> args = {"convert"};
  for (int i = 0; i < kShots; ++i) {
    const std::string path = PeerFolder().Path("SHOT" + std::to_string(i) + ".png");
    if (!Shot(i).SaveToFile(std::wstring(path.begin(), path.end()).c_str(), false)) {
      state.SkipWithError("a shot could not be written");
      return;
    }
    args.push_back(path);
  }
  const std::string out = PeerFolder().Path("OUT.png");
  for (const char* a : {"-evaluate-sequence", "mean"}) args.push_back(a);
  args.push_back(out);
  for (auto _ : state) {
    const double seconds = RunSeconds(args);
    if (seconds < 0) {
      state.SkipWithError("ImageMagick's convert is not installed or failed");
      return;
    }
    state.SetIterationTime(seconds);
  }
  CTarnholtImage8 mean;
  if (!mean.LoadFile(std::wstring(out.begin(), out.end()).c_str()) || int(mean.m_nWidth) != kW) {
    state.SkipWithError("the mean could not be read");
    return;
  }
  const auto green = [&](int x, int y) { return double(mean.GetPixel(uint32_t(x), uint32_t(y)).g); };
  state.counters["patch_sd"] = PatchDeviation(green);
  state.counters["rms_to_clean"] = ErrorToClean(green);
}
BENCHMARK(BM_ImageMagickMean)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
