// The edit view's composition read back from its view image and canvas: layers skipped or
// weighed by alpha and opacity, the edge rule, the checkerboard, the blend modes, nearest and
// 2 x 2 sampling against a plain per-pixel compositor, wide displays and layers; the selection
// outline and its stripes; the histogram, the thumbnail, the scroll bars, the ratio commands,
// the wheel lock, the overlay's exclusive-or and the automatic scrolling by the render clock.
#include <cmath>
#include <functional>
#include <string>

#include "BlendPixel.h"
#include "support/EditViewTestSupport.h"

namespace {
constexpr uint16_t kFull = 0xFFFF;

void ExpectSame(CPixel8 got, CPixel8 want, const std::string& where) {
  EXPECT_EQ(got.r, want.r) << where;
  EXPECT_EQ(got.g, want.g) << where;
  EXPECT_EQ(got.b, want.b) << where;
  EXPECT_EQ(got.a, want.a) << where;
}

CPixel16 Checker(int x, int y) {
  const uint16_t v = (x / 8 + y / 8) % 2 ? 0xA0A0 : 0xF0F0;
  return CPixel16(v, v, v, kFull);
}

// Distinct colours that vary across a layer, with full alpha.
CPixel16 Gradient(uint32_t x, uint32_t y) {
  return CPixel16(uint16_t(x * 1311 % 65536), uint16_t(y * 2621 % 65536), uint16_t((x + y) * 977 % 65536), kFull);
}

// A plain compositor: for each display pixel and each visible layer in turn, the layer pixel
// under its source position (the first layer row also serves the row just above it), taken
// alone when zoomed in or as the mean of a 2 x 2 block when zoomed out, blended by the layer's
// mode and weighed by its alpha and opacity over the checkerboard.
void ReferenceComposite(CBVDoc& doc, Rect src, Rect draw, double ratio, CTarnholtImage8* shown) {
  CTarnholtImage16 out;
  EXPECT_TRUE(out.Create(uint32_t(draw.width), uint32_t(draw.height)));
  for (int j = 0; j < draw.height; ++j) {
    for (int i = 0; i < draw.width; ++i) {
      CPixel16 c = Checker(i, j);
      for (const wxSharedPtr<CBVLayer>& layer : doc.m_rgpLayers) {
        const CTarnholtImage16& bmp = layer->m_Bmp;
        if (!layer->m_bVisible || !bmp.m_pBuffer) continue;
        const double px = src.x + double(int64_t(i) * src.width) / draw.width - layer->m_ptOffset.x;
        const double py = src.y + double(int64_t(j) * src.height) / draw.height - layer->m_ptOffset.y;
        if (px < 0 || py <= -1) continue;
        const int lw = int(bmp.m_nWidth), lh = int(bmp.m_nHeight);
        const int c0 = int(std::floor(px)), r0 = py < 0 ? 0 : int(std::floor(py));
        if (c0 >= lw || r0 >= lh) continue;
        const int c1 = std::min(c0 + 1, lw - 1), r1 = py < 0 ? 0 : std::min(r0 + 1, lh - 1);
        CPixel16 s;
        uint32_t a;
        if (ratio >= 1) {
          s = bmp.GetPixel(uint32_t(c0), uint32_t(r0));
          a = (s.a >> 8) * layer->m_nOpacity / 255u;
        } else {
          const CPixel16 p[4] = {bmp.GetPixel(c0, r0), bmp.GetPixel(c1, r0), bmp.GetPixel(c0, r1), bmp.GetPixel(c1, r1)};
          const auto mean = [&p](uint16_t CPixel16::*ch) {
            return uint16_t((p[0].*ch + p[1].*ch + p[2].*ch + p[3].*ch) / 4);
          };
          s = CPixel16(mean(&CPixel16::r), mean(&CPixel16::g), mean(&CPixel16::b), mean(&CPixel16::a));
          a = uint32_t(s.a) * layer->m_nOpacity / 65535u;
        }
        CPixel16 o;
        BlendPixel(&c, &s, &o, layer->m_nBlendMode);
        const auto mix = [a](int base, int over) { return uint16_t(base + (over - base) * int(a) / 255); };
        c = CPixel16(mix(c.r, o.r), mix(c.g, o.g), mix(c.b, o.b), c.a);
      }
      out.PutPixel(uint32_t(i), uint32_t(j), c);
    }
  }
  EXPECT_TRUE(out.To8Bit(shown, 1));
}

class EditViewCompositeTest : public EditViewTest {
 protected:
  // The composite equals the reference pixel for pixel.
  void ExpectReference(const std::string& where) {
    CTarnholtImage8 want;
    ReferenceComposite(doc, view.GetRectSrc(), view.GetRectDraw(), view.GetRatio(), &want);
    ASSERT_EQ(view.m_BmpView.m_nWidth, want.m_nWidth) << where;
    ASSERT_EQ(view.m_BmpView.m_nHeight, want.m_nHeight) << where;
    int wrong = 0;
    for (uint32_t y = 0; y < want.m_nHeight; ++y)
      for (uint32_t x = 0; x < want.m_nWidth; ++x)
        if (!(view.m_BmpView.GetPixel(x, y) == want.GetPixel(x, y)) && ++wrong <= 3)
          ADD_FAILURE() << where << " differs at " << x << "," << y;
    EXPECT_EQ(wrong, 0) << where;
  }
};

// ---- Composition

TEST_F(EditViewCompositeTest, LayersThatAddNothingLeaveTheCompositeUnchangedAndOpaque) {
  AddLayer(20, 20, Gradient);
  CBVLayer* top = AddLayer(10, 10, Solid(CPixel16(kFull, 0, 0, kFull)), Point(3, 3));
  Make();
  const struct {
    const char* what;
    uint16_t alpha;
    uint8_t opacity;
    bool visible;
    bool empty;
  } cases[] = {
      {"alpha 0", 0, 255, true, false},
      {"opacity 0", kFull, 0, true, false},
      {"hidden", kFull, 255, false, false},
      {"no pixels", kFull, 255, true, true},
  };
  for (const auto& c : cases) {
    top->m_Bmp.Create(10, 10);
    std::fill_n(top->m_Bmp.m_pBuffer, top->m_Bmp.m_nTotalPixel, CPixel16(kFull, 0, 0, c.alpha));
    if (c.empty) top->m_Bmp.Free();
    top->m_nOpacity = c.opacity;
    top->m_bVisible = c.visible;
    view.UpdateView();
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 20; ++x)
        ExpectSame(Shown(x, y), Screen(Gradient(uint32_t(x), uint32_t(y))), std::string(c.what) + " " +
                                                                                std::to_string(x) + "," + std::to_string(y));
  }
  // A transparent base layer shows the checkerboard, still opaque: 8 x 8 squares from a light one.
  std::fill_n(doc.GetLayer(0)->m_Bmp.m_pBuffer, 400, CPixel16(kFull, kFull, kFull, 0));
  view.UpdateView();
  const CPixel8 light = Screen(CPixel16(0xF0F0, 0xF0F0, 0xF0F0, kFull));
  const CPixel8 dark = Screen(CPixel16(0xA0A0, 0xA0A0, 0xA0A0, kFull));
  const struct {
    int x, y;
    CPixel8 want;
  } squares[] = {{0, 0, light}, {7, 7, light}, {8, 0, dark}, {0, 8, dark}, {8, 8, light}, {16, 3, light}, {19, 8, dark}};
  for (const auto& s : squares) ExpectSame(Shown(s.x, s.y), s.want, std::to_string(s.x) + "," + std::to_string(s.y));
}

