#include "OverlaySprite.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "CursorXpm.h"
#include "FakeFrameClock.h"
#include "FakeRenderWindow.h"

namespace {

// A tool that counts its draws, notes whether it got a cleared canvas and leaves a mark.
class CCountingTool : public ISOverlayDraw {
 public:
  void OnRender(CTarnholtImage8* pCanvas, unsigned int) override {
    ++m_nRenders;
    m_bCleared = std::all_of(pCanvas->m_pBuffer, pCanvas->m_pBuffer + pCanvas->m_nTotalPixel,
                             [](const CPixel8& p) { return p == CPixel8(); });
    pCanvas->PutPixel(1, 1, CPixel8(255, 0, 0, 255));
  }
  bool OnButtonDown(bool, Point, MouseEvent&) override { return false; }
  int m_nRenders = 0;
  bool m_bCleared = false;
};

bool Has(const CTarnholtImage8& image, uint32_t x, uint32_t y, CPixel8 p) { return image.GetPixel(x, y) == p; }

TEST(OverlayTest, DrawsOnlyWhenAsked) {
  CFakeRenderWindow wnd;
  CFakeFrameClock clock(wnd);
  CSOverlay overlay;
  ASSERT_TRUE(overlay.Create(nullptr, &wnd, 1, Rect(0, 0, 8, 8), 10));
  CCountingTool tool;
  overlay.SetInterface(nullptr, &tool);

  EXPECT_TRUE(clock.Render(overlay));  // a new sprite draws once
  EXPECT_EQ(tool.m_nRenders, 1);
  EXPECT_FALSE(clock.Render(overlay));
  EXPECT_EQ(tool.m_nRenders, 1);
  // The canvas is left as it was, the tool's mark included.
  EXPECT_TRUE(Has(overlay.m_BmpBase, 1, 1, CPixel8(255, 0, 0, 255)));

  overlay.SetRedrawFlag();
  EXPECT_TRUE(clock.Render(overlay));
  EXPECT_EQ(tool.m_nRenders, 2);
  EXPECT_TRUE(tool.m_bCleared);

  // A picture wins over the tool; with neither the overlay is clear.
  CTarnholtImage8 picture;
  ASSERT_TRUE(picture.Create(8, 8));
  std::fill_n(picture.m_pBuffer, 64, CPixel8(0, 0, 255, 255));
  overlay.SetInterface(&picture, &tool);
  overlay.SetRedrawFlag();
  EXPECT_TRUE(clock.Render(overlay));
  EXPECT_EQ(tool.m_nRenders, 2);
  EXPECT_TRUE(Has(overlay.m_BmpBase, 1, 1, CPixel8(0, 0, 255, 255)));
  overlay.SetInterface(nullptr, nullptr);
  overlay.SetRedrawFlag();
  EXPECT_TRUE(clock.Render(overlay));
  EXPECT_TRUE(Has(overlay.m_BmpBase, 1, 1, CPixel8()));
  overlay.Free(false);
}

// A view of 256 x 256 (4 x 4 tiles) with a cursor sprite in it.
class CursorSpriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_View.Create(nullptr, &m_Wnd, 1, Rect(0, 0, 256, 256), 10));
    ASSERT_TRUE(m_Cursor.Create(&m_View, nullptr, 2, Rect(0, 0, 16, 16), 0));
    m_View.m_rgpChild.push_back(&m_Cursor);
    ASSERT_TRUE(m_Image.Create(16, 16));
    std::fill_n(m_Image.m_pBuffer, 256, CPixel8(0, 0, 0, 255));
    m_Clock.Render(m_View);
  }
  void TearDown() override {
    m_View.m_rgpChild.clear();
    m_Cursor.Free(false);
    m_View.Free(false);
  }
  bool ViewTileDirty(uint32_t x, uint32_t y) const { return m_View.m_chDirty.Get(x, y) != 0; }
  void ClearViewTiles() { std::fill_n(m_View.m_chDirty.m_pBuffer, m_View.m_chDirty.m_nBufferSize, 0); }

  CFakeRenderWindow m_Wnd;
  CFakeFrameClock m_Clock{m_Wnd};
  CSprite m_View;
  CCursorSprite m_Cursor;
  CTarnholtImage8 m_Image;
};

TEST_F(CursorSpriteTest, MovesByItsHotSpotAndMarksBothAreas) {
  m_Cursor.MoveCursor(Point(100, 100));  // no picture yet: nothing
  EXPECT_EQ(m_Cursor.m_rectInParent, Rect(0, 0, 16, 16));

  m_Cursor.SetCursor(&m_Image, Point(8, 8));
  ASSERT_TRUE(m_Cursor.HaveCursor());
  ClearViewTiles();
  m_Cursor.MoveCursor(Point(100, 100));
  EXPECT_EQ(m_Cursor.m_rectInParent, Rect(92, 92, 16, 16));
  EXPECT_TRUE(ViewTileDirty(0, 0));   // the area left
  m_Clock.Render(m_View);
  EXPECT_TRUE(ViewTileDirty(1, 1));   // the new one, composed with the next frame
  EXPECT_FALSE(ViewTileDirty(3, 3));
  EXPECT_TRUE(Has(m_Cursor.m_BmpBase, 4, 4, CPixel8(0, 0, 0, 255)));
}

