#include "GaussBlur.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "TarnholtNew.h"
#include "support/PoolScope.h"

namespace {

uint32_t NextRandom(uint32_t& seed) {
  seed = seed * 1664525u + 1013904223u;
  return seed >> 8;
}

void FillRandom(CTarnholtImage16& image, uint32_t w, uint32_t h, uint32_t seed) {
  ASSERT_TRUE(image.Create(w, h));
  for (uint32_t i = 0; i < image.m_nTotalPixel; ++i) {
    image.m_pBuffer[i] = CPixel16(uint16_t(NextRandom(seed)), uint16_t(NextRandom(seed)), uint16_t(NextRandom(seed)),
                                  uint16_t(NextRandom(seed)));
  }
}

// The blur as written down, one line at a time: rows into a copy, then each column through a
// scratch column. Cut kernels are renormalised by the weights they use.
std::vector<uint32_t> ReferenceBlur(const std::vector<uint32_t>& in, uint32_t w, uint32_t h, int channels,
                                    double radius) {
  int k[CGaussBlur::KERNEL_SIZE];
  const int n = CGaussBlur::BuildKernel(radius, k);
  const auto line = [&](std::vector<uint32_t>& data, size_t start, size_t step, int length) {
    std::vector<uint32_t> out(size_t(length) * channels);
    for (int i = 0; i < length; ++i) {
      for (int c = 0; c < channels; ++c) {
        uint32_t sum = 0, weights = 0;
        for (int j = std::max(0, i - n + 1); j < std::min(length, i + n); ++j) {
          const uint32_t weight = uint32_t(k[16 + j - i]);
          sum += weight * data[start + size_t(j) * step + c];
          weights += weight;
        }
        out[size_t(i) * channels + c] = sum / weights;
      }
    }
    for (int i = 0; i < length; ++i)
      for (int c = 0; c < channels; ++c) data[start + size_t(i) * step + c] = out[size_t(i) * channels + c];
  };
  std::vector<uint32_t> data = in;
  for (uint32_t y = 0; y < h; ++y) line(data, size_t(y) * w * channels, channels, int(w));
  for (uint32_t x = 0; x < w; ++x) line(data, size_t(x) * channels, size_t(w) * channels, int(h));
  return data;
}

std::vector<uint32_t> Samples(const CTarnholtImage16& image) {
  std::vector<uint32_t> v;
  for (uint32_t i = 0; i < image.m_nTotalPixel; ++i) {
    const CPixel16 p = image.m_pBuffer[i];
    v.insert(v.end(), {p.b, p.g, p.r, p.a});
  }
  return v;
}
std::vector<uint32_t> Samples(const CTarnholtImage8& image) {
  std::vector<uint32_t> v;
  for (uint32_t i = 0; i < image.m_nTotalPixel; ++i) {
    const CPixel8 p = image.m_pBuffer[i];
    v.insert(v.end(), {p.b, p.g, p.r, p.a});
  }
  return v;
}
std::vector<uint32_t> Samples(const CChannel8& plane) {
  return std::vector<uint32_t>(plane.m_pBuffer, plane.m_pBuffer + plane.m_nBufferSize);
}

TEST(GaussBlur, KernelWeightsForTheRadiiInUse) {
  struct Case {
    double radius;
    int taps;
    std::vector<int> weights;  // from the centre outwards
  } cases[] = {
      {1.0, 4, {817, 496, 110, 8}},
      {0.8, 3, {1024, 468, 44}},  // the raw weights already sum to 2048
      {2.5, 10, {327, 302, 237, 159, 90, 44, 18, 6, 1, 0}},
  };
  for (const Case& c : cases) {
    int k[CGaussBlur::KERNEL_SIZE];
    ASSERT_EQ(CGaussBlur::BuildKernel(c.radius, k), c.taps) << c.radius;
    for (int i = 0; i < c.taps; ++i) {
      EXPECT_EQ(k[16 + i], c.weights[size_t(i)]) << c.radius << " offset " << i;
      EXPECT_EQ(k[16 - i], c.weights[size_t(i)]) << c.radius << " offset " << -i;
    }
    EXPECT_EQ(k[16 + c.taps], 0) << c.radius;
  }
}

TEST(GaussBlur, ScaleAndKernelRadiusDecisions) {
  struct Case {
    double radius;
    uint32_t shortSide;
    int scale;
    double kernelRadius;
  } cases[] = {
      {2.5, UINT32_MAX, 1, 2.5},  {2.6, UINT32_MAX, 2, 1.3}, {10, UINT32_MAX, 4, 2.5},
      {10.1, UINT32_MAX, 5, 2.02}, {50, UINT32_MAX, 20, 2.5},
      // A thin image never reduces to nothing: the scale stops at its short side.
      {50, 3, 3, 2.5},            {10, 1, 1, 2.5},
  };
  for (const Case& c : cases) {
    CGaussBlur blur;
    blur.DecideRadiusAndScale(c.radius, c.shortSide);
    EXPECT_EQ(blur.m_nScale, c.scale) << c.radius << " / " << c.shortSide;
    EXPECT_DOUBLE_EQ(blur.m_dRadius, c.kernelRadius) << c.radius << " / " << c.shortSide;
  }
  CGaussBlur blur;
  EXPECT_EQ(blur.DecideRadius(10), 37);
  EXPECT_EQ(blur.DecideRadius(1), 4);
}

TEST(GaussBlur, TinyRadiusCopiesExactly) {
  CTarnholtImage16 src, dst;
  FillRandom(src, 9, 7, 1);
  CGaussBlur blur;
  ASSERT_TRUE(blur.GaussBlur(&src, &dst, 0.05));
  EXPECT_EQ(Samples(dst), Samples(src));

  CChannel8 mask, out;
  ASSERT_TRUE(mask.Create(5, 4));
  for (uint32_t i = 0; i < mask.m_nBufferSize; ++i) mask.m_pBuffer[i] = uint8_t(i * 37);
  ASSERT_TRUE(blur.GaussBlurMask(&mask, &out, 0.05));
  EXPECT_EQ(Samples(out), Samples(mask));
}

// Blurs noise of all three kinds of data (16-bit, 8-bit, a plane of the 8-bit picture) and
// holds each result to reference(samples, channels per pixel, the blur's decision).
using Reference = std::function<std::vector<uint32_t>(const std::vector<uint32_t>&, int, const CGaussBlur&)>;
void ExpectEveryKind(uint32_t w, uint32_t h, uint32_t seed, double radius, const Reference& reference) {
  CGaussBlur blur;
  CTarnholtImage16 src16, dst16;
  FillRandom(src16, w, h, seed);
  ASSERT_TRUE(blur.GaussBlur(&src16, &dst16, radius));
  EXPECT_EQ(Samples(dst16), reference(Samples(src16), 4, blur));

  CTarnholtImage8 src8, dst8;
  ASSERT_TRUE(src8.Create(w, h));
  for (uint32_t i = 0; i < src8.m_nTotalPixel; ++i) {
    const CPixel16 p = src16.m_pBuffer[i];
    src8.m_pBuffer[i] = CPixel8(uint8_t(p.r >> 8), uint8_t(p.g >> 8), uint8_t(p.b >> 8), uint8_t(p.a >> 8));
  }
  ASSERT_TRUE(blur.GaussBlur8(&src8, &dst8, radius));
  EXPECT_EQ(Samples(dst8), reference(Samples(src8), 4, blur));

  CChannel8 mask, out;
  ASSERT_TRUE(mask.DuplicateFrom(&src8, 1));
  ASSERT_TRUE(blur.GaussBlurMask(&mask, &out, radius));
  EXPECT_EQ(Samples(out), reference(Samples(mask), 1, blur));
}

// The full-size blur against the line-by-line formula, for every kind of data, on images wide,
// narrow, one pixel wide, taller than any fixed scratch column and with rows longer than the
// line loops' runs.
TEST(GaussBlur, FullSizeBlurMatchesTheLineFormula) {
  struct Case {
    uint32_t w, h;
    double radius;
  } cases[] = {{23, 17, 1.0}, {23, 17, 2.5}, {40, 3, 0.8}, {5, 30, 2.0}, {1, 50, 2.5}, {3, 12000, 2.0}, {601, 5, 1.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " r" << c.radius);
    ExpectEveryKind(c.w, c.h, c.w * 100 + c.h, c.radius,
                    [&](const std::vector<uint32_t>& in, int channels, const CGaussBlur&) {
                      return ReferenceBlur(in, c.w, c.h, channels, c.radius);
                    });
  }
}

// One pixel wide is the transposed case of one pixel high: the blur runs along the column only.
TEST(GaussBlur, OnePixelWideBlursAlongItsColumn) {
  for (double radius : {2.0, 10.0}) {
    CTarnholtImage16 column, row, columnOut, rowOut;
    FillRandom(column, 1, 60, 5);
    ASSERT_TRUE(row.Create(60, 1));
    for (uint32_t i = 0; i < 60; ++i) row.m_pBuffer[i] = column.m_pBuffer[i];
    CGaussBlur blur;
    ASSERT_TRUE(blur.GaussBlur(&column, &columnOut, radius));
    ASSERT_TRUE(blur.GaussBlur(&row, &rowOut, radius));
    EXPECT_EQ(Samples(columnOut), Samples(rowOut)) << radius;
    EXPECT_NE(Samples(columnOut), Samples(column)) << radius;
  }
}

TEST(GaussBlur, ConstantImageStaysConstantAtAnyRadius) {
  for (double radius : {0.8, 2.5, 2.6, 7.5, 10.0, 50.0}) {
    SCOPED_TRACE(radius);
    CGaussBlur blur;
    CTarnholtImage16 src16, dst16;
    ASSERT_TRUE(src16.Create(37, 23));
    for (uint32_t i = 0; i < src16.m_nTotalPixel; ++i) src16.m_pBuffer[i] = CPixel16(40000, 123, 65535, 7);
    ASSERT_TRUE(blur.GaussBlur(&src16, &dst16, radius));
    ASSERT_EQ(dst16.m_nWidth, 37u);
    ASSERT_EQ(dst16.m_nHeight, 23u);
    EXPECT_EQ(Samples(dst16), Samples(src16));

    CTarnholtImage8 src8, dst8;
    ASSERT_TRUE(src8.Create(37, 23));
    for (uint32_t i = 0; i < src8.m_nTotalPixel; ++i) src8.m_pBuffer[i] = CPixel8(200, 1, 255, 90);
    ASSERT_TRUE(blur.GaussBlur8(&src8, &dst8, radius));
    EXPECT_EQ(Samples(dst8), Samples(src8));

    CChannel8 mask, out;
    ASSERT_TRUE(mask.Create(37, 23));
    std::fill(mask.m_pBuffer, mask.m_pBuffer + mask.m_nBufferSize, uint8_t(77));
    ASSERT_TRUE(blur.GaussBlurMask(&mask, &out, radius));
    ASSERT_EQ(out.m_nWidth, 37u);
    EXPECT_EQ(Samples(out), Samples(mask));
  }
}

// The reduced blur as written down: truncated means of whole s x s blocks, the line formula on
// them, and back at full size by truncated steps along each reduced row, then between rows.
std::vector<uint32_t> ReferenceReducedBlur(const std::vector<uint32_t>& in, uint32_t w, uint32_t h, int channels,
                                           uint32_t s, double radius) {
  const uint32_t rw = w / s, rh = h / s;
  std::vector<uint32_t> small(size_t(rw) * rh * channels);
  for (uint32_t ry = 0; ry < rh; ++ry)
    for (uint32_t rx = 0; rx < rw; ++rx)
      for (int c = 0; c < channels; ++c) {
        uint64_t sum = 0;
        for (uint32_t y = ry * s; y < (ry + 1) * s; ++y)
          for (uint32_t x = rx * s; x < (rx + 1) * s; ++x) sum += in[(size_t(y) * w + x) * channels + c];
        small[(size_t(ry) * rw + rx) * channels + c] = uint32_t(sum / (uint64_t(s) * s));
      }
  const std::vector<uint32_t> blurred = ReferenceBlur(small, rw, rh, channels, radius);
  const auto along = [&](uint32_t x, uint32_t ry, int c) {
    const uint32_t rx = std::min(x / s, rw - 1), next = std::min(rx + 1, rw - 1);
    const int64_t p0 = blurred[(size_t(ry) * rw + rx) * channels + c];
    const int64_t p1 = blurred[(size_t(ry) * rw + next) * channels + c];
    return p0 + int64_t(x % s) * (p1 - p0) / int64_t(s);
  };
  std::vector<uint32_t> out(in.size());
  for (uint32_t y = 0; y < h; ++y) {
    const uint32_t ry = std::min(y / s, rh - 1), below = std::min(ry + 1, rh - 1);
    for (uint32_t x = 0; x < w; ++x)
      for (int c = 0; c < channels; ++c) {
        const int64_t top = along(x, ry, c), bottom = along(x, below, c);
        out[(size_t(y) * w + x) * channels + c] = uint32_t(top + int64_t(y % s) * (bottom - top) / int64_t(s));
      }
  }
  return out;
}

// Reduced runs of all three kinds of data on noise, the blocks' sums past 32 bits included (a
// 260-pixel block of 16-bit samples) and blocks big enough to be divided (370 pixels).
TEST(GaussBlur, ReducedBlurMatchesTheBlockMeansAndTheLineFormula) {
  struct Case {
    uint32_t w, h;
    double radius;
    int scale;
  } cases[] = {{50, 41, 4.0, 2}, {37, 23, 7.5, 3}, {61, 35, 25.0, 10}, {300, 260, 700.0, 260},
               {400, 370, 1000.0, 370}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " r" << c.radius);
    ExpectEveryKind(c.w, c.h, c.w * 7 + c.h, c.radius,
                    [&](const std::vector<uint32_t>& in, int channels, const CGaussBlur& blur) {
                      EXPECT_EQ(blur.m_nScale, c.scale);
                      return ReferenceReducedBlur(in, c.w, c.h, channels, uint32_t(blur.m_nScale), blur.m_dRadius);
                    });
  }
}

