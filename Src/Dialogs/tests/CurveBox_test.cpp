// The curve box: the tables its point lists give in both modes, the value mapping, the
// redraw's geometry, how a dragged point is held, and the mouse: adding, removing, dragging
// and who hears of it.
#include "CurveBox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <memory>
#include <thread>

#include "ColorSpace.h"
#include "DialogTestSupport.h"
#include "RenderWindow.h"

namespace {

using Pt = CCurveBox::_CTRL_POINT_;
using Points = std::vector<Pt>;

Pt P(int x, int y, int type = 4) { return Pt{x, y, type, CPixel16(), 1.0, Rect()}; }

class CParent : public CMessageSprite {};

class CurveBoxTest : public DialogTest {
 protected:
  static void SetUpTestSuite() { InitImageCore(); }
  void SetUp() override {
    DialogTest::SetUp();
    ASSERT_TRUE(parent.Create(nullptr, &wnd, 1, Rect(0, 0, 1200, 800), 1));
    wnd.AddTopSprite(&parent);
  }
  // A shown box of W x H with the points, drawn once so that the points have their rectangles.
  std::unique_ptr<CCurveBox> Make(const Points& points, int W = 276, int H = 276, int mode = 2) {
    auto box = std::make_unique<CCurveBox>();
    EXPECT_TRUE(box->Create(&parent, nullptr, 7, Rect(0, 0, W, H), 2));
    parent.m_rgpChild.push_back(box.get());
    box->m_rgPoints = points;
    if (mode == 1) box->SetWorkingMode(1, 1, 0, 65535);
    box->UpdateCurve(true);
    box->m_bRedraw = true;
    clock.Render(*box);
    return box;
  }
  void TearDown() override {
    parent.m_rgpChild.clear();
    DialogTest::TearDown();
  }
  size_t Changes() const { return wnd.PostedTo(&parent, SPM_CURVE_CHANGED).size(); }
  static Point Centre(const CCurveBox& box, int i) {
    const Rect r = box.m_rgPoints[size_t(i)].rect;
    return Point(r.x + 5, r.y + 5);
  }
  void Move(CCurveBox& box, Point pt) { box.OnMouseMove(pt, mouse); }
  void Click(CCurveBox& box, Point pt) {
    Move(box, pt);
    box.OnLButtonDown(pt, mouse);
    box.OnLButtonUp(pt, mouse);
  }
  void Drag(CCurveBox& box, Point from, Point to) {
    Move(box, from);
    box.OnLButtonDown(from, mouse);
    Move(box, to);
    box.OnLButtonUp(to, mouse);
  }

