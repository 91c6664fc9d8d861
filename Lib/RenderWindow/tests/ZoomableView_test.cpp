#include "ZoomableView.h"

#include <gtest/gtest.h>

#include "FakeRenderWindow.h"

namespace {

// A view whose picture is only a size, with its layout open to the test.
class CTestView : public CZoomableView {
 public:
  CTestView(uint32_t w, uint32_t h, Rect show) {
    m_nSrcWidth = w;
    m_nSrcHeight = h;
    m_rectShow = show;
  }
  bool HasBitmap() override { return m_bHasBitmap; }
  bool ZoomCheck() override { return m_bMayZoomOut; }
  bool OnSetCursor(Point pt) override {
    m_ptCursor = pt;
    return true;
  }
  void CaculateRect(Point p) override {
    CZoomableView::CaculateRect(p);
    ++m_nLayouts;
  }

  using CZoomableView::m_bLButtonDown;
  using CZoomableView::m_dRatio;
  using CZoomableView::m_rectDraw;
  using CZoomableView::m_rectSrc;
  bool m_bHasBitmap = true;
  bool m_bMayZoomOut = true;
  int m_nLayouts = 0;
  Point m_ptCursor{-1, -1};
};

TEST(ZoomableViewTest, LadderSteps) {
  const struct {
    double from;
    bool in;
    bool moves;
    double to;
  } cases[] = {
      {1.0, true, true, 2.0},
      {0.7, true, true, 1.0},
      {0.2267, true, true, 0.25},
      {19.0, true, true, 20.0},
      {20.0, true, false, 20.0},
      {1.0, false, true, 0.66666666666},
      {0.34, false, true, 0.333333333},
      {0.1, false, false, 0.1},
      {0.05, false, false, 0.05},
      {25.0, false, true, 20.0},
  };
  for (const auto& c : cases) {
    CTestView view(4000, 3000, Rect(0, 0, 1000, 700));
    view.m_dRatio = c.from;
    EXPECT_EQ(view.Zoom(c.in, Point(0, 0)), c.moves) << c.from;
    EXPECT_DOUBLE_EQ(view.GetRatio(), c.to) << c.from;
    // Every change lays the view out again; a refused step does not.
    EXPECT_EQ(view.m_nLayouts, c.moves ? 1 : 0) << c.from;
  }
  CTestView view(4000, 3000, Rect(0, 0, 1000, 700));
  view.m_bMayZoomOut = false;
  EXPECT_FALSE(view.Zoom(false, Point(0, 0)));
  EXPECT_DOUBLE_EQ(view.GetRatio(), 1.0);
}

TEST(ZoomableViewTest, ZoomCentresOnThePoint) {
  CTestView view(4000, 3000, Rect(0, 0, 1000, 600));
  ASSERT_TRUE(view.Zoom(true, Point(2000, 1500)));  // to 2.0: 500 x 300 picture pixels shown
  EXPECT_EQ(view.m_rectSrc, Rect(1750, 1350, 500, 300));
}

TEST(ZoomableViewTest, BestFit) {
  const struct {
    uint32_t w, h;
    Rect show;
    double ratio;
  } cases[] = {
      // 4000 x 680 = 2,720,000 is not above 3000 x 1000: the height decides.
      {4000, 3000, Rect(0, 0, 1010, 690), 680.0 / 3000},
      {6000, 1000, Rect(0, 0, 1010, 690), 1000.0 / 6000},
      // Small pictures are not enlarged.
      {200, 100, Rect(0, 0, 800, 600), 1.0},
  };
  for (const auto& c : cases) {
    CTestView view(c.w, c.h, c.show);
    ASSERT_TRUE(view.FindBestFit());
    EXPECT_DOUBLE_EQ(view.GetRatio(), c.ratio) << c.w << "x" << c.h;
    EXPECT_EQ(view.m_rectSrc.GetTopLeft(), Point(0, 0));
  }
  CTestView empty(4000, 3000, Rect(0, 0, 1010, 690));
  empty.m_bHasBitmap = false;
  empty.m_dRatio = 3.0;
  EXPECT_FALSE(empty.FindBestFit());
  EXPECT_DOUBLE_EQ(empty.GetRatio(), 3.0);
  // A side shorter than 10 collapses to nothing: no fit, and no ratio of 0.
  CTestView narrow(100, 100, Rect(0, 0, 8, 500));
  narrow.m_dRatio = 2.0;
  EXPECT_FALSE(narrow.FindBestFit());
  EXPECT_DOUBLE_EQ(narrow.GetRatio(), 2.0);
}

TEST(ZoomableViewTest, ShownPartStaysInsideThePicture) {
  const struct {
    uint32_t w, h;
    Rect show;
    double ratio;
    Point request;
    Rect src;
  } cases[] = {
      {1000, 800, Rect(0, 0, 400, 300), 1.0, Point(900, 0), Rect(600, 0, 400, 300)},
      {1000, 800, Rect(0, 0, 400, 300), 1.0, Point(-20, -5), Rect(0, 0, 400, 300)},
      {1000, 800, Rect(0, 0, 400, 300), 1.0, Point(100, 700), Rect(100, 500, 400, 300)},
      // The view holds more than the picture: the whole picture from 0.
      {300, 200, Rect(0, 0, 800, 600), 1.0, Point(50, 40), Rect(0, 0, 300, 200)},
      {1000, 800, Rect(0, 0, 401, 301), 2.0, Point(10, 10), Rect(10, 10, 200, 150)},
  };
  for (const auto& c : cases) {
    CTestView view(c.w, c.h, c.show);
    view.m_dRatio = c.ratio;
    view.CaculateRect(c.request);
    EXPECT_EQ(view.m_rectSrc, c.src) << c.request.x << "," << c.request.y;
  }
  CTestView empty(1000, 800, Rect(0, 0, 400, 300));
  empty.m_bHasBitmap = false;
  empty.m_rectSrc = Rect(1, 2, 3, 4);
  empty.CaculateRect(Point(5, 5));
  EXPECT_EQ(empty.m_rectSrc, Rect(1, 2, 3, 4));
}

TEST(ZoomableViewTest, PointConversion) {
  CTestView view(1000, 800, Rect(0, 0, 400, 300));
  view.m_dRatio = 2.0;
  view.m_rectDraw = Rect(10, 10, 200, 100);
  view.m_rectSrc = Rect(100, 50, 100, 50);
  const struct {
    Point client;
    bool clamp;
    Point src;
  } cases[] = {
      {Point(30, 30), false, Point(110, 60)},
      {Point(31, 31), false, Point(111, 61)},  // half a picture pixel rounds up
      {Point(30, 30), true, Point(110, 60)},
      // Outside the draw rectangle a clamped point is the corner.
      {Point(5, 30), true, Point(0, 0)},
      {Point(5, 30), false, Point(98, 60)},
      // Left of the picture it rounds down like inside: a picture pixel each two view pixels.
      {Point(8, 30), false, Point(99, 60)},
      // Inside it but past the shown part: held at its last pixel.
      {Point(209, 109), true, Point(199, 99)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(view.ClientToSrc(c.client, c.clamp), c.src) << c.client.x << "," << c.client.y;
  }
  EXPECT_EQ(view.SrcToClient(Point(110, 60)), Point(30, 30));
  EXPECT_EQ(view.SrcToClient(Point(100, 50)), Point(10, 10));
  EXPECT_EQ(view.SrcToClient(Point(99, 50)), Point(8, 10));
}

TEST(ZoomableViewTest, SetRatioKeepsTheCentre) {
  CTestView view(4000, 3000, Rect(0, 0, 400, 400));
  view.m_dRatio = 1.0;
  view.m_rectDraw = Rect(0, 0, 400, 400);
  view.m_rectSrc = Rect(1000, 1000, 400, 400);
  EXPECT_FALSE(view.SetRatio(1.000001));
  ASSERT_TRUE(view.SetRatio(2.0));
  EXPECT_DOUBLE_EQ(view.GetRatio(), 2.0);
  // The picture point 1200,1200 was in the middle and still is.
  EXPECT_EQ(view.m_rectSrc, Rect(1100, 1100, 200, 200));
}

TEST(ZoomableViewTest, WheelAndPinch) {
  CFakeRenderWindow wnd;
  CTestView view(4000, 3000, Rect(0, 0, 1000, 600));
  view.m_rectDraw = Rect(0, 0, 1000, 600);
  view.m_rectSrc = Rect(0, 0, 1000, 600);

  view.OnMouseWheel(Point(500, 300), 120);
  EXPECT_DOUBLE_EQ(view.GetRatio(), 2.0);
  EXPECT_EQ(view.m_ptCursor, Point(500, 300));
  view.OnMouseWheel(Point(500, 300), -120);
  EXPECT_DOUBLE_EQ(view.GetRatio(), 1.0);
  // Not while the left button is held, nor outside the show area, nor without a step.
  view.m_bLButtonDown = true;
  view.OnMouseWheel(Point(500, 300), 120);
  view.m_bLButtonDown = false;
  view.OnMouseWheel(Point(1500, 300), 120);
  view.OnMouseWheel(Point(500, 300), 0);
  EXPECT_DOUBLE_EQ(view.GetRatio(), 1.0);

  // A pinch moves one step whatever its size, held button or not.
  view.m_bLButtonDown = true;
  view.OnTrackZoom(Point(10, 10), 3.5);
  EXPECT_DOUBLE_EQ(view.GetRatio(), 2.0);
  view.OnTrackZoom(Point(10, 10), -0.2);
  EXPECT_DOUBLE_EQ(view.GetRatio(), 1.0);
  view.OnTrackZoom(Point(10, 10), 0.0000005);
  EXPECT_DOUBLE_EQ(view.GetRatio(), 1.0);
}

}  // namespace
