#include "PlaneBlock.h"

#include <gtest/gtest.h>

#include "Channel.h"
#include "TarnholtImage.h"

namespace {
// Each type with the side a 0 width or height becomes.
template <class PLANE, uint32_t ZERO_SIDE>
struct PlaneBlockCase {
  using Plane = PLANE;
  static constexpr uint32_t kZeroSide = ZERO_SIDE;
};

template <class PLANE>
void ExpectEmptyPlane(const PLANE& plane) {
  EXPECT_EQ(plane.m_pMem, nullptr);
  EXPECT_EQ(plane.m_pBuffer, nullptr);
  EXPECT_EQ(plane.m_nWidth, 0u);
  EXPECT_EQ(plane.m_nHeight, 0u);
  EXPECT_EQ(plane.m_nBufferSize, 0u);
  EXPECT_EQ(plane.m_nTotalPixel, 0u);
}
}  // namespace

template <class CASE>
class PlaneBlockRules : public ::testing::Test {};
using PlaneBlockTypes =
    ::testing::Types<PlaneBlockCase<CTarnholtImage8, 1>, PlaneBlockCase<CTarnholtImage16, 1>,
                     PlaneBlockCase<CChannel8, 1>, PlaneBlockCase<CChannel16, 0>>;
TYPED_TEST_SUITE(PlaneBlockRules, PlaneBlockTypes);

TYPED_TEST(PlaneBlockRules, FreeLeavesNoBlockAndNoSize) {
  typename TypeParam::Plane plane;
  ASSERT_TRUE(plane.Create(5, 3));
  plane.Free();
  ExpectEmptyPlane(plane);
  plane.Free();
  ExpectEmptyPlane(plane);
  ASSERT_TRUE(plane.Create(5, 3));
  EXPECT_NE(plane.m_pBuffer, nullptr);
}

TYPED_TEST(PlaneBlockRules, ZeroSidesFollowTheTypesRule) {
  using Element = std::remove_pointer_t<decltype(typename TypeParam::Plane().m_pBuffer)>;
  const uint32_t z = TypeParam::kZeroSide;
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

TYPED_TEST(PlaneBlockRules, AFailedCreateReportsFalseAndLeavesAnEmptyPlane) {
  using Element = std::remove_pointer_t<decltype(typename TypeParam::Plane().m_pBuffer)>;
  const struct { uint32_t w, h; bool outOfMemory; } cases[] = {
      {8, 8, true},
      {65536, uint32_t(32768 / sizeof(Element)), false},  // exactly 2^31 bytes
      {0x80000000u, 0x80000000u, false},                  // times 4 or 8 bytes wraps 64 bits to 0
      {0xFFFFFFFFu, 0xFFFFFFFFu, false},
  };
  for (const auto& c : cases) {
    typename TypeParam::Plane plane;
    ASSERT_TRUE(plane.Create(4, 4));
    if (c.outOfMemory) TarnholtFailAllocationForTest(1);
    EXPECT_FALSE(plane.Create(c.w, c.h)) << c.w << " x " << c.h;
    TarnholtFailAllocationForTest(0);
    ExpectEmptyPlane(plane);
  }
}