TEST_F(CursorSpriteTest, HidesOnTheThirtyFirstFrameWithoutANewSet) {
  m_Cursor.SetCursor(&m_Image, Point(8, 8));
  for (int i = 0; i < CCursorSprite::kIdleFrames; ++i) m_Clock.Render(m_View);
  EXPECT_TRUE(m_Cursor.HaveCursor());
  // Set again: the count restarts, and the hot spot given with the same picture is ignored.
  m_Cursor.SetCursor(&m_Image, Point(0, 0));
  m_Cursor.MoveCursor(Point(100, 100));
  EXPECT_EQ(m_Cursor.m_rectInParent, Rect(92, 92, 16, 16));
  for (int i = 0; i < CCursorSprite::kIdleFrames; ++i) m_Clock.Render(m_View);
  EXPECT_TRUE(m_Cursor.HaveCursor());
  m_Clock.Render(m_View);
  EXPECT_FALSE(m_Cursor.HaveCursor());
  EXPECT_TRUE(Has(m_Cursor.m_BmpBase, 4, 4, CPixel8()));
}

TEST(ToolSetCursorTest, IdsGiveTheirCursorsAndHotSpots) {
  CFakeRenderWindow wnd;
  const struct {
    int id;
    CursorKind kind;
    Point hot;  // drawn ones only
  } cases[] = {
      {0, CursorKind::Lasso, {9, 25}},          {1, CursorKind::LassoAdd, {9, 25}},
      {2, CursorKind::LassoSubtract, {9, 25}},  {3, CursorKind::LassoIntersect, {9, 25}},
      {4, CursorKind::Sizing, {}},              {5, CursorKind::SizeNWSE, {}},
      {6, CursorKind::SizeNESW, {}},            {7, CursorKind::SizeNS, {}},
      {8, CursorKind::SizeWE, {}},              {9, CursorKind::Hand, {}},
      {10, CursorKind::Crop, {7, 9}},           {11, CursorKind::Rotate, {16, 9}},
      {12, CursorKind::IBeam, {}},              {13, CursorKind::Pencil, {}},
      {14, CursorKind::WandAdd, {10, 18}},      {15, CursorKind::WandSubtract, {10, 18}},
      {16, CursorKind::Brush, {7, 19}},         {17, CursorKind::BrushFore, {6, 20}},
      {18, CursorKind::BrushBack, {6, 20}},     {19, CursorKind::Cross, {}},
      {20, CursorKind::Erase, {16, 13}},        {21, CursorKind::PickBlue, {15, 15}},
      {22, CursorKind::PickRed, {15, 15}},      {23, CursorKind::PickGreen, {15, 15}},
      {24, CursorKind::Drop, {15, 15}},         {25, CursorKind::HandMove, {}},
      {-1, CursorKind::Arrow, {}},              {26, CursorKind::Arrow, {}},
  };
  for (const auto& c : cases) {
    ToolSetCursor(c.id);
    EXPECT_EQ(wnd.GetCursorKind(), c.kind) << c.id;
    const char* const* xpm = CursorKindXpm(c.kind);
    const bool drawn = c.hot != Point();
    ASSERT_EQ(xpm != nullptr, drawn) << c.id;
    if (drawn) {
      EXPECT_EQ(XpmHotSpot(xpm), c.hot) << c.id;
    }
  }
}

// The dialogs' eyedropper, the curve box's add-point pointer, the click-to-sample pointer and
// the album preview's stepping arrows are no tool cursors: no id reaches them, but they are
// drawn like them, black at the hot spot.
TEST(ToolSetCursorTest, TheDialogsPointersAreDrawnWithTheirTipAsTheHotSpot) {
  struct Case {
    CursorKind kind;
    const char* header;
    int tipX, tipY;
  };
  for (const Case& c : {Case{CursorKind::Eyedropper, "32 32 3 1 4 23", 4, 23},
                        Case{CursorKind::AddPoint, "32 32 3 1 2 2", 2, 2},
                        Case{CursorKind::SampleSpot, "32 32 3 1 16 15", 16, 15},
                        Case{CursorKind::PreviewPrevious, "32 32 3 1 2 14", 2, 14},
                        Case{CursorKind::PreviewNext, "32 32 3 1 29 14", 29, 14}}) {
    const char* const* xpm = CursorKindXpm(c.kind);
    ASSERT_NE(xpm, nullptr) << c.header;
    EXPECT_STREQ(xpm[0], c.header);
    // Rows start after the header and the three colours; the opposite corner is clear.
    EXPECT_EQ(xpm[4 + c.tipY][c.tipX], '.') << c.header;
    EXPECT_EQ(xpm[4 + 31][31], ' ') << c.header;
  }
  // The eyedropper's tip has the white halo below it.
  EXPECT_EQ(CursorKindXpm(CursorKind::Eyedropper)[4 + 24][4], 'X');
}

}  // namespace
