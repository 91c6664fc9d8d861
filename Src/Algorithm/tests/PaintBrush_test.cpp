#include "PaintBrush.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "TarnholtNew.h"

namespace {

// Copies the whole buffer, so the snapshot stays valid when UpdateBrush later replaces the mask.
std::vector<uint8_t> Bytes(const CChannel8& plane) {
  return std::vector<uint8_t>(plane.m_pBuffer, plane.m_pBuffer + plane.m_nBufferSize);
}

void Configure(CPaintBrush& brush, int size, int softness, int opacity = 100) {
  brush.m_nSize = size;
  brush.m_nSoftness = softness;
  brush.m_nOpacity = opacity;
  brush.UpdateBrush();
}

TEST(PaintBrush, OnePixelHardBrush) {
  CPaintBrush brush;
  Configure(brush, 1, 0);
  // The side is int(size x (1 + softness / 80)) + 1, here 1 + 1 = 2. All four pixels lie 0.707
  // from the centre at (0.5, 0.5), which is why they share one value.
  ASSERT_EQ(brush.m_Mask.m_nWidth, 2u);
  ASSERT_EQ(brush.m_Mask.m_nHeight, 2u);
  // 75 on the disc's edge, pushed down to 62 by the fall-off reshaping.
  EXPECT_EQ(Bytes(brush.m_Mask), (std::vector<uint8_t>{62, 62, 62, 62}));
}

// The square leaves room for the soft edge; a hard brush is the bare disc, a soft one spreads
// past it (a blur radius of softness x size / 400 = 0.25 hardly reaches a neighbour).
TEST(PaintBrush, MaskSideAndEdge) {
  struct Case {
    int size, softness;
    uint32_t side;
    bool spreads;
  } cases[] = {{20, 50, 33, true}, {100, 100, 226, true}, {10, 0, 11, false}, {37, 0, 38, false}, {5, 20, 7, false}};
  // With size 20 and softness 50 the side is int(20 x 1.625) + 1 = 33, and with 100 and 100 it is
  // int(225) + 1 = 226.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "size " << c.size << " softness " << c.softness);
    CPaintBrush brush;
    Configure(brush, c.size, c.softness);
    ASSERT_EQ(brush.m_Mask.m_nWidth, c.side);
    ASSERT_EQ(brush.m_Mask.m_nHeight, c.side);
    const double centre = c.size * (1 + c.softness / 80.0) / 2, R = c.size / 2.0;
    bool spreads = false;
    for (uint32_t y = 0; y < c.side; ++y)
      for (uint32_t x = 0; x < c.side; ++x) {
        const double d = std::sqrt((x - centre) * (x - centre) + (y - centre) * (y - centre));
        const int v = brush.m_Mask.Get(x, y);
        // Half a pixel past the radius the disc's own edge has ended, so anything non-zero there
        // comes from the blur.
        if (d > R + 0.5) spreads |= v != 0;
        // Exact values are known for a hard brush only. The ring within half a pixel of the radius
        // is partly covered and is not checked.
        if (c.softness != 0) continue;
        if (d > R + 0.5) {
          ASSERT_EQ(v, 0) << x << "," << y;
        } else if (d <= R - 0.5) {
          ASSERT_EQ(v, 255) << x << "," << y;
        }
      }
    EXPECT_EQ(spreads, c.spreads);
  }
}

TEST(PaintBrush, MaskStaysWhenMemoryRunsOut) {
  CPaintBrush brush;
  Configure(brush, 20, 50);
  const std::vector<uint8_t> before = Bytes(brush.m_Mask);
  brush.m_nSize = 30;
  // Size 30 would give a side of int(48.75) + 1 = 49. Whichever of the first three allocations
  // fails, the old mask of 33 must survive whole, so the new one may replace it only once it is
  // complete.
  for (int nth : {1, 2, 3}) {
    TarnholtFailAllocationForTest(nth);
    brush.UpdateBrush();
    // Disarmed before the checks, so a failure that is still pending cannot strike later code.
    TarnholtFailAllocationForTest(0);
    EXPECT_EQ(brush.m_Mask.m_nWidth, 33u) << nth;
    EXPECT_EQ(Bytes(brush.m_Mask), before) << nth;
  }
}

// The root lifts faint mask values, and both steps truncate: m = 64 gives 127, and at opacity 40
// that becomes 127 x 50 / 110 = 57. The added 10 keeps a brush of opacity 1 visible, with 255 x 11
// / 110 = 25 at its centre.
int IconAlpha(int m, int opacity) { return int(255 * std::sqrt(m / 255.0)) * (opacity + 10) / 110; }

TEST(PaintBrush, SmallMaskIsCentredInTheIcon) {
  for (int opacity : {100, 40, 1}) {
    CPaintBrush brush;
    Configure(brush, 20, 50, opacity);
    brush.BuildIcon(35);
    ASSERT_EQ(brush.m_bmpIcon.m_nWidth, 35u);
    ASSERT_EQ(brush.m_bmpIcon.m_nHeight, 35u);
    for (uint32_t y = 0; y < 35; ++y)
      for (uint32_t x = 0; x < 35; ++x) {
        const CPixel8 p = brush.m_bmpIcon.GetPixel(x, y);
        // A mask of 33 in an icon of 35 leaves a margin of one pixel, which is fully zero. Inside
        // the mask the colour is 240 even where alpha is 0.
        if (x < 1 || y < 1 || x > 33 || y > 33) {
          ASSERT_EQ(p, CPixel8(0, 0, 0, 0)) << x << "," << y;
        } else {
          const int m = brush.m_Mask.Get(x - 1, y - 1);
          ASSERT_EQ(p, CPixel8(240, 240, 240, uint8_t(IconAlpha(m, opacity)))) << opacity << " @" << x << "," << y;
        }
      }
  }
}

