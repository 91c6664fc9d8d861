// 24-megapixel colour conversion and fast resampling, beside libvips when its command-line tool
// is installed (libvips-tools; never required).
//
// libvips runs as a command on files in its own format, so its figures include the start of
// the process and the file input and output; "vips copy" of the same file is shown beside them
// for scale (vips_copy_ms). Each peer figure is the best of three runs, once with vips's default
// threads (vips_ms) and once with one thread (vips1_ms); ours run on one thread. ours/vips is
// our time per call divided by theirs.
//
//   build/bench/colour_bench
#include "BenchPeer.h"
#include "Channel.h"
#include "ColorSpace.h"
#include "Resample.h"

namespace {
constexpr uint32_t kWidth = 6000, kHeight = 4000;

void BM_LinearToSRGB8(benchmark::State& state) {
  InitImageCore();
  CTarnholtImage16 src;
  src.Create(kWidth, kHeight);
  for (uint32_t y = 0; y < kHeight; ++y)
    for (uint32_t x = 0; x < kWidth; ++x) {
      const uint32_t d = Detail(x, y) & 4095;
      src.PutPixel(x, y, CPixel16(uint16_t(x * 10 + d), uint16_t(y * 16 + d), uint16_t((x + y) * 6), 65535));
    }
  CTarnholtImage8 dst;
  const double ours = SecondsPerCall(state, [&] { benchmark::DoNotOptimize(src.To8Bit(&dst, 1)); });
  state.SetItemsProcessed(int64_t(state.iterations()) * src.m_nTotalPixel);
  // Two vips operations come near: 16-bit RGBA to 8-bit sRGB (same data, but vips's 16-bit
  // RGB is already gamma-coded, so it only drops the low byte), and linear-light float scRGB
  // through the sRGB curve (the same work, on float samples).
  if (!PeerReady(state, "rgb16.v", src.m_pBuffer, src.m_nBufferSize, kWidth, kHeight, 4, "ushort", "rgb16")) return;
  ReportPeer(state, ours, "vips", "rgb16.v", "colourspace", {"srgb"});
  std::vector<float> linear(size_t(src.m_nTotalPixel) * 3);
  for (uint32_t i = 0; i < src.m_nTotalPixel; ++i) {
    linear[size_t(i) * 3] = float(src.m_pBuffer[i].r / 65536.0);
    linear[size_t(i) * 3 + 1] = float(src.m_pBuffer[i].g / 65536.0);
    linear[size_t(i) * 3 + 2] = float(src.m_pBuffer[i].b / 65536.0);
  }
  if (!PeerReady(state, "scrgb.v", linear.data(), linear.size() * sizeof(float), kWidth, kHeight, 3, "float", "scrgb"))
    return;
  ReportPeer(state, ours, "vips_scrgb", "scrgb.v", "colourspace", {"srgb"});
  state.SetLabel("vips colourspace rgb16/scrgb -> srgb");
}
BENCHMARK(BM_LinearToSRGB8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AreaShrinkEighth(benchmark::State& state) {
  CChannel8 src, dst;
  src.Create(kWidth, kHeight);
  for (uint32_t y = 0; y < kHeight; ++y)
    for (uint32_t x = 0; x < kWidth; ++x) src.Set(x, y, uint8_t(Detail(x, y)));
  const double ours = SecondsPerCall(state, [&] {
    benchmark::DoNotOptimize(ChannelFastResample(&src, &dst, kWidth / 8, kHeight / 8, 0, 0, -1, -1));
  });
  state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
  if (!PeerReady(state, "plane.v", src.m_pBuffer, src.m_nBufferSize, kWidth, kHeight, 1, "uchar", "b-w")) return;
  ReportPeer(state, ours, "vips", "plane.v", "shrink", {"8", "8"});
  state.SetLabel("vips shrink 8 8 (one band)");
}
BENCHMARK(BM_AreaShrinkEighth)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BilinearHalf(benchmark::State& state) {
  CTarnholtImage8 src, dst;
  src.Create(kWidth, kHeight);
  for (uint32_t y = 0; y < kHeight; ++y)
    for (uint32_t x = 0; x < kWidth; ++x) {
      const uint32_t d = Detail(x, y);
      src.PutPixel(x, y, CPixel8(uint8_t(d), uint8_t(d >> 8), uint8_t(d >> 16), 255));
    }
  dst.Create(kWidth / 2, kHeight / 2);
  const double ours = SecondsPerCall(state, [&] {
    benchmark::DoNotOptimize(FastResample(&src, &dst, kWidth / 2, kHeight / 2, 0, 0, -1, -1, false));
  });
  state.SetItemsProcessed(int64_t(state.iterations()) * dst.m_nTotalPixel);
  if (!PeerReady(state, "rgba.v", src.m_pBuffer, src.m_nBufferSize, kWidth, kHeight, 4, "uchar", "srgb")) return;
  ReportPeer(state, ours, "vips", "rgba.v", "reduce", {"2", "2", "--kernel", "linear"});
  state.SetLabel("vips reduce 2 2 --kernel linear (RGBA)");
}
BENCHMARK(BM_BilinearHalf)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace

BENCHMARK_MAIN();
