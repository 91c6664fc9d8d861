// Lens deblurring with the shipped focus network.
//   BM_Deblur12MP/2 and /8: a 12 MP picture through CNNDeLensBlur with 2 and 8 helpers, against
//     the 30 s target on 2 cores, with the network's multiply-adds per pixel.
//   BM_DeblurSynthetic/1..3: the held-out synthetic set at that disc radius as one mosaic of
//     96 x 96 tiles: the luminance PSNR gain (mean over the tiles, without their borders) and time
//     of ours, of G'MIC's Richardson-Lucy deconvolution ("gmic in.png deblur_richardsonlucy 2
//     cut 0,255 output out.png": sigma 2, 50 iterations, Gaussian kernel, cut to 8-bit values,
//     since values beyond 255 would make it write a 16-bit file) and of ImageMagick's "convert
//     in.png -adaptive-sharpen 0x2 out.png". The peers' times include starting the process and
//     the PNG files; a peer that is not installed is left out.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "BenchPool.h"
#include "ColorSpace.h"
#include "FocusTrainer.h"
#include "Folders.h"
#include "NNAlgorithm.h"
#include "RunCommand.h"
#include "WideString.h"

namespace {

constexpr int kTile = 96, kColumns = 6, kRows = 4, kBorder = 8;

const std::wstring& NetworkPath() {
  static const std::wstring path = Utf8ToWide((std::filesystem::path(VELMORA_PROGRAM_DIR) / "NN" / "focus.nnm").c_str());
  return path;
}

void Grey(CTarnholtImage16* image, uint32_t x, uint32_t y, uint8_t v) {
  const uint16_t linear = g_sRGB[v];
  *image->GetBuffer(x, y) = CPixel16(linear, linear, linear);
}

std::vector<uint8_t> Luminance(const CTarnholtImage16& image) {
  std::vector<uint8_t> out(image.m_nTotalPixel);
  for (uint32_t i = 0; i < image.m_nTotalPixel; ++i) out[i] = g_sRGBTab[image.m_pBuffer[i].GetGray2()];
  return out;
}

// Mean PSNR over the tiles of a mosaic's luminance against the sharp tiles.
double MeanTilePSNR(const std::vector<uint8_t>& mosaic, const std::vector<FOCUS_SAMPLE>& tiles) {
  const int w = kTile * kColumns;
  double sum = 0;
  std::vector<uint8_t> tile(size_t(kTile) * kTile);
  for (int t = 0; t < int(tiles.size()); ++t) {
    const int x0 = (t % kColumns) * kTile, y0 = (t / kColumns) * kTile;
    for (int y = 0; y < kTile; ++y) {
      for (int x = 0; x < kTile; ++x) tile[size_t(y) * kTile + x] = mosaic[size_t(y0 + y) * w + x0 + x];
    }
    sum += FocusPSNR(tiles[size_t(t)].sharp.data(), tile.data(), kTile, kTile, kBorder);
  }
  return sum / double(tiles.size());
}

void BM_Deblur12MP(benchmark::State& state) {
  CNNDeLensBlur deblur;
  if (!deblur.LoadNetwork(NetworkPath().c_str())) {
    state.SkipWithError("cannot read NN/focus.nnm");
    return;
  }
  // The held-out scenes at radius 2, tiled over the picture.
  std::vector<FOCUS_SAMPLE> tiles;
  for (int i = 0; i < 12; ++i) tiles.push_back(MakeFocusSample(kFocusHeldOutSeed, i, kTile, kTile, 2));
  CTarnholtImage16 photo, out;
  photo.Create(4000, 3000);
  for (uint32_t y = 0; y < photo.m_nHeight; ++y) {
    for (uint32_t x = 0; x < photo.m_nWidth; ++x) {
      const FOCUS_SAMPLE& t = tiles[(x / kTile + 5 * (y / kTile)) % tiles.size()];
      Grey(&photo, x, y, t.blurred[(y % kTile) * kTile + x % kTile]);
    }
  }
  PoolScope pool(int(state.range(0)));
  for (auto _ : state) {
    if (!deblur.RunSynchronously(&photo, &out, nullptr)) state.SkipWithError("deblurring failed");
  }
  state.counters["target_s"] = 30;
  state.counters["multiply_adds_per_pixel"] = double(FocusMultiplyAdds(deblur.m_Network));
}
BENCHMARK(BM_Deblur12MP)->Arg(2)->Arg(8)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

// A peer's run on the mosaic file: its gain and time as counters, or nothing when it cannot run.
void ReportPeerGain(benchmark::State& state, const std::string& name, std::vector<std::string> args,
                    const std::string& result, const std::vector<FOCUS_SAMPLE>& tiles, double before) {
  const double seconds = RunSeconds(args);
  CTarnholtImage8 out8;
  CTarnholtImage16 out;
  if (seconds < 0 || !out8.LoadFile(Utf8ToWide(result).c_str()) || out8.m_nWidth != kTile * kColumns ||
      !out.Create(out8.m_nWidth, out8.m_nHeight)) {
    return;
  }
  for (uint32_t y = 0; y < out8.m_nHeight; ++y) {
    for (uint32_t x = 0; x < out8.m_nWidth; ++x) Grey(&out, x, y, uint8_t(out8.GetPixel(x, y).GetGray2()));
  }
  state.counters[name + "_gain_dB"] = MeanTilePSNR(Luminance(out), tiles) - before;
  state.counters[name + "_ms"] = seconds * 1000;
}

void BM_DeblurSynthetic(benchmark::State& state) {
  const float radius = float(state.range(0));
  CNNDeLensBlur deblur;
  if (!deblur.LoadNetwork(NetworkPath().c_str())) {
    state.SkipWithError("cannot read NN/focus.nnm");
    return;
  }
  std::vector<FOCUS_SAMPLE> tiles;
  for (int i = 0; i < kColumns * kRows; ++i) tiles.push_back(MakeFocusSample(kFocusHeldOutSeed, i, kTile, kTile, radius));
  CTarnholtImage16 mosaic, out;
  mosaic.Create(kTile * kColumns, kTile * kRows);
  for (int t = 0; t < int(tiles.size()); ++t) {
    for (int y = 0; y < kTile; ++y) {
      for (int x = 0; x < kTile; ++x) {
        Grey(&mosaic, uint32_t((t % kColumns) * kTile + x), uint32_t((t / kColumns) * kTile + y),
             tiles[size_t(t)].blurred[size_t(y) * kTile + x]);
      }
    }
  }
  PoolScope pool(2);
  for (auto _ : state) {
    if (!deblur.RunSynchronously(&mosaic, &out, nullptr)) state.SkipWithError("deblurring failed");
  }
  const double before = MeanTilePSNR(Luminance(mosaic), tiles);
  state.counters["input_dB"] = before;
  state.counters["ours_gain_dB"] = MeanTilePSNR(Luminance(out), tiles) - before;

  const std::string folder = PrivateTempFolder();
  const std::string in = folder + "/deblur-bench-in.png";
  CTarnholtImage8 mosaic8;
  if (!mosaic.To8Bit(&mosaic8, 1) || !mosaic8.SaveToFile(Utf8ToWide(in).c_str(), false)) return;
  const std::string gmic = folder + "/deblur-bench-gmic.png", magick = folder + "/deblur-bench-convert.png";
  ReportPeerGain(state, "gmic_rl", {"gmic", in, "deblur_richardsonlucy", "2", "cut", "0,255", "output", gmic}, gmic, tiles, before);
  ReportPeerGain(state, "convert_adaptive", {"convert", in, "-adaptive-sharpen", "0x2", magick}, magick, tiles, before);
  std::filesystem::remove(in);
  std::filesystem::remove(gmic);
  std::filesystem::remove(magick);
}
BENCHMARK(BM_DeblurSynthetic)->DenseRange(1, 3)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  InitImageCore();
  return RunPoolBenchmarks(argc, argv);
}
