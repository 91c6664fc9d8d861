// The mask view's display: the show modes and the source blend, the sampling below and above
// ratio 1, the keep/drop tints, the outline map and its moving dashes, the source fade by the
// render clock, and the layout of the bar and the scroll bars.
#include "MaskViewTestSupport.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "CPU.h"
#include "OneProcessor.h"

namespace {
constexpr uint16_t kFull = 0xFFFF;

struct Rgba {
  int r, g, b, a;
};
void ExpectPixel(CPixel8 p, Rgba want, const std::string& where) {
  EXPECT_EQ(p.r, want.r) << where;
  EXPECT_EQ(p.g, want.g) << where;
  EXPECT_EQ(p.b, want.b) << where;
  EXPECT_EQ(p.a, want.a) << where;
}

// A red row 16 pixels long: transparent, half and opaque in the light checker squares
// (columns 0 to 2), transparent and half in the dark ones (columns 8 and 9).
CPixel16 RedRow(uint32_t x, uint32_t) {
  const uint16_t alpha = x == 1 || x == 9 ? 0x8000 : x == 2 || x > 9 || (x > 2 && x < 8) ? kFull : 0;
  return CPixel16(kFull, 0, 0, alpha);
}

TEST_F(MaskViewTest, ShowModesReplaceTransparencyByTheirBackground) {
  Make(16, 1, RedRow);
  view.m_BkColor = CPixel16(0, 0, kFull, kFull);
  ASSERT_EQ(view.GetRectDraw(), Rect((180 - 16) / 2, 40 + (140 - 1) / 2, 16, 1));
  const int columns[] = {0, 1, 2, 8, 9};
  const struct {
    int mode;
    Rgba want[5];
  } cases[] = {
      {CMaskView::MV_SM_BTNORIGINAL, {{255, 0, 0, 0}, {255, 0, 0, 128}, {255, 0, 0, 255}, {255, 0, 0, 0}, {255, 0, 0, 128}}},
      {CMaskView::MV_SM_NORMAL,
       {{240, 240, 240, 255}, {247, 119, 119, 255}, {255, 0, 0, 255}, {160, 160, 160, 255}, {207, 79, 79, 255}}},
      {CMaskView::MV_SM_BW, {{255, 255, 255, 255}, {255, 127, 127, 255}, {255, 0, 0, 255}, {0, 0, 0, 255}, {128, 0, 0, 255}}},
      {CMaskView::MV_SM_MASK,
       {{0, 0, 0, 255}, {128, 128, 128, 255}, {255, 255, 255, 255}, {0, 0, 0, 255}, {128, 128, 128, 255}}},
      {CMaskView::MV_SM_COLOR, {{0, 0, 255, 255}, {128, 0, 127, 255}, {255, 0, 0, 255}, {0, 0, 255, 255}, {128, 0, 127, 255}}},
      // Unknown modes are mode 0.
      {7, {{255, 0, 0, 0}, {255, 0, 0, 128}, {255, 0, 0, 255}, {255, 0, 0, 0}, {255, 0, 0, 128}}},
  };
  for (const auto& c : cases) {
    view.SetShowMode(c.mode);
    for (int i = 0; i < 5; ++i)
      ExpectPixel(Shown(columns[i], 0), c.want[i], "mode " + std::to_string(c.mode) + " column " + std::to_string(columns[i]));
  }
  // Once the source weighs 128 or more, the mask mode shows the colours (the source copy is the
  // same picture here, so they are the unblended ones).
  view.SetShowMode(CMaskView::MV_SM_MASK);
  view.SetOrgOpacity(127);
  wnd.DeliverAll();
  ExpectPixel(Shown(1, 0), {128, 128, 128, 255}, "weight 127");
  view.SetOrgOpacity(128);
  wnd.DeliverAll();
  ExpectPixel(Shown(1, 0), {255, 0, 0, 128}, "weight 128");
}

TEST_F(MaskViewTest, TheSourceBlendsInOnlyWhereTheMaskDropsSomething) {
  Make(2, 1, [](uint32_t, uint32_t) { return CPixel16(kFull, 0, 0, kFull); });
  view.SetShowMode(CMaskView::MV_SM_BTNORIGINAL);
  doc.m_OrgImage.PutPixel(0, 0, CPixel16(0, 0, kFull, kFull));
  doc.m_OrgImage.PutPixel(1, 0, CPixel16(0, 0, kFull, kFull));
  // Every alpha is full: the weight is ignored.
  view.SetOrgOpacity(256);
  wnd.DeliverAll();
  ExpectPixel(Shown(0, 0), {255, 0, 0, 255}, "nothing dropped");
  // One dropped pixel anywhere: the whole picture shows the source.
  doc.m_Image.PutPixel(1, 0, CPixel16(kFull, 0, 0, 0));
  view.UpdateView();
  ExpectPixel(Shown(0, 0), {0, 0, 255, 255}, "source at 256");
  ExpectPixel(Shown(1, 0), {0, 0, 255, 255}, "its alpha too");
  // A source copy already freed is never read: the working image shows.
  doc.m_OrgImage.Free();
  view.UpdateView();
  ExpectPixel(Shown(0, 0), {255, 0, 0, 255}, "no source copy");
  // Setting the same weight again asks for no rebuild.
  wnd.DeliverAll();
  view.SetOrgOpacity(256);
  EXPECT_EQ(wnd.PendingCount(), 0u);
}

TEST_F(MaskViewTest, BelowRatioOneTwoByTwoMeansAboveItPointSamples) {
  // Alphas tell the source pixels apart: 0x0F00 x (1 + x + 4 y).
  Make(4, 4, [](uint32_t x, uint32_t y) { return CPixel16(0, 0, 0, uint16_t(0x0F00 * (1 + x + 4 * y))); });
  view.SetShowMode(CMaskView::MV_SM_BTNORIGINAL);
  const auto alpha = [](int x, int y) { return 0x0F00 * (1 + x + 4 * y); };
  view.SetRatio(0.5);
  ASSERT_EQ(view.GetRectDraw().GetSize(), Size(2, 2));
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) {
      const int sum = alpha(2 * x, 2 * y) + alpha(2 * x + 1, 2 * y) + alpha(2 * x, 2 * y + 1) + alpha(2 * x + 1, 2 * y + 1);
      EXPECT_EQ(Shown(x, y).a, (sum / 4) >> 8) << x << "," << y;
    }
  view.SetRatio(2.0);
  ASSERT_EQ(view.GetRectDraw().GetSize(), Size(8, 8));
  // Display column i samples source column (int)(i / 2 + 0.5), kept inside the source.
  const int source[8] = {0, 1, 1, 2, 2, 3, 3, 3};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(Shown(i, 0).a, alpha(source[i], 0) >> 8) << i;
  EXPECT_EQ(Shown(0, 3).a, alpha(0, 2) >> 8);
}

