#include "LensBlur.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "CurveFactory.h"
#include "support/FakeHost.h"
#include "support/PoolScope.h"
#include "support/TestPlanes.h"

namespace {

constexpr int N = CLensBlur::APERTURE_SIZE;

wxSharedPtr<CChannel8> OpenAperture(int value = 255) {
  return MakeMask(N, N, [value](int, int) { return value; });
}

wxSharedPtr<CChannel8> Disc() {
  return MakeMask(N, N, [](int x, int y) { return std::hypot(x - 63.5, y - 63.5) < 60 ? 255 : 0; });
}

// An uneven aperture, so that a turn shows.
wxSharedPtr<CChannel8> Blade() {
  return MakeMask(N, N, [](int x, int y) { return std::abs(x - 64) + std::abs(y - 40) < 50 ? 120 + x : 0; });
}

void Photo(CTarnholtImage16& image, uint32_t w, uint32_t h) {
  Fill(image, w, h, [](int x, int y) {
    const uint32_t n = PositionHash(x, y);
    return CPixel16(uint16_t((x * 997 + y * 131) % 65536), uint16_t(n % 65536), uint16_t(((x / 5 + y / 3) % 4) * 20000),
                    uint16_t(60000 + n % 5000));
  });
}

CLensBlur::_PARAM_ LensBlurRecord(const CChannel8* aperture, double radius, int highlight = 0, const CChannel8* depth = nullptr,
                          double angle = 0) {
  CLensBlur::_PARAM_ p;
  p.m_pAperture = aperture;
  p.m_dRadius = radius;
  p.m_nHighlight = highlight;
  p.m_pDepth = depth;
  p.m_dAngle = angle;
  return p;
}

bool Blur(CTarnholtImage16& src, CTarnholtImage16& dst, CLensBlur::_PARAM_ p) {
  return CLensBlur().RunSynchronously(&src, &dst, &p);
}

TEST(RotateMask, NoTurnIsTheIdentityAndAQuarterTurnMovesEveryByte) {
  for (uint32_t side : {9u, 16u, 128u}) {
    const wxSharedPtr<CChannel8> src = MakeMask(side, side, [](int x, int y) { return (x * 37 + y * 11 + x * y) % 256; });
    CChannel8 dst;
    ASSERT_TRUE(RotateMask(src.get(), &dst, 0));
    ASSERT_EQ(dst.m_nWidth, side);
    EXPECT_EQ(std::memcmp(dst.m_pBuffer, src->m_pBuffer, src->m_nBufferSize), 0) << side;

    // About the integer centre: (x, y) reads (cx + cy - y, x - cx + cy). The turn is whole but
    // for rounding, and each of the two blends truncates, so a byte may come out one or two less.
    ASSERT_TRUE(RotateMask(src.get(), &dst, M_PI / 2));
    const int c = int(side / 2);
    int exact = 0;
    for (int y = 0; y < int(side); ++y)
      for (int x = 0; x < int(side); ++x) {
        const int d = src->SafeGet(2 * c - y, x) - dst.Get(uint32_t(x), uint32_t(y));
        ASSERT_TRUE(d >= 0 && d <= 2) << side << " " << x << "," << y << ": " << d;
        exact += d == 0;
      }
    EXPECT_GT(exact, int(side * side) / 2) << side;
  }
  CChannel8 empty, dst;
  EXPECT_FALSE(RotateMask(&empty, &dst, 1.0));
  EXPECT_FALSE(RotateMask(nullptr, &dst, 1.0));
}

TEST(LensBlur, HighlightCurve) {
  std::vector<unsigned short> curve(CURVE_ENTRIES);
  CLensBlur::MakeHighlightCurve(0, curve.data());
  for (int v = 0; v < CURVE_ENTRIES; ++v) ASSERT_EQ(curve[size_t(v)], v);
  const struct {
    int highlight, v, expected;
  } cases[] = {
      {50, 32767, 32767}, {50, 32768, 32768}, {50, 44151, 32768 + 11383 * 32767 / 22767},
      {50, 55534, 32768 + 22766 * 32767 / 22767}, {50, 55535, 65535}, {200, 32767, 32767}, {200, 32768, 65535},
  };
  for (const auto& c : cases) {
    CLensBlur::MakeHighlightCurve(c.highlight, curve.data());
    EXPECT_EQ(curve[size_t(c.v)], c.expected) << c.highlight << " " << c.v;
  }
}

// A vertical edge from black to white: a pixel is mixed exactly when its window
// l - D / 2 .. l + D / 2 - 1 straddles the edge, which shows the diameter D.
int MixedColumns(double radius) {
  CTarnholtImage16 src, dst;
  Fill(src, 400, 6, [](int x, int) { return x < 200 ? CPixel16(0, 0, 0, 65535) : CPixel16(65535, 65535, 65535); });
  const wxSharedPtr<CChannel8> open = OpenAperture();
  EXPECT_TRUE(Blur(src, dst, LensBlurRecord(open.get(), radius)));
  int mixed = 0;
  for (uint32_t x = 0; x < 400; ++x) mixed += dst.GetPixel(x, 2).r != 0 && dst.GetPixel(x, 2).r != 65535;
  return mixed;
}

TEST(LensBlur, WithoutDepthEveryPixelUsesTwiceTheWholeRadius) {
  EXPECT_EQ(MixedColumns(1.0), 1);
  EXPECT_EQ(MixedColumns(3.99), 5);
  EXPECT_EQ(MixedColumns(8.9), 15);
  EXPECT_EQ(MixedColumns(16.5), 31);
  // Above 32 the odd columns copy their left neighbour, so the edge may gain or lose one.
  EXPECT_NEAR(MixedColumns(20), 39, 1);
  EXPECT_NEAR(MixedColumns(64), 127, 1);
  EXPECT_NEAR(MixedColumns(500), 127, 1);
}

TEST(LensBlur, ARadiusBelowOneChangesNothing) {
  CTarnholtImage16 src;
  Photo(src, 40, 30);
  const wxSharedPtr<CChannel8> disc = Disc();
  for (double radius : {0.99, 0.0, -5.0, std::nan("")}) {
    CTarnholtImage16 dst;
    ASSERT_TRUE(Blur(src, dst, LensBlurRecord(disc.get(), radius, 80)));
    EXPECT_TRUE(SameImage(dst, src)) << radius;
  }
}

// Only the part of the kernel inside the image counts: a flat image stays flat to the last
// pixel, at every diameter and with each aperture.
TEST(LensBlur, AFlatImageStaysFlatUpToItsBorder) {
  CTarnholtImage16 src;
  Fill(src, 150, 90, [](int, int) { return CPixel16(30001, 51234, 777, 40000); });
  const wxSharedPtr<CChannel8> disc = Disc(), blade = Blade();
  for (const CChannel8* aperture : {disc.get(), blade.get()}) {
    for (double radius : {2.0, 15.0, 30.0, 64.0}) {
      CTarnholtImage16 dst;
      ASSERT_TRUE(Blur(src, dst, LensBlurRecord(aperture, radius, 0, nullptr, 0.7)));
      EXPECT_TRUE(SameImage(dst, src)) << radius;
    }
  }
}

TEST(LensBlur, TheHighlightCurveLiftsOnlyBlurredPixels) {
  CTarnholtImage16 src, dst;
  Fill(src, 60, 40, [](int, int) { return CPixel16(50000, 40000, 20000, 65535); });
  const wxSharedPtr<CChannel8> open = OpenAperture();
  // hi = 65535 - 200 x 50 = 55535: 50000 lies on the ramp, 40000 too, 20000 below it.
  ASSERT_TRUE(Blur(src, dst, LensBlurRecord(open.get(), 4, 50)));
  const auto lift = [](int v) { return v <= 32767 ? v : (v - 32768) * 32767 / 22767 + 32768; };
  EXPECT_EQ(dst.GetPixel(30, 20), CPixel16(uint16_t(lift(50000)), uint16_t(lift(40000)), 20000, 65535));
  // Depth 0 keeps the source exactly, without the curve.
  const wxSharedPtr<CChannel8> depth = MakeMask(60, 40, [](int x, int) { return x < 30 ? 0 : 8; });
  ASSERT_TRUE(Blur(src, dst, LensBlurRecord(open.get(), 4, 50, depth.get())));
  for (uint32_t y = 0; y < 40; ++y)
    for (uint32_t x = 0; x < 30; ++x) ASSERT_EQ(dst.GetPixel(x, y), src.GetPixel(x, y)) << x << "," << y;
  EXPECT_EQ(dst.GetPixel(45, 20).r, lift(50000));
}

TEST(LensBlur, DepthPlaneDiameters) {
  CTarnholtImage16 src;
  Photo(src, 48, 36);
  const wxSharedPtr<CChannel8> disc = Disc();
  const auto run = [&](int value, CTarnholtImage16& dst) {
    const wxSharedPtr<CChannel8> depth = MakeMask(48, 36, [value](int, int) { return value; });
    EXPECT_TRUE(Blur(src, dst, LensBlurRecord(disc.get(), 20, 10, depth.get())));
  };
  const struct {
    int odd, even;
  } pairs[] = {{1, 2}, {5, 6}, {33, 34}, {39, 40}};
  for (const auto& p : pairs) {
    CTarnholtImage16 odd, even;
    run(p.odd, odd);
    run(p.even, even);
    EXPECT_TRUE(SameImage(odd, even)) << p.odd;
    EXPECT_FALSE(SameImage(odd, src)) << p.odd;
  }
  // Beyond the largest diameter a depth is held to it: 2 x 20.
  CTarnholtImage16 largest, beyond;
  run(40, largest);
  run(200, beyond);
  EXPECT_TRUE(SameImage(largest, beyond));
  // A whole plane of the full diameter is the blur without a depth plane.
  CTarnholtImage16 plain;
  ASSERT_TRUE(Blur(src, plain, LensBlurRecord(disc.get(), 20, 10)));
  EXPECT_TRUE(SameImage(largest, plain));
}

// Weights summing to 128 or less, a nearly closed aperture, keep the source pixel.
TEST(LensBlur, AKernelOfSmallWeightKeepsThePixel) {
  CTarnholtImage16 src;
  Photo(src, 30, 20);
  for (const auto& [value, kept] : {std::pair{32, true}, {33, false}}) {
    // Radius 1: a 2 x 2 kernel of the aperture's value, a total of 4 x value.
    const wxSharedPtr<CChannel8> dim = OpenAperture(value);
    CTarnholtImage16 dst;
    ASSERT_TRUE(Blur(src, dst, LensBlurRecord(dim.get(), 1.5)));
    EXPECT_EQ(SameImage(dst, src), kept) << value;
  }
}

TEST(LensBlur, ARecordWithoutAUsableApertureFails) {
  CTarnholtImage16 src;
  Photo(src, 20, 20);
  const wxSharedPtr<CChannel8> small = MakeMask(64, 64, [](int, int) { return 255; });
  const wxSharedPtr<CChannel8> disc = Disc(), depth = MakeMask(20, 19, [](int, int) { return 8; });
  CChannel8 empty;
  for (const CLensBlur::_PARAM_& p :
       {LensBlurRecord(nullptr, 8), LensBlurRecord(small.get(), 8), LensBlurRecord(&empty, 8), LensBlurRecord(disc.get(), 8, 0, depth.get())}) {
    CTarnholtImage16 dst;
    EXPECT_FALSE(Blur(src, dst, p));
  }
}

// Bands start at even rows, so that rows copied from the row above find it in their band.
TEST(LensBlur, SmallBandsGiveTheBytesOfOneBand) {
  CTarnholtImage16 src;
  Photo(src, 70, 61);
  const wxSharedPtr<CChannel8> blade = Blade();
  const wxSharedPtr<CChannel8> depth = MakeMask(70, 61, [](int x, int y) { return (x * 3 + y * 5) % 90; });
  for (const CLensBlur::_PARAM_& p : {LensBlurRecord(blade.get(), 6, 30, nullptr, 1.1), LensBlurRecord(blade.get(), 20, 10),
                                      LensBlurRecord(blade.get(), 40, 60, nullptr, 2.0), LensBlurRecord(blade.get(), 45, 5, depth.get())}) {
    CTarnholtImage16 one;
    ASSERT_TRUE(Blur(src, one, p));
    PoolScope pool(3);
    for (int rows : {1, 3, 7, 16}) {
      CAlgorithm::ForceBandHeightForTest(rows);
      CTarnholtImage16 many;
      ASSERT_TRUE(Blur(src, many, p));
      EXPECT_TRUE(SameImage(many, one)) << p.m_dRadius << ", rows " << rows;
    }
    CAlgorithm::ForceBandHeightForTest(0);
    CTarnholtImage16 inPlace;
    ASSERT_TRUE(inPlace.DuplicateFrom(&src));
    CLensBlur::_PARAM_ copy = p;
    ASSERT_TRUE(CLensBlur().RunSynchronously(&inPlace, &inPlace, &copy));
    EXPECT_TRUE(SameImage(inPlace, one)) << p.m_dRadius;
  }
}

class LensBlurJobTest : public ::testing::Test {
 protected:
  CAbortingPoster m_poster;
  CRunningAlgorithmThread m_thread{&m_poster};
};

TEST_F(LensBlurJobTest, AnAbortFailsTheRun) {
  CTarnholtImage16 src, dst;
  Photo(src, 40, 400);
  const wxSharedPtr<CChannel8> disc = Disc();
  CLensBlur::_PARAM_ p = LensBlurRecord(disc.get(), 3);
  m_poster.m_nAbortAt = 25;  // row 100 of the single band
  CLensBlur blur;
  m_thread->DoAlgorithm(&blur, &src, &dst, &p, 4);
  ASSERT_TRUE(m_poster.WaitForEnds(1));
  EXPECT_EQ(m_poster.Ends().back(), std::make_pair(4, 0));
}

}  // namespace
