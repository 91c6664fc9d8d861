// The tool base: creation, the view services without and with a view, and the functions that
// map masks, images and rectangles between canvas and layer.
#include "Tool.h"

#include <gtest/gtest.h>

#include "BVDoc.h"
#include "BVLayer.h"
#include "Channel.h"
#include "TarnholtAssert.h"
#include "support/ToolHarness.h"

namespace {

// A layer of w x h pixels at an offset, every pixel the given value.
wxSharedPtr<CBVLayer> MakeLayer(Point offset, int w, int h, CPixel16 fill = CPixel16(1000, 2000, 3000, 65535)) {
  wxSharedPtr<CBVLayer> layer(new CBVLayer);
  EXPECT_TRUE(layer->m_Bmp.Create(uint32_t(w), uint32_t(h)));
  std::fill_n(layer->m_Bmp.m_pBuffer, layer->m_Bmp.m_nTotalPixel, fill);
  layer->m_ptOffset = offset;
  return layer;
}

TEST(Tool, CreateRefusesAnIconWithoutPixelsAndKeepsAtMost127CharactersOfTheName) {
  CTarnholtImage8 empty, icon;
  ASSERT_TRUE(icon.Create(24, 24));
  CTool tool;
  EXPECT_FALSE(tool.Create(5, nullptr, L"Crop"));
  EXPECT_FALSE(tool.Create(5, &empty, L"Crop"));
  EXPECT_EQ(tool.m_nID, 0u);

  const std::wstring longName(200, L'x');
  ASSERT_TRUE(tool.Create(5, &icon, longName.c_str()));
  EXPECT_EQ(tool.m_nID, 5u);
  EXPECT_EQ(tool.m_pIcon, &icon);
  EXPECT_EQ(std::wstring(tool.m_szName), longName.substr(0, 127));
  EXPECT_EQ(tool.GetToolType(), CPreviewObject::kTool);
  EXPECT_EQ(CPreviewObject().GetToolType(), CPreviewObject::kPlainObject);
}

int g_nAsserts = 0;

TEST(Tool, ServicesWithoutAViewKeepPointsAndRefuseTheCapture) {
  CPreviewObject object;
  EXPECT_EQ(object.ScreenToLogic(Point(7, -3)), Point(7, -3));
  EXPECT_EQ(object.LogicToScreen(Point(7, -3)), Point(7, -3));
  // Nobody would give a capture of an object without a view back: a programming error.
  g_nAsserts = 0;
  const auto previous = tarnholt::SetAssertHandler([](const char*, int, const char*, const char*) { ++g_nAsserts; });
  object.SetMouseCapture();
  tarnholt::SetAssertHandler(previous);
#ifndef NDEBUG
  EXPECT_EQ(g_nAsserts, 1);
#endif
  EXPECT_FALSE(object.IsMouseCapture());
  object.m_bCapture = true;
  object.ReleaseMouseCapture();
  EXPECT_FALSE(object.IsMouseCapture());
  object.SetRedrawFlag();
}

TEST(Tool, MapMaskToLayerReadsTheCanvasAtTheLayerOffset) {
  // Canvas mask 20 x 12, byte = x + 20 * y (distinct everywhere).
  CChannel8 canvas;
  ASSERT_TRUE(canvas.Create(20, 12));
  for (uint32_t y = 0; y < 12; ++y)
    for (uint32_t x = 0; x < 20; ++x) canvas.Set(x, y, uint8_t(x + 20 * y));
  const wxSharedPtr<CBVLayer> layer = MakeLayer(Point(-10, 5), 16, 10);
  CChannel8 out;
  ASSERT_TRUE(CTool::MapMaskToLayer(layer, &out, &canvas));
  ASSERT_EQ(out.m_nWidth, 16u);
  ASSERT_EQ(out.m_nHeight, 10u);
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 16; ++x) {
      const int cx = x - 10, cy = y + 5;
      const int expected = cx >= 0 && cx < 20 && cy < 12 ? cx + 20 * cy : 0;
      ASSERT_EQ(out.Get(uint32_t(x), uint32_t(y)), expected) << x << "," << y;
    }
  }
  // An input without pixels: an all-zero layer mask, and success.
  CChannel8 none, zero;
  ASSERT_TRUE(CTool::MapMaskToLayer(layer, &zero, &none));
  ASSERT_EQ(zero.m_nWidth, 16u);
  EXPECT_TRUE(std::all_of(zero.m_pBuffer, zero.m_pBuffer + 160, [](uint8_t v) { return v == 0; }));
}

TEST(Tool, MapRectToLayerClipsToTheLayerImage) {
  const wxSharedPtr<CBVLayer> layer = MakeLayer(Point(-10, 5), 16, 10);
  struct CASE {
    Rect canvas;
    Rect expected;
  };
  const CASE cases[] = {
      {Rect(-8, 6, 4, 3), Rect(2, 1, 4, 3)},     // inside
      {Rect(-20, 0, 15, 10), Rect(0, 0, 5, 5)},   // over the top-left edges
      {Rect(0, 10, 40, 40), Rect(10, 5, 6, 5)},   // over the bottom-right edges
  };
  for (const CASE& c : cases) EXPECT_EQ(CTool::MapRectToLayer(layer, c.canvas), c.expected);
  // Wholly outside: nothing is left of it.
  for (const Rect outside : {Rect(30, 6, 5, 5), Rect(-8, 40, 5, 5), Rect(-40, -40, 5, 5)}) {
    const Rect r = CTool::MapRectToLayer(layer, outside);
    EXPECT_TRUE(r.width == 0 || r.height == 0) << r.x << "," << r.y << " " << r.width << "x" << r.height;
    EXPECT_GE(r.width, 0);
    EXPECT_GE(r.height, 0);
  }
}