TEST_F(EditViewCompositeTest, ALayerEdgeShowsItsFirstRowJustAboveButNothingJustLeft) {
  const CPixel16 blue(0, 0, kFull, kFull), red(kFull, 0, 0, kFull);
  AddLayer(20, 20, Solid(blue));
  AddLayer(4, 4, Solid(red), Point(4, 4));
  Make();
  ASSERT_TRUE(view.SetRatio(2.0));
  ASSERT_EQ(view.GetRectSrc(), Rect(0, 0, 20, 20));
  // Display pixel 2k shows source k; 7 lies half a pixel before the layer's edge, 6 a whole one.
  const struct {
    int x, y;
    CPixel16 want;
  } cases[] = {{9, 7, red}, {7, 9, blue}, {7, 7, blue}, {9, 6, blue}, {8, 8, red}, {15, 15, red}, {16, 9, blue}};
  for (const auto& c : cases) ExpectSame(Shown(c.x, c.y), Screen(c.want), std::to_string(c.x) + "," + std::to_string(c.y));
}

TEST_F(EditViewCompositeTest, EveryBlendModeGivesItsColourThroughTheComposite) {
  AddLayer(8, 8, Gradient);
  CBVLayer* top = AddLayer(8, 8, [](uint32_t x, uint32_t y) {
    return CPixel16(uint16_t(60000 - x * 4000), uint16_t(9000 + y * 6000), uint16_t(30000 + x * y * 300), kFull);
  });
  Make();
  for (const int mode : {BLEND_NORMAL, BLEND_DARKEN, BLEND_LIGHTEN, BLEND_MULTIPLY, BLEND_SCREEN, BLEND_OVERLAY,
                         BLEND_HARDLIGHT, BLEND_SOFTLIGHT, BLEND_DIFFERENCE}) {
    top->m_nBlendMode = uint8_t(mode);
    view.UpdateView();
    for (uint32_t y = 0; y < 8; ++y) {
      for (uint32_t x = 0; x < 8; ++x) {
        CPixel16 base = doc.GetLayer(0)->m_Bmp.GetPixel(x, y), over = top->m_Bmp.GetPixel(x, y), o;
        o = base;
        BlendPixel(&base, &over, &o, mode);
        o.a = kFull;
        ExpectSame(Shown(int(x), int(y)), Screen(o), "mode " + std::to_string(mode));
      }
    }
  }
}

