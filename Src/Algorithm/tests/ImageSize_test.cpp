#include "ImageSize.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "AlgorithmThread.h"
#include "BVDoc.h"
#include "ColorSpace.h"
#include "Enlarge2XTables.h"
#include "ResEnhance.h"
#include "TarnholtNew.h"
#include "X3Enlarge.h"
#include "support/FakeHost.h"
#include "support/PoolScope.h"
#include "support/TestPlanes.h"

namespace {

using ImageSizeParam = CImageSize::_PARAM_;

// Every channel, alpha included, carries its own pattern so that a mixed-up channel shows.
void FillPattern(CTarnholtImage16& image, uint32_t w, uint32_t h, uint32_t seed) {
  ASSERT_TRUE(image.Create(w, h));
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      seed = seed * 1664525u + 1013904223u;
      image.PutPixel(x, y, CPixel16(uint16_t(x * 1500 + y * 700), uint16_t(seed >> 16), uint16_t(60000 - x * 900),
                                    uint16_t(y * 2000 + 5)));
    }
}

void FillRed(CTarnholtImage16& image, uint32_t w, uint32_t h, const std::vector<uint16_t>& red) {
  ASSERT_TRUE(image.Create(w, h));
  for (uint32_t i = 0; i < image.m_nTotalPixel; ++i) image.m_pBuffer[i] = CPixel16(red[i], 0, 0, 65535);
}

std::vector<int> Red(const CTarnholtImage16& image) {
  std::vector<int> v;
  for (uint32_t i = 0; i < image.m_nTotalPixel; ++i) v.push_back(image.m_pBuffer[i].r);
  return v;
}

ImageSizeParam ImageSizeRecord(int w, int h, int method, CBVDoc* pDoc = nullptr) {
  ImageSizeParam param = CImageSize::DefaultParam();
  param.nWidth = w;
  param.nHeight = h;
  param.nMethod = method;
  param.pDoc = pDoc;
  return param;
}

TEST(ImageSizeRecord, DefaultsAndTheStoredForm) {
  const ImageSizeParam fresh;
  EXPECT_EQ(fresh.nSize, 48);
  EXPECT_EQ(fresh.pDoc, nullptr);
  EXPECT_EQ(fresh.bClearEdge, 1);
  EXPECT_EQ(fresh.nReserved, 0);
  EXPECT_EQ(fresh.nSizeType, 0);
  const CImageSize size;
  EXPECT_EQ(size.m_param.nDetail, 100);
  EXPECT_EQ(size.m_param.nSharpen, 0);

  // A record whose padding holds stray bytes and whose pointer is live.
  ImageSizeParam live;
  std::memset(static_cast<void*>(&live), 0xAB, sizeof live);
  live.nSize = 48;
  live.nWidth = 640;
  live.nMethod = 3;
  live.pDoc = reinterpret_cast<CBVDoc*>(uintptr_t(0x12345678));
  live.nSizeType = 2;
  const ImageSizeParam stored = live.StoredCopy();
  unsigned char bytes[48];
  std::memcpy(bytes, &stored, sizeof bytes);
  for (int i : {2, 3, 16, 17, 18, 19, 20, 21, 22, 23, 44, 45, 46, 47}) EXPECT_EQ(bytes[i], 0) << "byte " << i;
  EXPECT_EQ(stored.nWidth, 640);
  EXPECT_EQ(stored.nMethod, 3);
  EXPECT_EQ(stored.nSizeType, 2);
}

