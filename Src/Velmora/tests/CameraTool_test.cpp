// The clone stamp on a real edit page of the fake window: the source and offset states (the
// first click only sets the source, the second paints, the right button forgets both), pixels
// copied from the stroke's snapshot and never from what the stroke painted, a source off the
// layer, the steps and what the overlay shows in each state.
#include "CameraTool.h"

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "GlobalData.h"
#include "ToolManagement.h"
#include "support/PaintToolTestSupport.h"

namespace {

constexpr int kW = 60, kH = 40;

// A gradient, so that every copied pixel tells where it came from.
CPixel16 Gradient(int x, int y) { return CPixel16(uint16_t(x * 1000), uint16_t(y * 1500), 500, 65535); }

class CameraToolTest : public PaintToolTest {
 protected:
  // The base layer holds the gradient; the brush is a hard one whose 5 x 5 pixels copy fully.
  void Open() {
    AddLayer(Size(kW, kH), CPixel16());
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) Layer(0).m_Bmp.PutPixel(uint32_t(x), uint32_t(y), Gradient(x, y));
    Opened();
  }
  bool EnterWithFullBrush() {
    if (!Enter(tool)) return false;
    SetMask(tool, 5, [](int, int) { return uint8_t(255); });
    return true;
  }
  void Click(Point p) {
    Press(At(p));
    Release(At(p));
  }
  void RightClick(Point p) {
    RightPress(At(p));
    RightRelease(At(p));
  }
  // The overlay as the render thread would draw it now.
  std::vector<CPixel8> Overlay() {
    const Rect show = view->GetRectShow();
    CTarnholtImage8 canvas;
    EXPECT_TRUE(canvas.Create(uint32_t(show.width), uint32_t(show.height)));
    tool.OnRender(&canvas, 0);
    return {canvas.m_pBuffer, canvas.m_pBuffer + canvas.m_nTotalPixel};
  }
  // The overlay's alpha at tool point p.
  uint8_t Alpha(const std::vector<CPixel8>& overlay, Point p) {
    return overlay[size_t(p.y * view->GetRectShow().width + p.x)].a;
  }
  // Whether the overlay shows a ring of the marker's size round tool point c, empty inside
  // (below and left of c, away from the line to the pointer).
  bool MarkerAt(const std::vector<CPixel8>& overlay, Point c) {
    return Alpha(overlay, c + Point(8, 0)) > 0 && Alpha(overlay, c + Point(0, -8)) > 0 &&
           Alpha(overlay, c + Point(-4, 4)) == 0;
  }

  CCameraTool& tool = g_Tools.m_CameraTool;
};

TEST_F(CameraToolTest, TheFirstClickSetsTheSourceTheSecondPaintsTheRightButtonForgetsBoth) {
  Open();
  ASSERT_TRUE(EnterWithFullBrush());
  const std::vector<CPixel16> opened = Pixels(Layer(0));
  const size_t steps = Steps().size();
  Click(Point(10, 10));
  EXPECT_EQ(tool.m_ptSource, Point(10, 10));
  EXPECT_FALSE(tool.OffsetFixed());
  EXPECT_EQ(Pixels(Layer(0)), opened);
  EXPECT_EQ(Steps().size(), steps);

  Click(Point(30, 20));
  EXPECT_EQ(tool.m_ptOffset, Point(-20, -10));
  EXPECT_EQ(Pixel(0, 30, 20), Gradient(10, 10));
  EXPECT_EQ(Pixel(0, 31, 21), Gradient(11, 11));
  ASSERT_EQ(Steps().size(), steps + 1);
  EXPECT_EQ(Steps().back().nKind, 17);
  EXPECT_EQ(Steps().back().Label(), Str(L"hisCamera"));
  // The offset stays for the next stroke.
  Click(Point(45, 30));
  EXPECT_EQ(Pixel(0, 45, 30), Gradient(25, 20));

  RightClick(Point(45, 30));
  EXPECT_FALSE(tool.HaveSource());
  EXPECT_FALSE(tool.OffsetFixed());
  const std::vector<CPixel16> before = Pixels(Layer(0));
  Click(Point(50, 5));
  EXPECT_EQ(tool.m_ptSource, Point(50, 5));
  EXPECT_EQ(Pixels(Layer(0)), before);
  // Entering again starts without a source.
  Leave();
  ASSERT_TRUE(EnterWithFullBrush());
  EXPECT_FALSE(tool.HaveSource());
  EXPECT_FALSE(tool.OffsetFixed());
}

