// The graphic-background arithmetic: the pattern picture of each style (coinciding points
// included), the pinned drag, the offset box, and the preview against what OK builds, with
// and without a shadow reaching past the canvas. Then the dialog on the fake window with a real
// algorithm thread: opening, the preview chain against the document OK builds, Cancel, the
// style panel, dragging, cursors and a cancelled colour pick.
#include "GraphicBackDlg.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <vector>

#include "AlgorithmThread.h"
#include "BVLayer.h"
#include "ColorPickerDlg.h"
#include "ColorSpace.h"
#include "GlobalData.h"
#include "PrivateHome.h"
#include "support/DialogFixture.h"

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

// ---- The dialog

constexpr int kPhotoW = 40, kPhotoH = 30;
// The object: an opaque block near the top-left corner, so that a shadow cast up and left
// leaves the canvas.
constexpr Rect kBlock(2, 3, 12, 9);

CPixel16 PhotoPixel(int x, int y) {
  return CPixel16(uint16_t(1500 * x + 9), uint16_t(2000 * y + 5), uint16_t(700 * (x + y)), 65535);
}

class GraphicBackDlgThreads : public DialogFixture {
 protected:
  void SetUp() override {
    // Before the base: its font set-up starts threads that read the environment.
    m_root = MakePrivateHome("velmora-graphicback");
    ASSERT_FALSE(m_root.empty());
    DialogFixture::SetUp();
    InitImageCore();
    ASSERT_TRUE(m_object.Create(kPhotoW, kPhotoH));
    for (int y = 0; y < kPhotoH; ++y)
      for (int x = 0; x < kPhotoW; ++x) {
        CPixel16 o = PhotoPixel(x, y);
        o.a = kBlock.Contains(x, y) ? 65535 : 0;
        *m_object.GetBuffer(uint32_t(x), uint32_t(y)) = o;
      }
    ResetPhoto();
    m_services.m_pDoc = &m_photo;
    StartAlgorithmThread();
  }
  // The edit document: the photo the object was cut from, on its one layer.
  void ResetPhoto() {
    m_photo.Free();
    CTarnholtImage16 photo;
    ASSERT_TRUE(photo.Create(kPhotoW, kPhotoH));
    for (int y = 0; y < kPhotoH; ++y)
      for (int x = 0; x < kPhotoW; ++x) *photo.GetBuffer(uint32_t(x), uint32_t(y)) = PhotoPixel(x, y);
    ASSERT_EQ(m_photo.AddImageLayer(&photo, L"photo", -1), 1);
    std::wcscpy(m_photo.m_szFileName, L"/photos/cat.jpg");
    m_photo.m_bChanged = false;
  }
  void TearDown() override {
    DialogFixture::TearDown();
    std::filesystem::remove_all(m_root);
  }
  // As the main window runs it, up to the end of the first preview.
  void Open(CGraphicBackDlg& dialog) {
    dialog.m_pLayer = &m_object;
    ASSERT_TRUE(dialog.SetDoc(&m_photo));
    ASSERT_TRUE(dialog.Create(L"IDD_DLG_GRAPHBK", Rect()));
    ASSERT_TRUE(dialog.OnInitDialog());
    Drain();
  }
  static Point Centre(const Rect& r) { return Point(r.x + r.width / 2, r.y + r.height / 2); }
  static void Mouse(CGraphicBackDlg& d, void (CGraphicBackDlg::*handler)(Point, MouseEvent&), Point pt) {
    MouseEvent event;
    event.leftDown = true;
    (d.*handler)(pt, event);
  }
  // Everything of the document OK or Cancel could change.
  struct Snapshot {
    Size canvas;
    int current;
    std::vector<std::wstring> names;
    std::vector<Point> offsets;
    std::vector<std::vector<CPixel16>> pixels;
    bool operator==(const Snapshot&) const = default;
  };
  Snapshot Take() const {
    Snapshot s{m_photo.m_sizeCavas, m_photo.m_nCurLayer, {}, {}, {}};
    for (const wxSharedPtr<CBVLayer>& layer : m_photo.m_rgpLayers) {
      s.names.emplace_back(layer->m_szName);
      s.offsets.push_back(layer->m_ptOffset);
      s.pixels.emplace_back(layer->m_Bmp.m_pBuffer, layer->m_Bmp.m_pBuffer + layer->m_Bmp.m_nTotalPixel);
    }
    return s;
  }