TEST(ImageSizeRecord, StoredRecordsReadBackWithoutTrustingThem) {
  ImageSizeParam full = ImageSizeRecord(320, 200, 2);
  full.bClearEdge = 0;
  full.nDetail = 75;
  full.nSharpen = 35;
  full.nSizeType = 3;
  unsigned char bytes[48];
  std::memcpy(bytes, &full, sizeof bytes);
  const uintptr_t garbage = 0xDEADBEEF;
  std::memcpy(bytes + 16, &garbage, sizeof garbage);

  struct Case {
    const char* name;
    uint16_t sizeField;
    size_t available;
    int width, detail, sharpen, sizeType, clearEdge;
  } cases[] = {
      {"whole record", 48, 48, 320, 75, 35, 3, 0},
      {"older, shorter record keeps the defaults for its tail", 28, 28, 320, 100, 0, 0, 0},
      {"size field beyond the bytes there are", 48, 20, 320, 100, 0, 0, 1},
      {"longer record is cut", 60, 48, 320, 75, 35, 3, 0},
      {"no record at all", 48, 1, 0, 100, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<unsigned char> stored(bytes, bytes + std::min<size_t>(c.available, 48));
    std::memcpy(stored.data(), &c.sizeField, std::min<size_t>(2, stored.size()));
    const ImageSizeParam read = CImageSize::ParamFromStored(stored.data(), stored.size());
    EXPECT_EQ(read.nSize, 48);
    EXPECT_EQ(read.pDoc, nullptr);
    EXPECT_EQ(read.nWidth, c.width);
    EXPECT_EQ(read.nDetail, c.detail);
    EXPECT_EQ(read.nSharpen, c.sharpen);
    EXPECT_EQ(read.nSizeType, c.sizeType);
    EXPECT_EQ(read.bClearEdge, c.clearEdge);
  }

  // Values no dialog can set are held to its ranges.
  ImageSizeParam wild = ImageSizeRecord(10, 10, 1);
  wild.nDetail = 500;
  wild.nSharpen = -5;
  wild.nSizeType = 9;
  const ImageSizeParam held = CImageSize::ParamFromStored(&wild, sizeof wild);
  EXPECT_EQ(held.nDetail, 100);
  EXPECT_EQ(held.nSharpen, 0);
  EXPECT_EQ(held.nSizeType, 0);

  // A replayed record resizes the image it is given, whatever pointer it was stored with.
  CTarnholtImage16 src, dst;
  FillPattern(src, 8, 6, 1);
  ImageSizeParam replay = CImageSize::ParamFromStored(bytes, sizeof bytes);
  replay.nMethod = 1;
  CImageSize size;
  ASSERT_TRUE(size.RunSynchronously(&src, &dst, &replay));
  EXPECT_EQ(dst.m_nWidth, 320u);
  EXPECT_EQ(dst.m_nHeight, 200u);
}

TEST(ImageSize, UnknownMethodsAndEmptySizesFail) {
  CTarnholtImage16 src, dst;
  FillPattern(src, 6, 4, 2);
  for (int method : {0, 6, -1}) {
    ImageSizeParam param = ImageSizeRecord(12, 8, method);
    CImageSize size;
    EXPECT_FALSE(size.RunSynchronously(&src, &dst, &param)) << method;
  }
  CImageSize size;
  for (int method = 1; method <= 3; ++method) {
    size.m_param.nMethod = method;
    EXPECT_FALSE(size.ResizeImage(&src, &dst, 0, 8)) << method;
    EXPECT_FALSE(size.ResizeImage(&src, &dst, 12, -1)) << method;
    EXPECT_FALSE(size.ResizeImage(&src, &src, 12, 8)) << method;
  }
}

TEST(ImageSize, NearestTakesTheSourcePixelUnderEachOutput) {
  struct Case {
    uint32_t sw, sh;
    int w, h;
    std::vector<int> expected;  // source indices
  } cases[] = {
      {3, 1, 6, 1, {0, 0, 1, 1, 2, 2}},
      {6, 1, 3, 1, {0, 2, 4}},
      {4, 1, 3, 1, {0, 1, 2}},
      {1, 3, 1, 5, {0, 0, 1, 1, 2}},
      {2, 2, 3, 3, {0, 0, 1, 0, 0, 1, 2, 2, 3}},
  };
  for (const Case& c : cases) {
    CTarnholtImage16 src, dst;
    ASSERT_TRUE(src.Create(c.sw, c.sh));
    for (uint32_t i = 0; i < src.m_nTotalPixel; ++i)
      src.m_pBuffer[i] = CPixel16(uint16_t(i), uint16_t(i + 10), uint16_t(i + 20), uint16_t(i + 30));
    CImageSize size;
    ASSERT_TRUE(size.NearResize(&src, &dst, c.w, c.h));
    ASSERT_EQ(dst.m_nWidth, uint32_t(c.w));
    ASSERT_EQ(dst.m_nHeight, uint32_t(c.h));
    for (size_t i = 0; i < c.expected.size(); ++i)
      EXPECT_EQ(dst.m_pBuffer[i], src.m_pBuffer[c.expected[i]]) << c.sw << "x" << c.sh << " output " << i;
  }
}

// 2 x 2 to 4 x 4: columns and rows sample 0, 0.5, 1, 1.5, so the last two repeat the last source
// column and row. Falling values step down by flooring shifts.
TEST(ImageSize, FastBilinearEnlargementSamples) {
  CTarnholtImage16 src, dst;
  ASSERT_TRUE(src.Create(2, 2));
  src.PutPixel(0, 0, CPixel16(0, 0, 1001, 9));
  src.PutPixel(1, 0, CPixel16(1000, 0, 0, 9));
  src.PutPixel(0, 1, CPixel16(2000, 0, 0, 9));
  src.PutPixel(1, 1, CPixel16(3000, 0, 0, 9));
  CImageSize size;
  ASSERT_TRUE(size.FastBilinearResize(&src, &dst, 4, 4));
  EXPECT_EQ(Red(dst), (std::vector<int>{0, 500, 1000, 1000,      //
                                        1000, 1500, 2000, 2000,  //
                                        2000, 2500, 3000, 3000,  //
                                        2000, 2500, 3000, 3000}));
  EXPECT_EQ(dst.GetPixel(1, 0).b, 500);  // 1001 - 500.5, floored
  EXPECT_EQ(dst.GetPixel(3, 3).a, 9);
}

TEST(ImageSize, FastBilinearShrinkingEitherWayIsTheMatrixBilinear) {
  CTarnholtImage16 src;
  FillPattern(src, 5, 4, 3);
  for (const auto& [w, h] : std::vector<std::pair<int, int>>{{3, 8}, {10, 2}, {2, 2}, {5, 9}}) {
    CTarnholtImage16 fast, matrix;
    CImageSize size;
    ASSERT_TRUE(size.FastBilinearResize(&src, &fast, w, h));
    ASSERT_TRUE(size.BilinearResize(&src, &matrix, w, h));
    EXPECT_TRUE(SameImage(fast, matrix)) << w << "x" << h;
  }
}

// The enlargement runs in bands of rows on the helper pool: any band height gives the bytes of
// one band.
TEST(ImageSize, FastBilinearEnlargementInBandsIsTheOneBandResult) {
  CTarnholtImage16 src, one;
  FillPattern(src, 7, 5, 11);
  CImageSize size;
  ASSERT_TRUE(size.FastBilinearResize(&src, &one, 17, 13));
  PoolScope pool(2);
  for (int rows : {1, 4}) {
    CAlgorithm::ForceBandHeightForTest(rows);
    CTarnholtImage16 banded;
    EXPECT_TRUE(size.FastBilinearResize(&src, &banded, 17, 13));
    CAlgorithm::ForceBandHeightForTest(0);
    EXPECT_TRUE(SameImage(banded, one)) << "bands of " << rows;
  }
}

// A source wider than 16-bit tables can index: the far end must still read the far end.
TEST(ImageSize, FastBilinearHandlesSidesBeyond65536) {
  constexpr uint32_t kWide = 70000;
  CTarnholtImage16 src, dst;
  ASSERT_TRUE(src.Create(kWide, 1));
  for (uint32_t x = 0; x < kWide; ++x) src.PutPixel(x, 0, CPixel16(uint16_t(x / 2), 0, 0, 65535));
  CImageSize size;
  ASSERT_TRUE(size.FastBilinearResize(&src, &dst, int(kWide) + 1, 2));
  int previous = 0;
  for (uint32_t x = 0; x <= kWide; ++x) {
    const int v = dst.GetPixel(x, 1).r;
    ASSERT_GE(v, previous) << x;
    previous = v;
  }
  EXPECT_EQ(previous, (kWide - 1) / 2);
}

TEST(ImageSize, ScaleMatrixWeights) {
  double m[5][5];
  CImageSize::PrepareScaleMatrix(m, 60);
  EXPECT_DOUBLE_EQ(m[2][2], 2.0 / 9);
  EXPECT_DOUBLE_EQ(m[1][3], 2.0 / 9);
  for (auto [i, k] : {std::pair{0, 0}, {0, 4}, {4, 0}, {4, 4}}) EXPECT_DOUBLE_EQ(m[i][k], -1.0 / 32);
  for (auto [i, k] : {std::pair{0, 1}, {0, 3}, {1, 0}, {1, 4}, {3, 0}, {3, 4}, {4, 1}, {4, 3}})
    EXPECT_DOUBLE_EQ(m[i][k], -2.0 / 32) << i << "," << k;
  for (auto [i, k] : {std::pair{0, 2}, {2, 0}, {2, 4}, {4, 2}}) EXPECT_DOUBLE_EQ(m[i][k], -3.0 / 32);
  for (double amount : {0.0, 35.0, 60.0, 100.0}) {
    CImageSize::PrepareScaleMatrix(m, amount);
    double sum = 0;
    for (auto& row : m)
      for (double v : row) sum += v;
    EXPECT_NEAR(sum, 1.0, 1e-12) << amount;
  }
  CImageSize::PrepareScaleMatrix(m, 0);
  EXPECT_DOUBLE_EQ(m[1][1], 1.0 / 9);
  EXPECT_EQ(m[0][2], 0.0);
}

// 2 x 1 to 3 x 1: samples half an output pixel apart land at source columns -1/3 (held at the
// first column), 0, 1/3, 2/3, 1, 4/3 and 5/3, with 8-bit fractions 85 and 170.
TEST(ImageSize, MatrixBilinearSamples) {
  CTarnholtImage16 src, dst;
  FillRed(src, 2, 1, {0, 1000});
  CImageSize size;
  ASSERT_TRUE(size.BilinearResize(&src, &dst, 3, 1));
  EXPECT_EQ(Red(dst), (std::vector<int>{111, 665, 1000}));
  EXPECT_EQ(dst.GetPixel(1, 0).a, 65535);
}

TEST(ImageSize, BicubicOfOneRowGivesIdenticalRows) {
  CTarnholtImage16 src;
  FillPattern(src, 7, 1, 4);
  for (const auto& [w, h] : std::vector<std::pair<int, int>>{{7, 5}, {12, 9}, {3, 4}}) {
    CTarnholtImage16 dst;
    CImageSize size;
    ASSERT_TRUE(size.BicubicResize(&src, &dst, w, h, CImageSize::CUBIC_B, CImageSize::CUBIC_C));
    ASSERT_EQ(dst.m_nWidth, uint32_t(w));
    ASSERT_EQ(dst.m_nHeight, uint32_t(h));
    for (int y = 1; y < h; ++y)
      EXPECT_EQ(0, std::memcmp(dst.GetBuffer(0, uint32_t(y)), dst.GetBuffer(0, 0), size_t(w) * sizeof(CPixel16)))
          << w << "x" << h << " row " << y;
  }
}

TEST(ImageSize, BicubicKeepsAConstantImage) {
  struct Case {
    uint32_t sw, sh;
    int w, h;
  } cases[] = {{20, 15, 10, 7}, {20, 15, 41, 31}, {20, 15, 20, 15}, {1, 1, 3, 3}, {20, 15, 1, 1}, {9, 40, 30, 6}};
  for (const Case& c : cases) {
    CTarnholtImage16 src, dst;
    ASSERT_TRUE(src.Create(c.sw, c.sh));
    for (uint32_t i = 0; i < src.m_nTotalPixel; ++i) src.m_pBuffer[i] = CPixel16(65535, 31000, 1, 40000);
    CImageSize size;
    ASSERT_TRUE(size.BicubicResize(&src, &dst, c.w, c.h, CImageSize::CUBIC_B, CImageSize::CUBIC_C));
    ASSERT_EQ(dst.m_nTotalPixel, uint32_t(c.w * c.h));
    for (uint32_t i = 0; i < dst.m_nTotalPixel; ++i)
      ASSERT_EQ(dst.m_pBuffer[i], src.m_pBuffer[0]) << c.sw << "x" << c.sh << " -> " << c.w << "x" << c.h << " @" << i;
  }
}

// The line blends approximate the normalised convolution sum(w v) / sum(w) of the cubic; their
// 8-bit blend factors keep them within 1/512 of full scale of it. Rows only: a one-pixel-wide
// image.
TEST(ImageSize, BicubicFollowsTheNormalisedCubic) {
  constexpr uint32_t kRows = 40;
  std::vector<uint16_t> column;
  for (uint32_t y = 0; y < kRows; ++y) column.push_back(uint16_t(30000 + 20000 * std::sin(y * 0.3)));
  CTarnholtImage16 src;
  FillRed(src, 1, kRows, column);
  CImageSize size;
  for (int h : {17, 40, 95}) {
    CTarnholtImage16 dst;
    ASSERT_TRUE(size.BicubicResize(&src, &dst, 1, h, CImageSize::CUBIC_B, CImageSize::CUBIC_C));
    const float r = float(kRows) / float(h);
    const int s = std::max(int(std::floor(1.05f * r)), 1);
    float c = 0;
    for (int i = 0; i < h; ++i, c += r) {
      double sum = 0, weights = 0;
      for (int j = std::max(int(c - 2 * s), 0); j <= std::min(int(c + 2 * s), int(kRows) - 1); ++j) {
        const double w = CImageSize::Cubic(float(j) - c, float(s), CImageSize::CUBIC_B, CImageSize::CUBIC_C);
        sum += w * column[size_t(j)];
        weights += w;
      }
      EXPECT_NEAR(dst.GetPixel(0, uint32_t(i)).r, sum / weights, 128) << h << " row " << i;
    }
  }
}

// Odd sides and strides wider than the pictures leave a lone row, a lone column or both beside
// the pairs that are turned together; pixels outside the pictures stay untouched.
TEST(ImageSize, TransposeMovesEveryPixelAcrossTheDiagonal) {
  struct Case {
    int w, h;
    size_t srcStride, dstStride;
  } cases[] = {{1, 1, 1, 1}, {2, 2, 2, 2}, {7, 5, 9, 6}, {33, 65, 33, 65}, {64, 3, 70, 4}, {5, 37, 5, 40}};
  for (const Case& c : cases) {
    std::vector<CPixel16> src(c.srcStride * size_t(c.h)), dst(c.dstStride * size_t(c.w), CPixel16(1, 2, 3, 4));
    for (size_t i = 0; i < src.size(); ++i)
      src[i] = CPixel16(uint16_t(i), uint16_t(i * 7), uint16_t(65535 - i), uint16_t(i * 13));
    CImageSize::Transpose(dst.data(), c.dstStride, src.data(), c.w, c.h, c.srcStride);
    for (int x = 0; x < c.w; ++x)
      for (size_t y = 0; y < c.dstStride; ++y) {
        const CPixel16 expected = int(y) < c.h ? src[y * c.srcStride + size_t(x)] : CPixel16(1, 2, 3, 4);
        ASSERT_EQ(dst[size_t(x) * c.dstStride + y], expected) << c.w << "x" << c.h << " at " << x << "," << y;
      }
  }
}

// Every output pixel is one column's new height and then one row's new width. Resizing single
// columns and then single rows, each alone and too short for a vector step, must give the
// whole picture's banded, vectorised result bit for bit: odd sizes leave remainders at every
// vector width, and the strips run on the helper pool.
TEST(ImageSize, BicubicEqualsItsResizesOfSingleLines) {
  struct Case {
    uint32_t sw, sh;
    int w, h;
  } cases[] = {{37, 149, 75, 301}, {37, 149, 13, 67}, {201, 9, 97, 23}};
  PoolScope pool(3);
  for (const Case& c : cases) {
    CTarnholtImage16 src, whole, tall;
    FillPattern(src, c.sw, c.sh, 9);
    CImageSize size;
    ASSERT_TRUE(size.BicubicResize(&src, &whole, c.w, c.h, CImageSize::CUBIC_B, CImageSize::CUBIC_C));
    ASSERT_TRUE(tall.Create(c.sw, uint32_t(c.h)));
    for (uint32_t x = 0; x < c.sw; ++x) {
      CTarnholtImage16 column, resized;
      ASSERT_TRUE(column.Create(1, c.sh));
      for (uint32_t y = 0; y < c.sh; ++y) column.PutPixel(0, y, src.GetPixel(x, y));
      ASSERT_TRUE(size.BicubicResize(&column, &resized, 1, c.h, CImageSize::CUBIC_B, CImageSize::CUBIC_C));
      for (int y = 0; y < c.h; ++y) tall.PutPixel(x, uint32_t(y), resized.GetPixel(0, uint32_t(y)));
    }
    for (int y = 0; y < c.h; ++y) {
      CTarnholtImage16 row, resized;
      ASSERT_TRUE(row.Create(c.sw, 1));
      std::memcpy(row.GetBuffer(0, 0), tall.GetBuffer(0, uint32_t(y)), c.sw * sizeof(CPixel16));
      ASSERT_TRUE(size.BicubicResize(&row, &resized, c.w, 1, CImageSize::CUBIC_B, CImageSize::CUBIC_C));
      for (int x = 0; x < c.w; ++x)
        ASSERT_EQ(whole.GetPixel(uint32_t(x), uint32_t(y)), resized.GetPixel(uint32_t(x), 0))
            << c.sw << "x" << c.sh << " -> " << c.w << "x" << c.h << " at " << x << "," << y;
    }
  }
}

// A two-layer document with a selection and a saved selection.
void MakeDocument(CBVDoc& doc) {
  CTarnholtImage16 base, upper;
  FillPattern(base, 40, 30, 5);
  FillPattern(upper, 11, 7, 6);
  ASSERT_EQ(doc.AddImageLayer(&base, L"base", -1), 1);
  ASSERT_EQ(doc.AddImageLayer(&upper, L"upper", -1), 2);
  doc.m_rgpLayers[1]->m_ptOffset = Point(-3, 5);
  ASSERT_TRUE(doc.m_Selection.Create(40, 30));
  for (uint32_t i = 0; i < doc.m_Selection.m_nBufferSize; ++i) doc.m_Selection.m_pBuffer[i] = i % 40 < 20 ? 255 : 0;
  wxSharedPtr<SEL_MASK> saved(new SEL_MASK);
  ASSERT_TRUE(saved->m_Mask.Create(9, 6));
  std::memset(saved->m_Mask.m_pBuffer, 200, saved->m_Mask.m_nBufferSize);
  saved->m_ptOffset = Point(4, -3);
  saved->m_sizeCanvas = Size(40, 30);
  doc.m_rgpSelMasks.push_back(saved);
  doc.m_bChanged = false;
}

// The sizes and offsets of MakeDocument's parts after a resize.
struct Geometry {
  Size canvas, base, upper;
  Point upperOffset;
  Size selection, saved;
  Point savedOffset;
  bool operator==(const Geometry&) const = default;
};
Geometry GeometryOf(const CBVDoc& doc) {
  const auto size = [](const auto& image) { return Size(int(image.m_nWidth), int(image.m_nHeight)); };
  const CBVLayer& upper = *doc.m_rgpLayers[1];
  const SEL_MASK& saved = *doc.m_rgpSelMasks[0];
  return {doc.m_sizeCavas, size(doc.m_rgpLayers[0]->m_Bmp), size(upper.m_Bmp), upper.m_ptOffset,
          size(doc.m_Selection), size(saved.m_Mask), saved.m_ptOffset};
}
void PrintTo(const Geometry& g, std::ostream* os) {
  const auto size = [os](Size s) { *os << s.width << "x" << s.height << " "; };
  const auto point = [os](Point p) { *os << "(" << p.x << "," << p.y << ") "; };
  size(g.canvas), size(g.base), size(g.upper), point(g.upperOffset), size(g.selection), size(g.saved), point(g.savedOffset);
}

// Everything a resize may change, to tell whether a failed one left the document alone.
struct DocumentState {
  Size canvas;
  std::vector<const CBVLayer*> layers;
  std::vector<int32_t> ids;
  std::vector<Point> offsets;
  std::vector<std::vector<uint16_t>> pixels;
  std::vector<uint8_t> selection;
  std::vector<Point> savedOffsets;
  std::vector<std::vector<uint8_t>> savedMasks;
  bool changed;
  bool operator==(const DocumentState&) const = default;
};

DocumentState StateOf(const CBVDoc& doc) {
  DocumentState s;
  s.canvas = doc.m_sizeCavas;
  for (const auto& layer : doc.m_rgpLayers) {
    s.layers.push_back(layer.get());
    s.ids.push_back(layer->m_nLayerID);
    s.offsets.push_back(layer->m_ptOffset);
    const auto* v = reinterpret_cast<const uint16_t*>(layer->m_Bmp.m_pBuffer);
    s.pixels.emplace_back(v, v + size_t(layer->m_Bmp.m_nTotalPixel) * 4);
    s.pixels.back().push_back(uint16_t(layer->m_Bmp.m_nWidth));
  }
  s.selection.assign(doc.m_Selection.m_pBuffer, doc.m_Selection.m_pBuffer + doc.m_Selection.m_nBufferSize);
  for (const auto& saved : doc.m_rgpSelMasks) {
    s.savedOffsets.push_back(saved->m_ptOffset);
    s.savedMasks.emplace_back(saved->m_Mask.m_pBuffer, saved->m_Mask.m_pBuffer + saved->m_Mask.m_nBufferSize);
    s.savedMasks.back().push_back(uint8_t(saved->m_Mask.m_nWidth));
  }
  s.changed = doc.m_bChanged;
  return s;
}

// ---- the quality methods ----

class ImageSizeQualityTest : public ::testing::Test {
 protected:
  // The edge shrink and the fractal enlarger judge the sRGB gray.
  static void SetUpTestSuite() { InitImageCore(); }
};

TEST_F(ImageSizeQualityTest, AdvancedResizeToTheSourceSizeCopies) {
  CTarnholtImage16 src, dst;
  FillPattern(src, 17, 9, 4);
  CImageSize size;
  ASSERT_TRUE(size.AdvancedResize(&src, &dst, 17, 9));
  EXPECT_TRUE(SameImage(src, dst));
}

// The enlargement's geometry, rebuilt by hand: 100-row bands framed by three repeated rows and
// three white columns, enlarged three times by the interpolation alone (the 3 x 3 smoothing
// only without the clear edge), the frame cut off (one sub-pixel of the last column and row
// stays), the rest scaled to the band's rows of the target and, with the clear edge,
// edge-shrunk with radius scale * 0.66 + 0.33.
TEST_F(ImageSizeQualityTest, AdvancedEnlargementBandsAndCrops) {
  struct Case {
    int sw, sh, w, h, clearEdge;
  } cases[] = {
      {100, 50, 200, 100, 1},  // one band, a 298 x 148 crop, radius 1.65
      {100, 50, 200, 100, 0},
      {12, 230, 30, 460, 1},   // three bands, the last of 30 rows
      {20, 250, 48, 200, 1},   // wider but lower
  };
  for (const Case& c : cases) {
    CTarnholtImage16 src, dst, expected;
    FillPattern(src, uint32_t(c.sw), uint32_t(c.sh), 8);
    CImageSize size;
    size.m_param.bClearEdge = c.clearEdge;
    ASSERT_TRUE(size.AdvancedResize(&src, &dst, c.w, c.h)) << c.sw << "x" << c.sh;

    ASSERT_TRUE(expected.Create(uint32_t(c.w), uint32_t(c.h)));
    const double scale = std::max(double(c.w) / c.sw, double(c.h) / c.sh);
    for (int y0 = 0; y0 < c.sh; y0 += 100) {
      const int yEnd = std::min(y0 + 100, c.sh), rows = yEnd - y0;
      CTarnholtImage16 band, enlarged, crop, scaled;
      ASSERT_TRUE(band.Create(uint32_t(c.sw + 6), uint32_t(rows + 6)));
      for (int r = 0; r < rows + 6; ++r) {
        for (int x = 0; x < c.sw + 6; ++x) {
          const bool inside = x >= 3 && x < c.sw + 3;
          band.PutPixel(uint32_t(x), uint32_t(r),
                        inside ? src.GetPixelSafe(x - 3, y0 - 3 + r) : CPixel16(65535, 65535, 65535, 65535));
        }
      }
      CX3Enlarge enlarger;
      enlarger.m_Param.nTexture = enlarger.m_Param.nDeblur = 0;
      enlarger.m_Param.bPeak = enlarger.m_Param.bShrinkLine = 0;
      enlarger.m_Param.bSmooth = !c.clearEdge;
      ASSERT_TRUE(enlarger.FracalX3Enlarge(&band, &enlarged));
      ASSERT_TRUE(crop.Create(uint32_t(3 * c.sw - 2), uint32_t(3 * rows - 2)));
      for (uint32_t r = 0; r < crop.m_nHeight; ++r)
        for (uint32_t x = 0; x < crop.m_nWidth; ++x) crop.PutPixel(x, r, enlarged.GetPixel(x + 9, r + 9));
      const int o0 = y0 * c.h / c.sh, o1 = yEnd * c.h / c.sh;
      CImageSize bilinear;
      ASSERT_TRUE(bilinear.FastBilinearResize(&crop, &scaled, c.w, o1 - o0));
      if (c.clearEdge) {
        CTarnholtImage16 copy;
        ASSERT_TRUE(copy.DuplicateFrom(&scaled));
        double radius = scale * 0.66 + 0.33;
        CResEnhance shrink;
        ASSERT_TRUE(shrink.RunSynchronously(&copy, &scaled, &radius));
      }
      std::memcpy(static_cast<void*>(expected.GetBuffer(0, uint32_t(o0))), scaled.m_pBuffer, scaled.m_nBufferSize);
    }
    EXPECT_TRUE(SameImage(dst, expected)) << c.sw << "x" << c.sh << " to " << c.w << "x" << c.h;
    // The bands on helpers, in whatever order they take them, give the same bytes.
    PoolScope pool(3);
    CTarnholtImage16 pooled;
    ASSERT_TRUE(size.AdvancedResize(&src, &pooled, c.w, c.h));
    EXPECT_TRUE(SameImage(dst, pooled)) << c.sw << "x" << c.sh << " on helpers";
  }
}

TEST_F(ImageSizeQualityTest, AdvancedResizeOfTinyImages) {
  struct Case {
    int sw, sh, w, h;
  } cases[] = {{1, 1, 3, 2}, {2, 1, 5, 1}, {1, 4, 1, 9}, {3, 3, 1, 1}, {4, 2, 1, 2}};
  for (const Case& c : cases) {
    CTarnholtImage16 src, dst;
    FillPattern(src, uint32_t(c.sw), uint32_t(c.sh), 2);
    CImageSize size;
    ASSERT_TRUE(size.AdvancedResize(&src, &dst, c.w, c.h)) << c.sw << "x" << c.sh << " to " << c.w << "x" << c.h;
    EXPECT_EQ(int(dst.m_nWidth), c.w);
    EXPECT_EQ(int(dst.m_nHeight), c.h);
  }
}

TEST_F(ImageSizeQualityTest, AdvancedEnlargementFailsForABandWithoutTargetRows) {
  CTarnholtImage16 src, dst;
  FillPattern(src, 10, 300, 1);
  CImageSize size;
  EXPECT_FALSE(size.AdvancedResize(&src, &dst, 30, 2));  // rows 0..99 map to no output row
}

TEST_F(ImageSizeQualityTest, AdvancedReductionChoosesByTheWidth) {
  CTarnholtImage16 src;
  FillPattern(src, 40, 30, 6);
  enum { SAMPLER, AVERAGE, BILINEAR };
  struct Case {
    int w, h, way, detail, sharpen;
  } cases[] = {
      {24, 18, SAMPLER, 100, 0},   // 60 % both ways
      {24, 18, SAMPLER, 75, 35},   // the dialog's start values
      {20, 24, AVERAGE, 100, 0},   // half the width or less
      {12, 9, AVERAGE, 75, 35},
      {30, 6, SAMPLER, 100, 0},    // a strong reduction of the height alone does not count
      {40, 15, BILINEAR, 100, 0},  // the width kept
  };
  for (const Case& c : cases) {
    CImageSize size;
    size.m_param.nDetail = c.detail;
    size.m_param.nSharpen = c.sharpen;
    CTarnholtImage16 dst, expected;
    ASSERT_TRUE(size.AdvancedResize(&src, &dst, c.w, c.h));
    if (c.way == SAMPLER) {
      double m[5][5];
      CImageSize::PrepareScaleMatrix(m, c.sharpen);
      ASSERT_TRUE(expected.Create(uint32_t(c.w), uint32_t(c.h)));
      for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x)
          expected.PutPixel(uint32_t(x), uint32_t(y),
                            CImageSize::GetPixelByMatrix(&src, x, y, c.w, c.h, m, 0.666666 - c.detail * 0.00333333));
    } else if (c.way == AVERAGE) {
      ASSERT_TRUE(size.AverageScaleDown(&src, &expected, c.w, c.h));
    } else {
      ASSERT_TRUE(size.BilinearResize(&src, &expected, c.w, c.h));
    }
    EXPECT_TRUE(SameImage(dst, expected)) << c.w << "x" << c.h;
  }
}