TEST_F(CameraToolTest, AStrokeCopiesFromItsSnapshotNeverFromWhatItPainted) {
  Open();
  ASSERT_TRUE(EnterWithFullBrush());
  // The source three pixels behind the brush: along the drag the brush passes over what it
  // painted a moment before.
  Click(Point(10, 20));
  Stroke({Point(13, 20), Point(25, 20), Point(40, 20)});
  for (const int x : {13, 20, 30, 40}) EXPECT_EQ(Pixel(0, x, 20), Gradient(x - 3, 20)) << x;
}

TEST_F(CameraToolTest, ASourceOffTheLayerLeavesItsPixels) {
  AddLayer(Size(kW, kH), CPixel16(9000, 9000, 9000, 65535));
  AddLayer(Size(20, 20), CPixel16(), Point(20, 10));
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) Layer(1).m_Bmp.PutPixel(uint32_t(x), uint32_t(y), Gradient(x, y));
  // A transparent pixel as source copies nothing either.
  Layer(1).m_Bmp.PutPixel(2, 2, CPixel16(60000, 0, 0, 0));
  Opened();
  ASSERT_TRUE(EnterWithFullBrush());
  const std::vector<CPixel16> opened = Pixels(Layer(1));
  // Canvas (5, 5) is off the layer; painting at (30, 20) asks for layer pixel (-15, -5).
  Click(Point(5, 5));
  Click(Point(30, 20));
  EXPECT_EQ(Pixels(Layer(1)), opened);
  // Near the layer's edge only the part whose source lies on the layer changes.
  RightClick(Point(5, 5));
  Click(Point(22, 12));  // layer (2, 2)
  Click(Point(37, 12));  // layer (17, 2): offset (-15, 0)
  EXPECT_EQ(Pixel(1, 17, 2), opened[size_t(2 * 20 + 17)]);  // from the transparent pixel
  EXPECT_EQ(Pixel(1, 18, 2), Gradient(3, 2));
  EXPECT_EQ(Pixel(1, 17, 3), Gradient(2, 3));
}

TEST_F(CameraToolTest, TheOverlayShowsTheSourceUntilTheOffsetThenTheBrushAndWhereItCopiesFrom) {
  Open();
  ASSERT_TRUE(EnterWithFullBrush());
  Move(At(Point(40, 20)));
  std::vector<CPixel8> overlay = Overlay();
  EXPECT_TRUE(std::all_of(overlay.begin(), overlay.end(), [](CPixel8 p) { return p.a == 0; }));

  Click(Point(15, 15));
  Move(At(Point(40, 20)));
  overlay = Overlay();
  EXPECT_TRUE(MarkerAt(overlay, At(Point(15, 15))));
  // The line to the pointer, but no brush outline round it.
  const Point mid = At(Point(28, 17));
  EXPECT_GT(std::max(Alpha(overlay, mid), Alpha(overlay, mid + Point(0, 1))), 0);
  EXPECT_EQ(Alpha(overlay, At(Point(40, 18))), 0);

  Click(Point(40, 20));
  Move(At(Point(45, 30)));
  overlay = Overlay();
  // The outline under the pointer and the marker where the brush copies from.
  EXPECT_GT(Alpha(overlay, At(Point(45, 30))), 0);
  EXPECT_GT(Alpha(overlay, At(Point(45, 28))), 0);
  EXPECT_TRUE(MarkerAt(overlay, At(Point(20, 25))));
}

}  // namespace