TEST_F(MaskViewTest, KeepDropTintsStrokesAndSegmentBorders) {
  // White, opaque; per column: the keep, boundary and stroke values and whether it is a border.
  const struct {
    uint8_t keep, bound, stroke;
    bool border;
    Rgba want;
  } cases[] = {
      {255, 255, 0, false, {212, 255, 212, 255}},  // keep
      {0, 0, 0, false, {212, 212, 255, 255}},      // outside the drop outline
      {0, 255, 0, false, {255, 212, 212, 255}},    // undecided
      {0, 255, 1, false, {127, 106, 233, 255}},    // undecided, then a drop mark
      {255, 255, 3, false, {106, 255, 106, 255}},  // keep, then a keep mark
      {0, 255, 2, false, {255, 212, 212, 255}},    // an unsure mark leaves it
      {255, 255, 1, true, {63, 63, 191, 255}},     // a border skips the trimap tint, not the mark
  };
  const uint32_t n = uint32_t(std::size(cases));
  Make(n, 1, [](uint32_t, uint32_t) { return CPixel16(kFull, kFull, kFull, kFull); });
  Channels([&](int k, uint32_t x, uint32_t) {
    return k == 0 ? cases[x].keep : k == 1 ? cases[x].bound : cases[x].stroke;
  });
  CChannel16 segments;
  ASSERT_TRUE(segments.Create(n, 1));
  for (uint32_t x = 0; x < n; ++x) segments.Set(x, 0, cases[x].border ? 0xFFFF : 1);
  keepDrop = {false, false, true, true, &segments};
  view.UpdateView();
  for (uint32_t x = 0; x < n; ++x) ExpectPixel(Shown(int(x), 0), cases[x].want, "column " + std::to_string(x));
  // All switches off and no label map: the picture stays white.
  keepDrop = {false, false, false, false, nullptr};
  view.UpdateView();
  for (uint32_t x = 0; x < n; ++x) ExpectPixel(Shown(int(x), 0), {255, 255, 255, 255}, "off " + std::to_string(x));
  EXPECT_EQ(view.m_chOutline.m_pBuffer, nullptr);
}

