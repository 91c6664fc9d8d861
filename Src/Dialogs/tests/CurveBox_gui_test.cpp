// The curve box in the real window under the real pointer: the cursor it asks for over empty
// space, near the curve and over a point, a drag that moves a point and tells the owner once,
// and its picture with a histogram and the other channels' curves.
#include "CurveBox.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ColorSpace.h"
#include "DialogWindowTest.h"

namespace {

// The owner: counts the box's notifications.
class COwner : public CMessageSprite {
 public:
  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override {
    if (pMes->nMsg == SPM_CURVE_CHANGED) ++m_nChanges;
    return true;
  }
  int m_nChanges = 0;
};

class CurveBoxGuiTest : public DialogWindowTest {
 protected:
  static constexpr Rect kOwner{100, 100, 300, 300};
  void SetUp() override {
    InitImageCore();
    DialogWindowTest::SetUp();
    if (HasFatalFailure()) return;
    // Away from the box, so that the first move onto it is a move.
    ASSERT_TRUE(RunTool("xdotool mousemove --sync 5 900"));
    ASSERT_TRUE(m_owner.Create(nullptr, m_pWnd, 900, kOwner, 60));
    ASSERT_TRUE(m_box.Create(&m_owner, nullptr, 901, Rect(10, 10, 276, 276), 0));
    m_owner.m_rgpChild.push_back(&m_box);
    m_box.m_rgPoints = {{0, 0, 3, CPixel16(), 1.0, Rect()},
                        {32768, 20000, 4, CPixel16(), 1.0, Rect()},
                        {65535, 65535, 3, CPixel16(), 1.0, Rect()}};
    m_box.UpdateCurve(true);
    m_pWnd->AddTopSprite(&m_owner);
    // The render step places the points' handles, under the box's lock.
    ASSERT_TRUE(Pump([&] {
      CSpriteLock lock(&m_box);
      return m_box.m_rgPoints[1].rect.width == 10;
    }));
  }
  void TearDown() override {
    DialogWindowTest::TearDown();
    m_owner.m_rgpChild.clear();
  }
  // A point of the box in the window's logical coordinates.
  Point InWindow(Point boxPoint) const { return m_box.ClientToTop(boxPoint); }
  bool MoveTo(Point boxPoint) {
    return RunTool("xdotool mousemove --sync " + ScreenPoint(m_pWnd, InWindow(boxPoint)));
  }
  Point Centre(int i) {
    CSpriteLock lock(&m_box);
    const Rect r = m_box.m_rgPoints[size_t(i)].rect;
    return Point(r.x + 5, r.y + 5);
  }
  // Where the curve runs through a plot column.
  Point OnCurve(int plotX) const {
    const Rect rc = m_box.m_rcCurve;
    const int v = m_box.m_rgCurve[size_t(m_box.GetValueX(rc.x + plotX))];
    return Point(rc.x + plotX, rc.GetBottom() - int(int64_t(v) * rc.height / 65535));
  }

  COwner m_owner;
  CCurveBox m_box;
};

TEST_F(CurveBoxGuiTest, ThePointerShowsWhatAClickWouldDo) {
  const struct {
    const char* what;
    Point at;
    CursorKind kind;
  } cases[] = {
      {"empty space", Point(200, 60), CursorKind::Arrow},
      {"near the curve", OnCurve(40), CursorKind::AddPoint},
      {"over a point", Centre(1), CursorKind::Sizing},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(MoveTo(c.at)) << c.what;
    EXPECT_TRUE(Pump([&] { return m_pWnd->GetCursorKind() == c.kind; })) << c.what;
  }
}

TEST_F(CurveBoxGuiTest, ARealDragMovesThePointAndTellsTheOwnerOnce) {
  const Point from = Centre(1);
  const Point to(from.x, from.y - 80);
  ASSERT_TRUE(MoveTo(from));
  ASSERT_TRUE(Pump([&] { return m_box.m_nOver == 1; }));
  ASSERT_TRUE(RunTool("xdotool mousedown 1"));
  ASSERT_TRUE(Pump([&] { return m_box.m_bDragging; }));
  for (int step = 1; step <= 4; ++step) {
    ASSERT_TRUE(MoveTo(Point(from.x, from.y - 20 * step)));
    // A hand's drag: the window sees every step before the next.
    Pause(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(RunTool("xdotool mouseup 1"));
  ASSERT_TRUE(Pump([&] { return m_owner.m_nChanges > 0; }));
  Pause(std::chrono::milliseconds(200));
  EXPECT_EQ(m_owner.m_nChanges, 1);
  EXPECT_EQ(m_box.m_rgPoints[1].y, m_box.GetValueY(to.y));
  EXPECT_GT(m_box.m_rgCurve[32768], 20000);
}

TEST_F(CurveBoxGuiTest, TheWidgetOnTheScreen) {
  CTarnholtImage16 photo;
  ASSERT_TRUE(photo.Create(64, 48));
  // A warm gradient: the three channels' histograms land apart.
  for (uint32_t y = 0; y < photo.m_nHeight; ++y) {
    for (uint32_t x = 0; x < photo.m_nWidth; ++x) {
      const int t = int(x * 65535 / 63);
      photo.GetBuffer(x, y)->SafeSet(t, t * 3 / 4, t / 3 + int(y) * 200);
    }
  }
  std::vector<uint16_t> curves(4 * 65536);
  for (int v = 0; v < 65536; ++v) {
    curves[size_t(65536 + v)] = uint16_t(std::min(65535, v * 5 / 4));
    curves[size_t(2 * 65536 + v)] = uint16_t(v);
    curves[size_t(3 * 65536 + v)] = uint16_t(v * 3 / 4);
  }
  {
    CSpriteLock lock(&m_box);
    m_box.m_pImage = &photo;
    m_box.m_pChannelCurves = curves.data();
    m_box.m_nChannel = 1;
    m_box.UpdateHistogram();
  }
  m_box.UpdateCurve(true);
  ASSERT_TRUE(MoveTo(Point(-80, -80)));
  const char* out = std::getenv("VELMORA_CURVEBOX_PNG");
  const std::string path = out ? std::string(out) : (std::filesystem::path(::testing::TempDir()) / "curve-box.png").string();
  CTarnholtImage8 shot;
  EXPECT_TRUE(Pump([&] { return GrabSettled(kOwner, path, &shot); }));
  EXPECT_EQ(shot.m_nWidth, uint32_t(kOwner.width));
  CSpriteLock lock(&m_box);
  m_box.m_pImage = nullptr;
  m_box.m_pChannelCurves = nullptr;
}

}  // namespace