// With scale 3 an 11-pixel line reduces to 3 pixels that stand at 0, 3 and 6; between them the
// output steps by truncated thirds, and the last 3 + 11 mod 3 pixels repeat the last one.
TEST(GaussBlur, ReducedBlurComesBackByTruncatedSteps) {
  for (const bool alongRows : {true, false}) {
    SCOPED_TRACE(alongRows ? "along rows" : "along columns");
    const uint32_t w = alongRows ? 11 : 9, h = alongRows ? 9 : 11;
    CTarnholtImage16 src, dst;
    ASSERT_TRUE(src.Create(w, h));
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        const uint16_t v = uint16_t((alongRows ? x : y) * 5000 + 1000);
        src.PutPixel(x, y, CPixel16(v, v, v, 65535));
      }
    CGaussBlur blur;
    ASSERT_TRUE(blur.GaussBlur(&src, &dst, 7.5));
    ASSERT_EQ(blur.m_nScale, 3);
    std::vector<int> line;
    for (uint32_t i = 0; i < 11; ++i) line.push_back(alongRows ? dst.GetPixel(i, 4).r : dst.GetPixel(4, i).r);
    const int r0 = line[0], r1 = line[3], r2 = line[6];
    EXPECT_LT(r0, r1);
    EXPECT_LT(r1, r2);
    EXPECT_EQ(line[1], r0 + (r1 - r0) / 3);
    EXPECT_EQ(line[2], r0 + 2 * (r1 - r0) / 3);
    EXPECT_EQ(line[4], r1 + (r2 - r1) / 3);
    EXPECT_EQ(line[5], r1 + 2 * (r2 - r1) / 3);
    for (uint32_t i = 7; i < 11; ++i) EXPECT_EQ(line[i], r2) << i;
    // Across the other direction nothing varies.
    for (uint32_t i = 0; i < 9; ++i)
      EXPECT_EQ(alongRows ? dst.GetPixel(10, i).r : dst.GetPixel(i, 10).r, line[10]) << i;
  }
}

