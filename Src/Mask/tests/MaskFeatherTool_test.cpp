// The feather brush: weighted pixels move toward the 3 x 3 mean of the mask as the stroke
// began, the outermost rows and columns stay, and the pass over the stroke's box gives what the
// pass over the whole interior gives.
#include <random>
#include <vector>

#include "MaskFeatherTool.h"
#include "MaskToolTestSupport.h"

namespace {
class MaskFeatherToolTest : public MaskToolTest {
 protected:
  // A w x h document whose alpha comes from a filler of (x, y), the feather tool entered.
  template <typename Alpha>
  void Enter(uint32_t w, uint32_t h, Alpha alpha) {
    Make(w, h, [&](uint32_t x, uint32_t y) { return CPixel16(1000, 2000, 3000, alpha(x, y)); }, 300, 260);
    MakeHistory();
    ASSERT_TRUE(tool.Create(3024, nullptr, L"Feather"));
    ASSERT_TRUE(Select(&tool));
  }
  uint16_t A(int x, int y) const { return doc.m_Image.GetPixel(uint32_t(x), uint32_t(y)).a; }

  CMaskFeatherTool tool;
};

TEST_F(MaskFeatherToolTest, WeightedPixelsMoveTowardTheMeanOfTheSnapshot) {
  // One opaque pixel in a clear 8 x 6 document.
  Enter(8, 6, [](uint32_t x, uint32_t y) { return uint16_t(x == 3 && y == 2 ? 65535 : 0); });
  EXPECT_STREQ(tool.m_szSettingName, L"MaskFeatherTool");
  tool.StartPaint();
  const struct {
    int x, y;
    uint8_t weight;
    uint16_t after;
  } cases[] = {
      {3, 2, 255, 65535 / 9},                         // all the way to the mean
      {4, 3, 255, 65535 / 9},                         // a neighbour gains as much
      {2, 2, 0, 0},                                   // no weight: unchanged
      {5, 2, 0, 0},                                   // beyond the 3 x 3 block
      {2, 1, 128, uint16_t(65535 / 9 * 128 / 255)},  // part of the way
      {5, 4, 255, 0},                                 // beyond the block: the mean is 0
  };
  for (const auto& c : cases) tool.m_StrokeMask.Set(uint32_t(c.x), uint32_t(c.y), c.weight);
  tool.m_rcStroke = Rect(0, 0, 8, 6);
  // The centre's own weight was 255 in the case table, so it becomes the mean too.
  tool.OnUpdateImage();
  for (const auto& c : cases) EXPECT_EQ(A(c.x, c.y), c.after) << c.x << "," << c.y;
  EXPECT_TRUE(doc.m_bContentChanged);
  // A lingering stroke blends from the current alpha again toward the same mean.
  const uint16_t once = A(2, 1);
  tool.OnUpdateImage();
  EXPECT_GT(A(2, 1), once);
  EXPECT_LT(A(2, 1), 65535 / 9);
}

TEST_F(MaskFeatherToolTest, TheOutermostRowsAndColumnsNeverChange) {
  Enter(10, 7, [](uint32_t x, uint32_t y) { return uint16_t((x * 7919 + y * 104729) % 65536); });
  std::vector<uint16_t> before;
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 10; ++x) before.push_back(A(x, y));
  tool.StartPaint();
  std::fill_n(tool.m_StrokeMask.m_pBuffer, tool.m_StrokeMask.m_nTotalPixel, uint8_t(255));
  tool.m_rcStroke = Rect(0, 0, 10, 7);
  tool.OnUpdateImage();
  int changed = 0;
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 10; ++x) {
      const bool border = x == 0 || y == 0 || x == 9 || y == 6;
      if (border) {
        EXPECT_EQ(A(x, y), before[size_t(y * 10 + x)]) << x << "," << y;
      }
      changed += A(x, y) != before[size_t(y * 10 + x)];
    }
  EXPECT_GT(changed, 30);
}

TEST_F(MaskFeatherToolTest, TheStrokesBoxGivesWhatTheWholeInteriorGives) {
  std::mt19937 random(51);
  Enter(90, 70, [&](uint32_t x, uint32_t y) { return uint16_t(x * y % 3 == 0 ? 65535 : random() % 65536); });
  CTarnholtImage16 whole;
  ASSERT_TRUE(whole.DuplicateFrom(&doc.m_Image));
  for (int stroke = 0; stroke < 12; ++stroke) {
    tool.m_Brush.m_nSize = 1 + int(random() % 30);
    tool.m_Brush.m_nSoftness = int(random() % 101);
    tool.m_Brush.m_nOpacity = 1 + int(random() % 100);
    tool.m_Brush.UpdateBrush();
    tool.StartPaint();
    // Points may leave the document.
    Point from(int(random() % 110) - 10, int(random() % 90) - 10);
    for (int move = 0; move < 6; ++move) {
      const Point to(from.x + int(random() % 31) - 15, from.y + int(random() % 31) - 15);
      tool.UpdateMask(from, to, true);
      FeatherAlpha(tool.m_StrokeMask, tool.m_Snapshot, &whole, Rect(0, 0, 90, 70));
      from = to;
    }
    tool.EndPaint();
    for (uint32_t i = 0; i < whole.m_nTotalPixel; ++i) ASSERT_EQ(doc.m_Image.m_pBuffer[i].a, whole.m_pBuffer[i].a) << stroke << " " << i;
  }
}
}  // namespace
