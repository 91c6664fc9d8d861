// The graphic-background arithmetic: the pattern picture of each style (coinciding points
// included), the pinned drag, the offset box, and the preview against what OK builds, with
// and without a shadow reaching past the canvas.
#include "GraphicBackDlg.h"

#include <gtest/gtest.h>

namespace {

constexpr CPixel8 kWhite(255, 255, 255, 255), kBlack(0, 0, 0, 255);

TEST(GraphicPattern, EachStyleBetweenItsPoints) {
  const struct {
    const char* name;
    int style;
    Point p0, p1;
    Point at;
    uint8_t expected;  // grey from white (colour 0) to black (colour 1)
  } kCases[] = {
      {"plain", kGraphicPlain, {50, 50}, {0, 0}, {9, 9}, 255},
      {"linear at point 0", kGraphicLinear, {50, 0}, {50, 100}, {5, 0}, 255},
      {"linear halfway, truncated", kGraphicLinear, {50, 0}, {50, 100}, {2, 5}, 127},
      {"linear near point 1", kGraphicLinear, {50, 0}, {50, 100}, {5, 9}, 25},
      {"linear before point 0 clamps", kGraphicLinear, {50, 50}, {50, 100}, {5, 0}, 255},
      {"radial at the centre", kGraphicRadial, {50, 50}, {100, 100}, {5, 5}, 255},
      {"radial past the radius", kGraphicRadial, {50, 50}, {100, 100}, {0, 0}, 0},
      {"mirrored at point 0", kGraphicMirrored, {50, 50}, {50, 100}, {5, 5}, 255},
      {"mirrored the other way", kGraphicMirrored, {50, 50}, {50, 100}, {5, 0}, 0},
      {"linear, coinciding points: colour 0", kGraphicLinear, {30, 30}, {30, 30}, {9, 0}, 255},
      {"mirrored, coinciding points: colour 0", kGraphicMirrored, {30, 30}, {30, 30}, {9, 0}, 255},
      {"radial, coinciding points: colour 1", kGraphicRadial, {30, 30}, {30, 30}, {9, 0}, 0},
  };
  const CPixel8 colors[2] = {kWhite, kBlack};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    CTarnholtImage8 picture;
    ASSERT_TRUE(picture.Create(10, 10));
    std::fill(picture.m_pBuffer, picture.m_pBuffer + picture.m_nTotalPixel, CPixel8(1, 2, 3, 77));
    const Point points[2] = {c.p0, c.p1};
    PaintGraphicPattern(&picture, c.style, points, colors);
    EXPECT_EQ(picture.GetPixel(uint32_t(c.at.x), uint32_t(c.at.y)), CPixel8(c.expected, c.expected, c.expected, 77));
  }
}

TEST(GraphicPattern, PictureTakesTheCanvasShape) {
  const Rect frame(10, 20, 140, 90);  // 100 x 50 inside the margin
  const struct {
    Size canvas;
    Rect expected;
  } kCases[] = {
      {{200, 100}, {30, 40, 100, 50}},  // same shape
      {{400, 100}, {30, 52, 100, 25}},  // wider: lower, 12 above and 13 below
      {{100, 100}, {55, 40, 50, 50}},   // square: narrower, half the cut on the left
      {{3, 1}, {30, 48, 100, 33}},      // truncation gives the odd pixel to the bottom
  };
  for (const auto& c : kCases)
    EXPECT_EQ(GraphicPatternRect(frame, c.canvas), c.expected) << c.canvas.width << "x" << c.canvas.height;
}

TEST(GraphicPattern, DragIsPinnedToThePicture) {
  const Rect pattern(10, 20, 50, 40);
  const struct {
    Point mouse, expected;
  } kCases[] = {
      {{35, 40}, {50, 50}}, {{10, 20}, {0, 0}},     {{59, 59}, {98, 97}},
      {{60, 60}, {100, 100}}, {{-100, 500}, {0, 100}}, {{900, -3}, {100, 0}},
  };
  for (const auto& c : kCases) EXPECT_EQ(GraphicPointAt(c.mouse, pattern), c.expected) << c.mouse.x << "," << c.mouse.y;
}

TEST(GraphicPattern, OffsetBoxClicksStayWithin33) {
  const Rect box = ShadowBoxIn(Rect(18, 486, 90, 81));
  EXPECT_EQ(box, Rect(30, 493, 66, 66));
  EXPECT_EQ(ShadowOffsetAt({63, 526}, box), Point(0, 0));
  EXPECT_EQ(ShadowOffsetAt(box.GetTopLeft(), box), Point(-33, -33));
  EXPECT_EQ(ShadowOffsetAt({box.LastCol(), box.LastRow()}, box), Point(32, 32));
  for (int y = box.y; y < box.GetBottom(); ++y)
    for (int x = box.x; x < box.GetRight(); ++x) {
      const Point o = ShadowOffsetAt({x, y}, box);
      ASSERT_TRUE(o.x >= -33 && o.x <= 33 && o.y >= -33 && o.y <= 33) << x << "," << y;
    }
}