TEST(GaussBlur, RunsAsAnAlgorithmWithItsRadius) {
  CTarnholtImage16 src, direct, run;
  FillRandom(src, 30, 20, 9);
  CGaussBlur blur;
  ASSERT_TRUE(blur.GaussBlur(&src, &direct, 3.0));
  double radius = 3.0;
  ASSERT_TRUE(blur.RunSynchronously(&src, &run, &radius));
  EXPECT_EQ(Samples(run), Samples(direct));

  EXPECT_FALSE(blur.RunSynchronously(&src, &run, nullptr));
  double broken = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(blur.RunSynchronously(&src, &run, &broken));
}

// The dialogs, quick edits and schemes run the blur as an algorithm: it splits into bands on the
// helper pool, each blurred with rows enough around it to give the whole picture's bytes.
TEST(GaussBlur, AlgorithmRunsInBandsOnTheHelperPool) {
  struct CountingBlur : CGaussBlur {
    void OnFinishTask(ALGORITHM_TASK* pTask) override {
      ++bands;
      CGaussBlur::OnFinishTask(pTask);
    }
    std::atomic<int> bands{0};
  };
  for (double radius : {2.0, 7.5}) {
    SCOPED_TRACE(radius);
    CTarnholtImage16 src, direct, run;
    FillRandom(src, 41, 37, 21);
    ASSERT_TRUE(CGaussBlur().GaussBlur(&src, &direct, radius));
    PoolScope pool(3);
    CAlgorithm::ForceBandHeightForTest(6);
    CountingBlur blur;
    ASSERT_TRUE(blur.RunSynchronously(&src, &run, &radius));
    EXPECT_GE(blur.bands, 3);
    EXPECT_EQ(Samples(run), Samples(direct));
  }
}

