#pragma once
// What the benchmarks share to put libvips beside our figures: its command-line tool on files
// in its own format in a private folder, the counters that show its times and our ratio to
// them, the timing of our own calls and a photo-like test pattern.
//
// libvips runs as a command, so its figures include the start of the process and the file
// input and output; "vips copy" of the same file is shown beside them for scale.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "RunCommand.h"

// Best of three runs of a command, in seconds; negative when it does not run.
inline double BestSeconds(const std::vector<std::string>& args) {
  double best = -1;
  for (int run = 0; run < 3; ++run) {
    const double s = RunSeconds(args);
    if (s < 0) return -1;
    if (best < 0 || s < best) best = s;
  }
  return best;
}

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
    std::vector<std::string> args = {"vips"};
    if (oneThread) args.push_back("--vips-concurrency=1");
    args.insert(args.end(), {op, Path(input), Path("out.v")});
    args.insert(args.end(), extra.begin(), extra.end());
    return BestSeconds(args);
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
// under counter names that begin with the prefix. Measured once per process and command: the
// benchmark body runs more than once. The last run is the one-thread one, so "out.v" then
// holds the operation's output.
inline void ReportPeer(benchmark::State& state, double oursSeconds, const std::string& prefix,
                       const std::string& input, const std::string& op, const std::vector<std::string>& extra) {
  struct FIGURES {
    double copy, all, one;
  };
  static std::map<std::string, FIGURES> measured;
  CPeer& peer = CPeer::Get();
  std::string key = op + " " + input;
  for (const std::string& e : extra) key += " " + e;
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

// A peer's time of vips seconds beside ours, or a label when it failed.
inline void ReportVipsSeconds(benchmark::State& state, double ours, double vips) {
  if (vips <= 0) {
    state.SetLabel("vips failed");
    return;
  }
  state.counters["vips_ms"] = vips * 1000;
  state.counters["ours/vips"] = ours / vips;
}

// False (with a label saying why) when there is no peer to compare with.
inline bool PeerReady(benchmark::State& state, const std::string& name, const void* data, size_t bytes, uint32_t w,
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

// Best of two runs of ImageMagick's convert on a 16-bit TIFF copy of the peer's vips file
// `input` (made once), with the options, writing `output` in the peer's folder; negative when it
// does not run. Measured once per process and command.
inline double ConvertSeconds(const std::string& input, const std::vector<std::string>& options,
                             const std::string& output = "out.tif") {
  static std::map<std::vector<std::string>, double> measured;
  std::vector<std::string> key = options;
  key.insert(key.end(), {input, output});
  if (auto it = measured.find(key); it != measured.end()) return it->second;
  CPeer& peer = CPeer::Get();
  const std::string tif = peer.Path(std::filesystem::path(input).stem().string() + ".tif");
  double best = -1;
  if (std::filesystem::exists(tif) || RunSeconds({"vips", "copy", peer.Path(input), tif}) >= 0) {
    for (int run = 0; run < 2; ++run) {
      std::vector<std::string> args = {"convert", tif};
      args.insert(args.end(), options.begin(), options.end());
      args.push_back(peer.Path(output));
      const double s = RunSeconds(args);
      if (s < 0) break;
      if (best < 0 || s < best) best = s;
    }
  }
  return measured[key] = best;
}

// convert's time beside ours, with a plain convert of the same input for the share of starting
// the process and reading and writing the files.
inline void ReportConvert(benchmark::State& state, double oursSeconds, const std::string& name,
                          const std::string& input, const std::vector<std::string>& options,
                          const std::string& output = "out.tif") {
  const double s = ConvertSeconds(input, options, output), plain = ConvertSeconds(input, {}, output);
  if (s < 0) return;
  state.counters["convert_" + name + "_ms"] = s * 1000;
  state.counters["ours/convert_" + name] = oursSeconds / s;
  if (plain >= 0) state.counters["convert_copy_ms"] = plain * 1000;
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

// Manual time of each call with its setup (a fresh copy of an input the call consumes, say) left
// out; the mean seconds per call. A setup or call that fails ends the benchmark with an error.
template <class SETUP, class CALL>
inline double TimedWithFreshInput(benchmark::State& state, SETUP setup, CALL call) {
  double total = 0;
  for (auto _ : state) {
    if (!setup()) {
      state.SkipWithError("out of memory");
      return 0;
    }
    const auto start = std::chrono::steady_clock::now();
    if (!call()) state.SkipWithError("operation failed");
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(s);
    total += s;
  }
  return total / double(std::max<int64_t>(state.iterations(), 1));
}

// A photo-like mix of smooth gradients and fine detail, the same on every run.
inline uint32_t Detail(uint32_t x, uint32_t y) { return (x * 2654435761u) ^ (y * 40503u) ^ (x * y); }
