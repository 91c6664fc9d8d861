/*
 * Runs one set of tests over four plane types to pin down how Create and Free treat the block and
 * the size fields. PlaneBlockCase carries the two points where the types differ, and
 * ExpectFreedPlane turns them into the state expected both after Free and after a failed Create.
 */
#include "PlaneBlock.h"

#include <gtest/gtest.h>

#include "Channel.h"
#include "TarnholtImage.h"

namespace {
// Each type with the side a 0 width or height becomes and what Free leaves of its sizes.
template <class PLANE, uint32_t ZERO_SIDE, FreedSizes FREED>
struct PlaneBlockCase {
  using Plane = PLANE;
  static constexpr uint32_t kZeroSide = ZERO_SIDE;
  static constexpr FreedSizes kFreed = FREED;
};

// No block; the sizes 0, or those of the w x h block it held where the type keeps them.
template <class CASE>
void ExpectFreedPlane(const typename CASE::Plane& plane, uint32_t w, uint32_t h) {
  using Element = std::remove_pointer_t<decltype(plane.m_pBuffer)>;
  // Zeroing the expected sides makes the expected byte and pixel counts 0 as well. A type that
  // keeps its sizes still reports 5, 3 and 15 after a 5 x 3 block is freed.
  if (CASE::kFreed == FreedSizes::Cleared) w = h = 0;
  EXPECT_EQ(plane.m_pMem, nullptr);
  EXPECT_EQ(plane.m_pBuffer, nullptr);
  EXPECT_EQ(plane.m_nWidth, w);
  EXPECT_EQ(plane.m_nHeight, h);
  EXPECT_EQ(plane.m_nBufferSize, w * h * sizeof(Element));
  EXPECT_EQ(plane.m_nTotalPixel, w * h);
}
}  // namespace

template <class CASE>
class PlaneBlockRules : public ::testing::Test {};
using PlaneBlockTypes =
    ::testing::Types<PlaneBlockCase<CTarnholtImage8, 1, FreedSizes::Cleared>,
                     PlaneBlockCase<CTarnholtImage16, 1, FreedSizes::Cleared>,
                     PlaneBlockCase<CChannel8, 1, FreedSizes::Kept>, PlaneBlockCase<CChannel16, 0, FreedSizes::Kept>>;
TYPED_TEST_SUITE(PlaneBlockRules, PlaneBlockTypes);

TYPED_TEST(PlaneBlockRules, FreeLeavesNoBlockAndTheSizesAsTheTypeSays) {
  typename TypeParam::Plane plane;
  ASSERT_TRUE(plane.Create(5, 3));
  plane.Free();
  ExpectFreedPlane<TypeParam>(plane, 5, 3);
  // A second Free must change nothing, and the plane must still be usable for another Create.
  plane.Free();
  ExpectFreedPlane<TypeParam>(plane, 5, 3);
  ASSERT_TRUE(plane.Create(5, 3));
  EXPECT_NE(plane.m_pBuffer, nullptr);
}

TYPED_TEST(PlaneBlockRules, ZeroSidesFollowTheTypesRule) {
  using Element = std::remove_pointer_t<decltype(typename TypeParam::Plane().m_pBuffer)>;
  const uint32_t z = TypeParam::kZeroSide;
  // With a zero side of 1, 0 x 7 becomes 1 x 7 and holds 7 elements; with 0 it stays 0 x 7 and
  // holds none.
  const struct { uint32_t w, h, wantW, wantH; } cases[] = {{0, 0, z, z}, {0, 7, z, 7}, {6, 0, 6, z}};
  for (const auto& c : cases) {
    typename TypeParam::Plane plane;
    ASSERT_TRUE(plane.Create(c.w, c.h)) << c.w << " x " << c.h;
    EXPECT_EQ(plane.m_nWidth, c.wantW);
    EXPECT_EQ(plane.m_nHeight, c.wantH);
    EXPECT_EQ(plane.m_nTotalPixel, c.wantW * c.wantH);
    EXPECT_EQ(plane.m_nBufferSize, c.wantW * c.wantH * sizeof(Element));
    // Even a plane of no element holds a block, and so counts as made.
    EXPECT_NE(plane.m_pMem, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(plane.m_pBuffer) % 16, 0u);
  }
}

TYPED_TEST(PlaneBlockRules, AFailedCreateReportsFalseAndLeavesAFreedPlane) {
  using Element = std::remove_pointer_t<decltype(typename TypeParam::Plane().m_pBuffer)>;
  // The sides of the last case multiply to 1 in 32 bits, so a wrapped pixel count would pass for a
  // tiny plane.
  const struct { uint32_t w, h; bool outOfMemory; } cases[] = {
      {8, 8, true},
      {65536, uint32_t(32768 / sizeof(Element)), false},  // exactly 2^31 bytes
      {0x80000000u, 0x80000000u, false},                  // times 4 or 8 bytes wraps 64 bits to 0
      {0xFFFFFFFFu, 0xFFFFFFFFu, false},
  };
  for (const auto& c : cases) {
    typename TypeParam::Plane plane;
    // Starting from a live 4 x 4 block shows that a failed Create also gives up the old block.
    ASSERT_TRUE(plane.Create(4, 4));
    if (c.outOfMemory) TarnholtFailAllocationForTest(1);
    EXPECT_FALSE(plane.Create(c.w, c.h)) << c.w << " x " << c.h;
    // Switched off before the checks so that the failure cannot carry over into the next case.
    TarnholtFailAllocationForTest(0);
    // Types that keep their sizes must show the old 4 x 4 here, not the sides that were refused.
    ExpectFreedPlane<TypeParam>(plane, 4, 4);
  }
}
