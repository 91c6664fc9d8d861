#pragma once
// Small pictures, in-memory encodes and decodes, and comparisons for the codec tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "CxImage.h"

using Bytes = std::vector<uint8_t>;

// A 24-bit picture of unrelated colours (and alphas, when asked): every pixel differs from
// its neighbours, so any shift, flip or channel swap shows.
void MakeNoisePicture(CxImage& image, uint32_t w, uint32_t h, bool alpha, uint32_t seed = 1);
// A 24-bit picture of soft gradients, as photographs are, for the lossy codec.
void MakeSmoothPicture(CxImage& image, uint32_t w, uint32_t h);
// An 8-bit gray picture.
void MakeGrayPicture(CxImage& image, uint32_t w, uint32_t h);

// The encoded bytes (empty when the encode fails).
Bytes EncodeToMemory(CxImage& image, int32_t format);
bool DecodeFromMemory(const Bytes& bytes, int32_t format, CxImage& image);

// Blue, green, red of pixel (x, y), y counted from the top, through the palette if any.
uint32_t PixelRGB(const CxImage& image, uint32_t x, uint32_t y);
// 255 without an alpha plane.
uint8_t PixelAlpha(const CxImage& image, uint32_t x, uint32_t y);

testing::AssertionResult SamePixels(const CxImage& expected, const CxImage& actual,
                                    bool compareAlpha);
double Psnr(const CxImage& a, const CxImage& b);

// Builds little-endian file images by hand.
struct ByteBuilder {
  Bytes bytes;
  ByteBuilder& U8(uint32_t v) { bytes.push_back(uint8_t(v)); return *this; }
  ByteBuilder& U16(uint32_t v) { return U8(v).U8(v >> 8); }
  ByteBuilder& U32(uint32_t v) { return U16(v).U16(v >> 16); }
  ByteBuilder& Raw(std::initializer_list<uint8_t> list) {
    bytes.insert(bytes.end(), list);
    return *this;
  }
  ByteBuilder& Fill(size_t n, uint8_t v) {
    bytes.insert(bytes.end(), n, v);
    return *this;
  }
};

// Decodes and compares with the expected pixels, listed top row first as 0xRRGGBB.
testing::AssertionResult DecodesTo(const Bytes& file, int32_t format, uint32_t w, uint32_t h,
                                   const std::vector<uint32_t>& rgb,
                                   const std::vector<uint8_t>& alpha = {});

// A 16-bit decode's rows, kept whole, top row first; a row handed out twice or outside the
// picture is counted as a fault.
struct RecordedSamples : CxSampleRows {
  uint32_t width = 0, height = 0;
  int channels = 0;
  std::vector<uint16_t> samples;
  std::vector<bool> seen;
  int faults = 0;
  bool Begin(uint32_t w, uint32_t h, int c) override;
  void Row(uint32_t y, const uint16_t* row) override;
  // Every row arrived once.
  bool Whole() const;
};
// Samples that go through every byte value: a low byte is never 0, and neighbours differ.
std::vector<uint16_t> DeepSamples(size_t count, uint32_t seed = 1);

// What a call costs when run in a child process: its result, its processor time and how far
// its peak resident memory rose above this process's memory at the start.
struct ChildCost {
  bool ran = false;  // the child finished by itself
  bool result = false;
  double cpuSeconds = 0;
  int64_t peakGrowthBytes = 0;
};
ChildCost CostInChild(const std::function<bool()>& call);
// How far a decode that gives up on a file claiming a huge size may raise the peak: far below
// what the claim would take. AddressSanitizer's shadow memory and the freed blocks it holds
// back cost more than the decoder itself, so its builds allow more.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr int64_t kGiveUpPeakBytes = int64_t(192) << 20;
#else
inline constexpr int64_t kGiveUpPeakBytes = int64_t(64) << 20;
#endif

// A file in the test's own temporary folder.
std::string TempFilePath(const std::string& name);
// Descriptors this process holds open.
int OpenFileCount();

// Writes files into the temporary folder and removes them afterwards.
class TempFiles : public testing::Test {
 protected:
  void TearDown() override;
  std::string Write(const std::string& name, const Bytes& bytes);
  std::string Path(const std::string& name);

 private:
  std::vector<std::string> m_paths;
};
bool WriteFile(const std::string& path, const Bytes& bytes);
Bytes ReadFile(const std::string& path);
