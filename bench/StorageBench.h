#pragma once
// What the benchmarks of stored 16-bit images share: a private folder for their files, a photo
// with an extracted object's alpha, gzip on the same raw bytes as the peer (never required)
// and the timing of calls that can fail.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "BenchFolder.h"
#include "RunCommand.h"
#include "TarnholtImage.h"

// Smooth gradients with sensor noise in the low bits, and alpha opaque inside a centred
// ellipse, clear outside, with a ramp of about 30 pixels between; the same on every run for
// one seed of the noise.
inline constexpr uint32_t kObjectPhotoSeed = 2463534242u;
inline bool MakeObjectPhoto(CTarnholtImage16* image, uint32_t w, uint32_t h, uint32_t seed = kObjectPhotoSeed) {
  if (!image->Create(w, h)) return false;
  uint32_t state = seed;
  for (uint32_t y = 0; y < h; ++y) {
    CPixel16* row = image->GetBuffer(0, y);
    for (uint32_t x = 0; x < w; ++x) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      const double dx = (double(x) - w / 2.0) / (w * 0.4), dy = (double(y) - h / 2.0) / (h * 0.4);
      const double edge = (1.0 - (dx * dx + dy * dy)) * 40.0;
      const int alpha = edge >= 1 ? 65535 : edge <= 0 ? 0 : int(edge * 65535);
      row[x] = CPixel16(uint16_t(x * 9 + (state & 511)), uint16_t(y * 14 + ((state >> 9) & 511)),
                        uint16_t((x + y) * 5 + ((state >> 18) & 511)), uint16_t(alpha));
    }
  }
  return true;
}

// The object photo of a camera of 24 (6000 x 4000) or 45 (8256 x 5504) megapixels, made once per
// process; null when memory runs out.
inline const CTarnholtImage16* CameraObjectPhoto(int megapixels) {
  static std::map<int, CTarnholtImage16> photos;
  CTarnholtImage16& photo = photos[megapixels];
  const uint32_t w = megapixels == 45 ? 8256 : 6000, h = megapixels == 45 ? 5504 : 4000;
  if (!photo.m_pBuffer && !MakeObjectPhoto(&photo, w, h)) return nullptr;
  return &photo;
}

struct GZIP_FIGURES {
  double compress = -1, decompress = -1;  // seconds, best of three runs
  uint64_t bytes = 0;                     // of its output; 0 when gzip did not run
};

// gzip -level and gzip -d of the parts' bytes, one after the other, written to the file raw
// (and raw.gz), both removed afterwards.
inline GZIP_FIGURES MeasureGzip(const std::string& raw, int level,
                                const std::vector<std::pair<const void*, size_t>>& parts) {
  GZIP_FIGURES f;
  const std::string packed = raw + ".gz";
  FILE* out = std::fopen(raw.c_str(), "wb");
  if (!out) return f;
  bool written = true;
  for (const auto& [data, size] : parts) written = written && std::fwrite(data, 1, size, out) == size;
  if (std::fclose(out) != 0 || !written) return f;
  for (int run = 0; run < 3; ++run) {
    const double c = RunSeconds({"gzip", "-" + std::to_string(level), "-c", raw}, packed);
    const double d = c < 0 ? -1 : RunSeconds({"gzip", "-d", "-c", packed});
    if (c < 0 || d < 0) {
      f = GZIP_FIGURES();
      break;
    }
    if (f.compress < 0 || c < f.compress) f.compress = c;
    if (f.decompress < 0 || d < f.decompress) f.decompress = d;
  }
  if (f.compress >= 0) f.bytes = std::filesystem::file_size(packed);
  std::filesystem::remove(raw);
  std::filesystem::remove(packed);
  return f;
}

// Mean seconds of one call, or -1 with the benchmark skipped under error when a call fails.
template <class F>
double SecondsPerIteration(benchmark::State& state, const char* error, F call) {
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (!call()) {
      state.SkipWithError(error);
      return -1;
    }
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  return total / double(state.iterations());
}