// Each output pixel averages the source area it covers, so nothing shifts and the last column
// counts as much as the first.
TEST_F(ImageSizeQualityTest, AverageScaleDownAveragesTheAreaEachPixelCovers) {
  struct Case {
    int detail;
    std::vector<int> red;
    int alpha;
  } cases[] = {
      {100, {50, 250}, 2500},  // columns 0..2 and 2..4
      {75, {58, 241}, 2411},   // boxes widened by 1/16 of an output pixel a side: 0..2.125, 1.875..4
      {0, {80, 220}, 2200},    // by a quarter: 0..2.5, 1.5..4
  };
  CTarnholtImage16 src, dst;
  FillRed(src, 4, 2, {0, 100, 200, 300, 0, 100, 200, 300});
  for (int x = 0; x < 4; ++x) src.m_pBuffer[x].a = src.m_pBuffer[x + 4].a = uint16_t(1000 * x);
  for (const Case& c : cases) {
    CImageSize size;
    size.m_param.nDetail = c.detail;
    ASSERT_TRUE(size.AverageScaleDown(&src, &dst, 2, 1));
    EXPECT_EQ(Red(dst), c.red) << c.detail;
    EXPECT_EQ(dst.GetPixel(1, 0).a, c.alpha) << c.detail;  // alpha averages alike
  }
  CImageSize size;
  EXPECT_FALSE(size.AverageScaleDown(&src, &dst, 4, 1));  // not smaller in width
}

