// Decoding a 24-megapixel JPEG at full size and DC-only (1/8 scale), beside libjpeg-turbo's own
// djpeg at full size and at "-scale 1/8 -dct fast" when djpeg is installed, and the memory the
// DC-only decode of a 20000 × 20000 JPEG takes.
//   build/bench/jpeg_bench
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "CodecPicture.h"
#include "CxFile.h"
#include "CxImage.h"
#include "CxImageJPG.h"
#include "RatioReporter.h"

// Times JPEG decodes of two generated files, each created by the first benchmark that asks for it,
// kept as a path in a global and reused by later calls. Our decodes run in this process, except
// the huge one, which runs in a forked child so that its peak memory can be read on its own. The
// djpeg runs are spawned programs, registered by main only when the tool is found. After the run
// main prints the ratios and deletes whichever files were made.
extern char** environ;

namespace {
// Set only once the file has been saved, so an empty string means there is nothing to reuse and
// nothing for main to delete.
std::string g_testFile;

// The test picture, encoded once.
const std::string& TestFile() {
  if (g_testFile.empty()) {
    CxImage image;
    MakeCodecPicture(image);
    // The process id in the name keeps two simultaneous runs from overwriting each other's
    // picture.
    const std::string file = (std::filesystem::temp_directory_path() /
                              ("velmora_jpeg_bench_" + std::to_string(getpid()) + ".jpg"))
                                 .string();
    if (!image.Save(file.c_str(), CXIMAGE_FORMAT_JPG)) std::abort();
    g_testFile = file;
  }
  return g_testFile;
}

// Returns the first executable match in PATH order, or an empty string. The full path matters
// because posix_spawn, unlike posix_spawnp, does not search PATH.
std::string FindProgram(const char* name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin";
  for (size_t start = 0; start <= dirs.size();) {
    // Without a further colon, find gives npos and min turns it into the length, so the last entry
    // is tried too: "/bin:/usr/bin" (13 characters) yields 0 to 4, then 5 to 13, and start = 14
    // ends the loop.
    const size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::string candidate = dirs.substr(start, end - start) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

// Runs the program without a shell and waits for it.
void Run(const std::vector<std::string>& args, benchmark::State& state) {
  // Holds pointers into args, which must outlive the spawn; the list has to end with a null
  // pointer.
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  int status = 0;
  // The order matters: waitpid runs only after a successful spawn, when pid is set. Death by a
  // signal counts as failure, as does a non-zero exit code.
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0 ||
      waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    state.SkipWithError("djpeg failed");
}

void BM_DecodeFull(benchmark::State& state) {
  const std::string& file = TestFile();
  for (auto _ : state) {
    CxImage image;
    if (!image.Load(file.c_str(), CXIMAGE_FORMAT_JPG)) state.SkipWithError(image.GetLastError());
    benchmark::DoNotOptimize(image.GetBits(0));
  }
}

void BM_DecodeDCOnly(benchmark::State& state) {
  const std::string& file = TestFile();
  for (auto _ : state) {
    // Opening the file is part of the timed work, as it is for djpeg.
    CxIOFile in;
    CxImageJPG image;
    if (!in.Open(file.c_str(), "rb") || !image.DecodeDCOnly(&in))
      state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(image.GetBits(0));
  }
}

// A 20000 × 20000 photo streamed row by row through libjpeg, never held whole.
std::string g_hugeFile;

const std::string& HugeFile() {
  if (g_hugeFile.empty()) {
    constexpr uint32_t kSide = 20000;
    const std::string file = (std::filesystem::temp_directory_path() /
                              ("velmora_jpeg_bench_huge_" + std::to_string(getpid()) + ".jpg"))
                                 .string();
    FILE* out = std::fopen(file.c_str(), "wb");
    if (!out) std::abort();
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    // The standard error manager ends the process on a fatal error, which is why the libjpeg calls
    // below have no checks. It must be in place before jpeg_create_compress.
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, out);
    cinfo.image_width = cinfo.image_height = kSide;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // Needs in_color_space set first, since the defaults are derived from it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 75, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // One row is 60,000 bytes, where the whole picture would take 1.2 GB.
    std::vector<uint8_t> row(size_t(kSide) * 3);
    // jpeg_write_scanlines advances next_scanline, so the loop needs no counter of its own.
    while (cinfo.next_scanline < kSide) {
      const uint32_t y = cinfo.next_scanline;
      for (uint32_t x = 0; x < kSide; ++x) {
        // The values stay within a byte: red runs from 40 to 189, green from 200 down to 81, blue
        // from 90 to 186.
        row[3 * x] = uint8_t(40 + 150 * x / kSide);
        row[3 * x + 1] = uint8_t(200 - 120 * y / kSide);
        row[3 * x + 2] = uint8_t(90 + (x / 7 + y / 5) % 97);
      }
      JSAMPROW p = row.data();
      jpeg_write_scanlines(&cinfo, &p, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // Buffered data may be written only here, so a full disk can first show up as a failing
    // fclose.
    if (std::fclose(out) != 0) std::abort();
    g_hugeFile = file;
  }
  return g_hugeFile;
}

// The DC-only decode of the 20000 × 20000 photo in a child process, whose peak memory above
// this process's shows what a thumbnail of it costs.
void BM_DecodeDCOnlyHuge(benchmark::State& state) {
  const std::string& file = HugeFile();
  for (auto _ : state) {
    long pages = 0, resident = 0;
    // The second field is the resident size in pages, the baseline taken just before the fork. If
    // it can't be read it stays 0, and the counter then shows the child's whole peak.
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
      std::fclose(statm);
    }
    const pid_t pid = fork();
    if (pid == 0) {
      CxIOFile in;
      CxImageJPG image;
      // _exit skips exit handlers and the flushing of stdio buffers copied from the parent, so
      // pending output isn't printed twice.
      _exit(in.Open(file.c_str(), "rb") && image.DecodeDCOnly(&in) ? 0 : 1);
    }
    int status = 0;
    struct rusage usage {};
    // wait4 reports the usage of this one child, so earlier children don't affect the peak.
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("decode failed");
      break;
    }
    // Linux gives ru_maxrss in kilobytes: 204800 KB against 25600 resident pages of 4096 bytes is
    // 200 - 100 = 100 MB.
    state.counters["peak_growth_MB"] =
        (double(usage.ru_maxrss) * 1024 - double(resident) * double(sysconf(_SC_PAGESIZE))) / (1 << 20);
  }
}

// The photo is encoded before the timing starts, as for our own decodes.
void BM_Djpeg(benchmark::State& state) {
  const std::string djpeg = FindProgram("djpeg");
  const std::string& file = TestFile();
  for (auto _ : state) Run({djpeg, "-outfile", "/dev/null", file}, state);
}

void BM_DjpegScale8Fast(benchmark::State& state) {
  const std::string djpeg = FindProgram("djpeg");
  const std::string& file = TestFile();
  for (auto _ : state) Run({djpeg, "-scale", "1/8", "-dct", "fast", "-outfile", "/dev/null", file}, state);
}

}  // namespace

BENCHMARK(BM_DecodeFull)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeDCOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeDCOnlyHuge)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

int main(int argc, char** argv) {
  if (!FindProgram("djpeg").empty()) {
    benchmark::RegisterBenchmark("BM_Djpeg", BM_Djpeg)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("BM_DjpegScale8Fast", BM_DjpegScale8Fast)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter({{"BM_DecodeFull", "BM_Djpeg"}, {"BM_DecodeDCOnly", "BM_DjpegScale8Fast"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  for (const std::string& file : {g_testFile, g_hugeFile})
    if (!file.empty()) std::remove(file.c_str());
  benchmark::Shutdown();
  return 0;
}