// The picture is built in bands of rows on the helper pool; one processor builds it in one band.
// Every mode, both samplings, the source blend and the tints give the same picture both ways,
// and the one dropped pixel, in the last row, brings the source in everywhere.
TEST_F(MaskViewTest, ThePictureInRowBandsIsTheOneOneBandBuilds) {
  if (ProcessorCount() < 2) GTEST_SKIP() << "one processor: one band either way";
  constexpr uint32_t kW = 150, kH = 130;
  Make(kW, kH, [](uint32_t x, uint32_t y) {
    return CPixel16(uint16_t(x * 400), uint16_t(y * 500), uint16_t((x ^ y) * 250), x == 7 && y == kH - 1 ? 0 : kFull);
  });
  for (uint32_t y = 0; y < kH; ++y)
    for (uint32_t x = 0; x < kW; ++x) doc.m_OrgImage.PutPixel(x, y, CPixel16(uint16_t(y * 450), 0, uint16_t(x * 430), kFull));
  Channels([](int k, uint32_t x, uint32_t y) -> uint8_t {
    if (k == 0) return (x + y) % 9 < 4 ? 255 : 0;
    if (k == 1) return (x * y) % 7 < 5 ? 255 : 0;
    return uint8_t((x / 5 + y / 3) % 4);
  });
  keepDrop = {false, false, true, true, nullptr};
  view.SetOrgOpacity(100);
  const int modes[] = {CMaskView::MV_SM_BTNORIGINAL, CMaskView::MV_SM_NORMAL, CMaskView::MV_SM_BW,
                       CMaskView::MV_SM_MASK, CMaskView::MV_SM_COLOR};
  for (double ratio : {1.0, 0.5}) {
    view.SetRatio(ratio);
    ASSERT_GE(view.GetRectDraw().height, 64) << ratio;
    for (int mode : modes) {
      SCOPED_TRACE(testing::Message() << "ratio " << ratio << " mode " << mode);
      view.SetShowMode(mode);
      const CTarnholtImage8& shown = view.m_imgView;
      const std::vector<CPixel8> banded(shown.m_pBuffer, shown.m_pBuffer + shown.m_nTotalPixel);
      {
        const COneProcessor one;
        ASSERT_TRUE(one.Held());
        view.UpdateView();
      }
      const std::vector<CPixel8> single(shown.m_pBuffer, shown.m_pBuffer + shown.m_nTotalPixel);
      ASSERT_EQ(banded.size(), single.size());
      const auto differs = [](CPixel8 a, CPixel8 b) { return a.r != b.r || a.g != b.g || a.b != b.b || a.a != b.a; };
      const auto at = std::mismatch(banded.begin(), banded.end(), single.begin(), [&](CPixel8 a, CPixel8 b) {
        return !differs(a, b);
      });
      EXPECT_TRUE(at.first == banded.end()) << "pixel " << (at.first - banded.begin()) % shown.m_nWidth << ", "
                                            << (at.first - banded.begin()) / shown.m_nWidth;
    }
  }
  // The top right corner lies far from the dropped pixel, and the source blends in there too.
  view.SetRatio(1.0);
  view.SetShowMode(CMaskView::MV_SM_BTNORIGINAL);
  const CPixel8 blended = Shown(int(kW) - 1, 0);
  view.SetOrgOpacity(0);
  view.UpdateView();
  EXPECT_NE(Shown(int(kW) - 1, 0).b, blended.b);
}

