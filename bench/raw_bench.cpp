// Developing a 12-megapixel camera RAW file (a DNG made here: 16-bit samples under an RGGB
// filter, like the test fixtures of tools/fixtures/make_raw_fixtures.py but large) the way a
// photo is opened: DevelopRAW with the camera's white balance, AHD, Adobe RGB, linear 16-bit.
// Beside it, one run of LibRaw's own "dcraw_emu" with the same settings over the same file
// when it is installed (dcraw_emu_ms; ours/dcraw_emu compares the best of three runs of each).
// dcraw_emu also writes its 16-bit PPM (to /dev/null), which DevelopRAW does not.
//   build/bench/raw_bench
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "RAW.h"
#include "RunCommand.h"
#include "TarnholtImage.h"
#include "WideString.h"

namespace fs = std::filesystem;

namespace {
constexpr uint32_t kWidth = 4000, kHeight = 3000;
// WriteDng declares these as the file's black and white level and builds its samples between them,
// so the tags and the pixels must change together.
constexpr uint16_t kBlack = 256, kWhite = 16383;

// A little-endian TIFF directory with its values after the entries.
class CIfdWriter {
 public:
  // TIFF wants the entries in ascending tag order and Pack writes them as added, so callers must
  // add them in that order. Each value takes one element, a rational two.
  void Add(uint16_t tag, uint16_t type, const std::vector<uint32_t>& values) { m_entries.push_back({tag, type, values}); }

  // The directory as it lies at offset `at` of the file.
  std::vector<uint8_t> Pack(uint32_t at) const {
    // Bytes per value, indexed by TIFF field type; index 0 is no type. A rational counts 8
    // although it is written as two 32-bit halves, so the 18 numbers of a 3 x 3 matrix make 72
    // bytes and a count of 9.
    static const uint32_t kSize[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8};
    std::vector<uint8_t> head, area;
    Put16(&head, uint16_t(m_entries.size()));
    // The value area follows the 2-byte entry count, 12 bytes per entry and the 4-byte link to a
    // next directory. With WriteDng's 22 entries at offset 8 it starts at 8 + 2 + 264 + 4 = 278.
    const uint32_t areaAt = at + 2 + 12 * uint32_t(m_entries.size()) + 4;
    for (const Entry& e : m_entries) {
      std::vector<uint8_t> raw;
      for (uint32_t v : e.values) {
        if (kSize[e.type] == 1) raw.push_back(uint8_t(v));
        else if (kSize[e.type] == 2) Put16(&raw, uint16_t(v));
        else Put32(&raw, v);  // rationals are given as numerator, denominator
      }
      const uint32_t count = uint32_t(raw.size()) / kSize[e.type];
      Put16(&head, e.tag);
      Put16(&head, e.type);
      Put32(&head, count);
      // Up to 4 bytes of values sit in the entry itself, padded with zeros at the end; longer ones
      // go to the area and the entry holds their offset from the start of the file.
      if (raw.size() <= 4) {
        raw.resize(4);
        head.insert(head.end(), raw.begin(), raw.end());
      } else {
        Put32(&head, areaAt + uint32_t(area.size()));
        area.insert(area.end(), raw.begin(), raw.end());
        // Keeps the next value on an even offset, as TIFF requires.
        if (area.size() % 2) area.push_back(0);
      }
    }
    // A zero link ends the chain of directories.
    Put32(&head, 0);
    head.insert(head.end(), area.begin(), area.end());
    return head;
  }

