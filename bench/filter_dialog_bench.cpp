// What a filter dialog does on the user-interface thread after every preview of a 24-megapixel
// 16-bit layer (6000 x 4000): the result blended over the working copy (multiply at 50 %) and
// limited to a mask of all 256 values. One thread, one pass per iteration.
//
// Peer, when installed: libvips's command-line tool on the same images, "vips composite2
// base.v top.v out.v multiply" with the top at half alpha, and "vips ifthenelse mask.v top.v
// base.v out.v --blend". Its times include starting the process and the file input and output.
//
//   build/bench/filter_dialog_bench
#include "BenchPeer.h"
#include "BlendPixel.h"
#include "FilterDialog.h"

namespace {
constexpr uint32_t kWidth = 6000, kHeight = 4000;

struct IMAGES {
  CTarnholtImage16 base, top;
  CChannel8 mask;
};

const IMAGES& Images() {
  static IMAGES images;
  if (!images.base.m_pBuffer) {
    images.base.Create(kWidth, kHeight);
    images.top.Create(kWidth, kHeight);
    images.mask.Create(kWidth, kHeight);
    for (uint32_t y = 0; y < kHeight; ++y) {
      for (uint32_t x = 0; x < kWidth; ++x) {
        const uint32_t d = Detail(x, y) & 8191;
        images.base.PutPixel(x, y, CPixel16(uint16_t(x * 9 + d), uint16_t(y * 14 + d), uint16_t((x + y) * 5 + d), 65535));
        // The peer takes the top's alpha as its opacity: half.
        images.top.PutPixel(x, y, CPixel16(uint16_t(60000 - y * 12), uint16_t(x * 10 + d), uint16_t(d * 7), 32768));
        images.mask.Set(x, y, uint8_t(Detail(y, x) + x / 16));
      }
    }
  }
  return images;
}

bool PrepareAll(benchmark::State& state) {
  const IMAGES& im = Images();
  return PeerReady(state, "base.v", im.base.m_pBuffer, im.base.m_nBufferSize, kWidth, kHeight, 4, "ushort", "rgb16") &&
         PeerReady(state, "top.v", im.top.m_pBuffer, im.top.m_nBufferSize, kWidth, kHeight, 4, "ushort", "rgb16") &&
         PeerReady(state, "mask.v", im.mask.m_pBuffer, im.mask.m_nTotalPixel, kWidth, kHeight, 1, "uchar", "b-w");
}

// The peer's best time of one command on the prepared files, measured once per process.
double PeerSeconds(const std::vector<std::string>& tail) {
  static std::map<std::string, double> measured;
  std::string key;
  for (const std::string& t : tail) key += t + " ";
  if (!measured.count(key)) {
    std::vector<std::string> args = {"vips"};
    for (const std::string& t : tail) args.push_back(t.ends_with(".v") ? CPeer::Get().Path(t) : t);
    measured[key] = BestSeconds(args);
  }
  return measured[key];
}

void BM_BlendMultiplyHalf(benchmark::State& state) {
  const IMAGES& im = Images();
  CTarnholtImage16 result;
  result.DuplicateFrom(&im.top);
  // In place, pass after pass: multiply costs the same whatever the values.
  const double ours = SecondsPerCall(state, [&] { BlendFilterResult(im.base, &result, BLEND_MULTIPLY, 50); });
  state.counters["ours_ms"] = ours * 1000;
  if (PrepareAll(state)) ReportVipsSeconds(state, ours, PeerSeconds({"composite2", "base.v", "top.v", "out.v", "multiply"}));
}
BENCHMARK(BM_BlendMultiplyHalf)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Mask(benchmark::State& state) {
  const IMAGES& im = Images();
  CTarnholtImage16 result;
  result.DuplicateFrom(&im.top);
  const double ours = SecondsPerCall(state, [&] { MaskFilterResult(im.base, &result, im.mask, Point()); });
  state.counters["ours_ms"] = ours * 1000;
  if (PrepareAll(state))
    ReportVipsSeconds(state, ours, PeerSeconds({"ifthenelse", "mask.v", "top.v", "base.v", "out.v", "--blend"}));
}
BENCHMARK(BM_Mask)->Unit(benchmark::kMillisecond)->Iterations(5);
}  // namespace

BENCHMARK_MAIN();