// The outline map as rows of '.', 'k' (255) and 'd' (128).
std::string OutlineMap(const CChannel8& map) {
  std::string rows;
  for (uint32_t y = 0; y < map.m_nHeight; ++y) {
    for (uint32_t x = 0; x < map.m_nWidth; ++x) {
      const uint8_t v = map.Get(x, y);
      rows += v == 255 ? 'k' : v == 128 ? 'd' : v == 0 ? '.' : '?';
    }
    rows += '|';
  }
  return rows;
}

// A stroke changes the channels under it alone: the rebuild that follows remakes only the display
// over the changed rectangle, and the picture and the outlines are the ones a whole rebuild
// makes, at every ratio, up to the picture's edges; anything else changed meanwhile (here the
// show mode) is a whole rebuild again.
TEST_F(MaskViewTest, AChannelChangeRemakesItsPartAsAWholeRebuildWould) {
  constexpr uint32_t kW = 160, kH = 120;
  Make(kW, kH, [](uint32_t x, uint32_t y) {
    return CPixel16(uint16_t(x * 400), uint16_t(y * 500), uint16_t((x ^ y) * 250), x > 140 ? 0x4000 : kFull);
  });
  for (uint32_t y = 0; y < kH; ++y)
    for (uint32_t x = 0; x < kW; ++x) doc.m_OrgImage.PutPixel(x, y, CPixel16(uint16_t(y * 450), 0, uint16_t(x * 430), kFull));
  Channels([](int k, uint32_t x, uint32_t y) -> uint8_t {
    if (k == 0) return (x - 80) * (x - 80) + (y - 60) * (y - 60) < 900 ? 255 : 0;
    if (k == 1) return (x - 80) * (x - 80) + (y - 60) * (y - 60) < 2500 ? 255 : 0;
    return 0;
  });
  CChannel16 segments;
  ASSERT_TRUE(segments.Create(kW, kH));
  for (uint32_t y = 0; y < kH; ++y)
    for (uint32_t x = 0; x < kW; ++x) segments.Set(x, y, x % 9 == 0 || y % 7 == 0 ? 0xFFFF : uint16_t(x / 9 + y));
  keepDrop = {true, true, true, true, &segments};
  view.SetOrgOpacity(200);
  const struct {
    double ratio;
    Rect stroke;
  } cases[] = {{1.0, Rect(20, 30, 12, 9)}, {0.5, Rect(75, 50, 20, 17)}, {0.5, Rect(0, 0, 9, 5)},
               {2.0, Rect(30, 25, 7, 11)}, {1.0, Rect(kW - 6, kH - 4, 6, 4)}, {0.333, Rect(50, 40, 30, 30)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "ratio " << c.ratio << " stroke at " << c.stroke.x << ", " << c.stroke.y);
    view.SetRatio(c.ratio);
    view.UpdateView();
    // A stroke across the keep and boundary edges: strokes, the trimap and so the outlines move.
    CChannel8& strokes = *doc.m_rgpChannels[2];
    for (int y = c.stroke.y; y < c.stroke.GetBottom(); ++y)
      for (int x = c.stroke.x; x < c.stroke.GetRight(); ++x) {
        strokes.Set(uint32_t(x), uint32_t(y), uint8_t(1 + (x + y) % 3));
        doc.m_rgpChannels[0]->Set(uint32_t(x), uint32_t(y), (x + y) % 2 ? 255 : 0);
        doc.m_rgpChannels[1]->Set(uint32_t(x), uint32_t(y), 255);
      }
    doc.SetChannelsChangedFlag(c.stroke);
    view.UpdateView();
    const std::vector<CPixel8> partial(view.m_imgView.m_pBuffer, view.m_imgView.m_pBuffer + view.m_imgView.m_nTotalPixel);
    const std::vector<uint8_t> outline(view.m_chOutline.m_pBuffer, view.m_chOutline.m_pBuffer + view.m_chOutline.m_nTotalPixel);
    doc.SetContentChangedFlag();
    view.UpdateView();
    ASSERT_EQ(partial.size(), size_t(view.m_imgView.m_nTotalPixel));
    for (size_t i = 0; i < partial.size(); ++i) {
      const CPixel8 a = partial[i], b = view.m_imgView.m_pBuffer[i];
      ASSERT_TRUE(a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a)
          << "pixel " << i % view.m_imgView.m_nWidth << ", " << i / view.m_imgView.m_nWidth;
    }
    ASSERT_EQ(outline.size(), size_t(view.m_chOutline.m_nTotalPixel));
    EXPECT_TRUE(std::equal(outline.begin(), outline.end(), view.m_chOutline.m_pBuffer));
  }
  // The mode changed with the channels: the whole picture is the new mode's.
  view.SetRatio(1.0);
  view.UpdateView();
  view.m_nShowMode = CMaskView::MV_SM_MASK;
  view.SetOrgOpacity(0);
  doc.m_rgpChannels[2]->Set(1, 1, 3);
  doc.SetChannelsChangedFlag(Rect(1, 1, 1, 1));
  view.UpdateView();
  // A corner far from the change: the mask's grey (alpha a quarter) halved on a segment border.
  ExpectPixel(Shown(int(kW) - 1, 0), {32, 32, 32, 255}, "a corner far from the change");
  // A change of the working image (a run's end) followed by a stroke before the rebuild: the
  // rebuild is a whole one, the image's change shown far from the stroke.
  doc.m_Image.PutPixel(kW - 1, 0, CPixel16(0, 0, 0, kFull));
  doc.SetContentChangedFlag();
  doc.m_rgpChannels[2]->Set(2, 2, 3);
  doc.SetChannelsChangedFlag(Rect(2, 2, 1, 1));
  view.UpdateView();
  ExpectPixel(Shown(int(kW) - 1, 0), {127, 127, 127, 255}, "the image's change with a stroke after it");
}

