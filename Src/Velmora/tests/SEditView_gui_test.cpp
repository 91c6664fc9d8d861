// The edit view on a real screen: a two-layer photo with a soft selection at 50 % and at 200 %,
// with the page commands, the histogram and the zoom label in the panel strip, and the
// selection's own panel beside it (VELMORA_EDIT_VIEW_DOCS names the folder the docs/ pictures
// are written to).
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "BVDoc.h"
#include "BlendPixel.h"
#include "ColorSpace.h"
#include "DialogWindowTest.h"
#include "SEditView.h"

namespace {
using namespace std::chrono_literals;

class EditViewGuiTest : public DialogWindowTest {
 protected:
  void SetUp() override {
    DialogWindowTest::SetUp();
    InitImageCore();
    // A landscape of sky, hills and a striped field, and over it a soft-edged sun in screen mode.
    CTarnholtImage16 photo, sun;
    ASSERT_TRUE(photo.Create(kW, kH));
    for (uint32_t y = 0; y < kH; ++y) {
      for (uint32_t x = 0; x < kW; ++x) {
        const double hill = 300 + 40 * std::sin(x / 60.0);
        const bool ground = y > hill;
        const uint16_t stripe = ((x / 16) % 2) ? 6000 : 0;
        // Grain, so that the histogram has something to show.
        const uint16_t grain = uint16_t((x * 2654435761u ^ y * 40503u) >> 20);
        photo.PutPixel(x, y, ground ? CPixel16(uint16_t(9000 + stripe + grain), uint16_t(26000 + stripe + grain), 6000)
                                    : CPixel16(uint16_t(12000 + y * 40 + grain), uint16_t(24000 + y * 60), 52000));
      }
    }
    ASSERT_TRUE(sun.Create(200, 200));
    for (uint32_t y = 0; y < 200; ++y)
      for (uint32_t x = 0; x < 200; ++x) {
        const double d = std::hypot(x - 99.5, y - 99.5);
        sun.PutPixel(x, y, CPixel16(60000, 42000, 8000, uint16_t(std::clamp((100 - d) / 30, 0.0, 1.0) * 65535)));
      }
    ASSERT_GT(m_Doc.AddImageLayer(&photo, L"photo", -1), 0);
    ASSERT_GT(m_Doc.AddImageLayer(&sun, L"sun", -1), 0);
    CBVLayer* layer = m_Doc.GetLayer(1).get();
    layer->m_ptOffset = Point(380, 60);
    layer->m_nBlendMode = BLEND_SCREEN;
    layer->m_nOpacity = 220;
    // The histogram shows the photo.
    m_Doc.SetCurLayer(0);
    // A soft selection round the sun: full inside, fading out over 40 pixels.
    ASSERT_TRUE(m_Doc.m_Selection.Create(kW, kH));
    for (uint32_t y = 0; y < kH; ++y)
      for (uint32_t x = 0; x < kW; ++x) {
        const double d = std::hypot(x - 480.0, y - 160.0);
        m_Doc.m_Selection.Set(x, y, uint8_t(std::clamp((130 - d) / 40, 0.0, 1.0) * 255));
      }
    m_pView = new CSEditView;
    m_pView->m_bAutoDelete = true;
    ASSERT_TRUE(m_pView->Create(nullptr, m_pWnd, 3, kViewRect, 50));
    m_pView->MoveSprite(kViewRect);
    // The document before the render thread can see the view, as the edit page sets it.
    m_pView->SetDoc(&m_Doc);
    m_pWnd->AddTopSprite(m_pView);
    Pause(300ms);
  }
  void TearDown() override {
    DialogWindowTest::TearDown();
    m_pView = nullptr;
  }