// A canvas-sized image, transparent but for opaque pixels at the given points.
void MakeCanvasImage(CTarnholtImage16* image, int w, int h, std::initializer_list<Point> opaque) {
  ASSERT_TRUE(image->Create(uint32_t(w), uint32_t(h)));
  std::fill_n(image->m_pBuffer, image->m_nTotalPixel, CPixel16(0, 0, 0, 0));
  for (Point p : opaque) image->PutPixel(uint32_t(p.x), uint32_t(p.y), CPixel16(uint16_t(p.x), uint16_t(p.y), 7, 65535));
}

TEST(Tool, CopyMappedImageToLayerGrowsOverOpaquePixelsAndNeverShrinks) {
  struct CASE {
    const char* name;
    std::initializer_list<Point> opaque;
    Rect expected;  // the layer's canvas rectangle afterwards
  };
  // The layer covers (4, 3) to (10, 8) of a 20 x 12 canvas.
  const CASE cases[] = {
      {"inside", {Point(5, 4)}, Rect(4, 3, 6, 5)},
      {"beyond right and bottom", {Point(15, 10)}, Rect(4, 3, 12, 8)},
      {"beyond left and top", {Point(1, 0), Point(6, 6)}, Rect(1, 0, 9, 8)},
      {"fully transparent", {}, Rect(4, 3, 6, 5)},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    const wxSharedPtr<CBVLayer> layer = MakeLayer(Point(4, 3), 6, 5);
    CTarnholtImage16 image;
    MakeCanvasImage(&image, 20, 12, c.opaque);
    ASSERT_TRUE(CTool::CopyMappedImageToLayer(layer, &image));
    EXPECT_EQ(layer->GetRangeRect(), c.expected);
    // Every layer pixel is the image's at the same canvas position.
    for (int y = 0; y < c.expected.height; ++y) {
      for (int x = 0; x < c.expected.width; ++x) {
        const CPixel16 got = layer->m_Bmp.GetPixel(uint32_t(x), uint32_t(y));
        const CPixel16 want = image.GetPixel(uint32_t(x + c.expected.x), uint32_t(y + c.expected.y));
        ASSERT_TRUE(got == want) << x << "," << y;
      }
    }
  }
}

TEST(Tool, CopyMappedImageToLayerKeepsPartsOffTheCanvasTransparent) {
  // A layer hanging over the canvas's left edge keeps its extent; what the canvas-sized image
  // cannot hold becomes transparent.
  const wxSharedPtr<CBVLayer> layer = MakeLayer(Point(-3, 0), 6, 4);
  CTarnholtImage16 image;
  MakeCanvasImage(&image, 10, 4, {Point(2, 2)});
  ASSERT_TRUE(CTool::CopyMappedImageToLayer(layer, &image));
  EXPECT_EQ(layer->GetRangeRect(), Rect(-3, 0, 6, 4));
  EXPECT_EQ(layer->m_Bmp.GetPixel(0, 0).a, 0);
  EXPECT_EQ(layer->m_Bmp.GetPixel(5, 2).a, 65535);
}

class MappedLayerImage : public ToolHarness {};

TEST_F(MappedLayerImage, IsTheLayerPlacedOnTheCanvasOfTheViewDocument) {
  CTarnholtImage16 base;
  ASSERT_TRUE(base.Create(8, 6));
  std::fill_n(base.m_pBuffer, base.m_nTotalPixel, CPixel16(1, 1, 1, 65535));
  ASSERT_EQ(page->m_Doc.AddImageLayer(&base, L"base", -1), 1);
  CTarnholtImage16 small;
  ASSERT_TRUE(small.Create(4, 3));
  std::fill_n(small.m_pBuffer, small.m_nTotalPixel, CPixel16(9, 8, 7, 40000));
  ASSERT_EQ(page->m_Doc.AddImageLayer(&small, L"top", -1), 2);
  const wxSharedPtr<CBVLayer> top = page->m_Doc.GetLayer(1);
  top->m_ptOffset = Point(6, -1);  // hangs over the right and top edges

  CTool tool;
  tool.m_pEditView = view;
  CTarnholtImage16 out;
  ASSERT_TRUE(tool.CreateMappedLayerImage(top, &out));
  ASSERT_EQ(out.m_nWidth, 8u);
  ASSERT_EQ(out.m_nHeight, 6u);
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 8; ++x) {
      const bool covered = x >= 6 && y < 2;
      ASSERT_EQ(out.GetPixel(uint32_t(x), uint32_t(y)).a, covered ? 40000 : 0) << x << "," << y;
    }
  }
  // A layer of another document, and a view without a document.
  EXPECT_FALSE(tool.CreateMappedLayerImage(MakeLayer(Point(0, 0), 2, 2), &out));
  view->m_pDoc = nullptr;
  EXPECT_FALSE(tool.CreateMappedLayerImage(top, &out));
}

}  // namespace