TEST_F(MaskViewTest, OutlinesFollowTheFourNeighbourRuleUpToThePlaneEdge) {
  // Keep: a block touching the left edge; boundary: everything but the right column.
  Make(7, 5, [](uint32_t, uint32_t) { return CPixel16(0, 0, 0, kFull); });
  Channels([](int k, uint32_t x, uint32_t y) -> uint8_t {
    if (k == 0) return x < 3 && y >= 1 && y <= 3 ? 255 : 0;
    if (k == 1) return x < 6 ? 200 : 100;
    return 3;  // stroke marks never outline
  });
  view.UpdateView();
  EXPECT_EQ(OutlineMap(view.m_chOutline),
            "dddddd.|"
            "kkk..d.|"
            "k.k..d.|"
            "kkk..d.|"
            "dddddd.|");
  // Only the boundary outline, on an empty plane: no map at all.
  keepDrop.m_bShowKeepOutline = false;
  doc.m_rgpChannels[1]->Free();
  view.UpdateView();
  EXPECT_EQ(view.m_chOutline.m_pBuffer, nullptr);
}

TEST_F(MaskViewTest, DashesMoveOneStepEachSecond) {
  Make(4, 2, [](uint32_t, uint32_t) { return CPixel16(0, 0, 0, kFull); });
  Channels([](int k, uint32_t, uint32_t) -> uint8_t { return k == 0 ? 255 : 0; });
  view.UpdateView();
  const Rect draw = view.GetRectDraw();
  const auto dash = [&](int x, int y) {
    const CPixel8 p = At(view, draw.x + x, draw.y + y);
    return p == CPixel8(255, 255, 255, 255) ? 'W' : p == CPixel8(0, 255, 0, 255) ? 'G' : '?';
  };
  std::string first, second;
  clock.Set(5000);
  for (int frame = 0; frame < 8; ++frame) {
    clock.Render(view);
    first += dash(0, 0);
    second += dash(1, 0);
    clock.Advance(1000);
  }
  EXPECT_EQ(first, "WWWGGGGW");
  EXPECT_EQ(second, "WWGGGGWW");
  // Within the same second the dashes stay.
  clock.Advance(-500);
  clock.Render(view);
  EXPECT_EQ(dash(0, 0), first.back());
}

