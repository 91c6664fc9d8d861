/*
 * Makes test pictures, passes them through encode and decode in memory, and compares the results
 * pixel by pixel. The comparisons read pixels through PixelRGB and PixelAlpha, which count rows
 * from the top while CxImage stores them from the bottom. RecordedSamples collects a 16-bit decode
 * row by row, so Begin has to size its buffers before the first Row. The rest handles temporary
 * files, counts open descriptors and measures a call in a forked child; the last two rely on
 * Linux's /proc.
 */
#include "support/CodecTest.h"

#include <dirent.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "CxFile.h"

namespace {
// Mixes position and seed into 32 bits with wrapping unsigned arithmetic, so the same arguments
// give the same picture on every run and a test can build its expected picture again.
uint32_t Hash(uint32_t x, uint32_t y, uint32_t seed) {
  uint32_t h = x * 0x9E3779B1u ^ (y + 0x7F4A7C15u) * 0x85EBCA77u ^ seed * 0xC2B2AE3Du;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  return h;
}
}  // namespace

void MakeNoisePicture(CxImage& image, uint32_t w, uint32_t h, bool alpha, uint32_t seed) {
  ASSERT_TRUE(image.Create(w, h, 24));
  if (alpha) {
    ASSERT_TRUE(image.AlphaCreate());
  }
  for (uint32_t y = 0; y < h; ++y) {
    uint8_t* row = image.GetBits(y);
    for (uint32_t x = 0; x < w; ++x) {
      const uint32_t v = Hash(x, y, seed);
      row[3 * x] = uint8_t(v);
      row[3 * x + 1] = uint8_t(v >> 8);
      row[3 * x + 2] = uint8_t(v >> 16);
      if (alpha) image.GetAlpha()[size_t(y) * w + x] = uint8_t(v >> 24);
    }
  }
}

void MakeSmoothPicture(CxImage& image, uint32_t w, uint32_t h) {
  ASSERT_TRUE(image.Create(w, h, 24));
  for (uint32_t y = 0; y < h; ++y) {
    uint8_t* row = image.GetBits(y);
    for (uint32_t x = 0; x < w; ++x) {
      const double fx = double(x) / w, fy = double(y) / h;
      // The three ranges, 40 to 210, 28 to 228 and 30 to 230, stay inside a byte, so no channel
      // wraps: fx = 0.5 gives 125 here.
      row[3 * x] = uint8_t(40 + 170 * fx);
      row[3 * x + 1] = uint8_t(128 + 100 * std::sin(6.0 * fx + 3.0 * fy));
      row[3 * x + 2] = uint8_t(30 + 200 * fy);
    }
  }
}

void MakeGrayPicture(CxImage& image, uint32_t w, uint32_t h) {
  ASSERT_TRUE(image.Create(w, h, 8));
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) image.GetBits(y)[x] = uint8_t(Hash(x, y, 7));
}

Bytes EncodeToMemory(CxImage& image, int32_t format) {
  CxMemFile file;
  if (!image.Encode(&file, format)) return {};
  size_t length = 0;
  uint8_t* data = file.Detach(&length);
  Bytes bytes(data, data + length);
  std::free(data);
  return bytes;
}

bool RecordedSamples::Begin(uint32_t w, uint32_t h, int c) {
  width = w;
  height = h;
  channels = c;
  samples.assign(size_t(w) * h * size_t(c), 0);
  seen.assign(h, false);
  return true;
}

void RecordedSamples::Row(uint32_t y, const uint16_t* row) {
  // The bound is tested first, since seen has just height entries; a refused row leaves the
  // samples already stored as they were.
  if (y >= height || seen[y]) {
    ++faults;
    return;
  }
  seen[y] = true;
  std::copy_n(row, size_t(width) * size_t(channels), &samples[size_t(y) * width * size_t(channels)]);
}

bool RecordedSamples::Whole() const {
  return faults == 0 && std::all_of(seen.begin(), seen.end(), [](bool s) { return s; });
}

std::vector<uint16_t> DeepSamples(size_t count, uint32_t seed) {
  std::vector<uint16_t> out(count);
  for (uint16_t& v : out) {
    seed = seed * 1664525u + 1013904223u;
    // Setting the lowest bit keeps the low byte from being 0, so samples whose low byte was zeroed
    // on the way never compare equal.
    v = uint16_t(seed >> 16) | 1;
  }
  return out;
}

bool DecodeFromMemory(const Bytes& bytes, int32_t format, CxImage& image) {
  CxMemFile file(bytes.data(), bytes.size());
  return image.Decode(&file, format);
}

uint32_t PixelRGB(const CxImage& image, uint32_t x, uint32_t y) {
  std::vector<uint8_t> bgr(size_t(image.GetWidth()) * 3);
  // Row 0 is the bottom one in CxImage, so the top row of a picture 10 high is read as row 9. A
  // whole row is converted for one pixel, which is affordable for small pictures.
  image.GetRowBGR(image.GetHeight() - 1 - y, bgr.data());
  return uint32_t(bgr[3 * x + 2]) << 16 | uint32_t(bgr[3 * x + 1]) << 8 | bgr[3 * x];
}

uint8_t PixelAlpha(const CxImage& image, uint32_t x, uint32_t y) {
  if (!image.HasAlpha()) return 255;
  return image.GetAlpha()[size_t(image.GetHeight() - 1 - y) * image.GetWidth() + x];
}