 private:
  struct Entry {
    uint16_t tag, type;
    std::vector<uint32_t> values;
  };
  static void Put16(std::vector<uint8_t>* out, uint16_t v) { out->insert(out->end(), {uint8_t(v), uint8_t(v >> 8)}); }
  static void Put32(std::vector<uint8_t>* out, uint32_t v) {
    Put16(out, uint16_t(v));
    Put16(out, uint16_t(v >> 16));
  }
  std::vector<Entry> m_entries;
};

bool WriteDng(const std::string& path) {
  enum { BYTE = 1, ASCII = 2, SHORT = 3, LONG = 4, RATIONAL = 5, SRATIONAL = 10 };
  auto text = [](const char* s) {
    // The added 1 takes in the terminating zero, which TIFF counts as part of the text.
    std::vector<uint32_t> v(s, s + std::char_traits<char>::length(s) + 1);
    return v;
  };
  const uint32_t bytes = kWidth * kHeight * 2;
  CIfdWriter ifd;
  // Starts from an empty directory each time, because it runs twice.
  auto build = [&](uint32_t pixelsAt) {
    ifd = CIfdWriter();
    ifd.Add(254, LONG, {0});
    ifd.Add(256, LONG, {kWidth});
    ifd.Add(257, LONG, {kHeight});
    ifd.Add(258, SHORT, {16});
    ifd.Add(259, SHORT, {1});
    ifd.Add(262, SHORT, {32803});
    ifd.Add(271, ASCII, text("Velmora"));
    ifd.Add(272, ASCII, text("Synthetic DNG"));
    // All samples form one strip: this offset, kHeight rows and `bytes` bytes below must agree
    // with what the row loop writes.
    ifd.Add(273, LONG, {pixelsAt});
    ifd.Add(277, SHORT, {1});
    ifd.Add(278, LONG, {kHeight});
    ifd.Add(279, LONG, {bytes});
    ifd.Add(284, SHORT, {1});
    ifd.Add(33421, SHORT, {2, 2});
    ifd.Add(33422, BYTE, {0, 1, 1, 2});
    ifd.Add(50706, BYTE, {1, 4, 0, 0});
    ifd.Add(50708, ASCII, text("Velmora Synthetic DNG"));
    ifd.Add(50714, SHORT, {kBlack});
    ifd.Add(50717, SHORT, {kWhite});
    const int32_t matrix[9] = {8000, -2000, -800, -4500, 12500, 2000, -900, 1800, 6200};
    std::vector<uint32_t> m;
    // The cast keeps a negative numerator's two's complement bits, which the signed type reads
    // back: -2000 over 10000 is -0.2.
    for (int32_t v : matrix) m.insert(m.end(), {uint32_t(v), 10000});
    ifd.Add(50721, SRATIONAL, m);
    ifd.Add(50728, RATIONAL, {5000, 10000, 10000, 10000, 7000, 10000});
    ifd.Add(50778, SHORT, {21});
    return ifd.Pack(8);
  };
  // The first pass only measures. The offset is stored inside its entry, so its value cannot
  // change the directory's size: 270 bytes of entries and 140 of values put the pixels at 8 + 410
  // = 418 in both passes.
  const uint32_t pixelsAt = 8 + uint32_t(build(0).size());
  const std::vector<uint8_t> directory = build(pixelsAt);
  std::ofstream out(path, std::ios::binary);
  const uint8_t header[8] = {'I', 'I', 42, 0, 8, 0, 0, 0};
  out.write(reinterpret_cast<const char*>(header), 8);
  out.write(reinterpret_cast<const char*>(directory.data()), std::streamsize(directory.size()));
  // Smooth ramps, a checker and bright spots, as in the fixtures.
  std::vector<uint8_t> row(kWidth * 2);
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      // Position in the 2 x 2 filter tile: 0 red, 1 and 2 green, 3 blue, the order of the pattern
      // tag and of gain.
      const uint32_t colour = (y & 1) * 2 + (x & 1);
      const uint32_t ramp = (x * 97 + y * 61) % 4096;
      const uint32_t checker = (((x >> 3) + (y >> 3)) & 1) ? 3000 : 0;
      // Signed, since the distance to the centre of each 500-pixel cell goes negative; the spot is
      // a disc of radius 20.
      const int dx = int(x % 500) - 250, dy = int(y % 500) - 250;
      const uint32_t spot = dx * dx + dy * dy < 400 ? 9000 : 0;
      const uint32_t gain[4] = {5, 8, 8, 3};
      // The brightest green sample is 256 + 4095 + 3000 + 9000 = 16351, just under kWhite, so the
      // cap matters only if these amounts grow.
      const uint32_t v = std::min<uint32_t>(kBlack + ramp * gain[colour] / 8 + checker + spot, kWhite);
      row[2 * x] = uint8_t(v);
      row[2 * x + 1] = uint8_t(v >> 8);
    }
    out.write(reinterpret_cast<const char*>(row.data()), std::streamsize(row.size()));
  }
  return bool(out);
}