TEST_F(ImageSizeQualityTest, AverageScaleDownSharpensAllButTheBorder) {
  CTarnholtImage16 src, plain, sharp;
  FillPattern(src, 30, 24, 12);
  CImageSize size;
  ASSERT_TRUE(size.AverageScaleDown(&src, &plain, 10, 8));
  size.m_param.nSharpen = 50;
  ASSERT_TRUE(size.AverageScaleDown(&src, &sharp, 10, 8));
  const int kernel[3][3] = {{4, 6, 4}, {6, 8, 6}, {4, 6, 4}};
  int sharpened = 0;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 10; ++x) {
      const CPixel16 v = plain.GetPixel(uint32_t(x), uint32_t(y)), s = sharp.GetPixel(uint32_t(x), uint32_t(y));
      EXPECT_EQ(s.a, v.a);
      if (x == 0 || y == 0 || x == 9 || y == 7) {
        EXPECT_TRUE(s == v) << x << "," << y;
        continue;
      }
      uint16_t CPixel16::*channels[] = {&CPixel16::b, &CPixel16::g, &CPixel16::r};
      for (auto channel : channels) {
        int sum = 0;
        for (int j = 0; j < 3; ++j) {
          for (int i = 0; i < 3; ++i) {
            sum += kernel[j][i] * plain.GetPixel(uint32_t(x + i - 1), uint32_t(y + j - 1)).*channel;
          }
        }
        EXPECT_EQ(s.*channel, GetSharpValue(uint16_t(sum / 48), v.*channel, 50)) << x << "," << y;
      }
      sharpened += !(s == v);
    }
  }
  EXPECT_GT(sharpened, 30);
}