TEST_F(EditViewCompositeTest, ZoomedInTakesOnePixelAndZoomedOutTheMeanOfFour) {
  const CPixel16 p[4] = {CPixel16(4000, 8000, 12000, kFull), CPixel16(8000, 0, 4000, kFull),
                         CPixel16(0, 4000, 0, kFull), CPixel16(20000, 400, 8, kFull)};
  AddLayer(4, 2, [&p](uint32_t x, uint32_t y) { return p[(x % 2) + 2 * y]; });
  Make();
  ASSERT_TRUE(view.SetRatio(0.5));
  ASSERT_EQ(view.GetRectDraw().width, 2);
  ExpectSame(Shown(0, 0), Screen(CPixel16(8000, 3100, 4002, kFull)), "mean");
  ASSERT_TRUE(view.SetRatio(2.0));
  for (int i = 0; i < 4; ++i) ExpectSame(Shown(2 * (i % 2) + 1, 2 * (i / 2) + 1), Screen(p[i]), "nearest");
}

TEST_F(EditViewCompositeTest, AgreesWithAPlainCompositorAtEveryKindOfRatio) {
  AddLayer(50, 40, Gradient);
  AddLayer(20, 15, [](uint32_t x, uint32_t y) { return CPixel16(uint16_t(50000 - x * 999), 40000, uint16_t(y * 3000), uint16_t(x * 3400)); },
           Point(-5, 30), BLEND_MULTIPLY, 128);
  AddLayer(30, 25, [](uint32_t x, uint32_t y) { return CPixel16(uint16_t(y * 2500), uint16_t(x * 2000), 20000, uint16_t(65535 - y * 2000)); },
           Point(25, -3), BLEND_SCREEN, 200);
  Make();
  for (const double ratio : {0.1, 0.333333, 1.0, 2.0, 20.0}) {
    for (const Point at : {Point(0, 0), Point(7, 5), Point(44, 36)}) {
      view.SetRatio(ratio);
      view.CaculateRect(at);
      ExpectReference("ratio " + std::to_string(ratio) + " at " + std::to_string(at.x) + "," + std::to_string(at.y));
    }
  }
}

// Scrolling moves what is shown where it can; every place must still show what a composition
// of its own would, whatever the step, the ratio and the layers' transparency.
TEST_F(EditViewCompositeTest, ScrolledPicturesMatchTheirOwnComposition) {
  AddLayer(300, 240, [](uint32_t x, uint32_t y) {
    return CPixel16(uint16_t(x * 211), uint16_t(y * 263), uint16_t((x ^ y) * 97), uint16_t(x % 3 ? kFull : y * 250));
  });
  AddLayer(90, 70, [](uint32_t x, uint32_t y) { return CPixel16(uint16_t(50000 - x * 500), 30000, uint16_t(y * 900), uint16_t(x * 700)); },
           Point(40, 50), BLEND_MULTIPLY, 160);
  AddLayer(120, 60, Solid(CPixel16(9000, 52000, 20000, 40000)), Point(170, 150), BLEND_SCREEN, 200);
  Make();
  for (const double ratio : {0.25, 0.5, 0.666667, 1.0, 2.0, 3.0, 4.0}) {
    ASSERT_TRUE(view.SetRatio(ratio) || ratio == view.GetRatio());
    view.CaculateRect(Point(0, 0));
    // The render pass takes the document's mark: from here on nothing changes.
    clock.Render(parent);
    wnd.DeliverAll();
    ASSERT_FALSE(doc.m_bChanged);
    const int step = int(16 / ratio);
    // Scroll-bar steps, small moves (16 rows at 3 is 48 display rows, whose new bands cross
    // checkerboard rows within one source row), a whole picture, back to the corner and
    // against the far edges.
    const Point moves[] = {{step, 0}, {0, step}, {step, step}, {-step, 0}, {1, 0}, {0, 3}, {0, 16}, {2 * step, -step},
                           {200, 160}, {-7, -5}, {1000, 1000}, {-1000, 0}, {0, -1000}};
    for (const Point move : moves) {
      const Point from = view.GetRectSrc().GetTopLeft();
      view.CaculateRect(from + move);
      ExpectReference("ratio " + std::to_string(ratio) + " from " + std::to_string(from.x) + "," +
                      std::to_string(from.y) + " by " + std::to_string(move.x) + "," + std::to_string(move.y));
    }
  }
}