// Stops at the first difference and names it. With compareAlpha, a picture without an alpha plane
// counts as opaque throughout, so it matches one whose plane is all 255.
testing::AssertionResult SamePixels(const CxImage& expected, const CxImage& actual,
                                    bool compareAlpha) {
  if (expected.GetWidth() != actual.GetWidth() || expected.GetHeight() != actual.GetHeight())
    return testing::AssertionFailure() << "size " << actual.GetWidth() << "x"
                                       << actual.GetHeight() << ", expected "
                                       << expected.GetWidth() << "x" << expected.GetHeight();
  for (uint32_t y = 0; y < expected.GetHeight(); ++y) {
    for (uint32_t x = 0; x < expected.GetWidth(); ++x) {
      const uint32_t e = PixelRGB(expected, x, y), a = PixelRGB(actual, x, y);
      if (e != a)
        return testing::AssertionFailure() << std::hex << "pixel (" << std::dec << x << ", " << y
                                           << ") is " << std::hex << a << ", expected " << e;
      if (compareAlpha && PixelAlpha(expected, x, y) != PixelAlpha(actual, x, y))
        return testing::AssertionFailure() << "alpha (" << x << ", " << y << ") is "
                                           << int(PixelAlpha(actual, x, y)) << ", expected "
                                           << int(PixelAlpha(expected, x, y));
    }
  }
  return testing::AssertionSuccess();
}

testing::AssertionResult DecodesTo(const Bytes& file, int32_t format, uint32_t w, uint32_t h,
                                   const std::vector<uint32_t>& rgb,
                                   const std::vector<uint8_t>& alpha) {
  CxImage image;
  if (!DecodeFromMemory(file, format, image))
    return testing::AssertionFailure() << "decode failed: " << image.GetLastError();
  if (image.GetWidth() != w || image.GetHeight() != h)
    return testing::AssertionFailure() << "size " << image.GetWidth() << "x" << image.GetHeight();
  // An empty alpha list demands a picture without an alpha plane, not merely an opaque one.
  if (image.HasAlpha() != !alpha.empty())
    return testing::AssertionFailure() << (image.HasAlpha() ? "unexpected" : "missing") << " alpha";
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      const size_t i = size_t(y) * w + x;
      if (PixelRGB(image, x, y) != rgb[i])
        return testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << std::hex
                                           << PixelRGB(image, x, y) << ", expected " << rgb[i];
      if (!alpha.empty() && PixelAlpha(image, x, y) != alpha[i])
        return testing::AssertionFailure() << "alpha (" << x << ", " << y << ") is "
                                           << int(PixelAlpha(image, x, y));
    }
  }
  return testing::AssertionSuccess();
}

// Sums the squared differences of all three channels and sets their mean against the peak of 255,
// in decibels: every channel off by 1 gives 10 * log10(65025), about 48.1. Equal pictures would
// divide by zero and get 99 instead. Both need the same size, as b is read at a's coordinates.
double Psnr(const CxImage& a, const CxImage& b) {
  double sum = 0;
  size_t n = 0;
  for (uint32_t y = 0; y < a.GetHeight(); ++y) {
    for (uint32_t x = 0; x < a.GetWidth(); ++x) {
      const uint32_t p = PixelRGB(a, x, y), q = PixelRGB(b, x, y);
      for (int shift = 0; shift < 24; shift += 8) {
        const double d = double((p >> shift) & 255) - double((q >> shift) & 255);
        sum += d * d;
        ++n;
      }
    }
  }
  return sum == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 * double(n) / sum);
}

std::string TempFilePath(const std::string& name) {
  return testing::TempDir() + "cximage_" + std::to_string(getpid()) + "_" + name;
}

bool WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(out);
}

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The count takes in the entries for . and .. and the descriptor opendir itself uses, so compare
// two counts rather than reading one on its own.
int OpenFileCount() {
  int n = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (readdir(dir)) ++n;
    closedir(dir);
  }
  return n;
}

void TempFiles::TearDown() {
  for (const std::string& path : m_paths) std::remove(path.c_str());
}

std::string TempFiles::Path(const std::string& name) {
  // Recorded before the file exists, so TearDown also removes what the tested code writes there;
  // removing a path that was never created just fails unnoticed.
  m_paths.push_back(TempFilePath(name));
  return m_paths.back();
}

std::string TempFiles::Write(const std::string& name, const Bytes& bytes) {
  const std::string path = Path(name);
  EXPECT_TRUE(WriteFile(path, bytes));
  return path;
}

ChildCost CostInChild(const std::function<bool()>& call) {
  // The child starts with this process's pages: its peak counts from there.
  long pages = 0, resident = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  ChildCost cost;
  const pid_t pid = fork();
  // _exit skips the exit handlers and the stdio buffers copied from the parent, which would
  // otherwise run or be written twice.
  if (pid == 0) _exit(call() ? 0 : 1);
  int status = 0;
  struct rusage usage {};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return cost;
  // A child killed by a signal leaves ran and result false, though its processor time and peak are
  // still filled in.
  cost.ran = WIFEXITED(status);
  cost.result = cost.ran && WEXITSTATUS(status) == 0;
  cost.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                    double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  // Linux gives ru_maxrss in kilobytes and statm in pages, so both are brought to bytes before
  // subtracting.
  cost.peakGrowthBytes = int64_t(usage.ru_maxrss) * 1024 - int64_t(resident) * sysconf(_SC_PAGESIZE);
  return cost;
}