TEST_F(ImageSizeQualityTest, TwiceTheSizeWhateverTheRecordAsks) {
  CTarnholtImage16 src, dst;
  FillPattern(src, 100, 100, 3);
  ImageSizeParam param = ImageSizeRecord(37, 410, CImageSize::METHOD_X2);
  CImageSize size;
  ASSERT_TRUE(size.RunSynchronously(&src, &dst, &param));
  EXPECT_EQ(dst.m_nWidth, 200u);
  EXPECT_EQ(dst.m_nHeight, 200u);
}

TEST(ImageSizeDocument, HalvesEveryPartOfATwoLayerDocument) {
  CBVDoc doc;
  MakeDocument(doc);
  CTarnholtImage16 expectedBase;
  CImageSize reference;
  ASSERT_TRUE(reference.NearResize(&doc.m_rgpLayers[0]->m_Bmp, &expectedBase, 20, 15));
  const DocumentState before = StateOf(doc);

  ImageSizeParam param = ImageSizeRecord(20, 15, CImageSize::METHOD_NEAREST, &doc);
  CImageSize size;
  ASSERT_TRUE(size.RunSynchronously(nullptr, nullptr, &param));

  EXPECT_EQ(doc.m_sizeCavas, Size(20, 15));
  ASSERT_EQ(doc.GetLayerCount(), 2);
  // The same layers, ids included, now holding their resized pixels.
  EXPECT_EQ(doc.m_rgpLayers[0].get(), before.layers[0]);
  EXPECT_EQ(doc.m_rgpLayers[1]->m_nLayerID, before.ids[1]);
  EXPECT_TRUE(SameImage(doc.m_rgpLayers[0]->m_Bmp, expectedBase));
  // The upper layer: 11 x 0.5 + 0.5 and 7 x 0.5 + 0.5 truncated; -3 x 0.5 = -1.5 rounds up.
  EXPECT_EQ(GeometryOf(doc), (Geometry{{20, 15}, {20, 15}, {6, 4}, {-1, 3}, {20, 15}, {5, 3}, {2, -1}}));
  // The saved selection still fits the canvas, so it can be made the selection again.
  EXPECT_EQ(doc.m_rgpSelMasks[0]->m_sizeCanvas, Size(20, 15));
  EXPECT_TRUE(doc.m_bChanged);
}