// Each change reaches the screen through the document's mark and the render pass, also when a
// scroll comes between the change and that pass.
TEST_F(EditViewCompositeTest, ChangesAfterAComposedPictureShow) {
  CBVLayer* base = AddLayer(300, 200, Gradient);
  CBVLayer* top = AddLayer(60, 50, Solid(CPixel16(kFull, 0, 0, 50000)), Point(30, 40), BLEND_NORMAL, 200);
  Make();
  ASSERT_TRUE(view.SetRatio(1.0));
  const struct {
    const char* what;
    std::function<void()> change;
  } changes[] = {
      {"paint on the base", [&] { std::fill_n(base->m_Bmp.GetBuffer(20, 30), 100, CPixel16(0, kFull, 0, kFull)); }},
      {"paint on the top layer", [&] { top->m_Bmp.PutPixel(5, 5, CPixel16(0, 0, kFull, kFull)); }},
      {"hide a layer", [&] { top->m_bVisible = false; }},
      {"show it again, multiplied", [&] {
         top->m_bVisible = true;
         top->m_nBlendMode = BLEND_MULTIPLY;
       }},
      {"opacity", [&] { top->m_nOpacity = 90; }},
      {"move the layer", [&] { top->m_ptOffset = Point(50, 20); }},
      {"a new layer", [&] {
         CTarnholtImage16 image;
         ASSERT_TRUE(image.Create(40, 40));
         std::fill_n(image.m_pBuffer, image.m_nTotalPixel, CPixel16(kFull, kFull, 0, kFull));
         ASSERT_GT(doc.AddImageLayer(&image, L"new", -1), 0);
       }},
      {"delete it", [&] { doc.DeleteLayer(2); }},
  };
  // The scroll-bar step comes never, before the render pass, or between the pass and the
  // delivery of what it posted.
  const struct {
    const char* what;
    bool beforePass, beforeDelivery;
  } scrolls[] = {{"no scroll", false, false}, {"scrolled before the pass", true, false},
                 {"scrolled before the delivery", false, true}};
  for (const auto& scroll : scrolls) {
    for (const auto& c : changes) {
      view.CaculateRect(Point(0, 0));
      clock.Render(parent);
      wnd.DeliverAll();
      c.change();
      doc.SetContentChangedFlag();
      if (scroll.beforePass) {
        // The mark is still set: the scroll itself composes again.
        view.CaculateRect(Point(16, 0));
        ExpectReference(std::string(c.what) + ", right after the scroll");
      }
      clock.Render(parent);
      if (scroll.beforeDelivery) view.CaculateRect(Point(16, 0));
      wnd.DeliverAll();
      ExpectReference(std::string(c.what) + ", " + scroll.what);
    }
  }
}

TEST_F(EditViewCompositeTest, WideDisplaysAndVeryWideLayersCompose) {
  // 40000 columns need indices past 16 bits, a 5000-pixel display tables past 4000 entries.
  const auto fill = [](uint32_t x, uint32_t) { return CPixel16(uint16_t(x % 251 * 257), uint16_t(x / 251 * 160), 0, kFull); };
  AddLayer(40000, 20, fill);
  Make(5040, 120);
  ASSERT_TRUE(view.SetRatio(1.0));
  for (const int left : {0, 34000}) {
    view.CaculateRect(Point(left, 0));
    const Rect src = view.GetRectSrc(), draw = view.GetRectDraw();
    ASSERT_EQ(draw.width, 5020);
    ASSERT_EQ(src.x, left);
    for (const int i : {0, 4001, 5019})
      ExpectSame(Shown(i, 3), Screen(fill(uint32_t(src.x + i), 0)), "column " + std::to_string(src.x + i));
  }
  // Zoomed out, the whole layer fits the same display.
  ASSERT_TRUE(view.SetRatio(0.125));
  ASSERT_EQ(view.GetRectDraw().width, 5000);
  ExpectReference("whole layer at 0.125");
}

TEST_F(EditViewCompositeTest, ANewCanvasSizeScrollsBackToTheTopLeft) {
  AddLayer(300, 300, Gradient);
  Make();
  ASSERT_TRUE(view.SetRatio(1.0));
  view.CaculateRect(Point(50, 60));
  ASSERT_EQ(view.GetRectSrc().GetTopLeft(), Point(50, 60));
  // Recomposing the same canvas keeps the place.
  view.UpdateView();
  EXPECT_EQ(view.GetRectSrc().GetTopLeft(), Point(50, 60));
  // A crop: the base layer and the canvas change together.
  doc.GetLayer(0)->m_Bmp.Create(250, 280);
  doc.m_sizeCavas = Size(250, 280);
  view.UpdateView();
  EXPECT_EQ(view.GetRectSrc().GetTopLeft(), Point(0, 0));
}

// ---- The selection outline

class EditViewOutlineTest : public EditViewTest {
 protected:
  // The outline map as rows of '1' and '.'.
  std::vector<std::string> Map() const {
    std::vector<std::string> rows;
    const CChannel8& map = view.m_chSelMap;
    for (uint32_t y = 0; y < map.m_nHeight; ++y) {
      std::string row;
      for (uint32_t x = 0; x < map.m_nWidth; ++x) row += map.Get(x, y) ? '1' : '.';
      rows.push_back(row);
    }
    return rows;
  }
};