// The generated file, removed at exit.
class CRawFile {
 public:
  static CRawFile& Get() {
    static CRawFile file;
    return file;
  }
  ~CRawFile() {
    // The error code form keeps remove_all from throwing out of a destructor.
    std::error_code ec;
    if (!m_dir.empty()) fs::remove_all(m_dir, ec);
  }
  bool Ready() const { return m_ready; }
  const std::string& Path() const { return m_path; }

  // dcraw_emu's best time in seconds, measured once; negative without it.
  double DcrawEmuSeconds() {
    // 0 means not tried yet, -1 tried without success, so a missing program is not started again
    // for each call.
    if (m_peer == 0) {
      m_peer = -1;
      for (int run = 0; run < 3; ++run) {
        // Camera white balance, AHD, Adobe RGB and linear 16-bit must stay in step with
        // DevelopRAW's settings, or the ratio compares different work.
        const double s = RunSeconds({"dcraw_emu", "-w", "-q", "3", "-o", "2", "-4", "-H", "0", "-t", "0", "-Z", "-", m_path});
        if (s < 0) break;
        m_peer = m_peer < 0 ? s : std::min(m_peer, s);
      }
    }
    return m_peer;
  }

 private:
  CRawFile() {
    std::string pattern = (fs::temp_directory_path() / "velmora-raw-XXXXXX").string();
    // mkdtemp fills in the X's in place, so the string is the folder's name only after this call.
    // On failure m_dir stays empty and nothing is removed at exit.
    if (!mkdtemp(pattern.data())) return;
    m_dir = pattern;
    m_path = m_dir + "/large.dng";
    m_ready = WriteDng(m_path);
  }

  std::string m_dir, m_path;
  bool m_ready = false;
  double m_peer = 0;
};

void BM_DevelopRAW(benchmark::State& state) {
  CRawFile& file = CRawFile::Get();
  if (!file.Ready()) {
    state.SkipWithError("the DNG could not be written");
    return;
  }
  const std::wstring path = Utf8ToWide(file.Path());
  // Timed here as well because the ratio needs the best run, which the library's averaged figure
  // does not give.
  double ours = -1;
  for (auto _ : state) {
    CTarnholtImage16 image;
    const auto start = std::chrono::steady_clock::now();
    // Taken after the clock starts, so any wait for the lock counts in our time.
    const CRawLock lock;
    if (!CRAW::DevelopRAW(path.c_str(), &image)) state.SkipWithError("the DNG could not be developed");
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ours = ours < 0 ? s : std::min(ours, s);
    benchmark::DoNotOptimize(image.m_pBuffer);
  }
  state.counters["megapixels"] = kWidth * kHeight / 1e6;
  const double theirs = file.DcrawEmuSeconds();
  if (theirs > 0) {
    state.counters["dcraw_emu_ms"] = theirs * 1000;
    state.counters["ours/dcraw_emu"] = ours / theirs;
  } else {
    state.SetLabel("dcraw_emu not installed");
  }
}
// Three iterations match the three runs of dcraw_emu, so each side's best is picked from equally
// many.
BENCHMARK(BM_DevelopRAW)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_LoadExifData(benchmark::State& state) {
  CRawFile& file = CRawFile::Get();
  if (!file.Ready()) {
    state.SkipWithError("the DNG could not be written");
    return;
  }
  const std::wstring path = Utf8ToWide(file.Path());
  for (auto _ : state) {
    CMetaData meta(0, 0);
    if (!meta.FromFile(path.c_str())) state.SkipWithError("the DNG could not be read");
    // The generated file has no ISO entry; the field is touched only so that the read is not
    // optimised away.
    benchmark::DoNotOptimize(meta.m_ExifInfo.m_nISO);
  }
}
BENCHMARK(BM_LoadExifData)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace

BENCHMARK_MAIN();
