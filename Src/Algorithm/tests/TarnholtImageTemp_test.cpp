/*
 * Checks how a temporary plane is sized, aligned, padded with zeroed spare elements and emptied.
 * Create is called on new and on already filled planes, because a repeated call may keep the
 * elements or must replace them, and a failed one must leave the same empty state as Free.
 */
#include "TarnholtImageTemp.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {
struct TempCell {
  float x, y, z;
};

template <class T>
bool TempSpareIsZero(const CTarnholtImageTemp<T>& plane) {
  // The spare elements start right behind the last pixel, so the plane must have been created
  // before this is called.
  const auto* bytes = reinterpret_cast<const unsigned char*>(plane.m_pBuffer + plane.m_nTotalPixel);
  return std::all_of(bytes, bytes + CTarnholtImageTemp<T>::SPARE_ELEMENTS * sizeof(T),
                     [](unsigned char b) { return b == 0; });
}

// No block and every size 0, as after Free.
template <class T>
bool TempIsEmpty(const CTarnholtImageTemp<T>& plane) {
  // The sizes are joined with a bitwise or, which is 0 only if each of them is 0.
  return !plane.m_pMem && !plane.m_pBuffer &&
         (plane.m_nWidth | plane.m_nHeight | plane.m_nBufferSize | plane.m_nTotalPixel) == 0;
}
}  // namespace

TEST(TarnholtImageTemp, SizesSpareElementsAndFree) {
  const struct { uint32_t w, h, wantW, wantH; } cases[] = {{7, 3, 7, 3}, {0, 0, 1, 1}, {0, 5, 1, 5}, {4, 0, 4, 1}};
  for (const auto& c : cases) {
    CTarnholtImageTemp<TempCell> plane;
    ASSERT_TRUE(plane.Create(c.w, c.h)) << c.w << " x " << c.h;
    EXPECT_EQ(plane.m_nWidth, c.wantW);
    EXPECT_EQ(plane.m_nHeight, c.wantH);
    EXPECT_EQ(plane.m_nTotalPixel, c.wantW * c.wantH);
    EXPECT_EQ(plane.m_nBufferSize, c.wantW * c.wantH * sizeof(TempCell));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(plane.m_pBuffer) % 16, 0u);
    EXPECT_TRUE(TempSpareIsZero(plane));
    plane.Free();
    EXPECT_TRUE(TempIsEmpty(plane));
  }
  // A new size zeroes the spare elements behind its own last element.
  CTarnholtImageTemp<float> plane;
  ASSERT_TRUE(plane.Create(4, 4));
  // Fills the spare elements too. The 3 x 2 plane has its own from element 6 on, which would hold
  // these ones if the memory were used again without zeroing.
  std::fill_n(plane.m_pBuffer, plane.m_nTotalPixel + CTarnholtImageTemp<float>::SPARE_ELEMENTS, 1.0f);
  ASSERT_TRUE(plane.Create(4, 4));  // kept: its elements stay
  EXPECT_EQ(plane.GetPixel(3, 3), 1.0f);
  ASSERT_TRUE(plane.Create(3, 2));
  EXPECT_TRUE(TempSpareIsZero(plane));
}

TEST(TarnholtImageTemp, AFailedCreateReportsFalseAndLeavesAnEmptyPlane) {
  // In the last case 2^31 * 2^31 * 4 bytes is 2^64, which is 0 in 64 bits, so checking only the
  // product would let it through.
  const struct { uint32_t w, h; bool outOfMemory; } cases[] = {
      {8, 8, true},
      {65536, 8192, false},              // 2^31 bytes of floats
      {0x80000000u, 0x80000000u, false},  // wraps 64 bits to a small block
  };
  for (const auto& c : cases) {
    CTarnholtImageTemp<float> plane;
    // Starts from a filled plane, so that the empty state afterwards shows the old block and sizes
    // were dropped.
    ASSERT_TRUE(plane.Create(4, 4));
    if (c.outOfMemory) TarnholtFailAllocationForTest(1);
    EXPECT_FALSE(plane.Create(c.w, c.h)) << c.w << " x " << c.h;
    TarnholtFailAllocationForTest(0);
    EXPECT_TRUE(TempIsEmpty(plane));
  }
}