TEST_F(EditViewOutlineTest, TheOutlineRunsInsideTheSelectionEdgeAndAlongTheDisplayBorder) {
  AddLayer(8, 6, Gradient);
  // A square at 255 from (3, 1) to (6, 4), and a soft corner pixel on the display border.
  Select([](uint32_t x, uint32_t y) -> uint8_t {
    if (x >= 3 && x <= 6 && y >= 1 && y <= 4) return 255;
    return x == 0 && y == 5 ? 128 : x == 1 && y == 5 ? 126 : 0;
  });
  Make();
  const std::vector<std::string> want = {
      "........",
      "...1111.",
      "...1..1.",
      "...1..1.",
      "...1111.",
      "1.......",
  };
  EXPECT_EQ(Map(), want);
  EXPECT_EQ(view.m_nSelStrength, 255u);
}

TEST_F(EditViewOutlineTest, StripesMoveOnePixelPerDrawingAndBlendByTheSelectionStrength) {
  AddLayer(40, 4, Solid(CPixel16(0x8000, 0x8000, 0x8000, kFull)));
  Select([](uint32_t, uint32_t) { return uint8_t(128); });
  Make();
  const Rect draw = view.GetRectDraw();
  // Row 0 of the display is all outline; each drawing moves the stripes by one.
  const auto row = [&] {
    std::string tones;
    for (int x = 0; x < 24; ++x) tones += At(view, draw.x + x, draw.y).r > Shown(x, 0).r ? 'L' : 'D';
    return tones;
  };
  view.SetRedrawFlag();
  clock.Render(parent);
  const std::string first = row();
  view.SetRedrawFlag();
  clock.Render(parent);
  const std::string second = row();
  EXPECT_EQ(first.substr(1), second.substr(0, 23));
  EXPECT_NE(first, second);
  // Strength 128 over grey g: 128 + g * 127 / 255 toward white, g * 127 / 255 toward black.
  const uint8_t g = Shown(0, 1).r;
  const uint8_t light = uint8_t(128 + (g * 127 + 127) / 255), dark = uint8_t((g * 127 + 127) / 255);
  for (int x = 0; x < 8; ++x) {
    const uint8_t v = At(view, draw.x + x, draw.y).r;
    EXPECT_TRUE(v == light || v == dark) << int(v) << " at " << x;
  }
  EXPECT_EQ(At(view, draw.x + 5, draw.y + 1).r, g);
}

TEST_F(EditViewOutlineTest, ASelectionOfAtMostOneDropsTheEarlierOutline) {
  AddLayer(10, 10, Gradient);
  Select([](uint32_t x, uint32_t) { return uint8_t(x < 5 ? 255 : 0); });
  Make();
  ASSERT_TRUE(view.m_chSelMap.m_pBuffer);
  for (const uint8_t most : {uint8_t(1), uint8_t(0)}) {
    Select([most](uint32_t x, uint32_t) { return uint8_t(x < 5 ? most : 0); });
    view.UpdateView();
    EXPECT_FALSE(view.m_chSelMap.m_pBuffer) << int(most);
    // The canvas shows the picture alone.
    view.SetRedrawFlag();
    clock.Render(parent);
    const Rect draw = view.GetRectDraw();
    for (int x = 0; x < 10; ++x) ExpectSame(At(view, draw.x + x, draw.y), Shown(x, 0), "column " + std::to_string(x));
  }
}

// ---- Render pass

TEST_F(EditViewTest, TheRenderPassAsksForARecompositionAndStepsTheOutlineOncePerSecond) {
  AddLayer(10, 10, Gradient);
  Make();
  clock.Set(5200);
  clock.Render(parent);
  wnd.DeliverAll();
  doc.SetContentChangedFlag();
  clock.Render(parent);
  EXPECT_EQ(wnd.CallsQueued(), 1u);
  EXPECT_FALSE(doc.m_bChanged);
  clock.Render(parent);
  EXPECT_EQ(wnd.CallsQueued(), 1u);
  // A change while the composition still waits joins it: frames that come faster than a big
  // photo composes never queue one each ahead of the user's input.
  doc.SetContentChangedFlag();
  clock.Render(parent);
  EXPECT_EQ(wnd.CallsQueued(), 1u);
  // Once it has run, the next change asks again.
  wnd.DeliverAll();
  EXPECT_EQ(wnd.CallsQueued(), 0u);
  doc.SetContentChangedFlag();
  clock.Render(parent);
  EXPECT_EQ(wnd.CallsQueued(), 1u);
  // Without a selection no second brings a step; with one, each new second redraws the picture.
  clock.Set(6100);
  EXPECT_FALSE(view.RenderBaseLayer(clock.Now()));
  Select([](uint32_t, uint32_t) { return uint8_t(255); });
  wnd.DeliverAll();
  view.UpdateView();
  clock.Render(parent);
  clock.Set(6900);
  EXPECT_FALSE(view.RenderBaseLayer(clock.Now()));
  clock.Set(7000);
  EXPECT_TRUE(view.RenderBaseLayer(clock.Now()));
  EXPECT_FALSE(view.RenderBaseLayer(clock.Now()));
}

