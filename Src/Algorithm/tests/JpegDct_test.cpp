/*
 * Checks the integer 8 × 8 forward and inverse DCT against a slow floating-point reference,
 * against each other and for the order of the coefficients. Blocks supplies the flat, ramp,
 * pattern and random pictures that the first two tests share. Strides wider than a row show that
 * the transforms step by the stride they are given.
 */
#include "JpegDct.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

namespace {

const double kPi = std::acos(-1.0);

// The JPEG-normalised 2-D DCT in double precision, natural order.
std::vector<double> ReferenceDct(const int* block) {
  std::vector<double> out(64);
  for (int v = 0; v < 8; ++v) {
    for (int u = 0; u < 8; ++u) {
      double sum = 0;
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
          sum += block[8 * y + x] * std::cos((2 * x + 1) * u * kPi / 16) * std::cos((2 * y + 1) * v * kPi / 16);
      // The zero frequency is scaled by the square root of a half in each direction, so the DC
      // term is sum / 8: a flat block of 128 gives 64 × 128 / 8 = 1024.
      const double cu = u ? 1 : std::sqrt(0.5), cv = v ? 1 : std::sqrt(0.5);
      out[8 * v + u] = sum * cu * cv / 4;
    }
  }
  return out;
}

struct BLOCK_CASE {
  std::string name;
  std::function<int(int x, int y)> sample;
};

std::vector<BLOCK_CASE> Blocks() {
  std::vector<BLOCK_CASE> cases = {
      {"black", [](int, int) { return 0; }},
      {"flat 128", [](int, int) { return 128; }},
      {"white", [](int, int) { return 255; }},
      {"ramp across", [](int x, int) { return 32 * x + 15; }},
      {"ramp down", [](int, int y) { return 255 - 36 * y; }},
      {"diagonal ramp", [](int x, int y) { return 16 * (x + y); }},
      {"checkerboard", [](int x, int y) { return (x + y) % 2 ? 255 : 0; }},
      {"stripes", [](int x, int) { return x % 2 ? 200 : 40; }},
  };
  for (uint32_t seed : {1u, 7u, 99u, 2024u}) {
    // The function kept in the case outlives this turn of the loop, so it holds the samples
    // through a shared pointer. Fixed seeds give the same blocks on each run.
    auto values = std::make_shared<std::vector<int>>(64);
    uint32_t state = seed;
    for (int& v : *values) v = int((state = state * 1664525u + 1013904223u) >> 24);
    cases.push_back({"random " + std::to_string(seed), [values](int x, int y) { return (*values)[8 * y + x]; }});
  }
  return cases;
}

// A block with a row stride wider than 8, so the stride is really used.
constexpr int kStride = 11;

TEST(JpegDct, ForwardIsWithinOneOfTheExactTransformAndDcIsTheSumOverEight) {
  for (const BLOCK_CASE& c : Blocks()) {
    int block[64], strided[8 * kStride] = {};
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) strided[y * kStride + x] = block[8 * y + x] = c.sample(x, y);
    int16_t coef[64];
    CDct(strided, coef, kStride);
    const std::vector<double> exact = ReferenceDct(block);
    // ZIGZAG maps a natural index to its place in the stored order, while the reference is already
    // in natural order.
    for (int k = 0; k < 64; ++k) EXPECT_NEAR(coef[ZIGZAG[k]], exact[k], 1.0) << c.name << ", natural " << k;
    // The samples go in without a level shift, so a white block has the DC value 64 × 255 / 8 =
    // 2040; adding 4 rounds the division to nearest.
    const int sum = std::accumulate(block, block + 64, 0);
    EXPECT_EQ(coef[0], (sum + 4) / 8) << c.name;
  }
}

TEST(JpegDct, InverseUndoesTheForwardWithinOne) {
  for (const BLOCK_CASE& c : Blocks()) {
    int block[64];
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) block[8 * y + x] = c.sample(x, y);
    int16_t coef[64];
    CDct(block, coef, 8);
    int back[8 * kStride];
    // The marker -999 is no sample value, so a write into the three spare columns of a row shows
    // up.
    std::fill(std::begin(back), std::end(back), -999);
    idct(coef, back, kStride);
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) EXPECT_NEAR(back[y * kStride + x], block[8 * y + x], 1) << c.name;
      for (int x = 8; x < kStride; ++x) EXPECT_EQ(back[y * kStride + x], -999) << c.name << ": written past the row";
    }
  }
}

// The coefficients are stored in zigzag order: the first horizontal frequency at 1, the first
// vertical one at 2.
TEST(JpegDct, CoefficientsComeInZigzagOrder) {
  int across[64], down[64];
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) across[8 * y + x] = 32 * x, down[8 * y + x] = 32 * y;
  int16_t a[64], d[64];
  CDct(across, a, 8);
  CDct(down, d, 8);
  // A rising ramp has a negative first coefficient, since its cosine starts positive and falls;
  // for 32 per pixel it is about -583. The other direction is constant and must give exactly 0.
  EXPECT_LT(a[1], -100);
  EXPECT_EQ(a[2], 0);
  EXPECT_LT(d[2], -100);
  EXPECT_EQ(d[1], 0);
  // The two blocks are transposes of each other, so the row and column passes must round alike.
  EXPECT_EQ(a[1], d[2]);
}

}  // namespace
