// The mask view on a real screen: a drag with the left button pans, a wheel step zooms, and a
// picture of each show mode (VELMORA_MASK_VIEW_DOCS names the folder the docs/ pictures are
// written to).
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "ColorSpace.h"
#include "DialogWindowTest.h"
#include "MaskDoc.h"
#include "MaskView.h"
#include "MaskViewGuiSupport.h"

namespace {
using namespace std::chrono_literals;

class MaskViewGuiTest : public DialogWindowTest {
 protected:
  void SetUp() override {
    DialogWindowTest::SetUp();
    InitImageCore();
    // A textured picture with a soft disc kept in the middle.
    CTarnholtImage16 image;
    ASSERT_TRUE(image.Create(kW, kH));
    for (uint32_t y = 0; y < kH; ++y) {
      for (uint32_t x = 0; x < kW; ++x) {
        const double d = std::hypot(double(x) - kW / 2.0, double(y) - kH / 2.0);
        const double a = std::clamp((150.0 - d) / 40.0, 0.0, 1.0);
        const uint16_t stripe = ((x / 12 + y / 12) % 2) ? 52000 : 20000;
        image.PutPixel(x, y, CPixel16(stripe, uint16_t(x * 65535 / kW), uint16_t(y * 65535 / kH), uint16_t(a * 65535)));
      }
    }
    ASSERT_TRUE(m_Doc.Create(&image));
    // The keep outline round the disc's core, the drop outline round its soft edge.
    ASSERT_TRUE(m_Doc.PrepareMask(3));
    for (int k = 0; k < 3; ++k) {
      CChannel8& c = *m_Doc.m_rgpChannels[size_t(k)];
      ASSERT_TRUE(c.Create(kW, kH));
      for (uint32_t y = 0; y < kH; ++y)
        for (uint32_t x = 0; x < kW; ++x) {
          const double d = std::hypot(double(x) - kW / 2.0, double(y) - kH / 2.0);
          c.Set(x, y, k == 0 ? (d < 110 ? 255 : 0) : k == 1 ? (d < 150 ? 255 : 0) : 0);
        }
    }
    m_pView = ShowMaskView(m_pWnd, &m_Doc, nullptr, &m_KeepDrop, kViewRect);
    ASSERT_TRUE(m_pView);
  }
  void TearDown() override {
    DialogWindowTest::TearDown();
    m_pView = nullptr;
  }
  Point Screen(Point view) const { return Point(kViewRect.x + view.x, kViewRect.y + view.y); }
  Rect Shown() {
    CRenderLock lock(m_pWnd);
    return m_pView->GetRectSrc();
  }

  static constexpr uint32_t kW = 640, kH = 480;
  const Rect kViewRect{40, 40, 500, 400};
  CMaskDoc m_Doc;
  KEEPDROP_DISPLAY m_KeepDrop;
  CMaskView* m_pView = nullptr;  // the window frees it
};

TEST_F(MaskViewGuiTest, ARealDragPansAndAWheelStepZooms) {
  // At 100 % the 640 x 480 picture is larger than the 480 x 340 display area.
  ASSERT_EQ(Shown().GetTopLeft(), Point(0, 0));
  ASSERT_TRUE(RunTool("xdotool mousemove --sync " + ScreenPoint(m_pWnd, Screen(Point(300, 250)))));
  Pause(100ms);
  ASSERT_TRUE(RunTool("xdotool mousedown 1"));
  ASSERT_TRUE(Pump([&] { return m_pView->IsPanning(); }));
  ASSERT_TRUE(RunTool("xdotool mousemove_relative --sync -- -40 -30"));
  Pause(100ms);
  ASSERT_TRUE(RunTool("xdotool mouseup 1"));
  ASSERT_TRUE(Pump([&] { return !m_pView->IsPanning(); }));
  EXPECT_EQ(Shown().GetTopLeft(), Point(40, 30));
  ASSERT_TRUE(RunTool("xdotool click 4"));
  EXPECT_TRUE(Pump([&] { return m_pView->GetRatio() == 2.0; })) << m_pView->GetRatio();
}

TEST_F(MaskViewGuiTest, EachShowModeOnTheScreen) {
  const char* out = std::getenv("VELMORA_MASK_VIEW_DOCS");
  const std::filesystem::path folder = out ? std::filesystem::path(out) : std::filesystem::path(::testing::TempDir());
  m_pView->FindBestFit();
  m_pView->m_BkColor = CPixel16(9000, 30000, 12000, 65535);
  // The pointer away from the bar, so that no item is lit.
  ASSERT_TRUE(RunTool("xdotool mousemove 5 900"));
  for (int mode = CMaskView::MV_SM_BTNORIGINAL; mode <= CMaskView::MV_SM_COLOR; ++mode) {
    m_pView->SetShowMode(mode);
    const std::filesystem::path path = folder / ("mask-view-mode-" + std::to_string(mode) + ".png");
    // Until the screen shows the view's own canvas in the middle of the picture.
    const Rect draw = m_pView->GetRectDraw();
    const Point mid(draw.x + draw.width / 2, draw.y + draw.height / 2);
    CPixel8 canvas, screen;
    Pump([&] {
      CTarnholtImage8 shot;
      if (!Grab(kViewRect, path.string(), &shot)) return false;
      screen = shot.GetPixel(uint32_t(mid.x), uint32_t(mid.y));
      CRenderLock lock(m_pWnd);
      canvas = m_pView->m_BmpBase.GetPixel(uint32_t(mid.x), uint32_t(mid.y));
      return std::abs(screen.r - canvas.r) <= 2 && std::abs(screen.g - canvas.g) <= 2;
    });
    EXPECT_NEAR(screen.r, canvas.r, 2) << mode;
    EXPECT_NEAR(screen.g, canvas.g, 2) << mode;
    if (!out) std::filesystem::remove(path);
  }
}
}  // namespace
