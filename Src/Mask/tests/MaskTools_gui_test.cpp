// The feather brush and the keep outline tool on a real screen: a drag with the left button
// softens the mask under it, clicks outline a polygon that fills the keep channel, and a
// picture of the brush outline and of a polygon's rubber band (VELMORA_MASK_TOOLS_DOCS names
// the folder the docs/ pictures are written to).
#include <stdlib.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ColorSpace.h"
#include "DialogWindowTest.h"
#include "MaskDoc.h"
#include "MaskFeatherTool.h"
#include "MaskHistory.h"
#include "MaskInOutPolygon.h"
#include "MaskView.h"
#include "MaskViewGuiSupport.h"

namespace {
using namespace std::chrono_literals;

class MaskToolsGuiTest : public DialogWindowTest {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/velmora-masktools-gui-XXXXXX";
    m_root = mkdtemp(tmpl);
    setenv("XDG_DATA_HOME", (m_root + "/data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (m_root + "/cache").c_str(), 1);
    DialogWindowTest::SetUp();
    if (HasFatalFailure()) return;
    InitImageCore();
    // A striped picture with a hard-edged disc kept in the middle.
    CTarnholtImage16 image;
    ASSERT_TRUE(image.Create(kW, kH));
    for (uint32_t y = 0; y < kH; ++y)
      for (uint32_t x = 0; x < kW; ++x) {
        const bool in = std::hypot(double(x) - kW / 2.0, double(y) - kH / 2.0) < 100;
        const uint16_t stripe = ((x / 10 + y / 10) % 2) ? 50000 : 22000;
        image.PutPixel(x, y, CPixel16(stripe, 30000, uint16_t(x * 100), in ? 65535 : 0));
      }
    ASSERT_TRUE(m_Doc.Create(&image));
    ASSERT_TRUE(m_Doc.PrepareMask(3));
    ASSERT_TRUE(m_History.Create(&m_Doc));
    ASSERT_TRUE(m_History.Backup(255, L"", 0, nullptr));
    m_pView = ShowMaskView(m_pWnd, &m_Doc, &m_History, nullptr, kViewRect);
    ASSERT_TRUE(m_pView);
  }
  void TearDown() override {
    if (m_pView) m_pView->SelectTool(nullptr);
    DialogWindowTest::TearDown();
    m_pView = nullptr;
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_CACHE_HOME");
    if (!m_root.empty()) std::filesystem::remove_all(m_root);
  }
  void Select(CMaskTool* tool) {
    tool->m_pDoc = &m_Doc;
    tool->m_pView = m_pView;
    m_pView->SelectTool(tool);
    ASSERT_TRUE(tool->OnEnterTool());
  }
  // The screen point over a document pixel.
  std::string Over(Point q) const { return ScreenPoint(m_pWnd, m_pView->ClientToTop(m_pView->SrcToClient(q))); }
  void Settle() { Pause(200ms); }
  // The view's rectangle on the screen, into a file under docs/ or a temporary one.
  void Picture(const char* name) {
    const char* out = std::getenv("VELMORA_MASK_TOOLS_DOCS");
    const std::filesystem::path folder = out ? std::filesystem::path(out) : std::filesystem::path(::testing::TempDir());
    const std::filesystem::path path = folder / name;
    CTarnholtImage8 shot;
    ASSERT_TRUE(Grab(kViewRect, path.string(), &shot));
    if (!out) std::filesystem::remove(path);
  }
  std::vector<uint16_t> Alpha() const {
    std::vector<uint16_t> a;
    for (uint32_t i = 0; i < m_Doc.m_Image.m_nTotalPixel; ++i) a.push_back(m_Doc.m_Image.m_pBuffer[i].a);
    return a;
  }

  static constexpr uint32_t kW = 400, kH = 300;
  const Rect kViewRect{40, 40, 500, 400};
  std::string m_root;
  CMaskDoc m_Doc;
  CMaskHistory m_History;
  CMaskView* m_pView = nullptr;  // the window frees it
  // Outlive the view's hold on them: TearDown deselects before the window goes.
  CMaskFeatherTool m_Feather;
  CMaskInOutPolygon m_Polygon;
};

TEST_F(MaskToolsGuiTest, ARealFeatherDragSoftensTheEdgeUnderIt) {
  CMaskFeatherTool& tool = m_Feather;
  ASSERT_TRUE(tool.Create(3024, nullptr, L"Feather"));
  Select(&tool);
  tool.m_Brush.m_nSize = 24;
  // As the tool does: the render thread builds the outline from the mask.
  tool.UpdateBrush();
  const std::vector<uint16_t> before = Alpha();
  // Across the disc's right edge, at (300, 150).
  ASSERT_TRUE(RunTool("xdotool mousemove --sync " + Over(Point(290, 140))));
  Settle();
  ASSERT_TRUE(RunTool("xdotool mousedown 1"));
  ASSERT_TRUE(Pump([&] { return tool.m_bPainting; }));
  for (int step = 1; step <= 4; ++step) {
    ASSERT_TRUE(RunTool("xdotool mousemove --sync " + Over(Point(290 + 5 * step, 140 + 5 * step))));
    Settle();
  }
  Picture("mask-feather-brush.png");
  ASSERT_TRUE(RunTool("xdotool mouseup 1"));
  ASSERT_TRUE(Pump([&] { return !tool.m_bPainting; }));
  // As the headless checks say: the hard edge softened inside the stroke's box only, each
  // pixel between its value and the 3 x 3 mean; one image step closed the stroke.
  const std::vector<uint16_t> after = Alpha();
  const Rect box = tool.m_rcStroke;
  ASSERT_FALSE(box.IsEmpty());
  int softened = 0;
  for (int y = 1; y < int(kH) - 1; ++y)
    for (int x = 1; x < int(kW) - 1; ++x) {
      const size_t i = size_t(y) * kW + size_t(x);
      if (!box.Contains(x, y)) {
        ASSERT_EQ(after[i], before[i]) << x << "," << y;
        continue;
      }
      int sum = 0;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) sum += before[size_t(y + dy) * kW + size_t(x + dx)];
      const int mean = sum / 9, lo = std::min<int>(mean, before[i]), hi = std::max<int>(mean, before[i]);
      ASSERT_GE(after[i], lo) << x << "," << y;
      ASSERT_LE(after[i], hi) << x << "," << y;
      softened += after[i] != before[i];
    }
  EXPECT_GT(softened, 20);
  ASSERT_EQ(m_History.GetTotalStep(), 2);
  EXPECT_EQ(m_History.m_rgIndex.back().nType, 1);
}

TEST_F(MaskToolsGuiTest, ClickedCornersFillTheKeepChannel) {
  CMaskInOutPolygon& tool = m_Polygon;
  ASSERT_TRUE(tool.Create(1101, nullptr, L"Keep outline"));
  Select(&tool);
  const Point corners[] = {{120, 80}, {300, 90}, {260, 240}};
  for (const Point& p : corners) {
    ASSERT_TRUE(RunTool("xdotool mousemove --sync " + Over(p) + " click 1"));
    Settle();
  }
  ASSERT_TRUE(Pump([&] { return tool.m_rgPoints.size() == 3; }));
  // The rubber band to the pointer.
  ASSERT_TRUE(RunTool("xdotool mousemove --sync " + Over(Point(150, 200))));
  Settle();
  Picture("mask-polygon-outline.png");
  ASSERT_TRUE(RunTool("xdotool mousemove --sync " + Over(Point(121, 81))));
  ASSERT_TRUE(Pump([&] { return tool.m_bNearStart; }));
  ASSERT_TRUE(RunTool("xdotool click 1"));
  ASSERT_TRUE(Pump([&] { return !tool.m_bSelecting; }));
  const CChannel8& keep = *m_Doc.m_rgpChannels[0];
  ASSERT_TRUE(keep.m_pBuffer);
  // Inside the triangle and outside it, away from its edges.
  EXPECT_EQ(keep.Get(230, 130), 255);
  EXPECT_EQ(keep.Get(130, 200), 0);
  EXPECT_EQ(keep.Get(350, 100), 0);
  ASSERT_EQ(m_History.GetTotalStep(), 2);
  EXPECT_EQ(m_History.m_rgIndex.back().nType, 3);
  EXPECT_FALSE(tool.IsMouseCapture());
}
}  // namespace
