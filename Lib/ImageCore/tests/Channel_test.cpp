/*
 * Checks the 8-bit and 16-bit single-channel planes: allocation, combining masks, extraction from
 * images, clamped reads and the test for held pixels. Planes are filled with known bytes, run
 * through one operation and read back, often at the last pixel so that a loop ending early is
 * noticed. Size and buffer are separate state, since Free drops the memory but keeps the
 * dimensions, and several tests depend on that difference.
 */
#include "Channel.h"

#include <gtest/gtest.h>

namespace {
void FillWith(CChannel8& c, uint32_t w, uint32_t h, uint8_t v) {
  ASSERT_TRUE(c.Create(w, h));
  std::memset(c.m_pBuffer, v, c.m_nBufferSize);
}
}  // namespace

TEST(Channel, CreateRulesDifferBetweenTheTwoPlanes) {
  CChannel8 eight;
  ASSERT_TRUE(eight.Create(0, 0));
  EXPECT_EQ(eight.m_nWidth, 1u);
  EXPECT_EQ(eight.m_nBufferSize, 1u);
  CChannel16 sixteen;
  ASSERT_TRUE(sixteen.Create(0, 0));
  EXPECT_EQ(sixteen.m_nWidth, 0u);
  EXPECT_NE(sixteen.m_pMem, nullptr);  // still owns its spare bytes
  ASSERT_TRUE(sixteen.Create(5, 3));
  EXPECT_EQ(sixteen.m_nBufferSize, 30u);
  EXPECT_EQ(sixteen.m_nTotalPixel, 15u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(sixteen.m_pBuffer) % 16, 0u);

  sixteen.Free();  // keeps the numbers, drops the block
  EXPECT_EQ(sixteen.m_pBuffer, nullptr);
  EXPECT_EQ(sixteen.m_nWidth, 5u);
  // Same size as before Free, so Create may not skip the allocation just because the dimensions
  // match.
  ASSERT_TRUE(sixteen.Create(5, 3));
  EXPECT_NE(sixteen.m_pBuffer, nullptr);

  CChannel8 huge;
  // Both requests come to 2^31 bytes, one more than a signed 32-bit integer holds: 65536 * 32768
  // at one byte, 65536 * 16384 at two.
  EXPECT_FALSE(huge.Create(65536, 32768));
  EXPECT_FALSE(sixteen.Create(65536, 16384));
}

TEST(Channel, MaskUnionAndRemoval) {
  struct Case { uint8_t a, b, unionValue, removal; };
  // Union is a + b - a * b / 255 and removal a - a * b / 255. For 100 and 128 the exact results
  // are 177.8 and 49.8, yet 177 and 50 are expected, so a rewritten formula must keep the rounding
  // of each.
  const Case cases[] = {
      {100, 128, 177, 50},
      {0, 255, 255, 0},
      {200, 255, 255, 0},
      {77, 0, 77, 77},  // a zero byte changes nothing
      {255, 1, 255, 254},
  };
  for (const Case& c : cases) {
    CChannel8 a, b;
    FillWith(a, 3, 2, c.a);
    FillWith(b, 3, 2, c.b);
    a += &b;
    EXPECT_EQ(a.Get(2, 1), c.unionValue) << int(c.a) << "+" << int(c.b);
    // Filled again because the union above overwrote a.
    FillWith(a, 3, 2, c.a);
    a -= &b;
    EXPECT_EQ(a.Get(2, 1), c.removal) << int(c.a) << "-" << int(c.b);
  }
}

TEST(Channel, EmptyOrMismatchedPlaneBecomesACopy) {
  CChannel8 mask;
  FillWith(mask, 4, 4, 90);
  CChannel8 empty;
  // Even removal copies the mask when the target is empty, giving 90 and not 0.
  empty -= &mask;
  ASSERT_NE(empty.m_pBuffer, nullptr);
  EXPECT_EQ(empty.m_nWidth, 4u);
  EXPECT_EQ(empty.Get(3, 3), 90);
  CChannel8 other;
  // 2 x 8 has as many pixels as 4 x 4, so the dimensions must be compared, not the totals. A real
  // union of 10 and 90 would give about 96.
  FillWith(other, 2, 8, 10);
  other += &mask;
  EXPECT_EQ(other.m_nWidth, 4u);
  EXPECT_EQ(other.Get(0, 0), 90);
}

TEST(Channel, DuplicateFromImagesTakesOneChannel) {
  CTarnholtImage8 image;
  ASSERT_TRUE(image.Create(2, 2));
  for (uint32_t i = 0; i < 4; ++i) image.m_pBuffer[i] = CPixel8(uint8_t(10 + i), uint8_t(20 + i), uint8_t(30 + i), uint8_t(40 + i));
  // Index 0 picks the third constructor argument, 1 the second, 2 the first and 3 the fourth.
  const struct { int index; uint8_t first; } cases[] = {{0, 30}, {1, 20}, {2, 10}, {3, 40}};
  for (const auto& c : cases) {
    CChannel8 plane;
    ASSERT_TRUE(plane.DuplicateFrom(&image, c.index));
    EXPECT_EQ(plane.Get(0, 0), c.first);
    EXPECT_EQ(plane.Get(1, 1), c.first + 3);
  }
  CChannel8 plane;
  EXPECT_FALSE(plane.DuplicateFrom(&image, 4));
  CTarnholtImage8 empty;
  EXPECT_FALSE(plane.DuplicateFrom(&empty, 0));

  CTarnholtImage16 sixteen;
  ASSERT_TRUE(sixteen.Create(1, 2));
  sixteen.PutPixel(0, 1, CPixel16(1, 2, 3, 4));
  CChannel16 alpha;
  ASSERT_TRUE(alpha.DuplicateFrom(&sixteen, 3));
  EXPECT_EQ(alpha.Get(0, 1), 4);
  CChannel16 copy;
  ASSERT_TRUE(copy.DuplicateFrom(&alpha));
  EXPECT_EQ(copy.Get(0, 1), 4);
}

TEST(Channel, SafeGetClampsIntoThePlane) {
  CChannel8 c;
  ASSERT_TRUE(c.Create(3, 3));
  for (uint32_t i = 0; i < 9; ++i) c.m_pBuffer[i] = uint8_t(i);
  // x = -4 is clamped to column 0 of row 1, which holds 3; (9, 9) becomes (2, 2), which holds 8.
  EXPECT_EQ(c.SafeGet(-4, 1), 3);
  EXPECT_EQ(c.SafeGet(9, 9), 8);
}

TEST(Channel, HasPixelsOnlyWhileABufferIsHeld) {
  EXPECT_FALSE(HasPixels(nullptr));
  CChannel8 plane;
  EXPECT_FALSE(HasPixels(&plane));
  ASSERT_TRUE(plane.Create(0, 0));  // grows to 1 x 1
  EXPECT_TRUE(HasPixels(&plane));
  plane.Free();  // the size stays, the pixels go
  EXPECT_EQ(plane.m_nWidth, 1u);
  EXPECT_FALSE(HasPixels(&plane));

  wxSharedPtr<CChannel8> shared;
  EXPECT_FALSE(HasPixels(shared.get()));
  shared.reset(new CChannel8);
  EXPECT_FALSE(HasPixels(shared.get()));
  ASSERT_TRUE(shared->Create(4, 2));
  EXPECT_TRUE(HasPixels(shared.get()));
}