TEST_F(MaskViewTest, TheSourceFadesOutAfterTheLastMove) {
  Make(20, 20, [](uint32_t x, uint32_t) { return CPixel16(kFull, 0, 0, x < 10 ? kFull : 0); });
  CRecordingTool tool;
  MoveWithAFadingTool(tool);
  const Rect draw = view.GetRectDraw();
  EXPECT_EQ(tool.m_nLastMoveTime, 20000);
  EXPECT_EQ(view.GetOrgOpacity(), 256);
  const struct {
    unsigned int after;
    int weight;
  } cases[] = {{0, 256}, {750, 256}, {800, 208}, {1000, 16}, {1016, 1}, {1017, 0}, {5000, 0}};
  for (const auto& c : cases) {
    clock.Set(20000 + c.after);
    clock.Render(view);
    EXPECT_EQ(view.GetOrgOpacity(), c.weight) << c.after;
  }
  // Across the clock's wrap the difference still counts.
  clock.Set(0xFFFFFF00u);
  view.OnMouseMove(Point(draw.x + 4, draw.y + 3), mouse);
  clock.Set(0xFFFFFF00u + 800);
  clock.Render(view);
  EXPECT_EQ(view.GetOrgOpacity(), 208);
}

// Every frame that finds the document edited or the source fading asks for a rebuild. A
// display slower to rebuild than the frames come (a big view, a slow build) must not queue one
// per frame: the clicks, strokes and end messages behind them would wait without end.
TEST_F(MaskViewTest, RebuildsAskedForWhileOneIsQueuedJoinItAndTheNextChangeAsksAgain) {
  Make(20, 20, [](uint32_t, uint32_t) { return CPixel16(kFull, 0, 0, kFull); });
  CRecordingTool tool;
  MoveWithAFadingTool(tool);
  wnd.DeliverAll();
  // Frames through the fade, each at a new weight, the document recoloured before each.
  for (unsigned int after = 800; after <= 1000; after += 50) {
    const uint16_t blue = uint16_t(after * 60);
    std::fill_n(doc.m_Image.m_pBuffer, doc.m_Image.m_nTotalPixel, CPixel16(0, 0, blue, kFull));
    doc.SetContentChangedFlag();
    clock.Set(20000 + after);
    clock.Render(view);
  }
  EXPECT_EQ(view.GetOrgOpacity(), 16);
  EXPECT_EQ(wnd.PendingCount(), 1u);
  // The one rebuild shows the last colour.
  const CPixel8 first = Shown(0, 0);
  wnd.DeliverAll();
  const CPixel8 rebuilt = Shown(0, 0);
  view.UpdateView();
  EXPECT_EQ(rebuilt, Shown(0, 0));
  EXPECT_NE(rebuilt, first);
  // Once it has run, the next change asks again.
  doc.SetContentChangedFlag();
  clock.Render(view);
  EXPECT_EQ(wnd.PendingCount(), 1u);
}