  std::string m_root;
  CBVDoc m_photo;
  CTarnholtImage16 m_object;
};

TEST_F(GraphicBackDlgThreads, OpensOnTheSavedStyleWithThePanelAndBoxInPlace) {
  const struct {
    int saved, expected;
  } kCases[] = {{2, 2}, {3, 3}, {7, 0}, {-1, 0}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.saved);
    ASSERT_TRUE(g_Data.WriteProfileInt(L"Mask", L"GraphicBackType", c.saved, true));
    CGraphicBackDlg dialog;
    Open(dialog);
    EXPECT_EQ(dialog.m_nType, c.expected);
    for (int i = 0; i < CGraphicBackDlg::kStyleCount; ++i)
      EXPECT_EQ(dialog.m_StylePanel.GetItem(unsigned(i))->bChecked, i == c.expected) << i;
    EXPECT_EQ(dialog.m_StylePanel.m_rgItems.size(), 4u);
    EXPECT_EQ(dialog.m_StylePanel.m_nID, CGraphicBackDlg::kStylePanelId);
    EXPECT_EQ(dialog.m_rcShadowBox, ShadowBoxIn(dialog.GetCtrlInfo(CGraphicBackDlg::kShadowFrameId)->rect));
    EXPECT_EQ(dialog.m_rcPattern,
              GraphicPatternRect(dialog.GetCtrlInfo(CGraphicBackDlg::kPatternFrameId)->rect, {kPhotoW, kPhotoH})
                  .Deflate(1, 1));
    // The plain style shows one point; the first preview has run.
    EXPECT_EQ(dialog.m_rcHit[1].IsEmpty(), c.expected == kGraphicPlain);
    EXPECT_TRUE(dialog.m_Background.m_pBuffer);
    dialog.OnCancel();
  }
}

TEST_F(GraphicBackDlgThreads, DoesNotOpenWithoutAnObject) {
  CGraphicBackDlg dialog;
  ASSERT_TRUE(dialog.SetDoc(&m_photo));
  ASSERT_TRUE(dialog.Create(L"IDD_DLG_GRAPHBK", Rect()));
  const Snapshot before = Take();
  EXPECT_EQ(RunModal(dialog, {}), 0);
  EXPECT_EQ(Take(), before);
}

