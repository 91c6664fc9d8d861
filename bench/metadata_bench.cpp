// Reading the metadata of a folder of 1000 JPEG photos (copies of the metadata test fixtures),
// the way the album fills its lists: FromFile (items, record and file facts) and QuickLoad
// (size, dates and exposure only), each beside one run of "exiftool -fast" over the same
// folder when exiftool is installed (best of three; exiftool_ms, ours/exiftool).
//   build/bench/metadata_bench
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "MetaData.h"
#include "RunCommand.h"
#include "WideString.h"

namespace fs = std::filesystem;

namespace {
constexpr int kPhotos = 1000;

// The folder of copies, removed at exit.
class CPhotoFolder {
 public:
  static CPhotoFolder& Get() {
    static CPhotoFolder folder;
    return folder;
  }
  ~CPhotoFolder() {
    std::error_code ec;
    if (!m_dir.empty()) fs::remove_all(m_dir, ec);
  }
  bool Ready() const { return m_files.size() == size_t(kPhotos); }
  const std::vector<std::wstring>& Files() const { return m_files; }
  const std::string& Dir() const { return m_dir; }

  // exiftool's best time over the folder in seconds, measured once; negative without it.
  double ExifToolSeconds() {
    if (m_exifTool == 0) {
      m_exifTool = -1;
      for (int run = 0; run < 3; ++run) {
        const double s = RunSeconds({"exiftool", "-fast", "-q", "-q", "-m", m_dir});
        if (s < 0) break;
        m_exifTool = m_exifTool < 0 ? s : std::min(m_exifTool, s);
      }
    }
    return m_exifTool;
  }

 private:
  CPhotoFolder() {
    const fs::path fixtures = fs::path(__FILE__).parent_path().parent_path() / "Lib/ImageCore/tests/data";
    const char* sources[] = {"exif_le.jpg", "exif_be.jpg", "nikon_iso.jpg", "apex_only.jpg"};
    std::string pattern = (fs::temp_directory_path() / "velmora-metadata-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return;
    m_dir = pattern;
    std::error_code ec;
    for (int i = 0; i < kPhotos; ++i) {
      char name[32];
      std::snprintf(name, sizeof(name), "photo_%04d.jpg", i);
      const fs::path target = fs::path(m_dir) / name;
      if (!fs::copy_file(fixtures / sources[i % 4], target, ec)) return;
      m_files.push_back(Utf8ToWide(target.string()));
    }
  }

  std::string m_dir;
  std::vector<std::wstring> m_files;
  double m_exifTool = 0;
};

template <class F>
void ReadFolder(benchmark::State& state, F read) {
  CPhotoFolder& folder = CPhotoFolder::Get();
  if (!folder.Ready()) {
    state.SkipWithError("the fixtures could not be copied");
    return;
  }
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (const std::wstring& file : folder.Files()) {
      CMetaData meta(0, 0);
      if (!read(meta, file.c_str())) state.SkipWithError("a photo could not be read");
      benchmark::DoNotOptimize(meta.m_ExifInfo.m_nISO);
    }
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.SetItemsProcessed(state.iterations() * kPhotos);
  const double ours = total / double(state.iterations());
  const double theirs = folder.ExifToolSeconds();
  if (theirs > 0) {
    state.counters["exiftool_ms"] = theirs * 1000;
    state.counters["ours/exiftool"] = ours / theirs;
  } else {
    state.SetLabel("exiftool not installed");
  }
}

void BM_FromFile(benchmark::State& state) {
  ReadFolder(state, [](CMetaData& meta, const wchar_t* path) { return meta.FromFile(path); });
}
BENCHMARK(BM_FromFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QuickLoad(benchmark::State& state) {
  ReadFolder(state, [](CMetaData& meta, const wchar_t* path) {
    bool isRaw = false;
    return meta.QuickLoad(path, isRaw);
  });
}
BENCHMARK(BM_QuickLoad)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace

BENCHMARK_MAIN();