// ---- Histogram and thumbnail

class EditViewHistogramTest : public EditViewTest {
 protected:
  // The histogram's pixel at bin x, counted from the bottom row.
  CPixel8 Bar(int x, int fromBottom = 0) {
    const wxSharedPtr<_PANEL_ITEM_> item = view.m_Panel.GetItem(CSEditView::kHistogramItem);
    const CTarnholtImage8& image = item->imgIcon;
    return image.GetPixel(uint32_t(x), image.m_nHeight - 1 - uint32_t(fromBottom));
  }
  bool Empty() {
    const CTarnholtImage8& image = view.m_Panel.GetItem(CSEditView::kHistogramItem)->imgIcon;
    return std::all_of(image.m_pBuffer, image.m_pBuffer + image.m_nTotalPixel, [](CPixel8 p) { return p == CPixel8(); });
  }
};

TEST_F(EditViewHistogramTest, BinsChannelsAndGreyStandOnTheBottomEdge) {
  AddLayer(40, 32, Solid(CPixel16(kFull, 0, 0, kFull)));
  Make(400, 200, true);
  const CTarnholtImage8& image = view.m_Panel.GetItem(CSEditView::kHistogramItem)->imgIcon;
  ASSERT_EQ(image.m_nWidth, 128u);
  ASSERT_EQ(image.m_nHeight, 38u);
  // Red in bin 127, green and blue in bin 0, grey (0.3 of full) in bin 38; full height each.
  const struct {
    int bin;
    CPixel8 want;
  } cases[] = {{127, CPixel8(80, 0, 0, 255)}, {0, CPixel8(0, 80, 80, 255)}, {38, CPixel8(140, 140, 140, 255)},
               {5, CPixel8(0, 0, 0, 255)}};
  for (const auto& c : cases) {
    ExpectSame(Bar(c.bin), c.want, "bin " + std::to_string(c.bin));
    ExpectSame(Bar(c.bin, 37), c.want, "top of bin " + std::to_string(c.bin));
  }
}

TEST_F(EditViewHistogramTest, FewCountedPixelsDrawNothingAndOneTallBinIsCut) {
  const struct {
    const char* what;
    uint32_t pixels;
    uint32_t transparent;
    bool empty;
  } cases[] = {{"1280 pixels", 1280, 0, false}, {"1279 pixels", 1279, 0, true}, {"one of 1280 transparent", 1280, 1, true}};
  for (const auto& c : cases) {
    doc.Free();
    // 1200 dark pixels and the rest in bin 64: the dark bin is cut to 4 x (n / 128), which
    // leaves the small bin at full height.
    AddLayer(c.pixels, 1, [&c](uint32_t x, uint32_t) {
      const uint16_t v = x < 1200 ? 0 : 64 * 512;
      return CPixel16(v, v, v, x < c.transparent ? 0 : kFull);
    });
    if (!view.m_pDoc) Make(400, 200, true);
    view.UpdateHistogram();
    EXPECT_EQ(Empty(), c.empty) << c.what;
    if (!c.empty) ExpectSame(Bar(64, 37), CPixel8(220, 220, 220, 255), c.what);
  }
}

TEST_F(EditViewHistogramTest, LargeLayersAreSampledEveryStepThPixel) {
  // 608000 pixels: a step of 2 reads only the even ones, which are black; the odd ones are white.
  AddLayer(800, 760, [](uint32_t x, uint32_t) { return x % 2 ? CPixel16(kFull, kFull, kFull, kFull) : CPixel16(0, 0, 0, kFull); });
  Make(400, 200, true);
  ExpectSame(Bar(0), CPixel8(220, 220, 220, 255), "black");
  ExpectSame(Bar(127), CPixel8(0, 0, 0, 255), "white");
}

TEST_F(EditViewTest, TheThumbnailIsAtMost200PixelsAndFadesOverItsLowerHalf) {
  AddLayer(400, 100, Gradient);
  Make(600, 300);
  const CTarnholtImage8& view8 = view.m_BmpView;
  const CTarnholtImage8* thumb = view.GetThumb();
  ASSERT_TRUE(thumb->m_pBuffer);
  const double f = 200.0 / std::max(view8.m_nWidth, view8.m_nHeight);
  EXPECT_EQ(thumb->m_nWidth, uint32_t(view8.m_nWidth * f));
  EXPECT_EQ(thumb->m_nHeight, uint32_t(view8.m_nHeight * f));
  const int h = int(thumb->m_nHeight);
  for (const int y : {0, h / 2, h * 3 / 4, h - 1})
    EXPECT_EQ(thumb->GetPixel(7, uint32_t(y)).a, std::min(255, (h - y) * 512 / h)) << y;
}