// A page closed in the middle of a stroke leaves a rebuild queued for its view.
TEST_F(MaskViewTest, ARebuildQueuedForAViewThatHasGoneIsDropped) {
  Make(20, 20, [](uint32_t, uint32_t) { return CPixel16(kFull, 0, 0, kFull); });
  auto gone = std::make_unique<CMaskView>();
  gone->SetInterface(&doc, nullptr);
  ASSERT_TRUE(gone->Create(&parent, nullptr, 4, Rect(0, 0, 100, 100), 2));
  wnd.DeliverAll();
  gone->SetOrgOpacity(100);
  ASSERT_EQ(wnd.PendingCount(), 1u);
  gone.reset();
  // Under AddressSanitizer a rebuild of the freed view is reported here.
  wnd.DeliverAll();
  EXPECT_EQ(wnd.PendingCount(), 0u);
}

TEST_F(MaskViewTest, AToolsPanelShowsInTheBarAndLeavesTheViewWholeWhenPutDown) {
  Make(20, 20, [](uint32_t, uint32_t) { return CPixel16(0, 0, 0, kFull); });
  CRecordingTool tool;
  CSprite panel;
  tool.m_pOptionPanel = &panel;
  view.SelectTool(&tool);
  EXPECT_EQ(panel.GetParent(), &view);
  EXPECT_EQ(std::count(view.m_rgpChild.begin(), view.m_rgpChild.end(), &panel), 1);
  // The tools outlive the view on a page: a panel still naming the view would reach into it
  // as it goes.
  view.SelectTool(nullptr);
  EXPECT_EQ(panel.GetParent(), nullptr);
  EXPECT_EQ(std::count(view.m_rgpChild.begin(), view.m_rgpChild.end(), &panel), 0);
}

TEST_F(MaskViewTest, LayoutBarScrollBarsAndTheZoomLabel) {
  Make(400, 300, [](uint32_t, uint32_t) { return CPixel16(0, 0, 0, kFull); }, 300, 260);
  EXPECT_EQ(view.GetRectShow(), Rect(0, 40, 280, 200));
  EXPECT_EQ(view.m_Panel.m_rectInParent, Rect(0, 0, 300, 40));
  EXPECT_EQ(view.m_Panel.GetItem(CMaskView::kZoomLabel)->rect, Rect(221, 1, 78, 38));
  EXPECT_EQ(view.m_Overlay.m_rectInParent, view.GetRectShow());
  EXPECT_EQ(view.m_Overlay.m_nMergeMode, 1);
  EXPECT_EQ(view.m_HScroll.m_rectInParent, Rect(0, 243, 283, 17));
  EXPECT_EQ(view.m_VScroll.m_rectInParent, Rect(283, 40, 17, 203));
  // At 100 % part of the picture is hidden: both bars show, sized by the shown part.
  EXPECT_TRUE(view.m_HScroll.IsVisible(false));
  EXPECT_TRUE(view.m_VScroll.IsVisible(false));
  EXPECT_FALSE(view.m_Panel.GetItem(CMaskView::kZoomLabel)->imgIcon.m_pBuffer == nullptr);
  EXPECT_TRUE(view.FindBestFit());
  EXPECT_FALSE(view.m_HScroll.IsVisible(false));
  EXPECT_FALSE(view.m_VScroll.IsVisible(false));
  // The bar's four buttons carry the strip's first frames and their tips.
  for (const unsigned int id : {CMaskView::kZoomIn, CMaskView::kZoomOut, CMaskView::kRealSize, CMaskView::kBestFit}) {
    const auto item = view.m_Panel.GetItem(id);
    ASSERT_TRUE(item) << id;
    EXPECT_EQ(item->imgIcon.m_nWidth, 38u) << id;
    EXPECT_NE(item->szTip[0], L'\0') << id;
  }
}

TEST_F(MaskViewTest, CreationFailsWithoutADocument) {
  CMaskView bare;
  EXPECT_FALSE(bare.Create(&parent, nullptr, 3, Rect(0, 0, 100, 100), 2));
}
}  // namespace
