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
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Channel.h"
#include "ColorSpace.h"
#include "Resample.h"
#include "RunCommand.h"

namespace {
constexpr uint32_t kWidth = 6000, kHeight = 4000;

// The peer's files live in one private folder, removed at exit.
class CPeer {
 public:
  static CPeer& Get() {
    static CPeer peer;
    return peer;
  }
  bool Available() const { return m_available; }

  // Stores raw samples as a vips file; false when vips cannot read them.
  bool Prepare(const std::string& name, const void* data, size_t bytes, uint32_t w, uint32_t h, int bands,
               const char* format, const char* interpretation) {
    if (!m_available) return false;
    if (m_prepared.count(name)) return true;
    const std::string raw = Path(name + ".raw");
    FILE* f = std::fopen(raw.c_str(), "wb");
    if (!f) return false;
    const bool written = std::fwrite(data, 1, bytes, f) == bytes;
    std::fclose(f);
    const bool loaded = written && RunSeconds({"vips", "rawload", raw, Path(name), std::to_string(w),
                                               std::to_string(h), std::to_string(bands), "--format", format,
                                               "--interpretation", interpretation}) >= 0;
    std::filesystem::remove(raw);
    if (loaded) m_prepared[name] = true;
    return loaded;
  }

  // Best of three runs of "vips <op> <input> <output> <extra...>", in seconds; negative when it
  // does not run.
  double Time(const std::string& op, const std::string& input, const std::vector<std::string>& extra,
              bool oneThread) {
    double best = -1;
    for (int run = 0; run < 3; ++run) {
      std::vector<std::string> args = {"vips"};
      if (oneThread) args.push_back("--vips-concurrency=1");
      args.insert(args.end(), {op, Path(input), Path("out.v")});
      args.insert(args.end(), extra.begin(), extra.end());
      const double s = RunSeconds(args);
      if (s < 0) return -1;
      if (best < 0 || s < best) best = s;
    }
    return best;
  }

  std::string Path(const std::string& name) const { return m_folder + "/" + name; }

 private:
  CPeer() {
    if (RunSeconds({"vips", "--version"}) < 0) return;
    std::string pattern = (std::filesystem::temp_directory_path() / "velmora-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return;
    m_folder = pattern;
    m_available = true;
  }
  ~CPeer() {
    if (!m_folder.empty()) std::filesystem::remove_all(m_folder);
  }

  bool m_available = false;
  std::string m_folder;
  std::map<std::string, bool> m_prepared;
};

// Puts the peer's figures beside ours: its times in milliseconds and our time over theirs,
// under counter names that begin with the prefix. Measured once per process: the benchmark
// body runs more than once.
void ReportPeer(benchmark::State& state, double oursSeconds, const std::string& prefix, const std::string& input,
                const std::string& op, const std::vector<std::string>& extra) {
  struct FIGURES {
    double copy, all, one;
  };
  static std::map<std::string, FIGURES> measured;
  CPeer& peer = CPeer::Get();
  const std::string key = op + " " + input;
  auto it = measured.find(key);
  if (it == measured.end()) {
    FIGURES f = {peer.Time("copy", input, {}, false), peer.Time(op, input, extra, false),
                 peer.Time(op, input, extra, true)};
    it = measured.emplace(key, f).first;
  }
  const FIGURES& f = it->second;
  if (f.all <= 0 || f.one <= 0) {
    state.SetLabel("vips " + op + " failed");
    return;
  }
  state.counters[prefix + "_ms"] = f.all * 1000;
  state.counters[prefix + "1_ms"] = f.one * 1000;
  state.counters[prefix + "_copy_ms"] = f.copy * 1000;
  state.counters["ours/" + prefix] = oursSeconds / f.all;
  state.counters["ours/" + prefix + "1"] = oursSeconds / f.one;
}

// False (with a label saying why) when there is no peer to compare with.
bool PeerReady(benchmark::State& state, const std::string& name, const void* data, size_t bytes, uint32_t w,
               uint32_t h, int bands, const char* format, const char* interpretation) {
  CPeer& peer = CPeer::Get();
  if (!peer.Available()) {
    state.SetLabel("vips not installed");
    return false;
  }
  if (!peer.Prepare(name, data, bytes, w, h, bands, format, interpretation)) {
    state.SetLabel("vips could not read " + name);
    return false;
  }
  return true;
}

// One call first, so that the target's pages are touched before the timing starts.
template <class F>
double SecondsPerCall(benchmark::State& state, F call) {
  call();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) call();
  const double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return total / double(state.iterations());
}

// A photo-like mix of smooth gradients and fine detail, the same on every run.
uint32_t Detail(uint32_t x, uint32_t y) { return (x * 2654435761u) ^ (y * 40503u) ^ (x * y); }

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
