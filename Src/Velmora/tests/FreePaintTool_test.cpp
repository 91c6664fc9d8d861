// The paint brush on a real edit page of the fake window: the paint and eraser pixels (with
// Shift on a floating layer and on the base layer), updates that repeat to the same pixels, the
// colour kept in the settings and the colour picker's OK and Cancel.
#include "FreePaintTool.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/defs.h>

#include "ColorPickerDlg.h"
#include "GlobalData.h"
#include "ToolManagement.h"
#include "support/PaintToolTestSupport.h"

namespace {

constexpr CPixel16 kGrey(30000, 30000, 30000, 65535);
constexpr CPixel16 kClear(0, 0, 0, 0);
constexpr CPixel16 kWhite(65535, 65535, 65535, 65535);

class FreePaintToolTest : public PaintToolTest {
 protected:
  static void StoreColor(CPixel16 c) {
    ASSERT_TRUE(g_Data.WriteProfileInt(L"FreePaintTool", L"R", c.r, true));
    ASSERT_TRUE(g_Data.WriteProfileInt(L"FreePaintTool", L"G", c.g, true));
    ASSERT_TRUE(g_Data.WriteProfileInt(L"FreePaintTool", L"B", c.b, true));
  }
  static CPixel16 StoredColor() {
    return CPixel16(uint16_t(g_Data.GetProfileInt(L"FreePaintTool", L"R", -1, true)),
                    uint16_t(g_Data.GetProfileInt(L"FreePaintTool", L"G", -1, true)),
                    uint16_t(g_Data.GetProfileInt(L"FreePaintTool", L"B", -1, true)), 65535);
  }
  // The colour picker's next run ends with button, the colour set to chosen first.
  void AnswerPicker(unsigned int button, CPixel16 chosen) {
    wnd.m_fnModalPass = [this, button, chosen] {
      auto* dialog = static_cast<CColorPickerDlg*>(wnd.GetPopups().back());
      dialog->m_pxColor = chosen;
      dialog->SendMessage(SPM_BTNCLICKED, button, 0, nullptr);
    };
  }
  static CPixel8 SRGB(CPixel16 c) {
    CPixel8 out;
    CColorSpace::PixelToSRGB8(&c, &out, 1);
    out.a = 255;
    return out;
  }
  CPixel8 SwatchCentre() {
    const CTarnholtImage8& icon = tool.m_Panel.GetItem(CFreePaintTool::kColorItem)->imgIcon;
    return icon.GetPixel(12, 12);
  }