// The layer laid over the background at its place, as the document shows it.
void LayOver(CTarnholtImage16& out, const CTarnholtImage16& background, const CTarnholtImage16& layer, Point at) {
  ASSERT_TRUE(out.DuplicateFrom(&background));
  for (uint32_t y = 0; y < out.m_nHeight; ++y)
    for (uint32_t x = 0; x < out.m_nWidth; ++x) {
      const CPixel16 l = layer.GetPixelWithNull(int(x) - at.x, int(y) - at.y);
      CPixel16& t = *out.GetBuffer(x, y);
      const uint32_t a = l.a, rest = 65535u - a;
      t.r = uint16_t((l.r * a + t.r * rest) / 65535u);
      t.g = uint16_t((l.g * a + t.g * rest) / 65535u);
      t.b = uint16_t((l.b * a + t.b * rest) / 65535u);
    }
}

class GraphicCompose : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(background.Create(8, 6));
    ASSERT_TRUE(object.Create(8, 6));
    for (uint32_t y = 0; y < 6; ++y)
      for (uint32_t x = 0; x < 8; ++x) {
        *background.GetBuffer(x, y) = CPixel16(uint16_t(8000 * x), uint16_t(9000 * y), 40000);
        const bool inside = x >= 1 && x < 4 && y >= 2 && y < 5;
        *object.GetBuffer(x, y) = CPixel16(50000, 1000, uint16_t(3000 * x), inside ? 65535 : 0);
      }
    // A shadow reaching past the left and bottom edges of the canvas.
    ASSERT_TRUE(shadow.Create(5, 4));
    for (uint32_t i = 0; i < shadow.m_nTotalPixel; ++i) shadow.m_pBuffer[i] = CPixel16(0, 0, 0, uint16_t(7000 * i));
  }
  CTarnholtImage16 background, object, shadow;
};

TEST_F(GraphicCompose, PreviewMatchesTheBuiltLayerWithAShadow) {
  const Rect rcObject(0, 0, 8, 6), rcShadow(-1, 3, 5, 4);
  const Rect rcUnion = Rect(rcObject).Union(rcShadow);
  ASSERT_EQ(rcUnion, Rect(-1, 0, 9, 7));
  CTarnholtImage16 preview, layer;
  ASSERT_TRUE(ComposeGraphicPreview(&preview, background, &shadow, rcShadow.GetTopLeft(), object, {0, 0}));
  ASSERT_TRUE(BuildGraphicObjectLayer(&layer, object, rcObject, shadow, rcShadow, rcUnion));
  ASSERT_EQ(layer.m_nWidth, 9u);
  ASSERT_EQ(layer.m_nHeight, 7u);
  // Shadow alone where the object is clear, the object alone where it is opaque.
  EXPECT_EQ(layer.GetPixel(0, 6), shadow.GetPixel(0, 3));
  EXPECT_EQ(layer.GetPixel(2, 4), object.GetPixel(1, 4));
  EXPECT_EQ(layer.GetPixel(8, 0), CPixel16(0, 0, 0, 0));
  CTarnholtImage16 shown;
  LayOver(shown, background, layer, rcUnion.GetTopLeft());
  for (uint32_t i = 0; i < preview.m_nTotalPixel; ++i) ASSERT_EQ(preview.m_pBuffer[i], shown.m_pBuffer[i]) << i;
  // The shadow did darken the canvas somewhere the object leaves clear.
  EXPECT_LT(preview.GetPixel(0, 5).g, background.GetPixel(0, 5).g);
}

TEST_F(GraphicCompose, PreviewMatchesTheObjectAloneWithoutAShadow) {
  CTarnholtImage16 preview;
  ASSERT_TRUE(ComposeGraphicPreview(&preview, background, nullptr, {}, object, {0, 0}));
  CTarnholtImage16 shown;
  LayOver(shown, background, object, {0, 0});
  for (uint32_t i = 0; i < preview.m_nTotalPixel; ++i) ASSERT_EQ(preview.m_pBuffer[i], shown.m_pBuffer[i]) << i;
  EXPECT_EQ(preview.GetPixel(0, 0), background.GetPixel(0, 0));
  EXPECT_EQ(preview.GetPixel(2, 3), CPixel16(50000, 1000, 6000, 65535));
}

TEST_F(GraphicCompose, HalfCoveredObjectMixesOverTheShadow) {
  CTarnholtImage16 half, layer;
  ASSERT_TRUE(half.Create(1, 1));
  half.m_pBuffer[0] = CPixel16(65535, 65535, 65535, 32768);
  CTarnholtImage16 dark;
  ASSERT_TRUE(dark.Create(1, 1));
  dark.m_pBuffer[0] = CPixel16(0, 0, 0, 65535);
  ASSERT_TRUE(BuildGraphicObjectLayer(&layer, half, {0, 0, 1, 1}, dark, {0, 0, 1, 1}, {0, 0, 1, 1}));
  EXPECT_EQ(layer.m_pBuffer[0], CPixel16(32768, 32768, 32768, 49151));
}

}  // namespace