// Enlarging a document keeps what is fully selected fully selected and what is not selected
// unselected, in the selection and in every saved one, whatever the ratios.
TEST(ImageSizeDocument, SelectionsKeepFullAndEmptyExact) {
  const auto fill = [](CChannel8& plane, uint32_t w, uint32_t h, const std::function<uint8_t(uint32_t, uint32_t)>& f) {
    ASSERT_TRUE(plane.Create(w, h));
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) *plane.GetBuffer(x, y) = f(x, y);
  };
  // Whether output (x, y) of a w x h resize of an sw x sh plane lies at least two source
  // pixels inside the source rectangle x0..x1, y0..y1.
  const auto inside = [](uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t sw, uint32_t sh, double x0, double x1,
                         double y0, double y1) {
    const double sx = (x + 0.5) * sw / w, sy = (y + 0.5) * sh / h;
    return sx >= x0 + 2 && sx <= x1 - 2 && sy >= y0 + 2 && sy <= y1 - 2;
  };
  for (const auto& [w, h] : std::vector<std::pair<int, int>>{{100, 75}, {68, 18}}) {  // 2.5 x, (1.7, 0.6)
    CBVDoc doc;
    CTarnholtImage16 base;
    FillPattern(base, 40, 30, 5);
    ASSERT_EQ(doc.AddImageLayer(&base, L"base", -1), 1);
    // Fully selected on the left, half on the right, nothing in the middle.
    fill(doc.m_Selection, 40, 30, [](uint32_t x, uint32_t) -> uint8_t { return x < 15 ? 255 : x < 25 ? 0 : 128; });
    wxSharedPtr<SEL_MASK> all(new SEL_MASK), block(new SEL_MASK);
    fill(all->m_Mask, 13, 9, [](uint32_t, uint32_t) -> uint8_t { return 255; });
    fill(block->m_Mask, 20, 20, [](uint32_t x, uint32_t y) -> uint8_t { return x >= 5 && x < 15 && y >= 5 && y < 15 ? 255 : 0; });
    doc.m_rgpSelMasks.push_back(all);
    doc.m_rgpSelMasks.push_back(block);

    ImageSizeParam param = ImageSizeRecord(w, h, CImageSize::METHOD_BILINEAR, &doc);
    CImageSize size;
    ASSERT_TRUE(size.RunSynchronously(nullptr, nullptr, &param));
    const CChannel8& selection = doc.m_Selection;
    ASSERT_EQ(selection.m_nWidth, uint32_t(w));
    for (uint32_t y = 0; y < selection.m_nHeight; ++y) {
      for (uint32_t x = 0; x < selection.m_nWidth; ++x) {
        int expected = -1;  // near an edge anything between goes
        if (inside(x, y, w, h, 40, 30, -9, 15, -9, 39)) expected = 255;
        if (inside(x, y, w, h, 40, 30, 15, 25, -9, 39)) expected = 0;
        if (inside(x, y, w, h, 40, 30, 25, 49, -9, 39)) expected = 128;
        if (expected >= 0) {
          ASSERT_EQ(*selection.GetBuffer(x, y), expected) << w << ": " << x << "," << y;
        }
      }
    }
    const CChannel8& full = all->m_Mask;
    EXPECT_TRUE(std::all_of(full.m_pBuffer, full.m_pBuffer + full.m_nBufferSize, [](uint8_t v) { return v == 255; })) << w;
    const CChannel8& square = block->m_Mask;
    for (uint32_t y = 0; y < square.m_nHeight; ++y) {
      for (uint32_t x = 0; x < square.m_nWidth; ++x) {
        const uint32_t sw = square.m_nWidth, sh = square.m_nHeight;
        int expected = -1;
        if (inside(x, y, sw, sh, 20, 20, 5, 15, 5, 15)) expected = 255;
        if (!inside(x, y, sw, sh, 20, 20, 1, 19, 1, 19)) expected = 0;
        if (expected >= 0) {
          ASSERT_EQ(*square.GetBuffer(x, y), expected) << w << ": " << x << "," << y;
        }
      }
    }
  }
}

