/*
 * Cuts strips into frames, appends to lists and resizes them, then reads pixels back to see which
 * source column each frame came from. The lists hold their own copies, so a frame must outlive
 * changes to its source. TarnholtFailAllocationForTest(n) makes the nth allocation from then on
 * fail, and 0 switches that off again, which the tests do before they check results.
 */
#include "ImageList.h"

#include <gtest/gtest.h>

#include "TarnholtNew.h"

namespace {
// Pixel (x, y) of a strip records its own position, so every frame shows where it came from.
CPixel8 At(uint32_t x, uint32_t y) { return CPixel8(uint8_t(x), uint8_t(y), uint8_t(x >> 8), 255); }

// Positions stay distinct for x below 65536 and y below 256. Column 300, for example, is stored as
// r = 44 and b = 1.
void Strip(CTarnholtImage8& strip, uint32_t w, uint32_t h) {
  strip.Create(w, h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) strip.PutPixel(x, y, At(x, y));
}

void Uniform(CTarnholtImage8& image, uint32_t w, uint32_t h, CPixel8 p) {
  image.Create(w, h);
  std::fill_n(image.m_pBuffer, image.m_nTotalPixel, p);
}

const wchar_t kMissing[] = L"/nonexistent/velmora/strip.png";
}  // namespace

TEST(CTarnholtImageList, CutsWholeFramesFromAStrip) {
  CTarnholtImage8 strip;
  Strip(strip, 100, 3);
  CTarnholtImageList list;
  ASSERT_TRUE(list.Create(&strip, 24));
  ASSERT_EQ(list.Size(), 4);  // the last 4 columns make no frame
  for (int k = 0; k < 4; ++k) {
    ASSERT_EQ(list[k]->m_nWidth, 24u);
    ASSERT_EQ(list[k]->m_nHeight, 3u);
    // Frame k starts at column 24 * k, so the last frame covers columns 72 to 95.
    for (uint32_t y = 0; y < 3; ++y)
      for (uint32_t x = 0; x < 24; ++x) ASSERT_EQ(list[k]->GetPixel(x, y), At(uint32_t(k) * 24 + x, y)) << k;
  }
  CTarnholtImageList narrow;
  // A frame wider than the strip is no error and just gives an empty list, whereas a width of 0 is
  // refused.
  EXPECT_TRUE(narrow.Create(&strip, 101));
  EXPECT_EQ(narrow.Size(), 0);
  EXPECT_FALSE(narrow.Create(&strip, 0));
  list.Free();
  EXPECT_EQ(list.Size(), 0);
}

TEST(CTarnholtImageList, AFrameWithoutMemoryEndsTheCut) {
  CTarnholtImage8 strip;
  Strip(strip, 60, 2);
  CTarnholtImageList list;
  TarnholtFailAllocationForTest(3);
  const bool cut = list.Create(&strip, 10);
  TarnholtFailAllocationForTest(0);
  EXPECT_FALSE(cut);
  // The frames cut before the failure stay in the list and the failed one is left out. Add behaves
  // differently: there a failed copy keeps its place as an empty image.
  ASSERT_EQ(list.Size(), 2);
  EXPECT_EQ(list[1]->GetPixel(0, 0), At(10, 0));
}

TEST(CTarnholtImageList, UnreadableFilesLeaveTheListAsItWas) {
  CTarnholtImage8 strip;
  Strip(strip, 48, 2);
  CTarnholtImageList list;
  ASSERT_TRUE(list.Create(&strip, 24));
  // Kept to show that a failed load leaves the very same frame objects, not rebuilt ones.
  CTarnholtImage8* first = list[0];
  EXPECT_FALSE(list.Create(kMissing, 24));
  EXPECT_FALSE(list.Add(kMissing, 24));
  EXPECT_FALSE(list.Add(kMissing));
  // The cast picks the file name overload; a bare nullptr would fit the image and list pointers as
  // well.
  EXPECT_FALSE(list.Add(static_cast<const wchar_t*>(nullptr)));
  ASSERT_EQ(list.Size(), 2);
  EXPECT_EQ(list[0], first);
}

TEST(CTarnholtImageList, AppendsCopiesAfterTheExistingFrames) {
  CTarnholtImage8 strip, single;
  Strip(strip, 48, 2);
  Uniform(single, 5, 7, CPixel8(1, 2, 3, 4));
  CTarnholtImageList list, other;
  ASSERT_TRUE(list.Create(&strip, 24));
  ASSERT_TRUE(other.Create(&strip, 16));
  CTarnholtImage8* first = list[0];
  ASSERT_TRUE(list.Add(&other));
  ASSERT_TRUE(list.Add(&single));
  // Two frames of 24 columns, three of 16 and the single image. Frame 4 is therefore the third of
  // other, which starts at column 32, and its column 15 is column 47 of the strip.
  ASSERT_EQ(list.Size(), 6);
  EXPECT_EQ(list[0], first);
  EXPECT_EQ(list[1]->GetPixel(0, 0), At(24, 0));
  EXPECT_NE(list[2], other[0]);
  EXPECT_EQ(list[4]->GetPixel(15, 1), At(47, 1));
  EXPECT_EQ(list[5]->m_nWidth, 5u);
  EXPECT_EQ(list[5]->GetPixel(4, 6), CPixel8(1, 2, 3, 4));
  single.PutPixel(0, 0, CPixel8());
  EXPECT_EQ(list[5]->GetPixel(0, 0), CPixel8(1, 2, 3, 4));
  // A list appended to itself doubles once.
  ASSERT_TRUE(list.Add(&list));
  // The append has to stop at the 6 frames present when it began, not chase the growing end.
  ASSERT_EQ(list.Size(), 12);
  EXPECT_EQ(list[11]->GetPixel(4, 6), CPixel8(1, 2, 3, 4));
}