// What the interface's label painter was last asked to draw.
std::wstring g_labelText;
bool PaintLabel(CTarnholtImage8* pIcon, const wchar_t* szText) {
  g_labelText = szText;
  // Marks a corner that is otherwise transparent; the mark survives only if the painter runs after
  // the icon has been drawn.
  pIcon->PutPixel(0, 0, CPixel8(1, 2, 3, 4));
  return true;
}

TEST(PaintBrush, LargeMaskIsShrunkAndLabelledWithItsSize) {
  SetBrushLabelPainter(PaintLabel);
  g_labelText.clear();
  CPaintBrush brush;
  Configure(brush, 60, 50);
  ASSERT_EQ(brush.m_Mask.m_nWidth, 98u);
  brush.BuildIcon(35);
  SetBrushLabelPainter(nullptr);
  ASSERT_EQ(brush.m_bmpIcon.m_nWidth, 35u);
  // The label is the brush size, not the mask's side of 98.
  EXPECT_EQ(g_labelText, L"60");
  EXPECT_EQ(brush.m_bmpIcon.GetPixel(0, 0), CPixel8(1, 2, 3, 4));
  const CPixel8 middle = brush.m_bmpIcon.GetPixel(17, 17);
  EXPECT_EQ(middle, CPixel8(240, 240, 240, middle.a));
  // Scaling down may cost the full centre value of 255 one step.
  EXPECT_GE(middle.a, 254);
  EXPECT_EQ(brush.m_bmpIcon.GetPixel(34, 34).a, 0);

  // Without a painter the icon is simply unlabelled.
  g_labelText.clear();
  brush.BuildIcon(35);
  EXPECT_TRUE(g_labelText.empty());
  EXPECT_EQ(brush.m_bmpIcon.GetPixel(0, 0).a, 0);
}

TEST(PaintBrush, IconBuildsAMissingMaskFirst) {
  CPaintBrush brush;
  brush.m_nSize = 20;
  // No UpdateBrush call comes first, and softness and opacity keep their constructor values.
  brush.BuildIcon(35);
  EXPECT_EQ(brush.m_Mask.m_nWidth, 33u);
  // The margin of one pixel puts mask pixel (16, 16) at (17, 17) in the icon.
  EXPECT_EQ(brush.m_bmpIcon.GetPixel(17, 17).a, IconAlpha(brush.m_Mask.Get(16, 16), 100));
}

// A stand-in for the brush dialog that either cancels or sets the numbers it is given.
struct DialogScript {
  bool ok = false;
  BRUSH_SETTINGS answer = {};
  BRUSH_SETTINGS shown = {};
  int maxSize = 0;
  Point pt;
  bool sizeOnly = false;
} g_dialog;

bool RunDialog(BRUSH_SETTINGS& settings, int nMaxSize, Point pt, bool bSizeOnly) {
  // Recorded before the answer overwrites settings, so shown holds what the brush passed in.
  g_dialog.shown = settings;
  g_dialog.maxSize = nMaxSize;
  g_dialog.pt = pt;
  g_dialog.sizeOnly = bSizeOnly;
  if (g_dialog.ok) settings = g_dialog.answer;
  return g_dialog.ok;
}

TEST(PaintBrush, SetBrushRunsTheRegisteredDialog) {
  CPaintBrush brush;
  Configure(brush, 20, 50, 80);
  const std::vector<uint8_t> mask = Bytes(brush.m_Mask);
  EXPECT_FALSE(brush.SetBrush(100, Point(-1, -1), false));  // no dialog registered

  SetBrushDialogRunner(RunDialog);
  g_dialog = DialogScript();
  // The limit of 2000 reaches the dialog as 512, whereas the 300 used further down passes
  // unchanged.
  EXPECT_FALSE(brush.SetBrush(2000, Point(10, 20), true));
  EXPECT_EQ(g_dialog.maxSize, 512);
  EXPECT_EQ(g_dialog.pt, Point(10, 20));
  EXPECT_TRUE(g_dialog.sizeOnly);
  EXPECT_EQ(g_dialog.shown.nSize, 20);
  EXPECT_EQ(g_dialog.shown.nSoftness, 50);
  EXPECT_EQ(g_dialog.shown.nOpacity, 80);
  // Cancelled: the brush is as it was.
  EXPECT_EQ(brush.m_nSize, 20);
  EXPECT_EQ(brush.m_nOpacity, 80);
  EXPECT_EQ(Bytes(brush.m_Mask), mask);

  g_dialog.ok = true;
  // The order is size, softness, opacity.
  g_dialog.answer = {60, 0, 30};
  EXPECT_TRUE(brush.SetBrush(300, Point(0, 0), false));
  EXPECT_EQ(g_dialog.maxSize, 300);
  EXPECT_EQ(brush.m_nSize, 60);
  EXPECT_EQ(brush.m_nSoftness, 0);
  EXPECT_EQ(brush.m_nOpacity, 30);
  // The mask is the owner's to rebuild, under the lock of whatever draws from it.
  EXPECT_EQ(Bytes(brush.m_Mask), mask);
  SetBrushDialogRunner(nullptr);
}

}  // namespace