// The 2x method doubles a document whatever size the record asks: layer 0, the canvas, the other
// layers, the selections and every offset stay in step.
TEST(ImageSizeDocument, TwiceTheSizeDoublesTheWholeDocument) {
  CBVDoc doc;
  MakeDocument(doc);
  ImageSizeParam param = ImageSizeRecord(37, 410, CImageSize::METHOD_X2, &doc);
  CImageSize size;
  ASSERT_TRUE(size.RunSynchronously(nullptr, nullptr, &param));
  EXPECT_EQ(GeometryOf(doc), (Geometry{{80, 60}, {80, 60}, {22, 14}, {-6, 10}, {80, 60}, {18, 12}, {8, -6}}));
}

TEST(ImageSizeDocument, TinyLayersKeepAPixel) {
  CBVDoc doc;
  CTarnholtImage16 base, dot;
  FillPattern(base, 400, 300, 7);
  FillPattern(dot, 5, 5, 8);
  ASSERT_EQ(doc.AddImageLayer(&base, L"base", -1), 1);
  ASSERT_EQ(doc.AddImageLayer(&dot, L"dot", -1), 2);
  ImageSizeParam param = ImageSizeRecord(4, 3, CImageSize::METHOD_BILINEAR, &doc);
  CImageSize size;
  ASSERT_TRUE(size.RunSynchronously(nullptr, nullptr, &param));
  EXPECT_EQ(doc.m_rgpLayers[1]->m_Bmp.m_nWidth, 1u);
  EXPECT_EQ(doc.m_rgpLayers[1]->m_Bmp.m_nHeight, 1u);
}