  CFreePaintTool& tool = g_Tools.m_FreePaintTool;
};

TEST_F(FreePaintToolTest, PaintAndEraserPixelsAtACoverage) {
  const struct {
    const char* what;
    bool floating, shift;
    CPixel16 under, colour;
    uint8_t f;
    CPixel16 want;
    int cursor;
  } cases[] = {
      // Full coverage gives 255 x 256 of alpha on a transparent pixel.
      {"white on transparent", true, false, kClear, kWhite, 255, CPixel16(65535, 65535, 65535, 65280), 19},
      {"a colour at 128 on grey", false, false, kGrey, CPixel16(1000, 20000, 65535, 65535), 128,
       CPixel16((30000 * 127 + 1000 * 128) / 255, (30000 * 127 + 20000 * 128) / 255,
                (30000 * 127 + 65535 * 128) / 255, 65535),
       19},
      {"eraser at 128", true, true, kGrey, kWhite, 128, CPixel16(30000, 30000, 30000, 65535 * 127 / 255), 24},
      {"eraser at full coverage", true, true, kGrey, kWhite, 255, CPixel16(30000, 30000, 30000, 0), 24},
      // The base layer has no opacity to take: Shift there still paints.
      {"Shift on the base layer", false, true, kGrey, kWhite, 128,
       CPixel16(uint16_t((30000 * 127 + 65535 * 128) / 255), uint16_t((30000 * 127 + 65535 * 128) / 255),
                uint16_t((30000 * 127 + 65535 * 128) / 255), 65535),
       19},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    AddLayer(Size(30, 20), c.floating ? kGrey : c.under);
    if (c.floating) AddLayer(Size(30, 20), c.under);
    Opened();
    StoreColor(c.colour);
    ASSERT_TRUE(Enter(tool));
    if (c.shift) KeyDown(WXK_SHIFT);
    EXPECT_EQ(tool.m_nCursor, c.cursor);
    // Every pixel the 5 x 5 mask reaches gets exactly f, however many segments pass over it.
    SetMask(tool, 5, [&](int, int) { return c.f; });
    const int layer = c.floating ? 1 : 0;
    Press(At(Point(10, 10)));
    EXPECT_EQ(Pixel(layer, 10, 10), c.want);
    for (int i = 0; i < 6; ++i) Move(At(Point(i % 2 ? 10 : 12, 10)));
    Release(At(Point(10, 10)));
    EXPECT_EQ(Pixel(layer, 10, 10), c.want);
    EXPECT_EQ(Pixel(layer, 11, 10), c.want);
    if (c.shift) KeyUp(WXK_SHIFT);
    EXPECT_EQ(tool.m_nCursor, 19);
    EXPECT_FALSE(tool.m_bEraser);
  }
}

TEST_F(FreePaintToolTest, RepeatedUpdatesGiveTheSamePixels) {
  for (const bool eraser : {false, true}) {
    SCOPED_TRACE(eraser);
    TearDown();
    SetUp();
    AddLayer(Size(50, 40), kGrey);
    AddLayer(Size(50, 40), kClear);
    for (uint32_t i = 0; i < Layer(1).m_Bmp.m_nTotalPixel; ++i)
      Layer(1).m_Bmp.m_pBuffer[i] = CPixel16(uint16_t(i * 97), uint16_t(i * 331), uint16_t(i * 7), uint16_t(i * 1009));
    Opened();
    StoreColor(CPixel16(5000, 40000, 20000, 65535));
    ASSERT_TRUE(Enter(tool));
    if (eraser) KeyDown(WXK_SHIFT);
    tool.m_Brush.m_nSize = 9;
    tool.m_Brush.m_nSoftness = 90;
    tool.m_Brush.m_nOpacity = 70;
    tool.m_Brush.UpdateBrush();
    Press(At(Point(10, 10)));
    Move(At(Point(30, 25)));
    Move(At(Point(12, 30)));
    const std::vector<CPixel16> once = Pixels(Layer(1));
    for (int i = 0; i < 3; ++i) tool.OnUpdateImage();
    EXPECT_EQ(Pixels(Layer(1)), once);
    Release(At(Point(12, 30)));
    if (eraser) KeyUp(WXK_SHIFT);
  }
}

TEST_F(FreePaintToolTest, TheColourComesFromTheSettingsAndThePickerAndACancelKeepsIt) {
  AddLayer(Size(40, 30), kGrey);
  Opened();
  const CPixel16 stored(2000, 30000, 60000, 65535), chosen(64000, 1000, 9000, 65535);
  StoreColor(stored);
  ASSERT_TRUE(Enter(tool));
  EXPECT_EQ(tool.m_Color, stored);
  EXPECT_EQ(SwatchCentre(), SRGB(stored));

  AnswerPicker(CDialogSprite::kIdCancel, chosen);
  PanelClick(tool, CFreePaintTool::kColorItem);
  EXPECT_EQ(tool.m_Color, stored);
  EXPECT_EQ(SwatchCentre(), SRGB(stored));

  AnswerPicker(CDialogSprite::kIdOK, chosen);
  PanelClick(tool, CFreePaintTool::kColorItem);
  wnd.m_fnModalPass = nullptr;
  EXPECT_EQ(tool.m_Color, chosen);
  EXPECT_EQ(SwatchCentre(), SRGB(chosen));
  // The swatch's frame.
  const CTarnholtImage8& icon = tool.m_Panel.GetItem(CFreePaintTool::kColorItem)->imgIcon;
  ASSERT_EQ(icon.m_nWidth, 24u);
  const CPixel8 frame = icon.GetPixel(0, 12);
  EXPECT_NEAR(frame.r, 230, 2);
  EXPECT_NEAR(frame.g, 230, 2);
  EXPECT_NEAR(frame.b, 230, 2);
  // The picked colour paints and is kept for the next run.
  SetMask(tool, 5, [](int, int) { return uint8_t(255); });
  Press(At(Point(20, 15)));
  Release(At(Point(20, 15)));
  EXPECT_EQ(Pixel(0, 20, 15), chosen);
  Leave();
  EXPECT_EQ(StoredColor(), chosen);
}

// A stroke across the canvas edge paints up to the edge, begun beside the picture or ending
// there; one that passes wholly beside it paints nothing.
TEST_F(FreePaintToolTest, AStrokeAcrossTheCanvasEdgeReachesTheEdge) {
  const struct {
    const char* what;
    std::vector<Point> points;
    std::vector<Point> painted, untouched;
  } cases[] = {
      {"begun beside", {Point(-12, 20), Point(10, 20)}, {Point(0, 20), Point(5, 20), Point(10, 20)}, {Point(12, 20)}},
      {"ended beside", {Point(50, 20), Point(75, 20)}, {Point(50, 20), Point(59, 20)}, {Point(48, 20)}},
      {"wholly beside", {Point(-20, 5), Point(-20, 35)}, {}, {Point(0, 5), Point(0, 20), Point(0, 35)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    AddLayer(Size(60, 40), kGrey);
    Opened();
    StoreColor(kWhite);
    ASSERT_TRUE(Enter(tool));
    SetMask(tool, 3, [](int, int) { return uint8_t(255); });
    // The view shows the canvas with room beside it for the points off it.
    const Rect show = view->GetRectShow();
    for (const Point& p : c.points) ASSERT_TRUE(Rect(0, 0, show.width, show.height).Contains(At(p))) << p.x;
    Stroke(c.points);
    for (const Point& p : c.painted) EXPECT_EQ(Pixel(0, p.x, p.y), kWhite) << p.x << "," << p.y;
    for (const Point& p : c.untouched) EXPECT_EQ(Pixel(0, p.x, p.y), kGrey) << p.x << "," << p.y;
  }
}

TEST_F(FreePaintToolTest, AStrokeIsOneRectangleStepOfTheLayer) {
  AddLayer(Size(60, 40), kGrey);
  AddLayer(Size(30, 20), kGrey, Point(20, 10));
  Opened();
  ASSERT_TRUE(Enter(tool));
  const size_t before = Steps().size();
  const std::vector<CPixel16> opened = Pixels(Layer(1));
  Stroke({Point(25, 15), Point(40, 20), Point(45, 25)});
  ASSERT_EQ(Steps().size(), before + 1);
  const HIS_HEAD& step = Steps().back();
  EXPECT_EQ(step.nType, HIS_HEAD::kLayerRect);
  EXPECT_EQ(step.nKind, 16);
  EXPECT_EQ(step.Label(), Str(L"hisFreePaint"));
  // The rectangle is in the layer's pixels and covers every changed one.
  const Rect rect = step.GetRect();
  const std::vector<CPixel16> painted = Pixels(Layer(1));
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x)
      if (painted[size_t(y * 30 + x)] != opened[size_t(y * 30 + x)]) {
        ASSERT_TRUE(rect.Contains(x, y)) << x << "," << y;
      }
  // Undo and redo through the history, whose layer records keep 12 bits of luma and 10 of each
  // colour difference: the redone pixels come back within that.
  ASSERT_TRUE(page->m_History.Restore(int(before) - 1, false));
  EXPECT_EQ(Pixels(Layer(1)), opened);
  ASSERT_TRUE(page->m_History.Restore(int(before), false));
  const std::vector<CPixel16> redone = Pixels(Layer(1));
  for (size_t i = 0; i < redone.size(); ++i) {
    ASSERT_NEAR(redone[i].r, painted[i].r, 64) << i;
    ASSERT_NEAR(redone[i].g, painted[i].g, 64) << i;
    ASSERT_NEAR(redone[i].b, painted[i].b, 64) << i;
  }
}

}  // namespace