TEST(CTarnholtImageList, AFailedCopyKeepsItsPlace) {
  CTarnholtImage8 single;
  Uniform(single, 3, 3, CPixel8(9, 9, 9, 9));
  CTarnholtImageList list;
  TarnholtFailAllocationForTest(1);
  const bool added = list.Add(&single);
  TarnholtFailAllocationForTest(0);
  EXPECT_FALSE(added);
  ASSERT_EQ(list.Size(), 1);
  EXPECT_EQ(list[0]->m_pBuffer, nullptr);
  ASSERT_TRUE(list.Add(&single));
  EXPECT_EQ(list[1]->GetPixel(2, 2), CPixel8(9, 9, 9, 9));
}

TEST(CTarnholtImageList, ResizesARangeOfFrames) {
  struct Case {
    // The range is half-open: 8 to 10 changes frames 8 and 9, and 0 to 0 changes nothing. A first
    // of -1 means the start of the list and a last of -1 its end.
    int width, first, last;
    int changedFrom, changedTo;  // frames [from, to) become width x width
  };
  const Case cases[] = {
      {12, 8, 10, 8, 10},
      {12, -1, -1, 0, 20},
      {12, 0, 0, 0, 0},
      {30, 18, -1, 18, 20},
      {12, 15, 99, 15, 20},  // an end past the list stops at its end
  };
  for (const Case& c : cases) {
    CTarnholtImage8 frame;
    Uniform(frame, 24, 24, CPixel8(40, 80, 120, 255));
    CTarnholtImageList list;
    for (int i = 0; i < 20; ++i) list.Add(&frame);
    ASSERT_TRUE(list.Resize(c.width, c.first, c.last)) << c.first << ".." << c.last;
    for (int i = 0; i < 20; ++i) {
      const bool changed = i >= c.changedFrom && i < c.changedTo;
      const uint32_t side = changed ? uint32_t(c.width) : 24u;
      EXPECT_EQ(list[i]->m_nWidth, side) << c.first << ".." << c.last << " frame " << i;
      EXPECT_EQ(list[i]->m_nHeight, side) << c.first << ".." << c.last << " frame " << i;
      EXPECT_EQ(list[i]->GetPixel(side - 1, side - 1), CPixel8(40, 80, 120, 255));
    }
  }
}

TEST(CTarnholtImageList, ResizeKeepsTheAspectAndAveragesTwoByTwo) {
  CTarnholtImage8 frame;
  frame.Create(24, 10);
  for (uint32_t y = 0; y < 10; ++y)
    for (uint32_t x = 0; x < 24; ++x) frame.PutPixel(x, y, CPixel8(uint8_t(x % 2 ? 100 : 0), 0, 0, 255));
  CTarnholtImageList list;
  ASSERT_TRUE(list.Add(&frame));
  ASSERT_TRUE(list.Resize(12));
  ASSERT_EQ(list[0]->m_nWidth, 12u);
  ASSERT_EQ(list[0]->m_nHeight, 5u);
  // Halving 24 x 10 gives 12 x 5. Pixel (3, 2) covers columns 6 and 7 of rows 4 and 5, where red
  // is 0 and 100, so the average is 50.
  EXPECT_EQ(list[0]->GetPixel(3, 2), CPixel8(50, 0, 0, 255));
  EXPECT_FALSE(list.Resize(0));
}

TEST(CTarnholtImageList, CutsAStripFileWithItsAlpha) {
  CTarnholtImage8 strip;
  Strip(strip, 60, 3);
  // Column 25 falls in frame 1 at 25 - 20 = 5, where the partial alpha must reappear after the
  // trip through the file.
  strip.PutPixel(25, 1, CPixel8(1, 2, 3, 40));
  const std::string path = testing::TempDir() + "velmora_strip.png";
  const std::wstring wpath(path.begin(), path.end());
  ASSERT_TRUE(strip.SaveToFile(wpath.c_str(), true));
  CTarnholtImageList list;
  ASSERT_TRUE(list.Create(wpath.c_str(), 20));
  ASSERT_EQ(list.Size(), 3);
  EXPECT_EQ(list[2]->GetPixel(19, 2), At(59, 2));
  EXPECT_EQ(list[1]->GetPixel(5, 1), CPixel8(1, 2, 3, 40));
  ASSERT_TRUE(list.Add(wpath.c_str()));  // a whole file as one more frame
  ASSERT_EQ(list.Size(), 4);
  EXPECT_EQ(list[3]->m_nWidth, 60u);
}
