// The mask tool base through the real view: the defaults, mapping points between the display
// area and the document, the check and enabled state in the tool's host, a capture the view
// loses, the bounded name, and the colour picker's report to the chroma-key page.
#include <cmath>
#include <string>
#include <vector>

#include "ColorPicker.h"
#include "MaskToolTestSupport.h"
#include "SButton.h"

namespace {
CPixel16 Grey(uint32_t, uint32_t) { return CPixel16(30000, 30000, 30000, 0xFFFF); }

class MaskToolBaseTest : public MaskToolTest {
 protected:
  // A 400 x 300 picture in a 300 x 260 view, display area (0, 40, 280, 200).
  void MakeLarge() { Make(400, 300, Grey, 300, 260); }
};

TEST_F(MaskToolBaseTest, PointsMapBetweenTheDisplayAreaAndTheDocumentAtEveryRatio) {
  MakeLarge();
  CMaskTool tool;
  ASSERT_TRUE(Select(&tool));
  for (const double ratio : CZoomableView::dRatioSet) {
    view.SetRatio(ratio);
    const Rect src = view.GetRectSrc();
    if (ratio >= 1) {
      // Every shown document point comes back exactly.
      for (int y = src.y; y < src.GetBottom(); y += 7)
        for (int x = src.x; x < src.GetRight(); x += 5) {
          const Point q(x, y);
          ASSERT_EQ(tool.ScreenToLogic(tool.LogicToScreen(q)), q) << ratio << " at " << x << "," << y;
        }
    } else {
      // Several display points share a document pixel: back within one display pixel.
      const Rect show = view.GetRectShow(), draw = view.GetRectDraw();
      for (int y = draw.y; y < draw.GetBottom(); y += 3)
        for (int x = draw.x; x < draw.GetRight(); x += 3) {
          const Point p(x - show.x, y - show.y);
          const Point back = tool.LogicToScreen(tool.ScreenToLogic(p));
          ASSERT_LE(std::abs(back.x - p.x), 1) << ratio << " at " << x << "," << y;
          ASSERT_LE(std::abs(back.y - p.y), 1) << ratio << " at " << x << "," << y;
        }
    }
  }
  // Not clamped: a point left of the picture maps left of the document.
  view.SetRatio(0.5);
  EXPECT_LT(tool.ScreenToLogic(Point(view.GetRectDraw().x - view.GetRectShow().x - 10, 50)).x, 0);
  // The view must not keep this test's tool past its end.
  view.SelectTool(nullptr);
}

TEST_F(MaskToolBaseTest, CheckAndEnableShowTheStateInTheToolsHost) {
  MakeLarge();
  CPanelSprite panel;
  ASSERT_TRUE(panel.Create(&parent, nullptr, 7, Rect(0, 0, 200, 40), 2));
  ASSERT_TRUE(panel.AddItem(3024, Rect(0, 0, 40, 40), 1, L"", nullptr, nullptr));
  CSButton button;
  ASSERT_TRUE(button.Create(&parent, nullptr, 8, Rect(0, 50, 40, 30), 2, L"B", nullptr, false));
  CMaskTool none, inPanel, onButton;
  inPanel.Create(3024, nullptr, L"Feather");
  inPanel.m_pButtonHost = &panel;
  inPanel.m_nButtonHostType = 2;
  onButton.m_pButtonHost = &button;
  onButton.m_nButtonHostType = 1;
  none.CheckTool(true);
  none.CheckTool(false);
  inPanel.CheckTool(true);
  EXPECT_TRUE(panel.GetItem(3024)->bChecked);
  inPanel.CheckTool(false);
  EXPECT_FALSE(panel.GetItem(3024)->bChecked);
  onButton.CheckTool(true);
  EXPECT_TRUE(button.IsChecked());
  // Unchecking also drops the look of a button the pointer pressed.
  button.m_bMouseIn = true;
  onButton.CheckTool(false);
  EXPECT_FALSE(button.IsChecked());
  EXPECT_FALSE(button.m_bMouseIn);
  none.EnableTool(false);
  inPanel.EnableTool(false);
  EXPECT_FALSE(panel.GetItem(3024)->bEnabled);
  inPanel.EnableTool(true);
  EXPECT_TRUE(panel.GetItem(3024)->bEnabled);
  onButton.EnableTool(false);
  EXPECT_FALSE(button.IsEnable());
  onButton.EnableTool(true);
  EXPECT_TRUE(button.IsEnable());
}

TEST_F(MaskToolBaseTest, TheDefaultsTakeNothingAndALostCaptureStaysMarkedUntilTheToolLetsGo) {
  Make(20, 20, Grey);
  CMaskTool tool;
  KeyEvent key;
  EXPECT_FALSE(tool.IsMouseCapture());
  EXPECT_FALSE(tool.OnButtonDown(true, Point(1, 1), mouse));
  EXPECT_FALSE(tool.OnButtonUp(true, Point(1, 1), mouse));
  EXPECT_FALSE(tool.OnDbClick(true, Point(1, 1), mouse));
  EXPECT_FALSE(tool.OnMouseMove(mouse, false, Point(), Point(1, 1)));
  EXPECT_FALSE(tool.OnKeyStateChanged(key));
  EXPECT_FALSE(tool.OnChar('a'));
  EXPECT_EQ(tool.GetToolType(), 0);
  EXPECT_FALSE(tool.m_bShowSourceOnMove);
  ASSERT_TRUE(Select(&tool));
  // The default OnLossCapture does not clear the mark.
  tool.m_bMouseCapture = true;
  view.OnLossMouseCapture();
  EXPECT_TRUE(tool.IsMouseCapture());
  view.SelectTool(nullptr);
}

// At the bound: 254 characters fit, 255 do not.
TEST_F(MaskToolBaseTest, TheNameIsCopiedBoundedAtItsLimit) {
  const struct {
    std::wstring name;
    bool null;
    std::wstring stored;
  } cases[] = {
      {std::wstring(254, L'a'), false, std::wstring(254, L'a')},
      {std::wstring(255, L'b'), false, std::wstring(253, L'b') + L".."},
      {std::wstring(300, L'c'), false, std::wstring(253, L'c') + L".."},
      {L"", true, L""},
  };
  for (const auto& c : cases) {
    CMaskTool tool;
    EXPECT_TRUE(tool.Create(12, nullptr, c.null ? nullptr : c.name.c_str()));
    EXPECT_EQ(tool.m_nID, 12u);
    EXPECT_EQ(std::wstring(tool.m_szToolName), c.stored) << c.name.size();
  }
}

TEST_F(MaskToolBaseTest, ThePickersPointDecodesAsThePageReadsIt) {
  // Wider than 32768: the columns from there on must come back as themselves.
  const Rect image(0, 0, 40000, 300);
  const struct {
    Point q;
    bool inside;
  } cases[] = {
      {{0, 0}, true},      {{17, 250}, true},   {{32767, 5}, true},  {{32768, 5}, true},  {{39999, 299}, true},
      {{-1, 0}, false},    {{0, -1}, false},    {{40000, 10}, false}, {{10, 300}, false}, {{-1, -1}, false},
      {{-250, 77}, false}, {{33000, -1}, false},
  };
  for (const auto& c : cases) {
    const long long packed = CColorPicker::PackPoint(c.q);
    EXPECT_EQ(packed, (long long)(c.q.x + c.q.y * 65536)) << c.q.x << "," << c.q.y;
    const Point back = CColorPicker::UnpackPoint(packed);
    if (c.inside) {
      EXPECT_EQ(back, c.q);
    }
    // The page samples only inside the image.
    EXPECT_EQ(image.Contains(back), c.inside) << c.q.x << "," << c.q.y;
  }
}

TEST_F(MaskToolBaseTest, ThePickerShowsItsCursorAndWithoutAPageKeepsTheShowMode) {
  // The page's side (the posted point, the saved show mode) is in the chroma-key page's tests.
  MakeLarge();
  CColorPicker picker;
  EXPECT_TRUE(picker.m_bShowSourceOnMove);
  ASSERT_TRUE(Select(&picker));
  view.OnLButtonDown(Point(30, 60), mouse);
  view.OnLButtonUp(Point(30, 60), mouse);
  view.OnMouseMove(Point(100, 100), mouse);
  ASSERT_FALSE(wnd.CursorKinds().empty());
  EXPECT_EQ(wnd.CursorKinds().back(), CursorKind::Brush);
  EXPECT_EQ(view.GetOrgOpacity(), 256);
  view.SetShowMode(CMaskView::MV_SM_BW);
  view.SelectTool(nullptr);
  EXPECT_EQ(view.GetShowMode(), CMaskView::MV_SM_BW);
  // The source it showed as the pointer moved goes with it.
  EXPECT_EQ(view.GetOrgOpacity(), 0);
}
}  // namespace