// Called directly (the feather, the colour contrast, the filters that blur inside their work),
// every stage runs in bands of rows: any band height gives the bytes of one band, for each kind
// of data, at full size and reduced by a factor that does not divide the odd sides.
TEST(GaussBlur, DirectBlursInBandsGiveTheBytesOfOneBand) {
  CTarnholtImage16 image;
  FillRandom(image, 53, 47, 5);
  CTarnholtImage8 image8;
  CChannel8 plane;
  ASSERT_TRUE(image8.Create(53, 47) && plane.Create(53, 47));
  for (uint32_t i = 0; i < image.m_nTotalPixel; ++i) {
    const CPixel16 p = image.m_pBuffer[i];
    image8.m_pBuffer[i] = CPixel8(uint8_t(p.r >> 8), uint8_t(p.g >> 8), uint8_t(p.b >> 8), uint8_t(p.a >> 8));
    plane.m_pBuffer[i] = uint8_t(p.g >> 8);
  }
  for (double radius : {2.0, 7.5, 25.0}) {
    SCOPED_TRACE(radius);
    CTarnholtImage16 one;
    CTarnholtImage8 one8;
    CChannel8 onePlane;
    ASSERT_TRUE(CGaussBlur().GaussBlur(&image, &one, radius));
    ASSERT_TRUE(CGaussBlur().GaussBlur8(&image8, &one8, radius));
    ASSERT_TRUE(CGaussBlur().GaussBlurMask(&plane, &onePlane, radius));
    PoolScope pool(3);
    for (int rows : {1, 4, 13}) {
      SCOPED_TRACE(rows);
      CAlgorithm::ForceBandHeightForTest(rows);
      CTarnholtImage16 many;
      CTarnholtImage8 many8;
      CChannel8 manyPlane;
      ASSERT_TRUE(CGaussBlur().GaussBlur(&image, &many, radius));
      ASSERT_TRUE(CGaussBlur().GaussBlur8(&image8, &many8, radius));
      ASSERT_TRUE(CGaussBlur().GaussBlurMask(&plane, &manyPlane, radius));
      EXPECT_EQ(Samples(many), Samples(one));
      EXPECT_EQ(Samples(many8), Samples(one8));
      EXPECT_EQ(Samples(manyPlane), Samples(onePlane));
    }
  }
}