TEST(ImageSizeDocument, AlreadyAtTheSizeIsLeftUntouched) {
  CBVDoc doc;
  MakeDocument(doc);
  const DocumentState before = StateOf(doc);
  ImageSizeParam param = ImageSizeRecord(40, 30, CImageSize::METHOD_BICUBIC, &doc);
  CImageSize size;
  EXPECT_TRUE(size.RunSynchronously(nullptr, nullptr, &param));
  EXPECT_TRUE(StateOf(doc) == before);
}

// Whichever allocation fails, the document is either wholly resized or exactly as it was.
TEST(ImageSizeDocument, AllocationFailureLeavesTheDocumentAsItWas) {
  for (int method : {CImageSize::METHOD_NEAREST, CImageSize::METHOD_BICUBIC}) {
    int failures = 0;
    bool resized = false;
    for (int nth = 1; nth < 200 && !resized; ++nth) {
      CBVDoc doc;
      MakeDocument(doc);
      const DocumentState before = StateOf(doc);
      ImageSizeParam param = ImageSizeRecord(20, 15, method, &doc);
      CImageSize size;
      TarnholtFailAllocationForTest(nth);
      resized = size.RunSynchronously(nullptr, nullptr, &param);
      TarnholtFailAllocationForTest(0);
      if (resized) {
        EXPECT_EQ(doc.m_sizeCavas, Size(20, 15));
        EXPECT_EQ(doc.m_rgpLayers[1]->m_Bmp.m_nWidth, 6u);
      } else {
        ++failures;
        ASSERT_TRUE(StateOf(doc) == before) << "method " << method << ", allocation " << nth;
      }
    }
    EXPECT_TRUE(resized) << method;
    EXPECT_GT(failures, 2) << method;  // failures reached past the first layer
  }
}

class ImageSizeJobTest : public ::testing::Test {
 protected:
  // Runs body as the algorithm thread's job after asking that job to stop; the body's result.
  bool RunAborted(std::function<bool()> body) {
    struct CJob : CAlgorithm {
      std::function<bool()> m_body;
      bool DoAlgorithm() override {
        g_AThread->Abort();
        return m_body();
      }
    } job;
    job.m_body = std::move(body);
    CAlgorithmThread* pThread = new CAlgorithmThread(&m_poster, &m_registry, 1);
    EXPECT_EQ(pThread->Create(), wxTHREAD_NO_ERROR);
    EXPECT_EQ(pThread->Run(), wxTHREAD_NO_ERROR);
    g_AThread = pThread;
    pThread->SetCallSprite(FakeSprite(1), 1);
    pThread->DoAlgorithm(&job, nullptr, nullptr, nullptr, 5);
    const bool ended = m_poster.WaitForEnds(1);
    pThread->Delete();
    delete pThread;
    EXPECT_TRUE(ended);
    return ended && m_poster.Ends()[0].second == 1;
  }

  CFakePoster m_poster;
  CFakeRegistry m_registry;
};

TEST_F(ImageSizeJobTest, AbortStopsTheMatrixBilinearWithFailure) {
  CTarnholtImage16 src, dst;
  FillPattern(src, 60, 80, 9);
  EXPECT_FALSE(RunAborted([&] {
    CImageSize size;
    return size.BilinearResize(&src, &dst, 30, 50);
  }));
}

TEST_F(ImageSizeJobTest, AbortedDocumentResizeLeavesTheDocumentAsItWas) {
  CBVDoc doc;
  MakeDocument(doc);
  const DocumentState before = StateOf(doc);
  EXPECT_FALSE(RunAborted([&] {
    ImageSizeParam param = ImageSizeRecord(20, 15, CImageSize::METHOD_BILINEAR, &doc);
    CImageSize size;
    return size.RunSynchronously(nullptr, nullptr, &param);
  }));
  EXPECT_TRUE(StateOf(doc) == before);
}

}  // namespace