  CParent parent;
  MouseEvent mouse;
};

// The widget's table with the points in one mode.
std::vector<uint16_t> Table(Points points, bool b8Bit, bool bSmooth) {
  std::vector<uint16_t> t(65536);
  if (b8Bit) {
    Build8BitCurveTable(points, bSmooth, t.data());
  } else {
    BuildCurveTable(points, bSmooth, t.data());
  }
  return t;
}

const Points kDiagonal{P(0, 0, 3), P(65535, 65535, 3)};
const Points kS{P(0, 0, 3), P(16000, 6000), P(48000, 60000), P(65535, 65535, 3)};

TEST(CurveTableTest, PointSetsGiveTheirValues) {
  InitImageCore();
  const struct {
    const char* what;
    Points points;
    bool b8Bit, bSmooth;
    int v, expected, slack;
  } cases[] = {
      {"no points", {}, false, true, 30000, 0, 0},
      {"one point", {P(0, 40000)}, false, true, 50000, 0, 0},
      {"one point, 8-bit", {P(0, 40000)}, true, true, 50000, 0, 0},
      {"two points are straight", {P(0, 0), P(65534, 32767)}, false, true, 30000, 15000, 0},
      {"below the first point", {P(20000, 30000), P(40000, 60000), P(65535, 65535)}, false, true, 19999, 0, 0},
      {"below the first point, 8-bit", {P(20000, 30000), P(65535, 65535)}, true, false, 10000, 0, 0},
      {"above the last point its y repeats", {P(0, 0), P(10000, 20000), P(30000, 50000)}, false, true, 60000, 50000, 0},
      {"above the last point, 8-bit straight", {P(0, 0), P(30000, 20000)}, true, false, 50000, 65535, 0},
      {"straight segments", {P(0, 0), P(10000, 40000), P(65535, 40000)}, false, false, 5000, 20000, 0},
      {"the diagonal is the identity", kDiagonal, false, true, 12345, 12345, 0},
      // Levels are read at a scale of 256, a hair above the level itself.
      {"the 8-bit diagonal is nearly the identity", kDiagonal, true, false, 12345, 12345, 200},
      // Straight in levels: level 32 goes half-way to the point at levels (128, 64), to level 16
      // (342); straight in linear values it would give 226.
      {"8-bit straight in levels", {P(0, 0), P(g_sRGB[128], g_sRGB[64]), P(65535, 65535)}, true, false, g_sRGB[32], g_sRGB[16], 30},
      {"smooth passes through a point", kS, false, true, 16000, 6000, 0},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(Table(c.points, c.b8Bit, c.bSmooth)[size_t(c.v)], c.expected, c.slack) << c.what;
  }
}

TEST(CurveTableTest, OvershootIsClampedNeverWrapped) {
  InitImageCore();
  // A steep climb to a plateau overshoots above the top and below the floor.
  const Points points{P(0, 0, 3), P(20000, 0), P(24000, 65535), P(40000, 65535), P(65535, 0, 3)};
  for (bool b8Bit : {false, true}) {
    const std::vector<uint16_t> t = Table(points, b8Bit, true);
    EXPECT_EQ(*std::max_element(t.begin() + 24000, t.begin() + 40000), 65535) << b8Bit;
    // Near the plateau the clamp holds the top instead of wrapping round to dark values.
    EXPECT_GT(*std::min_element(t.begin() + 24000, t.begin() + 40000), 50000) << b8Bit;
    EXPECT_LT(*std::max_element(t.begin() + 10000, t.begin() + 20000), 20000) << b8Bit;
  }
}

// Points 100 linear units apart in the highlights share one level; tangents and segments must
// still give a finite table, and points on one x likewise.
TEST(CurveTableTest, CoincidingPointsGiveAFiniteTable) {
  InitImageCore();
  const Points highlights{P(0, 0, 3), P(60000, 50000), P(60100, 58000), P(65535, 65535, 3)};
  ASSERT_EQ(g_sRGBTab[60000], g_sRGBTab[60100]);
  const Points sameX{P(0, 0, 3), P(30000, 10000), P(30000, 50000), P(65535, 65535, 3)};
  for (const Points& points : {highlights, sameX}) {
    for (bool b8Bit : {false, true}) {
      std::vector<uint16_t> t = Table(points, b8Bit, true);
      // Still monotone where the points rise, and every tangent finite.
      EXPECT_LE(t[10000], t[64000]) << b8Bit;
      Points copy = points;
      BuildCurveTable(copy, true, t.data());
      for (const Pt& p : copy) EXPECT_TRUE(std::isfinite(p.dTangent));
    }
  }
}

TEST_F(CurveBoxTest, FewerThanTwoPointsRequestNoRedraw) {
  auto box = Make({P(0, 30000)});
  box->m_bRedraw = false;
  box->UpdateCurve(true);
  EXPECT_FALSE(box->m_bRedraw);
  EXPECT_EQ(box->m_rgCurve[40000], 0);
  box->m_rgPoints.push_back(P(65535, 65535));
  box->UpdateCurve(true);
  EXPECT_TRUE(box->m_bRedraw);
}

TEST_F(CurveBoxTest, ValueMappingAtTheEdgesAndInside) {
  CCurveBox box;
  box.m_rcCurve = Rect(12, 7, 256, 256);
  const struct {
    int valueMode, lo, hi;
  } modes[] = {{1, 0, 255}, {2, 0, 65535}, {3, 1000, 5000}};
  for (const auto& m : modes) {
    box.SetWorkingMode(2, m.valueMode, 1000, 5000);
    EXPECT_EQ(box.GetValueX(11), m.lo) << m.valueMode;
    EXPECT_EQ(box.GetValueX(12), m.lo) << m.valueMode;
    EXPECT_EQ(box.GetValueX(12 + 64), m.lo + 64 * (m.hi - m.lo) / 256) << m.valueMode;
    EXPECT_EQ(box.GetValueX(267), m.lo + 255 * (m.hi - m.lo) / 256) << m.valueMode;
    EXPECT_EQ(box.GetValueX(268), m.hi) << m.valueMode;
    EXPECT_EQ(box.GetValueY(6), m.hi) << m.valueMode;
    EXPECT_EQ(box.GetValueY(7), m.hi) << m.valueMode;
    EXPECT_EQ(box.GetValueY(7 + 192), m.lo + 64 * (m.hi - m.lo) / 256) << m.valueMode;
    EXPECT_EQ(box.GetValueY(263), m.lo) << m.valueMode;
  }
}

TEST_F(CurveBoxTest, RedrawGeometry) {
  auto box = Make(kDiagonal, 300, 250);
  EXPECT_EQ(box->m_rcCurve, Rect(12, 7, 280, 230));
  const CPixel8 frame = g_App.m_Skin.m_Palette[1];
  const auto at = [&](int x, int y) { return box->m_BmpBase.GetPixel(uint32_t(x), uint32_t(y)); };
  EXPECT_EQ(at(0, 5), CPixel8(frame.r, frame.g, frame.b, 255));
  EXPECT_EQ(at(294, 249), CPixel8(frame.r, frame.g, frame.b, 255));
  EXPECT_EQ(at(0, 4).a, 0);
  EXPECT_EQ(at(296, 100).a, 0);
  // The vertical scale: white at the top, black at its last row (250 - 19).
  EXPECT_EQ(at(1, 6), CPixel8(255, 255, 255, 255));
  EXPECT_EQ(at(10, 6), CPixel8(255, 255, 255, 255));
  EXPECT_EQ(at(11, 6).a, 0);
  EXPECT_LT(at(5, 231).r, 60);
  EXPECT_EQ(at(5, 232).a, 0);
  // The horizontal scale: columns 11 to 293, rows 239 to 248, dark to light (its left end
  // lies under the first point's icon).
  EXPECT_LT(at(30, 239).r, 90);
  EXPECT_EQ(at(293, 248), CPixel8(255, 255, 255, 255));
  EXPECT_EQ(at(30, 238).a, 0);
  EXPECT_EQ(at(100, 238).a, 0);
  // The grid: quarter and middle lines in grey 2.
  // The grid: quarter and middle lines in grey 2, as near as the line blending reaches it.
  const CPixel8 grid = g_App.m_Skin.m_Palette[2];
  for (const Point p : {Point(12 + 140, 60), Point(200, 7 + 115), Point(12 + 70, 9), Point(292 - 70, 236), Point(80, 7 + 57)}) {
    EXPECT_GE(at(p.x, p.y).a, 250) << p.x << "," << p.y;
  }
  EXPECT_NEAR(at(12 + 140, 60).g, grid.g, 2);
  EXPECT_EQ(at(12 + 141, 60).a, 0);
  // The curve's end points got their hit rectangles.
  EXPECT_EQ(box->m_rgPoints[0].rect, Rect(12 - 5, 237 - 5, 10, 10));
  EXPECT_EQ(box->m_rgPoints[1].rect, Rect(292 - 5, 7 - 5, 10, 10));
}

TEST_F(CurveBoxTest, APlotWiderThanAThousandPixelsDrawsItsWholeCurve) {
  auto box = Make(kDiagonal, 1100, 200);
  ASSERT_EQ(box->m_rcCurve.width, 1080);
  // The diagonal reaches the top near the plot's right edge: the own curve in grey 0.
  const CPixel8 own = g_App.m_Skin.m_Palette[0];
  const Rect rc = box->m_rcCurve;
  // Past the thousandth column, short of the last point's icon.
  const int x = rc.x + 1050;
  const int y = rc.GetBottom() - rc.height * box->m_rgCurve[size_t(box->GetValueX(x))] / 65535;
  EXPECT_EQ(box->m_BmpBase.GetPixel(uint32_t(x), uint32_t(y)), own);
}

TEST_F(CurveBoxTest, HistogramCountsAndChannels) {
  CTarnholtImage16 image;
  ASSERT_TRUE(image.Create(4, 1));
  image.m_pBuffer[0] = CPixel16(65535, 0, 0);
  image.m_pBuffer[1] = CPixel16(0, 65535, 0);
  image.m_pBuffer[2] = CPixel16(0, 0, 65535);
  image.m_pBuffer[3] = CPixel16(16, 32, 48);
  CCurveBox box;
  box.m_pImage = &image;
  box.UpdateHistogram();
  EXPECT_EQ(box.m_nHistogram[1][4095], 1);
  EXPECT_EQ(box.m_nHistogram[1][0], 2);
  EXPECT_EQ(box.m_nHistogram[1][1], 1);
  EXPECT_EQ(box.m_nHistogram[2][2], 1);
  EXPECT_EQ(box.m_nHistogram[3][3], 1);
  EXPECT_EQ(box.m_nHistogram[0][(3 * 65535 / 10) >> 4], 1);
  EXPECT_EQ(box.m_nHistogram[0][(6 * 65535 / 10) >> 4], 1);
  EXPECT_EQ(box.m_nHistogram[0][(65535 / 10) >> 4], 1);
  box.m_pImage = nullptr;
  box.UpdateHistogram();
  EXPECT_EQ(box.m_nHistogram[1][4095], 0);
}

// Four pixels on a 256-pixel plot make a scale of 0: no bars, and nothing divided by it.
TEST_F(CurveBoxTest, AnImageTooSmallForTheScaleDrawsNoBars) {
  CTarnholtImage16 image;
  ASSERT_TRUE(image.Create(2, 2));
  for (uint32_t i = 0; i < image.m_nTotalPixel; ++i) image.m_pBuffer[i] = CPixel16(0, 0, 0);
  auto box = Make(kDiagonal);
  box->m_pImage = &image;
  box->UpdateHistogram();
  box->m_bRedraw = true;
  clock.Render(*box);
  const Rect rc = box->m_rcCurve;
  EXPECT_NE(box->m_BmpBase.GetPixel(uint32_t(rc.x + 1), uint32_t(rc.GetBottom() - 20)), box->m_clrHistogram);
}

// Channel 4 shows the grey histogram and none of the colour curves; channel 1 shows its own
// histogram and the other two curves.
TEST_F(CurveBoxTest, LuminanceShowsTheGreyHistogramAndNoOtherCurves) {
  CTarnholtImage16 image;
  ASSERT_TRUE(image.Create(100, 100));
  // All red is bright, all grey mid-dark: the two histograms put their bars far apart.
  for (uint32_t i = 0; i < image.m_nTotalPixel; ++i) image.m_pBuffer[i] = CPixel16(65535, 0, 0);
  std::vector<uint16_t> curves(4 * 65536, 0);
  for (int v = 0; v < 65536; ++v) curves[size_t(65536 + v)] = 65535;  // red: flat at the top
  const auto columnHasBar = [](const CCurveBox& box, int plotX) {
    const Rect rc = box.m_rcCurve;
    return box.m_BmpBase.GetPixel(uint32_t(rc.x + plotX), uint32_t(rc.GetBottom() - 2)) == box.m_clrHistogram;
  };
  for (int channel : {4, 2}) {
    auto box = Make(kDiagonal);
    box->m_pImage = &image;
    box->m_pChannelCurves = curves.data();
    box->m_nChannel = channel;
    box->UpdateHistogram();
    box->m_bRedraw = true;
    clock.Render(*box);
    const int plotW = box->m_rcCurve.width;
    // The first column whose bins reach the grey bin.
    const int greyColumn = (((3 * 65535 / 10) >> 4) * plotW + 4095) / 4096;
    EXPECT_EQ(columnHasBar(*box, greyColumn), channel == 4) << channel;
    // The red curve, drawn for channel 2 only, runs along the plot's top row.
    const CPixel8 top = box->m_BmpBase.GetPixel(uint32_t(box->m_rcCurve.x + 3), uint32_t(box->m_rcCurve.y));
    EXPECT_EQ(top == CPixel8(128, 0, 0, 255), channel == 2) << channel;
    parent.m_rgpChild.clear();
  }
}

TEST_F(CurveBoxTest, AdjustPointByType) {
  // Plot 256 x 256 at (12, 7): pixel offsets of 64 are a quarter of the range.
  const Point quarter(12 + 64, 7 + 256 - 64 * 3), inside(12 + 128, 7 + 64);
  const int q = 64 * 65535 / 256, h = 128 * 65535 / 256, y3 = 192 * 65535 / 256, y100 = 163 * 65535 / 256;
  const struct {
    const char* what;
    int type;
    Point to;
    int x, y;
  } cases[] = {
      {"fixed", 0, quarter, 30000, 30000},
      {"x only", 1, quarter, q, 30000},
      {"y only", 2, quarter, 30000, y3},
      {"free", 4, quarter, q, y3},
      {"above 4 stays", 5, quarter, 30000, 30000},
      {"free stops short of the next point", 4, Point(260, 100), 50000 - 100, y100},
      {"free stops short of the previous point", 4, Point(12, 100), 10000 + 100, y100},
      {"free in the middle", 4, inside, h, y3},
  };
  for (const auto& c : cases) {
    auto box = Make({P(0, 0, 3), P(10000, 10000), P(30000, 30000, c.type), P(50000, 50000), P(65535, 65535, 3)});
    box->AdjustPoint(2, c.to);
    EXPECT_EQ(box->m_rgPoints[2].x, c.x) << c.what;
    EXPECT_EQ(box->m_rgPoints[2].y, c.y) << c.what;
    parent.m_rgpChild.clear();
  }
}

// End points slide along the plot's edges: the first along the bottom and left edges, the last
// along the top and right ones, switching where x and y cross.
TEST_F(CurveBoxTest, EndPointsKeepToTheEdges) {
  const struct {
    const char* what;
    int index;
    Point to;
    int x, y;
  } cases[] = {
      {"first, right of the diagonal", 0, Point(12 + 64, 7 + 256 - 32), 64 * 65535 / 256, 0},
      {"first, left of the diagonal", 0, Point(12 + 32, 7 + 256 - 64), 0, 64 * 65535 / 256},
      {"last, left of the diagonal", 1, Point(12 + 192, 7 + 256 - 224), 192 * 65535 / 256, 65535},
      {"last, right of the diagonal", 1, Point(12 + 224, 7 + 256 - 192), 65535, 192 * 65535 / 256},
  };
  for (const auto& c : cases) {
    auto box = Make(kDiagonal);
    box->AdjustPoint(c.index, c.to);
    EXPECT_EQ(box->m_rgPoints[size_t(c.index)].x, c.x) << c.what;
    EXPECT_EQ(box->m_rgPoints[size_t(c.index)].y, c.y) << c.what;
    parent.m_rgpChild.clear();
  }
}

// Where a 16-bit curve on the 256 x 256 plot runs through a plot column, in widget pixels.
Point OnCurve(const CCurveBox& box, int plotX) {
  return Point(12 + plotX, 7 + 256 - int(int64_t(box.m_rgCurve[size_t(box.GetValueX(12 + plotX))]) * 256 / 65535));
}

TEST_F(CurveBoxTest, ClicksAddUpToTenPointsAndTellNobody) {
  auto box = Make(kDiagonal);
  for (int k = 0; k < 12; ++k) {
    const Point pt = OnCurve(*box, 20 + 20 * k);
    Move(*box, pt);
    EXPECT_EQ(box->m_nOver, box->m_rgPoints.size() < 10 ? -2 : -1) << k;
    Click(*box, pt);
    clock.Render(*box);
  }
  ASSERT_EQ(box->m_rgPoints.size(), 10U);
  for (size_t i = 1; i < box->m_rgPoints.size(); ++i) {
    EXPECT_LT(box->m_rgPoints[i - 1].x, box->m_rgPoints[i].x);
    EXPECT_EQ(box->m_rgPoints[i].nType, i + 1 == box->m_rgPoints.size() ? 3 : 4);
  }
  EXPECT_EQ(Changes(), 0U);
  // Far from the curve nothing is near and a click adds nothing.
  auto other = Make(kDiagonal);
  Click(*other, Point(12 + 200, 7 + 200));
  EXPECT_EQ(other->m_rgPoints.size(), 2U);
}

TEST_F(CurveBoxTest, RightClicksRemoveOnlyInnerPoints) {
  auto box = Make({P(0, 0, 3), P(16384, 16384), P(32768, 32768), P(49152, 49152), P(65535, 65535, 3)});
  // The first point, the last end point and empty space stay.
  for (const Point pt : {Centre(*box, 0), Centre(*box, 4), Point(12 + 200, 7 + 200)}) {
    Move(*box, pt);
    box->OnRButtonDown(pt, mouse);
    EXPECT_EQ(box->m_rgPoints.size(), 5U);
  }
  EXPECT_EQ(Changes(), 0U);
  // Two right-clicks without a move take the point and the one after it.
  Move(*box, Centre(*box, 2));
  box->OnRButtonDown(Centre(*box, 2), mouse);
  box->OnRButtonDown(Centre(*box, 2), mouse);
  ASSERT_EQ(box->m_rgPoints.size(), 3U);
  EXPECT_EQ(box->m_rgPoints[1].x, 16384);
  EXPECT_EQ(box->m_rgPoints[2].x, 65535);
  EXPECT_EQ(Changes(), 2U);
}

TEST_F(CurveBoxTest, ADragOrALostCaptureTellsTheParentOnce) {
  auto box = Make({P(0, 0, 3), P(32768, 32768), P(65535, 65535, 3)});
  Drag(*box, Centre(*box, 1), Point(12 + 128, 7 + 32));
  EXPECT_EQ(box->m_rgPoints[1].y, 224 * 65535 / 256);
  EXPECT_GT(box->m_rgCurve[32768], 50000);
  EXPECT_FALSE(box->m_bDragging);
  EXPECT_EQ(Changes(), 1U);
  clock.Render(*box);
  Move(*box, Centre(*box, 1));
  box->OnLButtonDown(Centre(*box, 1), mouse);
  box->OnLossMouseCapture();
  EXPECT_FALSE(box->m_bDragging);
  EXPECT_EQ(Changes(), 2U);
  // The cursor follows: sizing over a point, add-point near the curve, else the arrow.
  wnd.SetCursorKind(CursorKind::Blank);
  const struct {
    Point pt;
    CursorKind kind;
  } cursors[] = {{Centre(*box, 1), CursorKind::Sizing},
                 {OnCurve(*box, 10), CursorKind::AddPoint},
                 {Point(12 + 200, 7 + 200), CursorKind::Arrow}};
  for (const auto& c : cursors) {
    clock.Render(*box);
    Move(*box, c.pt);
    EXPECT_TRUE(box->OnSetCursor(c.pt));
    EXPECT_EQ(wnd.CursorKinds().back(), c.kind);
  }
}

// A click just right of a point's centre on a steep stretch is outside the point's hover area
// and lands after the point, where its x belongs.
TEST_F(CurveBoxTest, AClickRightOfAPointsCentreInsertsAfterIt) {
  auto box = Make({P(0, 0, 3), P(32768, 0), P(36000, 65535), P(65535, 65535, 3)}, 276, 276);
  box->m_bSmooth = false;
  box->UpdateCurve(true);
  clock.Render(*box);
  const Point centre = Centre(*box, 1);
  const int x = centre.x + 3;
  const int y = 7 + 256 - int(int64_t(box->m_rgCurve[size_t(box->GetValueX(x))]) * 256 / 65535);
  ASSERT_LT(y, centre.y - 9);
  Click(*box, Point(x, y));
  ASSERT_EQ(box->m_rgPoints.size(), 5U);
  EXPECT_EQ(box->m_rgPoints[2].x, box->GetValueX(x));
  EXPECT_EQ(box->m_rgPoints[1].x, 32768);
}

// A point dragged against its neighbour in the highlights in 8-bit mode shares its level.
TEST_F(CurveBoxTest, An8BitDragAgainstANeighbourKeepsTheTableFinite) {
  auto box = Make({P(0, 0, 3), P(59000, 50000), P(60000, 60000), P(65535, 65535, 3)}, 276, 276, 1);
  Drag(*box, Centre(*box, 1), Point(Centre(*box, 2).x + 20, Centre(*box, 1).y - 40));
  EXPECT_EQ(box->m_rgPoints[1].x, 60000 - 100);
  ASSERT_EQ(g_sRGBTab[box->m_rgPoints[1].x], g_sRGBTab[60000]);
  for (int v = 0; v < 65536; v += 97) EXPECT_LE(box->m_rgCurve[v], 65535);
  EXPECT_GT(box->m_rgCurve[64000], box->m_rgCurve[20000]);
  EXPECT_TRUE(std::isfinite(box->m_rgPoints[1].dTangent));
}

// The render thread redraws the box frame after frame while the pointer drags a point; under
// ThreadSanitizer this shows every shared change is made under the sprite lock.
TEST_F(CurveBoxTest, ARenderThreadDrawsWhileADragRuns) {
  auto box = Make({P(0, 0, 3), P(32768, 32768), P(65535, 65535, 3)});
  const Point from = Centre(*box, 1);
  std::atomic<bool> stop = false;
  std::thread render([&] {
    for (unsigned int tick = 1; !stop; ++tick) {
      CRenderLock lock(&wnd);
      box->SetRedrawFlag();
      box->OnRender(tick);
    }
  });
  Move(*box, from);
  box->OnLButtonDown(from, mouse);
  for (int step = 0; step < 200; ++step) Move(*box, Point(from.x + step % 40 - 20, from.y - step % 60));
  box->OnLButtonUp(from, mouse);
  // The plot rectangle is the render thread's: read it under the lock, as the box does.
  Point add;
  {
    CSpriteLock lock(box.get());
    add = OnCurve(*box, 30);
  }
  Click(*box, add);
  stop = true;
  render.join();
  EXPECT_EQ(Changes(), 1U);
  EXPECT_EQ(box->m_rgPoints.size(), 4U);
}

}  // namespace