  static constexpr uint32_t kW = 800, kH = 520;
  const Rect kViewRect{40, 40, 620, 480};
  CBVDoc m_Doc;
  CSEditView* m_pView = nullptr;  // the window frees it
};

TEST_F(EditViewGuiTest, ASoftSelectionOverTwoLayersAtHalfAndDoubleSize) {
  const char* out = std::getenv("VELMORA_EDIT_VIEW_DOCS");
  const std::filesystem::path folder = out ? std::filesystem::path(out) : std::filesystem::path(::testing::TempDir());
  // The pointer away from the panel, so that no item is lit.
  ASSERT_TRUE(RunTool("xdotool mousemove 5 900"));
  const struct {
    double ratio;
    Point topLeft;
    const char* name;
  } shots[] = {{0.5, Point(0, 0), "edit-view-50.png"}, {2.0, Point(360, 40), "edit-view-200.png"}};
  for (const auto& s : shots) {
    m_pView->SetRatio(s.ratio);
    m_pView->CaculateRect(s.topLeft);
    // Past a second boundary, so that the outline has moved at least once.
    Pause(1200ms);
    const std::filesystem::path path = folder / s.name;
    CTarnholtImage8 shot;
    ASSERT_TRUE(Grab(kViewRect, path.string(), &shot)) << s.name;
    // The screen shows the view's canvas: the picture in the middle and an outline pixel.
    const Rect draw = m_pView->GetRectDraw();
    const Point mid(draw.x + draw.width / 2, draw.y + draw.height / 2);
    CPixel8 canvas;
    {
      CRenderLock lock(m_pWnd);
      canvas = m_pView->m_BmpBase.GetPixel(uint32_t(mid.x), uint32_t(mid.y));
      EXPECT_TRUE(m_pView->m_chSelMap.m_pBuffer) << s.name;
    }
    const CPixel8 screen = shot.GetPixel(uint32_t(mid.x), uint32_t(mid.y));
    EXPECT_NEAR(screen.r, canvas.r, 2) << s.name;
    EXPECT_NEAR(screen.g, canvas.g, 2) << s.name;
    EXPECT_NEAR(screen.b, canvas.b, 2) << s.name;
    if (!out) std::filesystem::remove(path);
  }
}
TEST_F(EditViewGuiTest, ThePanelStripAndTheSelectionsPanel) {
  const char* out = std::getenv("VELMORA_EDIT_VIEW_DOCS");
  const std::filesystem::path folder = out ? std::filesystem::path(out) : std::filesystem::path(::testing::TempDir());
  ASSERT_TRUE(RunTool("xdotool mousemove 5 900"));
  m_pView->SetRatio(0.5);
  m_pView->CaculateRect(Point(0, 0));
  Pause(600ms);
  ASSERT_TRUE(m_pView->m_SelPanel.IsVisible(false));
  const std::filesystem::path path = folder / "edit-view-panels.png";
  CTarnholtImage8 shot;
  ASSERT_TRUE(Grab(kViewRect, path.string(), &shot));
  // Each item's icon reaches the screen: somewhere in its rectangle the screen differs from the
  // strip's background at the item's top-left corner.
  const auto drawn = [&](const CPanelSprite& panel, unsigned int id) {
    const Rect r = panel.GetItem(id)->rect;
    const Point at = panel.m_rectInParent.GetTopLeft() + r.GetTopLeft();
    const CPixel8 corner = shot.GetPixel(uint32_t(at.x), uint32_t(at.y));
    for (int y = 0; y < r.height; ++y)
      for (int x = 0; x < r.width; ++x) {
        const CPixel8 p = shot.GetPixel(uint32_t(at.x + x), uint32_t(at.y + y));
        if (std::abs(p.r - corner.r) + std::abs(p.g - corner.g) + std::abs(p.b - corner.b) > 60) return true;
      }
    return false;
  };
  for (const unsigned int id : {1u, 2u, 3u, 4u, 11u, 12u, 15u, 22u}) EXPECT_TRUE(drawn(m_pView->m_Panel, id)) << id;
  for (const unsigned int id : {101u, 102u, 103u, 104u}) EXPECT_TRUE(drawn(m_pView->m_SelPanel, id)) << id;
  if (!out) std::filesystem::remove(path);
}
}  // namespace