// ---- Scroll bars, zoom and scrolling

TEST_F(EditViewTest, ScrollBarsShowTheHiddenPartAndScrollTheView) {
  AddLayer(400, 100, Gradient);
  Make();
  EXPECT_FALSE(view.m_HScroll.IsVisible(false));
  EXPECT_FALSE(view.m_VScroll.IsVisible(false));
  ASSERT_TRUE(view.SetRatio(1.0));
  view.CaculateRect(Point(0, 0));
  // The show area is 180 x 140: only the width is hidden.
  EXPECT_TRUE(view.m_HScroll.IsVisible(false));
  EXPECT_FALSE(view.m_VScroll.IsVisible(false));
  EXPECT_EQ(view.m_HScroll.m_nMin, 0);
  EXPECT_EQ(view.m_HScroll.m_nMax, 400);
  EXPECT_EQ(view.m_HScroll.m_nPage, 180);
  EXPECT_EQ(view.m_HScroll.m_rectInParent, Rect(0, 183, 183, 17));
  EXPECT_EQ(view.m_VScroll.m_rectInParent, Rect(183, 40, 17, 143));
  EXPECT_TRUE(view.PtInScrollBar(Point(10, 190)));
  EXPECT_FALSE(view.PtInScrollBar(Point(190, 100)));
  const struct {
    unsigned int msg;
    int pos;
    int left;
  } steps[] = {{SPM_SCROLL_REPEAT_INC, 0, 16}, {SPM_SCROLL_REPEAT_INC, 0, 32}, {SPM_SCROLL_REPEAT_DEC, 0, 16},
               {SPM_SCROLL_CHANGED, 150, 150}, {SPM_SCROLL_CHANGED, 390, 220}};
  for (const auto& s : steps) {
    view.m_HScroll.m_nPos = s.pos;
    Send(s.msg, 0, &view.m_HScroll);
    EXPECT_EQ(view.GetRectSrc().x, s.left) << s.msg << " " << s.pos;
    EXPECT_EQ(view.m_HScroll.GetPos(), s.left);
  }
  // From anyone else the scroll messages do nothing.
  Send(SPM_SCROLL_REPEAT_INC, 0, nullptr);
  EXPECT_EQ(view.GetRectSrc().x, 220);
}

TEST_F(EditViewTest, RatioCommandsOneToTen) {
  AddLayer(400, 300, Gradient);
  Make(200, 200, true);
  const double fit = 170.0 / 400;
  const struct {
    unsigned int id;
    double ratio;
  } cases[] = {{2, 8.0}, {3, 4.0}, {4, 2.0}, {5, 1.0}, {6, 0.666667}, {7, 0.5}, {8, 0.333333}, {9, 0.25}, {10, 0.1},
               {1, fit}, {11, fit}, {0, fit}};
  for (const auto& c : cases) {
    Send(SPM_MENU_COMMAND, c.id);
    EXPECT_DOUBLE_EQ(view.GetRatio(), c.ratio) << c.id;
  }
  // The zoom label follows.
  EXPECT_TRUE(view.m_Panel.GetItem(CSEditView::kZoomItem)->imgIcon.m_pBuffer);
  // The current ratio again changes nothing, not even the place.
  Send(SPM_MENU_COMMAND, 5);
  view.CaculateRect(Point(37, 21));
  Send(SPM_MENU_COMMAND, 5);
  EXPECT_EQ(view.GetRectSrc().GetTopLeft(), Point(37, 21));
}

TEST_F(EditViewTest, TheWheelZoomsOnlyWithoutTheLock) {
  AddLayer(400, 300, Gradient);
  Make();
  const double fitted = view.GetRatio();
  view.SetWheelZoomLock(true);
  view.OnMouseWheel(Point(90, 100), 120);
  EXPECT_DOUBLE_EQ(view.GetRatio(), fitted);
  view.SetWheelZoomLock(false);
  view.OnMouseWheel(Point(90, 100), 120);
  EXPECT_GT(view.GetRatio(), fitted);
}

