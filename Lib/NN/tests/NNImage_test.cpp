/*
 * Checks the image tensor and the row vector through small examples worked out by hand. A typical
 * test builds a tiny object, writes floats straight into its array, runs one operation and reads
 * the result back through GetBuffer, GetData or the raw array. A successful Create or CreateFrom
 * has to come first, because the accessors give null before it. Several tests reuse one object on
 * purpose, so that a repeated or refused creation also shows what becomes of the old contents.
 */
#include "NNImage.h"

#include <gtest/gtest.h>

#include "Channel.h"
#include "ColorSpace.h"
#include "TarnholtImage.h"

namespace {

TEST(NNImage, CreateRefusesBadShapesAndKeepsTheOldTensor) {
  CNNImage t;
  ASSERT_TRUE(t.Create(2, 3, 4));
  t.GetBuffer(1, 2)[3] = 7.5f;
  // Depth 256 fails here while 255 succeeds below, which fixes the upper limit. 65536 x 65536 is
  // 2^32 pixels, more than a 32-bit count can hold.
  struct Case { int w, h, d; } bad[] = {{0, 5, 1}, {5, 0, 1}, {-1, 5, 1}, {4, 4, 256}, {4, 4, 0}, {65536, 65536, 1}};
  for (const Case& c : bad) {
    EXPECT_FALSE(t.Create(c.w, c.h, c.d)) << c.w << "x" << c.h << "x" << c.d;
    EXPECT_EQ(t.m_nWidth, 2);
    EXPECT_EQ(t.m_nDepth, 4);
  }
  // The same shape keeps the values; the layout is rows, then pixels, then channels.
  ASSERT_TRUE(t.Create(2, 3, 4));
  // Row 2, pixel 1, channel 3 is float 2 * 8 + 1 * 4 + 3 = 23, the last of 24. The line size
  // counts floats, while m_nSize counts bytes.
  EXPECT_EQ(t.m_pData[2 * t.m_nLineSize + 1 * 4 + 3], 7.5f);
  EXPECT_EQ(t.m_nLineSize, 8);
  EXPECT_EQ(t.m_nSize, 2 * 3 * 4 * 4);
  EXPECT_EQ(t.m_nTotalPixel, 6);
  EXPECT_TRUE(t.Create(1, 1, 255));
}

TEST(NNImage, GetBufferIsNullOutside) {
  CNNImage t;
  EXPECT_EQ(t.GetBuffer(0, 0), nullptr);
  ASSERT_TRUE(t.Create(3, 2, 1));
  EXPECT_NE(t.GetBuffer(2, 1), nullptr);
  for (auto [x, y] : {std::pair{-1, 0}, {3, 0}, {0, -1}, {0, 2}}) EXPECT_EQ(t.GetBuffer(x, y), nullptr) << x << "," << y;
}

TEST(NNImage, CreateFromImagesGrayColourAndClamping) {
  CTarnholtImage16 img16;
  ASSERT_TRUE(img16.Create(2, 1));
  img16.PutPixel(0, 0, CPixel16(65535, 0, 0));
  img16.PutPixel(1, 0, CPixel16(0, 32768, 65535));
  CNNImage t;
  // The rectangle is x, y, width, height, so it covers columns -2 to 2, which read image columns
  // 0, 0, 0, 1, 1.
  ASSERT_TRUE(t.CreateFrom(&img16, Rect(-2, 0, 5, 2), true));
  ASSERT_EQ(t.m_nDepth, 1);
  // Gray is the truncated (3 r + 6 g + b) / 10; the first three columns all read column 0 and
  // the rows below the image repeat its last row.
  EXPECT_FLOAT_EQ(t.GetBuffer(0, 0)[0], float(19660 / 65535.0));
  EXPECT_EQ(t.GetBuffer(1, 0)[0], t.GetBuffer(0, 0)[0]);
  EXPECT_EQ(t.GetBuffer(2, 0)[0], t.GetBuffer(0, 0)[0]);
  // In integers (196608 + 65535) / 10 is 26214; the division truncates before the scaling to 0..1.
  EXPECT_FLOAT_EQ(t.GetBuffer(3, 1)[0], float(((6 * 32768 + 65535) / 10) / 65535.0));
  EXPECT_EQ(t.GetBuffer(4, 1)[0], t.GetBuffer(3, 1)[0]);

  ASSERT_TRUE(t.CreateFrom(&img16, Rect(1, 0, 1, 1), false));
  ASSERT_EQ(t.m_nDepth, 3);
  // Colour is stored blue first, the reverse of the pixel's constructor order.
  const float* bgr = t.GetBuffer(0, 0);
  EXPECT_FLOAT_EQ(bgr[0], 1.0f);
  EXPECT_FLOAT_EQ(bgr[1], float(32768 / 65535.0));
  EXPECT_FLOAT_EQ(bgr[2], 0.0f);

  CTarnholtImage8 img8;
  ASSERT_TRUE(img8.Create(1, 1));
  img8.PutPixel(0, 0, CPixel8(255, 51, 0, 255));
  ASSERT_TRUE(t.CreateFrom(&img8, Rect(0, 0, 1, 1), false));
  EXPECT_FLOAT_EQ(t.GetBuffer(0, 0)[2], 1.0f);
  EXPECT_FLOAT_EQ(t.GetBuffer(0, 0)[1], 0.2f);
  EXPECT_FALSE(t.CreateFrom(&img8, Rect(0, 0, 0, 1), true));
  CTarnholtImage8 empty;
  EXPECT_FALSE(t.CreateFrom(&empty, Rect(0, 0, 1, 1), true));
}

TEST(NNImage, CreateFromPlaneLinearOrPlain) {
  CChannel8 plane;
  ASSERT_TRUE(plane.Create(2, 1));
  plane.Set(0, 0, 255);
  plane.Set(1, 0, 10);
  InitImageCore();
  CNNImage t;
  ASSERT_TRUE(t.CreateFrom(&plane, Rect(0, 0, 3, 1), false));
  EXPECT_FLOAT_EQ(t.m_pData[0], 1.0f);
  EXPECT_FLOAT_EQ(t.m_pData[1], float(10 / 255.0));
  EXPECT_EQ(t.m_pData[2], t.m_pData[1]);
  // Linear light through the image model's sRGB table.
  ASSERT_TRUE(t.CreateFrom(&plane, Rect(0, 0, 2, 1), true));
  EXPECT_FLOAT_EQ(t.m_pData[0], float(g_sRGB[255] / 65535.0));
  EXPECT_FLOAT_EQ(t.m_pData[1], float(g_sRGB[10] / 65535.0));
  EXPECT_GT(t.m_pData[0], 0.99f);
  EXPECT_LT(t.m_pData[1], 0.004f);
}

TEST(NNImage, CreateChannelFromCopiesOneChannelInsideTheSource) {
  CNNImage src;
  ASSERT_TRUE(src.Create(4, 3, 2));
  // Each float equals its own index, so a wrong channel or row step shows at once: pixel (1, 1),
  // channel 1 is 1 * 8 + 1 * 2 + 1 = 11.
  for (int i = 0; i < src.m_nSize / 4; ++i) src.m_pData[i] = float(i);
  CNNImage t;
  ASSERT_TRUE(t.CreateChannelFrom(&src, 1, 1, 1, 2, 2));
  EXPECT_EQ(t.m_nWidth, 2);
  EXPECT_EQ(t.m_nDepth, 1);
  EXPECT_EQ(t.GetBuffer(0, 0)[0], src.GetBuffer(1, 1)[1]);
  EXPECT_EQ(t.GetBuffer(1, 1)[0], src.GetBuffer(2, 2)[1]);
  // A width and height of 0 ask for the whole source, here 4 x 3.
  ASSERT_TRUE(t.CreateChannelFrom(&src, 0, 0, 0, 0, 0));
  EXPECT_EQ(t.m_nWidth, 4);
  EXPECT_EQ(t.m_nHeight, 3);
  // In turn: channel 2 of a two-channel source, columns 3 to 4 of 4, rows 2 to 3 of 3, and a
  // negative column. Nothing is clamped here, unlike in CreateFrom.
  struct Case { int c, x, y, w, h; } bad[] = {{2, 0, 0, 1, 1}, {0, 3, 0, 2, 1}, {0, 0, 2, 1, 2}, {0, -1, 0, 1, 1}};
  for (const Case& c : bad) EXPECT_FALSE(t.CreateChannelFrom(&src, c.c, c.x, c.y, c.w, c.h)) << c.c << " " << c.x;
}

TEST(NNImage, UniformNormalisesOneChannelOnly) {
  CNNImage t;
  ASSERT_TRUE(t.Create(2, 2, 1));
  for (int i = 0; i < 4; ++i) t.m_pData[i] = 0.25f;
  t.Uniform();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(t.m_pData[i], 0.0f);
  // A constant tensor has deviation 0; the floor of 0.001 keeps the division defined and the
  // values at 0.
  EXPECT_FLOAT_EQ(t.m_dStdDev[0], 0.001f);

  const float v[] = {1, 3, 1, 3};
  std::copy(v, v + 4, t.m_pData);
  t.Uniform();
  EXPECT_FLOAT_EQ(t.m_dMean[0], 2.0f);
  EXPECT_FLOAT_EQ(t.m_dStdDev[0], 1.0f);
  EXPECT_FLOAT_EQ(t.m_pData[0], -1.0f);
  EXPECT_FLOAT_EQ(t.m_pData[1], 1.0f);

  // Another tensor normalised like this one; a three-channel tensor is left as it was.
  CNNImage u;
  ASSERT_TRUE(u.Create(1, 1, 1));
  u.m_pData[0] = 4;
  // Uses t's mean 2 and deviation 1, so 4 becomes (4 - 2) / 1 = 2.
  u.UniformAs(&t);
  EXPECT_FLOAT_EQ(u.m_pData[0], 2.0f);
  CNNImage colour;
  ASSERT_TRUE(colour.Create(1, 1, 3));
  colour.m_pData[0] = 5;
  colour.Uniform();
  colour.UniformAs(&t);
  EXPECT_EQ(colour.m_pData[0], 5.0f);
}

TEST(NNImage, GetVarAveragesTheChannelDeviations) {
  CNNImage t;
  ASSERT_TRUE(t.Create(2, 1, 2));
  const float v[] = {0, 10, 2, 10};  // channel 0: 0 and 2, channel 1: constant
  std::copy(v, v + 4, t.m_pData);
  // The deviations are 1 and 0, and their average is 0.5.
  EXPECT_FLOAT_EQ(t.GetVar(), 0.5f);
  EXPECT_FLOAT_EQ(t.m_dMean[0], 1.0f);
  EXPECT_FLOAT_EQ(t.m_dMean[1], 10.0f);
  EXPECT_FLOAT_EQ(t.m_dStdDev[1], 0.0f);
}

TEST(NNImage, Rotate180SwapsWholePixels) {
  struct Case { int w, h; std::vector<float> before, after; } cases[] = {
      {1, 1, {1, 2}, {1, 2}},
      {3, 1, {1, 2, 3, 4, 5, 6}, {5, 6, 3, 4, 1, 2}},
      {2, 2, {1, 2, 3, 4, 5, 6, 7, 8}, {7, 8, 5, 6, 3, 4, 1, 2}},
  };
  for (const Case& c : cases) {
    CNNImage t;
    ASSERT_TRUE(t.Create(c.w, c.h, 2));
    std::copy(c.before.begin(), c.before.end(), t.m_pData);
    t.Rotate180();
    EXPECT_EQ(std::vector<float>(t.m_pData, t.m_pData + c.after.size()), c.after) << c.w << "x" << c.h;
  }
}

TEST(NNVector, OwnedBorrowedAndFromTensor) {
  CNNVector v;
  EXPECT_EQ(v.GetData(0), nullptr);
  EXPECT_FALSE(v.Create(0, 3));
  ASSERT_TRUE(v.Create(9, 16));
  v.Set(15, 8, 2.5f);
  ASSERT_TRUE(v.Create(9, 16));  // same shape keeps the values
  EXPECT_EQ(v.GetData(15)[8], 2.5f);
  const float row[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  // Despite its name this copies one row of m_nStride floats into row 3; the stride stays 9.
  v.SetStride(3, row);
  EXPECT_EQ(v.GetData(3)[8], 9.0f);
  EXPECT_EQ(v.m_nCount, 144);

  float outside[4] = {1, 2, 3, 4};
  v.CreateFrom(outside, 2, 2);
  v.Set(1, 1, 9);
  EXPECT_EQ(outside[3], 9.0f);
  // A null m_pBuffer marks m_pData as borrowed, so the vector has no storage of its own to free.
  EXPECT_EQ(v.m_pBuffer, nullptr);
  ASSERT_TRUE(v.Create(2, 2));  // never writes into the borrowed array again
  EXPECT_NE(v.m_pData, outside);

  CNNImage t;
  ASSERT_TRUE(t.Create(2, 1, 3));
  for (int i = 0; i < 6; ++i) t.m_pData[i] = float(i);
  ASSERT_TRUE(v.CreateFrom(&t));
  EXPECT_EQ(v.m_nStride, 3);
  EXPECT_EQ(v.m_nRows, 2);
  EXPECT_EQ(v.GetData(1)[0], 3.0f);
  // CreateFrom makes one row per pixel; this form puts the whole tensor into a single row.
  ASSERT_TRUE(v.CreateFromAs1(&t));
  EXPECT_EQ(v.m_nStride, 6);
  EXPECT_EQ(v.m_nRows, 1);
  EXPECT_EQ(v.GetData(0)[5], 5.0f);
}

}  // namespace
