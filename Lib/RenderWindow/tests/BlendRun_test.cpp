#include "BlendRun.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "CPU.h"

namespace {
struct Path {
  const char* name;
  BlendRunFn blend;
  bool available;
};

class BlendRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(PrepareBlendingTable());
    const CCPU cpu;
    for (const Path& path : {Path{"SSE2", BlendRunSSE2, cpu.m_bSSE2}, Path{"AVX2", BlendRunAVX2, cpu.m_bAVX2}}) {
      if (path.available) paths.push_back(path);
    }
    if (paths.empty()) GTEST_SKIP() << "no vector path on this processor";
  }
  std::vector<Path> paths;
};

// Every weight against every pair of source and canvas values: row (alpha, v) holds a source of
// blue v over a canvas of blue 0..255, and a source of green 0..255 over a canvas of green v.
// The canvas's alpha varies too, since only a copied pixel may change it. Each row's table bytes
// are worked out once and every path is held to them.
TEST_F(BlendRunTest, VectorPathsGiveTheTablesBytesForEveryWeightAndValue) {
  std::vector<CPixel8> src(256), under(256), expected(256), got(256);
  const auto same = [](const std::vector<CPixel8>& a, const std::vector<CPixel8>& b) {
    return std::memcmp(a.data(), b.data(), a.size() * sizeof(CPixel8)) == 0;
  };
  for (const unsigned A : {255u, 160u}) {
    // A path is reported at the first source alpha that it gets wrong, and then left alone.
    std::vector<bool> failed(paths.size(), false);
    for (unsigned alpha = 0; alpha < 256; ++alpha) {
      std::vector<int> wrong(paths.size(), 0);
      for (unsigned v = 0; v < 256; ++v) {
        for (unsigned x = 0; x < 256; ++x) {
          src[x] = CPixel8(uint8_t(255 - v), uint8_t(x), uint8_t(v), uint8_t(alpha));
          under[x] = CPixel8(uint8_t(255 - x), uint8_t(v), uint8_t(x), uint8_t(x ^ v));
        }
        expected = under;
        BlendRunScalar(expected.data(), src.data(), 256, A);
        for (size_t p = 0; p < paths.size(); ++p) {
          if (failed[p]) continue;
          got = under;
          paths[p].blend(got.data(), src.data(), 256, A);
          if (!same(got, expected)) ++wrong[p];
        }
      }
      for (size_t p = 0; p < paths.size(); ++p) {
        if (failed[p]) continue;
        EXPECT_EQ(wrong[p], 0) << paths[p].name << " at opacity " << A << ", source alpha " << alpha;
        failed[p] = wrong[p] != 0;
      }
    }
  }
}

// Runs that start and end inside a vector and rows whose widths leave a tail of each length;
// the pixels past the run must stay as they were.
TEST_F(BlendRunTest, VectorPathsMatchOnRunsAndEveryTailLength) {
  // The source alpha of pixel i of a row.
  struct Pattern {
    const char* name;
    uint8_t (*alpha)(int i);
  };
  const Pattern patterns[] = {
      {"opaque", [](int) { return uint8_t(255); }},
      {"transparent", [](int) { return uint8_t(0); }},
      {"half", [](int) { return uint8_t(160); }},
      {"every alpha", [](int i) { return uint8_t(i * 37); }},
      // Runs of 3, 5 and 7 opaque, transparent and partial pixels cross every vector edge.
      {"mixed runs", [](int i) { return uint8_t(i % 15 < 3 ? 255 : i % 15 < 8 ? 0 : 90); }},
      {"opaque but one", [](int i) { return uint8_t(i == 13 ? 254 : 255); }},
      {"transparent but one", [](int i) { return uint8_t(i == 6 ? 1 : 0); }},
  };
  constexpr int kGuard = 9;
  for (const Path& path : paths) {
    for (const Pattern& pattern : patterns) {
      for (const unsigned A : {255u, 254u, 128u, 1u, 0u}) {
        for (int start = 0; start < 3; ++start) {
          for (int n = 0; n <= 35; ++n) {
            SCOPED_TRACE(testing::Message() << path.name << ", " << pattern.name << ", opacity " << A << ", start "
                                            << start << ", width " << n);
            std::vector<CPixel8> src(size_t(start + n)), under(size_t(start + n + kGuard));
            for (int i = 0; i < int(src.size()); ++i) {
              src[size_t(i)] = CPixel8(uint8_t(i * 71), uint8_t(200 - i * 13), uint8_t(i * 5 + 3), pattern.alpha(i));
            }
            for (int i = 0; i < int(under.size()); ++i) {
              under[size_t(i)] = CPixel8(uint8_t(i * 29 + 7), uint8_t(i * 3), uint8_t(250 - i * 11), uint8_t(i * 19));
            }
            std::vector<CPixel8> expected = under, got = under;
            BlendRunScalar(expected.data() + start, src.data() + start, n, A);
            path.blend(got.data() + start, src.data() + start, n, A);
            ASSERT_EQ(got, expected);
          }
        }
      }
    }
  }
}
}  // namespace