// Handed on row by row, the rows are those of the blurred image, at full size and reduced.
TEST(GaussBlur, RowsHandedOnAreTheBlurredImagesRows) {
  for (double radius : {0.05, 2.0, 7.5}) {
    SCOPED_TRACE(radius);
    CTarnholtImage16 src, whole, rows;
    FillRandom(src, 29, 19, 11);
    CGaussBlur blur;
    ASSERT_TRUE(blur.GaussBlur(&src, &whole, radius));
    ASSERT_TRUE(rows.Create(29, 19));
    std::vector<uint32_t> order;
    ASSERT_TRUE(blur.GaussBlurRows(&src, radius, [&](uint32_t y, const uint16_t* row) {
      order.push_back(y);
      std::memcpy(static_cast<void*>(rows.GetBuffer(0, y)), row, 29 * sizeof(CPixel16));
    }));
    EXPECT_EQ(order.size(), 19u);
    for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], i);
    EXPECT_EQ(Samples(rows), Samples(whole));
  }
}

TEST(GaussBlur, FailsWhenMemoryRunsOut) {
  CTarnholtImage16 src, dst;
  FillRandom(src, 30, 20, 3);
  CGaussBlur blur;
  for (double radius : {1.0, 8.0}) {
    TarnholtFailAllocationForTest(1);
    EXPECT_FALSE(blur.GaussBlur(&src, &dst, radius)) << radius;
    TarnholtFailAllocationForTest(0);
  }
  EXPECT_FALSE(blur.GaussBlur(&src, &src, 1.0));
}

}  // namespace