TEST_F(EditViewTest, OutsidePointsScrollOneStepPerHundredMillisecondsUpToTheEdges) {
  AddLayer(400, 300, Gradient);
  Make();
  ASSERT_TRUE(view.SetRatio(1.0));
  view.CaculateRect(Point(0, 0));
  const Rect show = view.GetRectShow();
  ASSERT_EQ(show, Rect(0, 40, 180, 140));
  const Point right(show.GetRight() - 2, 100), left(show.x + 2, 100), below(90, show.GetBottom() - 1);
  // A sixth of the 180-pixel display per step.
  const struct {
    Point pt;
    unsigned int advance;
    Point topLeft;
  } steps[] = {
      {left, 0, Point(0, 0)},        // at the left edge already
      {right, 0, Point(30, 0)},      // the first step at once
      {right, 99, Point(30, 0)},     // not before 100 ms
      {right, 1, Point(60, 0)},
      {below, 100, Point(60, 23)},   // 140 / 6 down
      {right, 100, Point(90, 23)},
      {Point(90, 100), 100, Point(90, 23)},  // well inside: nothing
      {left, 100, Point(60, 23)},
  };
  for (const auto& s : steps) {
    clock.Advance(s.advance);
    view.TryMoveViewByOutsidePoint(s.pt);
    EXPECT_EQ(view.GetRectSrc().GetTopLeft(), s.topLeft) << s.pt.x << "," << s.pt.y << " +" << s.advance;
  }
  // At the right edge the steps stop.
  for (int i = 0; i < 12; ++i) {
    clock.Advance(100);
    view.TryMoveViewByOutsidePoint(right);
  }
  EXPECT_EQ(view.GetRectSrc().GetRight(), 400);
  // A picture that fits never scrolls.
  ASSERT_TRUE(view.FindBestFit());
  clock.Advance(100);
  view.TryMoveViewByOutsidePoint(right);
  EXPECT_EQ(view.GetRectSrc().GetTopLeft(), Point(0, 0));
}

TEST_F(EditViewTest, TheSelectionPanelSitsAboveTheSelectionWhileASelectionToolOrNoObjectIsThere) {
  AddLayer(300, 300, Gradient);
  Make(300, 300);
  ASSERT_TRUE(view.SetRatio(1.0));
  Select([](uint32_t x, uint32_t y) { return uint8_t(x >= 30 && y >= 50 ? 255 : 0); });
  view.CaculateRect(Point(0, 0));
  ASSERT_EQ(view.GetRectDraw(), Rect(0, 40, 280, 240));
  EXPECT_TRUE(view.m_SelPanel.IsVisible(false));
  EXPECT_EQ(view.m_SelPanel.m_rectInParent, Rect(30, 40 + 50 - 20, 80, 20));
  EXPECT_EQ(view.m_SelPanel.m_nAlpha, 192);
  // Scrolled past the corner: no panel.
  view.CaculateRect(Point(0, 100));
  EXPECT_FALSE(view.m_SelPanel.IsVisible(false));
  // Too close to the top: it moves below the corner.
  Select([](uint32_t x, uint32_t) { return uint8_t(x >= 30 ? 255 : 0); });
  view.CaculateRect(Point(0, 0));
  EXPECT_TRUE(view.m_SelPanel.IsVisible(false));
  EXPECT_EQ(view.m_SelPanel.m_rectInParent.GetTopLeft(), Point(30, 40));
  struct CObject : CPreviewObject {
    int type = 0;
    int GetToolType() override { return type; }
  } object;
  view.SetObject(&object);
  object.type = CPreviewObject::kTool;
  view.UpdateInterface();
  EXPECT_FALSE(view.m_SelPanel.IsVisible(false));
  object.type = CPreviewObject::kSelectTool;
  view.UpdateInterface();
  EXPECT_TRUE(view.m_SelPanel.IsVisible(false));
  view.SetObject(nullptr);
  doc.m_Selection.Free();
  view.UpdateInterface();
  EXPECT_FALSE(view.m_SelPanel.IsVisible(false));
}

// ---- Overlay

TEST_F(EditViewTest, TheOverlayBlendsGrey192AndExclusiveOrsGrey193) {
  AddLayer(100, 100, Solid(CPixel16(0x3000, 0x6000, 0x9000, kFull)));
  Make();
  // Two marks over the picture, which lies at (40, 60) to (140, 160).
  CTarnholtImage8 marks;
  ASSERT_TRUE(marks.Create(60, 30));
  std::fill_n(marks.m_pBuffer, marks.m_nTotalPixel, CPixel8());
  marks.PutPixel(50, 25, CPixel8(192, 192, 192, 255));
  marks.PutPixel(51, 25, CPixel8(193, 193, 193, 255));
  view.m_Overlay.SetInterface(&marks, nullptr);
  view.m_Overlay.ShowSprite(true);
  view.m_Overlay.SetRedrawFlag();
  CTarnholtImage8 canvas;
  Compose(parent, 2, &canvas);
  ASSERT_EQ(view.m_Overlay.m_rectInParent, view.GetRectShow());
  const Point at = view.GetRectShow().GetTopLeft() + Point(50, 25);
  ASSERT_TRUE(view.GetRectDraw().Contains(at));
  const CPixel8 under = At(view, at.x + 1, at.y);
  ExpectSame(canvas.GetPixel(uint32_t(at.x), uint32_t(at.y)), CPixel8(192, 192, 192, 255), "grey 192");
  const CPixel8 x = canvas.GetPixel(uint32_t(at.x + 1), uint32_t(at.y));
  EXPECT_EQ(x.r, under.r ^ 193);
  EXPECT_EQ(x.g, under.g ^ 193);
  EXPECT_EQ(x.b, under.b ^ 193);
  view.m_Overlay.SetInterface(nullptr, nullptr);
}
}  // namespace
