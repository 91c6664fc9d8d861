#include "Rotate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "support/PoolScope.h"
#include "support/TestPlanes.h"

namespace {

constexpr double DEGREE = 3.1415926 / 180;  // the dialog's conversion

CPixel16 At(const CTarnholtImage16& image, int x, int y) { return image.GetPixel(uint32_t(x), uint32_t(y)); }

// A smooth picture whose alpha the rotation ignores.
CPixel16 Smooth(int x, int y) {
  return CPixel16(uint16_t(20000 + 15000 * std::sin(x * 0.07)), uint16_t(30000 + 20000 * std::cos(y * 0.05)),
                  uint16_t(150 * (x + y)), 1234);
}

bool Turn(const CTarnholtImage16& src, CTarnholtImage16& dst, double dAngle, bool bCrop) {
  CRotate::_PARAM_ param;
  param.m_dAngle = dAngle;
  param.m_bCrop = bCrop;
  CRotate rotate;
  return rotate.RunSynchronously(const_cast<CTarnholtImage16*>(&src), &dst, &param);
}

TEST(RotateRecord, StoredBytesAreDecodedAndHeldToTheDialogsRange) {
  struct CASE {
    double dStored;
    bool bAccepted;
    double dRead;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const CASE cases[] = {{0.5, true, 0.5},        {-3.1415926, true, -3.1415926}, {4.0, true, CRotate::MAX_ANGLE},
                        {-1e300, true, -CRotate::MAX_ANGLE}, {std::nan(""), false, 0}, {inf, false, 0},
                        {-inf, false, 0}};
  for (const CASE& c : cases) {
    CRotate::_PARAM_ stored;
    stored.m_dAngle = c.dStored;
    stored.m_bCrop = 7;
    stored.nPadding1 = 0xDEADBEEF;
    CRotate::_PARAM_ read;
    read.m_dAngle = 99;
    ASSERT_EQ(CRotate::ParamFromStored(&stored, sizeof stored, read), c.bAccepted) << c.dStored;
    if (!c.bAccepted) {
      EXPECT_EQ(read.m_dAngle, 99) << "a refused record leaves the caller's";
      continue;
    }
    EXPECT_EQ(read.m_dAngle, c.dRead);
    EXPECT_EQ(read.m_bCrop, 1);
    EXPECT_EQ(read.nPadding1, 0u);
    EXPECT_EQ(read.nSize, 24);
  }
}

TEST(RotateRecord, ShortLongAndLyingRecordsReadOnlyTheBytesPresent) {
  CRotate::_PARAM_ full;
  full.m_dAngle = 0.25;
  full.m_bCrop = 1;
  std::vector<unsigned char> bytes(64, 0);
  std::memcpy(bytes.data(), &full, sizeof full);
  CRotate::_PARAM_ read;
  ASSERT_TRUE(CRotate::ParamFromStored(bytes.data(), bytes.size(), read));  // longer: cut
  EXPECT_EQ(read.m_dAngle, 0.25);
  EXPECT_EQ(read.m_bCrop, 1);
  // The size field claims 24 bytes but only 16 are there: the crop flag stays 0.
  ASSERT_TRUE(CRotate::ParamFromStored(bytes.data(), 16, read));
  EXPECT_EQ(read.m_dAngle, 0.25);
  EXPECT_EQ(read.m_bCrop, 0);
  for (size_t n : {size_t(0), size_t(1), size_t(9)}) {
    ASSERT_TRUE(CRotate::ParamFromStored(bytes.data(), n, read)) << n;
    EXPECT_EQ(read.m_dAngle, 0) << n;
  }
  const CRotate::_PARAM_ stored = full.StoredCopy();
  const unsigned char* p = reinterpret_cast<const unsigned char*>(&stored);
  for (size_t i : {2, 3, 4, 5, 6, 7, 20, 21, 22, 23}) EXPECT_EQ(p[i], 0) << i;
}

TEST(Rotate, AngleZeroIsAnExactCopyWithoutCrop) {
  CTarnholtImage16 src, dst;
  Fill(src, 30, 20, Smooth);
  ASSERT_TRUE(Turn(src, dst, 0, true));
  ASSERT_EQ(dst.m_nWidth, 30u);
  ASSERT_EQ(dst.m_nHeight, 20u);
  EXPECT_EQ(0, std::memcmp(dst.m_pBuffer, src.m_pBuffer, src.m_nBufferSize));
}

TEST(Rotate, TheBoundingBoxIsTruncated) {
  CTarnholtImage16 src, dst;
  Fill(src, 200, 100, Smooth);
  ASSERT_TRUE(Turn(src, dst, 90 * DEGREE, false));
  EXPECT_EQ(dst.m_nWidth, 100u);
  EXPECT_EQ(dst.m_nHeight, 200u);
  ASSERT_TRUE(Turn(src, dst, 30 * DEGREE, false));
  EXPECT_EQ(dst.m_nWidth, 223u);
  EXPECT_EQ(dst.m_nHeight, 186u);
}

// Inside the one-pixel border the picture is opaque whatever the source's alpha; beyond it
// everything is transparent black.
TEST(Rotate, OpaqueInsideTransparentOutside) {
  CTarnholtImage16 src, dst;
  Fill(src, 200, 100, Smooth);
  const double angle = 30 * DEGREE;
  ASSERT_TRUE(Turn(src, dst, angle, false));
  const double s = std::sin(angle), c = std::cos(angle);
  const int dcx = int(dst.m_nWidth / 2), dcy = int(dst.m_nHeight / 2);
  int inside = 0, outside = 0;
  for (int i = 0; i < int(dst.m_nHeight); ++i) {
    for (int j = 0; j < int(dst.m_nWidth); ++j) {
      const double sx = 100 + (j - dcx) * c + (i - dcy) * s, sy = 50 - (j - dcx) * s + (i - dcy) * c;
      if (sx >= 0 && sx < 199 && sy >= 0 && sy < 99) {
        ++inside;
        ASSERT_EQ(At(dst, j, i).a, 65535) << j << "," << i;
      } else if (sx <= -1 || sx >= 200 || sy <= -1 || sy >= 100) {
        ++outside;
        ASSERT_EQ(At(dst, j, i), CPixel16(0, 0, 0, 0)) << j << "," << i;
      }
    }
  }
  EXPECT_GT(inside, 19000);
  EXPECT_GT(outside, 19000);
}

TEST(Rotate, APositiveAngleTurnsTheTopRowTowardTheRight) {
  CTarnholtImage16 src, dst;
  Fill(src, 120, 80, [](int, int y) { return y == 0 ? CPixel16(65535, 0, 0) : CPixel16(0, 0, 65535); });
  ASSERT_TRUE(Turn(src, dst, 30 * DEGREE, false));
  // The middle of the top edge, 40 pixels above the centre, lands 20 right and 35 up.
  double sumX = 0, sumY = 0;
  int n = 0;
  for (int i = 0; i < int(dst.m_nHeight); ++i) {
    for (int j = 0; j < int(dst.m_nWidth); ++j) {
      if (At(dst, j, i).r < 30000) continue;
      sumX += j;
      sumY += i;
      ++n;
    }
  }
  ASSERT_GT(n, 60);
  EXPECT_NEAR(sumX / n - dst.m_nWidth / 2, 20, 3);
  EXPECT_NEAR(sumY / n - dst.m_nHeight / 2, -35, 3);
}

TEST(Rotate, TurningBackRestoresTheCentre) {
  CTarnholtImage16 src, turned, back;
  Fill(src, 160, 120, Smooth);
  ASSERT_TRUE(Turn(src, turned, 30 * DEGREE, false));
  ASSERT_TRUE(Turn(turned, back, -30 * DEGREE, false));
  const int ox = int(back.m_nWidth / 2) - 80, oy = int(back.m_nHeight / 2) - 60;
  double squares = 0;
  int n = 0;
  for (int y = 4; y < 116; ++y) {
    for (int x = 4; x < 156; ++x) {
      const CPixel16 a = At(src, x, y), b = At(back, x + ox, y + oy);
      for (double d : {double(a.r) - b.r, double(a.g) - b.g, double(a.b) - b.b}) squares += d * d;
      n += 3;
    }
  }
  const double psnr = 10 * std::log10(65535.0 * 65535.0 / (squares / n));
  EXPECT_GT(psnr, 70) << psnr;  // 79 dB when written
}

// The crop is the centred cut of the uncropped box, of its proportions, clean inside.
// The banded, vectorised turning against the plain sampling it stands for, pixel by pixel:
// positions from ::Rotate, four reads of the source with alpha forced opaque inside and
// transparent black outside. Noise reaches 0 and 65535 in every channel; the odd fixture and
// the angles put positions on both sides of zero and on the last column and row.
TEST(Rotate, TheTurnEqualsThePlainSamplingOfEveryPixel) {
  CTarnholtImage16 src;
  ASSERT_TRUE(src.Create(37, 23));
  uint32_t seed = 7;
  for (uint32_t i = 0; i < src.m_nTotalPixel; ++i) {
    uint16_t v[4];
    for (uint16_t& c : v) {
      seed = seed * 1664525u + 1013904223u;
      c = seed >> 28 == 0 ? 0 : seed >> 28 == 1 ? 65535 : uint16_t(seed >> 16);
    }
    src.m_pBuffer[i] = CPixel16(v[0], v[1], v[2], v[3]);
  }
  const auto read = [&](int x, int y) {
    if (!src.IsInside(x, y)) return CPixel16(0, 0, 0, 0);
    CPixel16 p = src.GetPixel(uint32_t(x), uint32_t(y));
    p.a = 65535;
    return p;
  };
  PoolScope pool(3);
  CAlgorithm::ForceBandHeightForTest(5);
  for (double degrees : {30.0, -117.3, 90.0, 179.9, 0.5}) {
    CTarnholtImage16 dst;
    ASSERT_TRUE(Turn(src, dst, degrees * DEGREE, false));
    const double sine = std::sin(degrees * DEGREE), cosine = std::cos(degrees * DEGREE);
    const Point srcCentre(int(src.m_nWidth >> 1), int(src.m_nHeight >> 1));
    const Point dstCentre(int(dst.m_nWidth / 2), int(dst.m_nHeight / 2));
    for (int i = 0; i < int(dst.m_nHeight); ++i)
      for (int j = 0; j < int(dst.m_nWidth); ++j) {
        double sx = j, sy = i;
        Rotate(sx, sy, dstCentre, -sine, cosine);
        const CPixel16 expected =
            CRotate::Sample(sx + (srcCentre.x - dstCentre.x), sy + (srcCentre.y - dstCentre.y), read);
        ASSERT_EQ(At(dst, j, i), expected) << degrees << " degrees at " << j << "," << i;
      }
  }
}

TEST(Rotate, TheCropIsCentredAndClean) {
  CTarnholtImage16 src, box, cut;
  Fill(src, 200, 100, Smooth);
  ASSERT_TRUE(Turn(src, box, 30 * DEGREE, false));
  ASSERT_TRUE(Turn(src, cut, 30 * DEGREE, true));
  const int w = int(cut.m_nWidth), h = int(cut.m_nHeight);
  EXPECT_EQ(w, 82);
  EXPECT_EQ(h, 70);
  EXPECT_NEAR(double(w) / h, 223.0 / 186.0, 1.0 / h + 1.0 / w + 0.02);
  bool bFound = false;
  for (int dy = -1; dy <= 1 && !bFound; ++dy) {
    for (int dx = -1; dx <= 1 && !bFound; ++dx) {
      const int x0 = (223 - w) / 2 + dx, y0 = (186 - h) / 2 + dy;
      bool bSame = true;
      for (int y = 0; y < h && bSame; ++y)
        bSame = 0 == std::memcmp(cut.GetBuffer(0, uint32_t(y)), box.GetBuffer(uint32_t(x0), uint32_t(y + y0)),
                                 size_t(w) * sizeof(CPixel16));
      bFound = bSame;
    }
  }
  EXPECT_TRUE(bFound) << "not the box's centred rectangle";
  for (int y = 2; y < h - 2; ++y)
    for (int x = 2; x < w - 2; ++x) ASSERT_NE(At(cut, x, y).a, 0) << x << "," << y;
}

// A picture too thin for a clean centred cut is cut to its largest opaque box, never kept
// whole with its transparent area: on a drawn plane whose centre is transparent (with and
// without the edge midpoints of the lens correction), and on a 3000 x 2 strip turned 30 degrees.
TEST(Rotate, AThinPictureIsCutToItsLargestOpaqueBox) {
  const CPixel16 clear(0, 0, 0, 0), ink(30000, 20000, 10000, 65535);
  for (bool bEdgeMidpoints : {false, true}) {
    CTarnholtImage16 plane;
    // A 7 x 1 line and a 3 x 2 block; the centre (10, 10) is transparent.
    Fill(plane, 21, 21, [&](int x, int y) {
      const bool line = y == 3 && x >= 2 && x < 9, block = x >= 14 && x < 17 && y >= 15 && y < 17;
      return line || block ? ink : clear;
    });
    ASSERT_TRUE(CRotate::CropCentred(plane, bEdgeMidpoints));
    EXPECT_EQ(plane.m_nWidth, 7u) << bEdgeMidpoints;
    EXPECT_EQ(plane.m_nHeight, 1u) << bEdgeMidpoints;
    EXPECT_EQ(At(plane, 0, 0), ink);
  }
  CTarnholtImage16 strip, cut;
  Fill(strip, 3000, 2, Smooth);
  ASSERT_TRUE(Turn(strip, cut, 30 * DEGREE, true));
  ASSERT_GE(cut.m_nTotalPixel, 1u);
  EXPECT_LT(cut.m_nTotalPixel, 50u) << cut.m_nWidth << " x " << cut.m_nHeight;
  for (uint32_t i = 0; i < cut.m_nTotalPixel; ++i) ASSERT_NE(cut.m_pBuffer[i].a, 0) << i;
}

TEST(Rotate, ARefusedRunLeavesNoHalfResult) {
  CTarnholtImage16 src;
  Fill(src, 8, 8, Smooth);
  CRotate::_PARAM_ param;
  param.m_dAngle = std::nan("");
  CRotate rotate;
  CTarnholtImage16 dst;
  EXPECT_FALSE(rotate.RunSynchronously(&src, &dst, &param));
  param.m_dAngle = 0.3;
  EXPECT_FALSE(rotate.RunSynchronously(&src, &src, &param)) << "in place";
}

}  // namespace