TEST_F(GraphicBackDlgThreads, OKBuildsWhatThePreviewShowed) {
  const struct {
    const char* name;
    int style;
    Point offset;  // clicked in the box; (0, 0) is its centre
    int blur;
    bool shadow;
  } kCases[] = {
      {"no shadow", kGraphicLinear, {0, 0}, 0, false},
      {"a shadow past the top-left of the canvas", kGraphicRadial, {-33, -33}, 10, true},
      {"a glow around the object", kGraphicMirrored, {0, 0}, 15, true},
      {"a hard shadow down and right", kGraphicPlain, {20, 12}, 0, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Snapshot before = Take();
    CGraphicBackDlg dialog;
    Open(dialog);
    dialog.SetType(c.style);
    dialog.m_nShadowBlur = c.blur;
    dialog.m_nShadowOpacity = 80;
    dialog.UpdateData(false);
    Mouse(dialog, &CGraphicBackDlg::OnLButtonDown, Centre(dialog.m_rcShadowBox) + c.offset);
    EXPECT_EQ(dialog.m_ptShadowOffset, c.offset);
    Drain();
    ASSERT_EQ(dialog.m_ShadowImage.m_pBuffer != nullptr, c.shadow);
    CTarnholtImage16 preview, background;
    ASSERT_TRUE(preview.DuplicateFrom(m_photo.GetCurImage()));
    ASSERT_TRUE(background.DuplicateFrom(&dialog.m_Background));
    // The preview is in the document until OK: the after-view shows it there.
    EXPECT_NE(Take(), before);

    dialog.OnOK();
    EXPECT_EQ(dialog.GetResult(), CDialogSprite::kIdOK);
    ASSERT_EQ(m_photo.GetLayerCount(), 2);
    EXPECT_EQ(m_photo.m_sizeCavas, Size(kPhotoW, kPhotoH));
    EXPECT_STREQ(m_photo.m_szFileName, L"/photos/cat.jpg");
    EXPECT_TRUE(m_photo.m_bChanged);
    const wxSharedPtr<CBVLayer> base = m_photo.GetLayer(0), top = m_photo.GetLayer(1);
    EXPECT_STREQ(base->m_szName, Str(L"NewGraphicLayer"));
    EXPECT_STREQ(top->m_szName, L"photo");
    EXPECT_EQ(top->m_ptOffset, dialog.m_rcUnion.GetTopLeft());
    ASSERT_EQ(base->m_Bmp.m_nTotalPixel, background.m_nTotalPixel);
    EXPECT_TRUE(std::equal(background.m_pBuffer, background.m_pBuffer + background.m_nTotalPixel,
                           base->m_Bmp.m_pBuffer));
    if (c.shadow) {
      EXPECT_EQ(Size(int(top->m_Bmp.m_nWidth), int(top->m_Bmp.m_nHeight)), dialog.m_rcUnion.GetSize());
    } else {
      EXPECT_EQ(top->m_ptOffset, Point(0, 0));
      EXPECT_TRUE(std::equal(m_object.m_pBuffer, m_object.m_pBuffer + m_object.m_nTotalPixel, top->m_Bmp.m_pBuffer));
    }
    if (c.offset == Point(-33, -33)) {
      // The layer reaches past the canvas and still lies where the preview had it.
      EXPECT_LT(top->m_ptOffset.x, 0);
      EXPECT_LT(top->m_ptOffset.y, 0);
    }
    CTarnholtImage16 shown;
    LayOver(shown, base->m_Bmp, top->m_Bmp, top->m_ptOffset);
    for (uint32_t i = 0; i < preview.m_nTotalPixel; ++i) ASSERT_EQ(shown.m_pBuffer[i], preview.m_pBuffer[i]) << i;
    if (c.shadow) {
      // Somewhere outside the object the shadow did darken the background.
      int darker = 0;
      for (uint32_t i = 0; i < preview.m_nTotalPixel; ++i) darker += preview.m_pBuffer[i].g < background.m_pBuffer[i].g;
      EXPECT_GT(darker, 0);
    }

    // The next case starts from the photo again.
    ResetPhoto();
  }
}

TEST_F(GraphicBackDlgThreads, CancelLeavesTheDocumentByteIdentical) {
  const Snapshot before = Take();
  CGraphicBackDlg dialog;
  Open(dialog);
  dialog.SetType(kGraphicRadial);
  dialog.m_nShadowBlur = 30;
  dialog.UpdateData(false);
  Mouse(dialog, &CGraphicBackDlg::OnLButtonDown, Centre(dialog.m_rcShadowBox) + Point(9, 9));
  Drain();
  ASSERT_TRUE(dialog.m_ShadowImage.m_pBuffer);
  ASSERT_NE(Take(), before);
  dialog.OnCancel();
  EXPECT_EQ(dialog.GetResult(), CDialogSprite::kIdCancel);
  EXPECT_EQ(Take(), before);
  EXPECT_STREQ(m_photo.m_szFileName, L"/photos/cat.jpg");
}

TEST_F(GraphicBackDlgThreads, StylesDragsAndCursors) {
  CGraphicBackDlg dialog;
  Open(dialog);
  dialog.SendMessage(SPM_PANEL_ITEM_PRESS, kGraphicLinear, 0, &dialog.m_StylePanel);
  EXPECT_EQ(dialog.m_nType, kGraphicLinear);
  EXPECT_TRUE(dialog.m_StylePanel.GetItem(kGraphicLinear)->bChecked);
  EXPECT_FALSE(dialog.m_StylePanel.GetItem(kGraphicPlain)->bChecked);
  Drain();
  const CPixel16 top = m_photo.GetCurImage()->GetPixel(30, 0), bottom = m_photo.GetCurImage()->GetPixel(30, kPhotoH - 1);
  // White at point 0 (the top), black towards point 1 (the bottom).
  EXPECT_GT(top.g, bottom.g);

  const auto cursor = [&] { return wnd.CursorKinds().empty() ? CursorKind::Arrow : wnd.CursorKinds().back(); };
  const Point p1 = Centre(dialog.m_rcHit[1]);
  EXPECT_EQ(p1, Point(dialog.m_rcPattern.x + dialog.m_rcPattern.width / 2, dialog.m_rcPattern.GetBottom()));
  dialog.OnSetCursor(p1);
  EXPECT_EQ(cursor(), CursorKind::Hand);
  dialog.OnSetCursor(Centre(dialog.m_rcShadowBox));
  EXPECT_EQ(cursor(), CursorKind::Cross);

  Mouse(dialog, &CGraphicBackDlg::OnLButtonDown, p1);
  EXPECT_EQ(dialog.m_nDragPoint, 1);
  EXPECT_EQ(cursor(), CursorKind::HandMove);
  // Far outside the picture the point is pinned to its corner.
  Mouse(dialog, &CGraphicBackDlg::OnMouseMove, Point(-500, 5000));
  EXPECT_EQ(dialog.m_CtrlPoint[kGraphicLinear][1].pt, Point(0, 100));
  EXPECT_EQ(Centre(dialog.m_rcHit[1]), Point(dialog.m_rcPattern.x, dialog.m_rcPattern.GetBottom()));
  Mouse(dialog, &CGraphicBackDlg::OnMouseMove, Point(5000, -500));
  EXPECT_EQ(dialog.m_CtrlPoint[kGraphicLinear][1].pt, Point(100, 0));
  Mouse(dialog, &CGraphicBackDlg::OnLButtonUp, Point(5000, -500));
  EXPECT_EQ(dialog.m_nDragPoint, -1);
  Drain();
  // Point 1 now lies at the top-right: the top-right corner is the dark end.
  EXPECT_LT(m_photo.GetCurImage()->GetPixel(kPhotoW - 1, 0).g, m_photo.GetCurImage()->GetPixel(0, kPhotoH - 1).g);

  // A lost capture ends the drag too; the plain style's one point moves both.
  dialog.SetType(kGraphicPlain);
  Mouse(dialog, &CGraphicBackDlg::OnLButtonDown, Centre(dialog.m_rcHit[0]));
  ASSERT_EQ(dialog.m_nDragPoint, 0);
  Mouse(dialog, &CGraphicBackDlg::OnMouseMove, dialog.m_rcPattern.GetTopLeft());
  EXPECT_EQ(dialog.m_CtrlPoint[kGraphicPlain][0].pt, Point(0, 0));
  EXPECT_EQ(dialog.m_CtrlPoint[kGraphicPlain][1].pt, Point(0, 0));
  dialog.OnLossMouseCapture();
  EXPECT_EQ(dialog.m_nDragPoint, -1);
  dialog.OnCancel();
}

TEST_F(GraphicBackDlgThreads, ACancelledPickKeepsThePointsColour) {
  CGraphicBackDlg dialog;
  Open(dialog);
  dialog.SetType(kGraphicLinear);
  Drain();
  const Point p0 = Centre(dialog.m_rcHit[0]);
  // The first picker chooses red, the second is cancelled.
  std::vector<std::function<void(CColorPickerDlg&)>> picks = {
      [](CColorPickerDlg& p) {
        p.SendMessage(SPM_PANEL_ITEM_CLICKED, 2, 0, &p.m_Swatches);
        Press(p, CDialogSprite::kIdOK);
      },
      [](CColorPickerDlg& p) { Press(p, CDialogSprite::kIdCancel); }};
  size_t next = 0;
  wnd.m_fnModalPass = [&] {
    CPopupSprite* top = wnd.GetPopups().back();
    if (top != &dialog && next < picks.size()) picks[next++](*static_cast<CColorPickerDlg*>(top));
  };
  const CPixel16 red(65535, 0, 0, 65535);
  Mouse(dialog, &CGraphicBackDlg::OnLButtonDbClk, p0);
  EXPECT_EQ(dialog.m_CtrlPoint[kGraphicLinear][0].color, red);
  Mouse(dialog, &CGraphicBackDlg::OnLButtonDbClk, p0);
  wnd.m_fnModalPass = nullptr;
  EXPECT_EQ(next, 2u);
  EXPECT_EQ(dialog.m_CtrlPoint[kGraphicLinear][0].color, red);
  EXPECT_EQ(dialog.m_CtrlPoint[kGraphicLinear][1].color, CPixel16(0, 0, 0, 65535));
  Drain();
  // The background starts red at point 0.
  EXPECT_EQ(dialog.m_Background.GetPixel(kPhotoW / 2, 0), red);
  dialog.OnCancel();
}

}  // namespace
