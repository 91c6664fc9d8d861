#include "Sprite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "FakeFrameClock.h"
#include "FakeRenderWindow.h"
#include "MemIDList.h"
#include "MessageSprite.h"
#include "TarnholtNew.h"

namespace {
// Paints its whole canvas one colour whenever a redraw is asked for.
class CPaintSprite : public CMessageSprite {
 public:
  explicit CPaintSprite(CPixel8 color = CPixel8()) : m_Color(color) {}
  bool RenderBaseLayer(unsigned int) override {
    ++m_nPaints;
    if (!m_bRedraw || !m_BmpBase.m_pBuffer) return false;
    std::fill_n(m_BmpBase.m_pBuffer, m_BmpBase.m_nTotalPixel, m_Color);
    UpdateRectangle(Rect(), true);
    return true;
  }
  CPixel8 m_Color;
  int m_nPaints = 0;
};

bool AddChild(CSprite& parent, CSprite& child, Rect rect, unsigned id = 0) {
  if (!child.Create(&parent, nullptr, id, rect, 0)) return false;
  parent.m_rgpChild.push_back(&child);
  return true;
}

void Fill(CSprite& sprite, CPixel8 p) { std::fill_n(sprite.m_BmpBase.m_pBuffer, sprite.m_BmpBase.m_nTotalPixel, p); }

// The sprite's dirty map row by row: "1" marked, "." clean.
std::string Tiles(const CSprite& s) {
  std::string map;
  for (uint32_t y = 0; y < s.m_chDirty.m_nHeight; ++y) {
    for (uint32_t x = 0; x < s.m_chDirty.m_nWidth; ++x) map += s.m_chDirty.Get(x, y) ? '1' : '.';
    if (y + 1 < s.m_chDirty.m_nHeight) map += '|';
  }
  return map;
}

void ClearTiles(CSprite& s) { std::fill_n(s.m_chDirty.m_pBuffer, s.m_chDirty.m_nBufferSize, 0); }

class SpriteTest : public ::testing::Test {
 protected:
  bool AddTop(CSprite& sprite, Rect rect, unsigned z = 0) {
    if (!sprite.Create(nullptr, &wnd, 0, rect, int(z))) return false;
    wnd.AddTopSprite(&sprite);
    return true;
  }
  CFakeRenderWindow wnd;
};
}  // namespace

namespace {
// Notes, as its own destructor runs, whether its parent, the registry and the window still
// hold it.
struct CWatched : CSprite {
  ~CWatched() override {
    s_bInParent = s_pParent && std::count(s_pParent->m_rgpChild.begin(), s_pParent->m_rgpChild.end(), this) != 0;
    s_bRegistered = g_MemID.IsMemValid(m_nMemID);
    s_bInWindow = !g_pMainWindow->GetTopSprites().empty();
  }
  static inline CSprite* s_pParent = nullptr;
  static inline bool s_bInParent = true, s_bRegistered = true, s_bInWindow = true;
};
}  // namespace

// The render thread may be walking the tree while a sprite is deleted: by the time the
// sprite's own parts go (its destructor's body), neither its parent nor the window reaches it.
TEST_F(SpriteTest, ADeletedSpriteLeavesTheTreeBeforeItsOwnPartsGo) {
  CSprite top;
  ASSERT_TRUE(AddTop(top, Rect(0, 0, 50, 50)));
  auto* child = new CWatched;
  ASSERT_TRUE(AddChild(top, *child, Rect(0, 0, 10, 10)));
  CWatched::s_pParent = &top;
  delete child;
  EXPECT_FALSE(CWatched::s_bInParent);
  EXPECT_FALSE(CWatched::s_bRegistered);
  EXPECT_TRUE(top.m_rgpChild.empty());
  // A top-level one leaves the window's list as early.
  wnd.RemoveMe(&top);
  wnd.SetClientSizeCache(Size(100, 100));
  auto* alone = new CWatched;
  CWatched::s_pParent = nullptr;
  ASSERT_TRUE(AddTop(*alone, Rect(0, 0, 10, 10)));
  wnd.RenderOneTime(1);
  ASSERT_EQ(wnd.GetTopSprites(), std::vector<CSprite*>{alone});
  delete alone;
  EXPECT_FALSE(CWatched::s_bInWindow);
}

TEST_F(SpriteTest, CoordinatesPassThroughEveryAncestor) {
  CSprite top, mid, leaf;
  ASSERT_TRUE(AddTop(top, Rect(100, 50, 300, 300)));
  ASSERT_TRUE(AddChild(top, mid, Rect(10, 10, 100, 100)));
  ASSERT_TRUE(AddChild(mid, leaf, Rect(-3, 7, 20, 20)));
  EXPECT_EQ(mid.ClientToTop(Point(0, 0)), Point(110, 60));
  EXPECT_EQ(mid.TopToClient(Point(110, 60)), Point(0, 0));
  EXPECT_EQ(leaf.ClientToTop(Point(1, 2)), Point(108, 69));
  EXPECT_EQ(leaf.TopToClient(Rect(108, 69, 5, 6)), Rect(1, 2, 5, 6));
  EXPECT_EQ(leaf.ClientToParent(Rect(0, 0, 4, 4)), Rect(-3, 7, 4, 4));
  EXPECT_EQ(leaf.ParentToClient(Point(-3, 7)), Point(0, 0));
  EXPECT_TRUE(leaf.PointIn(Point(19, 0)));
  EXPECT_FALSE(leaf.PointIn(Point(20, 0)));
}

// A 100 x 70 sprite (2 x 2 tiles) at (30, 20) in a 300 x 200 top-level parent at (0, 0).
TEST_F(SpriteTest, UpdateRectangleMarksTilesAndPropagatesUpwards) {
  struct Case {
    Rect rect;
    bool dirty;
    const char* child;
    const char* parent;  // 5 x 4 tiles
    const char* window;  // the first 6 x 4 cells
  };
  const Case cases[] = {
      // Passed up moved by the sprite's offset: (90, 80, 10, 10).
      {Rect(60, 60, 10, 10), true, "11|11", ".....|.1...|.....|.....", "......|.1....|......|......"},
      // Empty means the whole sprite: (30, 20, 100, 70) in the parent.
      {Rect(), true, "11|11", "111..|111..|.....|.....", "111...|111...|......|......"},
      // Clearing own tiles still marks the ancestors dirty.
      {Rect(0, 0, 10, 10), false, ".1|11", "1....|.....|.....|.....", "1.....|......|......|......"},
      // Starting beyond the map: nothing here, nothing passed on.
      {Rect(128, 0, 10, 10), true, "..|..", ".....|.....|.....|.....", "......|......|......|......"},
      {Rect(-200, -200, 50, 50), true, "..|..", ".....|.....|.....|.....", "......|......|......|......"},
  };
  CSprite parent, child;
  ASSERT_TRUE(AddTop(parent, Rect(0, 0, 300, 200)));
  ASSERT_TRUE(AddChild(parent, child, Rect(30, 20, 100, 70)));
  ASSERT_EQ(child.m_chDirty.m_nWidth, 2u);
  ASSERT_EQ(child.m_chDirty.m_nHeight, 2u);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.rect.x << "," << c.rect.y << " dirty " << c.dirty);
    std::fill_n(child.m_chDirty.m_pBuffer, 4, c.dirty ? 0 : 1);
    ClearTiles(parent);
    wnd.ClearDirtyTiles();
    child.UpdateRectangle(c.rect, c.dirty);
    EXPECT_EQ(Tiles(child), c.child);
    EXPECT_EQ(Tiles(parent), c.parent);
    EXPECT_EQ(wnd.DirtyTiles(6, 4), c.window);
  }
}

// Composes a 2 x 2 child at (1, 1) of a transparent 4 x 4 top-level parent onto a canvas. In
// merge mode 1 light pixels (grey above 192) are first exclusive-ored with what lies below,
// then blended like any other.
TEST_F(SpriteTest, MergeBlockBlendsThroughTheTables) {
  struct Case {
    const char* name;
    CPixel8 source;
    int childAlpha, parentAlpha;
    CPixel8 under, expected;
    int mode = 0;
  };
  const CPixel8 white(255, 255, 255, 255), grey192(192, 192, 192, 255);
  const Case cases[] = {
      {"transparent pixel", CPixel8(9, 9, 9, 0), 255, 255, CPixel8(1, 2, 3, 4), CPixel8(1, 2, 3, 4)},
      {"opaque copies alpha too", CPixel8(10, 20, 30, 255), 255, 255, CPixel8(1, 2, 3, 4), CPixel8(10, 20, 30, 255)},
      {"half pixel over black", CPixel8(255, 255, 255, 128), 255, 255, CPixel8(0, 0, 0, 7), CPixel8(128, 128, 128, 7)},
      {"half sprite", white, 128, 255, CPixel8(0, 0, 0, 255), CPixel8(128, 128, 128, 255)},
      {"half of half", white, 128, 128, CPixel8(0, 0, 0, 255), CPixel8(64, 64, 64, 255)},
      {"hidden by parent at 0", white, 255, 0, CPixel8(5, 6, 7, 8), CPixel8(5, 6, 7, 8)},
      {"blend keeps target", CPixel8(200, 100, 0, 51), 255, 255, CPixel8(0, 100, 200, 255), CPixel8(40, 100, 160, 255)},
      {"mode 0 draws white over grey", white, 255, 255, grey192, white},
      {"xor: white over grey 192", white, 255, 255, grey192, CPixel8(63, 63, 63, 255), 1},
      {"xor: grey 192 is not light", grey192, 255, 255, CPixel8(100, 100, 100, 255), grey192, 1},
      {"xor: grey 193 is", CPixel8(193, 193, 193, 255), 255, 255, CPixel8(1, 2, 3, 9), CPixel8(192, 195, 194, 255), 1},
      {"xor: light by grey, not by channel", CPixel8(255, 255, 0, 255), 255, 255, grey192, CPixel8(63, 63, 192, 255),
       1},
      {"xor: a half pixel blends the result", CPixel8(255, 255, 255, 128), 255, 255, grey192,
       CPixel8(128, 128, 128, 255), 1},
      {"xor: the opacity too", white, 128, 255, grey192, CPixel8(128, 128, 128, 255), 1},
      {"xor: transparent stays out", CPixel8(255, 255, 255, 0), 255, 255, grey192, grey192, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CSprite parent, child;
    ASSERT_TRUE(AddTop(parent, Rect(0, 0, 4, 4)));
    ASSERT_TRUE(AddChild(parent, child, Rect(1, 1, 2, 2)));
    parent.m_nAlpha = c.parentAlpha;
    child.m_nAlpha = c.childAlpha;
    child.m_nMergeMode = c.mode;
    Fill(child, c.source);
    CTarnholtImage8 canvas;
    ASSERT_TRUE(canvas.Create(4, 4));
    std::fill_n(canvas.m_pBuffer, canvas.m_nTotalPixel, c.under);
    parent.MergeBlock(&canvas, 0, 0, 4, 4, true, Rect());
    EXPECT_EQ(canvas.GetPixel(1, 1), c.expected);
    EXPECT_EQ(canvas.GetPixel(2, 2), c.expected);
    EXPECT_EQ(canvas.GetPixel(0, 0), c.under);
    EXPECT_EQ(canvas.GetPixel(3, 3), c.under);
  }
  CSprite parent, child;
  ASSERT_TRUE(AddTop(parent, Rect(0, 0, 4, 4)));
  ASSERT_TRUE(AddChild(parent, child, Rect(1, 1, 2, 2)));
  parent.m_nAlpha = child.m_nAlpha = 128;
  EXPECT_EQ(child.GetBlendAlpha(), 64);
}

// An overlay line over a grey page, composed for the window and off screen as a tab frame
// composes a page: 63 on the line, the page's 192 beside it.
TEST_F(SpriteTest, AnXorOverlayLineShowsOnBothCompositionPaths) {
  const CPixel8 grey(192, 192, 192, 255), line(63, 63, 63, 255);
  CPaintSprite page(grey);
  CSprite overlay;
  EXPECT_EQ(overlay.m_nMergeMode, 0);
  ASSERT_TRUE(AddTop(page, Rect(10, 20, 8, 4)));
  ASSERT_TRUE(AddChild(page, overlay, Rect(0, 0, 8, 4)));
  overlay.m_nMergeMode = 1;
  Fill(overlay, CPixel8());
  for (uint32_t x = 1; x < 7; ++x) overlay.m_BmpBase.PutPixel(x, 2, CPixel8(255, 255, 255, 255));
  page.OnRender(0);
  const auto expect = [&](const CTarnholtImage8& image, int ox, int oy) {
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 8; ++x) {
        const bool onLine = y == 2 && x >= 1 && x < 7;
        ASSERT_EQ(image.GetPixel(uint32_t(ox + x), uint32_t(oy + y)), onLine ? line : grey) << x << "," << y;
      }
    }
  };
  CTarnholtImage8 window;
  ASSERT_TRUE(window.Create(32, 32));
  std::fill_n(window.m_pBuffer, window.m_nTotalPixel, CPixel8());
  page.MergeBlock(&window, 0, 0, 32, 32, true, Rect());
  expect(window, 10, 20);

  CTarnholtImage8 offScreen;
  ASSERT_TRUE(offScreen.Create(8, 4));
  std::fill_n(offScreen.m_pBuffer, offScreen.m_nTotalPixel, CPixel8());
  page.MergeBlock(&offScreen, 0, 0, 8, 4, false, Rect(10, 20, 8, 4));
  expect(offScreen, 0, 0);
}

TEST_F(SpriteTest, MergeBlockInWindowModeClipsToTheBlock) {
  const CPixel8 red(255, 0, 0, 255), blue(0, 0, 255, 255);
  CSprite top, child;
  ASSERT_TRUE(AddTop(top, Rect(10, 10, 20, 20)));
  ASSERT_TRUE(AddChild(top, child, Rect(5, 5, 10, 10)));
  Fill(top, blue);
  Fill(child, red);
  CTarnholtImage8 canvas;
  ASSERT_TRUE(canvas.Create(32, 32));
  std::fill_n(canvas.m_pBuffer, canvas.m_nTotalPixel, CPixel8());
  ClearTiles(top);
  ClearTiles(child);
  wnd.ClearDirtyTiles();

  // The child sits at (15, 15)-(25, 25) of the canvas; this block ends at 16.
  top.MergeBlock(&canvas, 0, 0, 16, 16, true, Rect());
  EXPECT_EQ(canvas.GetPixel(9, 9), CPixel8());
  EXPECT_EQ(canvas.GetPixel(10, 10), blue);
  EXPECT_EQ(canvas.GetPixel(15, 15), red);
  EXPECT_EQ(canvas.GetPixel(14, 15), blue);
  EXPECT_EQ(canvas.GetPixel(16, 16), CPixel8());
  // Composing marks the ancestors and the window grid so the block is known to be fresh.
  EXPECT_TRUE(wnd.IsTileDirty(0, 0));

  top.MergeBlock(&canvas, 16, 16, 32, 32, true, Rect());
  EXPECT_EQ(canvas.GetPixel(24, 24), red);
  EXPECT_EQ(canvas.GetPixel(25, 25), blue);
  EXPECT_EQ(canvas.GetPixel(29, 29), blue);
  EXPECT_EQ(canvas.GetPixel(30, 30), CPixel8());
}

// The way a tab frame renders a page into an image of its own.
TEST_F(SpriteTest, MergeBlockOffScreenMovesTheDestinationWithClippedEdges) {
  const CPixel8 green(0, 255, 0, 255), red(255, 0, 0, 255);
  CPaintSprite page(green), child(red);
  ASSERT_TRUE(AddTop(page, Rect(50, 40, 20, 10)));
  ASSERT_TRUE(AddChild(page, child, Rect(2, 3, 4, 4)));
  page.OnRender(0);

  CTarnholtImage8 image;
  ASSERT_TRUE(image.Create(20, 10));
  std::fill_n(image.m_pBuffer, image.m_nTotalPixel, CPixel8());
  page.MergeBlock(&image, 0, 0, 20, 10, false, Rect(50, 40, 20, 10));
  EXPECT_EQ(image.GetPixel(0, 0), green);
  EXPECT_EQ(image.GetPixel(2, 3), red);
  EXPECT_EQ(image.GetPixel(5, 6), red);
  EXPECT_EQ(image.GetPixel(6, 7), green);

  // A region starting 5 pixels left of the page: the page's first column lands at x 5.
  std::fill_n(image.m_pBuffer, image.m_nTotalPixel, CPixel8());
  page.MergeBlock(&image, 0, 0, 20, 10, false, Rect(45, 40, 20, 10));
  EXPECT_EQ(image.GetPixel(4, 0), CPixel8());
  EXPECT_EQ(image.GetPixel(5, 0), green);
  EXPECT_EQ(image.GetPixel(7, 3), red);
  EXPECT_EQ(image.GetPixel(6, 3), green);
  EXPECT_EQ(image.GetPixel(19, 9), green);
}

TEST_F(SpriteTest, MergeBlockNeedsPixelsOnBothSides) {
  CSprite sprite, empty;
  ASSERT_TRUE(AddTop(sprite, Rect(0, 0, 4, 4)));
  Fill(sprite, CPixel8(1, 1, 1, 255));
  // A zero-sized sprite is created without a canvas.
  ASSERT_TRUE(AddTop(empty, Rect(0, 0, 0, 5)));
  EXPECT_EQ(empty.m_BmpBase.m_pBuffer, nullptr);
  CTarnholtImage8 canvas, none;
  ASSERT_TRUE(canvas.Create(4, 4));
  std::fill_n(canvas.m_pBuffer, canvas.m_nTotalPixel, CPixel8());
  sprite.MergeBlock(&none, 0, 0, 4, 4, true, Rect());
  empty.MergeBlock(&canvas, 0, 0, 4, 4, true, Rect());
  EXPECT_EQ(canvas.GetPixel(0, 0), CPixel8());
  // A region far outside the sprite leaves the canvas alone.
  sprite.MergeBlock(&canvas, 100, 100, 104, 104, true, Rect());
  EXPECT_EQ(canvas.GetPixel(0, 0), CPixel8());
}

TEST_F(SpriteTest, RenderStepRedrawsOnRequestAndRendersVisibleChildren) {
  CPaintSprite top, shown, hidden;
  ASSERT_TRUE(AddTop(top, Rect(0, 0, 100, 100)));
  ASSERT_TRUE(AddChild(top, shown, Rect(0, 0, 10, 10)));
  ASSERT_TRUE(AddChild(top, hidden, Rect(0, 0, 10, 10)));
  hidden.ShowSprite(false);
  CFakeFrameClock clock(wnd);

  EXPECT_TRUE(clock.RenderFrame());
  EXPECT_EQ(Tiles(top), "11|11");
  EXPECT_EQ(hidden.m_nPaints, 0);
  EXPECT_EQ(shown.m_nPaints, 1);
  // Nothing asked for: nothing changes and the dirty map is clean.
  EXPECT_FALSE(clock.RunFrames(1));
  EXPECT_EQ(Tiles(top), "..|..");
  // A child's change is reported by the parent.
  shown.SetRedrawFlag();
  EXPECT_TRUE(clock.RunFrames(1));
  // Tick 0 asks for a full redraw.
  clock.Set(0);
  EXPECT_TRUE(clock.RenderFrame());
  EXPECT_EQ(Tiles(top), "11|11");
}

TEST_F(SpriteTest, HidingFreesCanvasesAndShowingRebuildsThem) {
  CPaintSprite top(CPixel8(1, 2, 3, 255)), child(CPixel8(4, 5, 6, 255));
  ASSERT_TRUE(AddTop(top, Rect(0, 0, 130, 60)));
  ASSERT_TRUE(AddChild(top, child, Rect(70, 0, 20, 20)));
  CFakeFrameClock clock(wnd);
  clock.RenderFrame();
  wnd.ClearDirtyTiles();

  top.ShowSprite(false);
  EXPECT_EQ(top.m_BmpBase.m_pBuffer, nullptr);
  EXPECT_EQ(child.m_BmpBase.m_pBuffer, nullptr);
  EXPECT_NE(top.m_chDirty.m_pBuffer, nullptr);
  // Its area is composed again without it.
  EXPECT_EQ(wnd.DirtyTiles(4, 2), "111.|....");
  EXPECT_FALSE(child.IsVisible(true));
  clock.RunFrames(1);
  EXPECT_EQ(top.m_BmpBase.m_pBuffer, nullptr);

  top.ShowSprite(true);
  wnd.ClearDirtyTiles();
  const int paints = top.m_nPaints;
  EXPECT_TRUE(clock.RunFrames(1));
  ASSERT_NE(top.m_BmpBase.m_pBuffer, nullptr);
  ASSERT_NE(child.m_BmpBase.m_pBuffer, nullptr);
  EXPECT_EQ(top.m_nPaints, paints + 1);
  EXPECT_EQ(top.m_BmpBase.GetPixel(129, 59), CPixel8(1, 2, 3, 255));
  EXPECT_EQ(child.m_BmpBase.GetPixel(0, 0), CPixel8(4, 5, 6, 255));
  EXPECT_EQ(wnd.DirtyTiles(4, 2), "111.|....");

  // An invisible subtree drops its pictures on request (the tab frame's off-screen render).
  top.m_bVisible = false;
  top.FreeBmpIfInvisible();
  EXPECT_EQ(top.m_BmpBase.m_pBuffer, nullptr);
  EXPECT_EQ(child.m_BmpBase.m_pBuffer, nullptr);
}

TEST_F(SpriteTest, ResizingRebuildsTheCanvasAndMovingUncoversTheOldPlace) {
  CPaintSprite top, child(CPixel8(9, 9, 9, 255));
  ASSERT_TRUE(AddTop(top, Rect(0, 0, 300, 300)));
  ASSERT_TRUE(AddChild(top, child, Rect(0, 0, 10, 10)));
  CFakeFrameClock clock(wnd);
  clock.RenderFrame();
  ClearTiles(top);
  wnd.ClearDirtyTiles();

  child.MoveSprite(200, 200, 70, 10);
  // The old place shows the parent again once composed.
  EXPECT_EQ(wnd.DirtyTiles(4, 4), "1...|....|....|....");
  EXPECT_EQ(Tiles(top).substr(0, 5), "1....");
  clock.RunFrames(1);
  EXPECT_EQ(child.m_BmpBase.m_nWidth, 70u);
  EXPECT_EQ(Tiles(child), "11");
  EXPECT_EQ(child.m_BmpBase.GetPixel(69, 9), CPixel8(9, 9, 9, 255));
  EXPECT_TRUE(wnd.IsTileDirty(3, 3));

  // Shrunk to nothing: no canvas, nothing to compose.
  child.MoveSprite(Rect(200, 200, 0, 0));
  clock.RunFrames(1);
  EXPECT_EQ(child.m_BmpBase.m_pBuffer, nullptr);
}

TEST_F(SpriteTest, MoveSpriteByNumbersReachesTheOverride) {
  struct CMoveRecorder : CSprite {
    void MoveSprite(const Rect& rect) override {
      m_Seen = rect;
      CSprite::MoveSprite(rect);
    }
    using CSprite::MoveSprite;
    Rect m_Seen;
  } sprite;
  sprite.MoveSprite(1, 2, 3, 4);
  EXPECT_EQ(sprite.m_Seen, Rect(1, 2, 3, 4));
  EXPECT_EQ(sprite.m_rectInParent, Rect(1, 2, 3, 4));
  EXPECT_TRUE(sprite.m_bRedraw);
}

TEST_F(SpriteTest, FailedCreateRegistersNothing) {
  struct CRefusing : CSprite {
    bool OnCreate() override { return false; }
  };
  {
    CRefusing refusing;
    EXPECT_FALSE(refusing.Create(nullptr, &wnd, 1, Rect(0, 0, 10, 10), 0));
    EXPECT_EQ(refusing.m_nMemID, 0u);
    EXPECT_FALSE(g_MemID.IsMemValid(static_cast<const void*>(&refusing)));
  }
  {
    CSprite sprite;
    TarnholtFailAllocationForTest(1);
    EXPECT_FALSE(sprite.Create(nullptr, &wnd, 1, Rect(0, 0, 10, 10), 0));
    TarnholtFailAllocationForTest(0);
    EXPECT_EQ(sprite.m_nMemID, 0u);
    // The next frame tries again.
    EXPECT_TRUE(sprite.RecreateCavas());
    EXPECT_NE(sprite.m_BmpBase.m_pBuffer, nullptr);
  }
  CSprite sprite;
  ASSERT_TRUE(sprite.Create(nullptr, &wnd, 7, Rect(1, 2, 3, 4), 9));
  EXPECT_NE(sprite.m_nMemID, 0u);
  EXPECT_TRUE(g_MemID.IsMemValid(sprite.m_nMemID));
  EXPECT_EQ(sprite.GetTopWnd(), &wnd);
  EXPECT_EQ(sprite.m_nZOrder, 9u);
  // Created again, it keeps a single live id.
  const uint32_t first = sprite.m_nMemID;
  ASSERT_TRUE(sprite.Create(nullptr, &wnd, 7, Rect(1, 2, 3, 4), 9));
  EXPECT_FALSE(g_MemID.IsMemValid(first));
  EXPECT_TRUE(g_MemID.IsMemValid(sprite.m_nMemID));
}

TEST_F(SpriteTest, ChildrenInheritTheWindowAndVisibility) {
  CSprite top, mid, leaf, orphanParent, orphan;
  ASSERT_TRUE(AddTop(top, Rect(0, 0, 50, 50)));
  ASSERT_TRUE(AddChild(top, mid, Rect(0, 0, 20, 20), 5));
  ASSERT_TRUE(AddChild(mid, leaf, Rect(0, 0, 10, 10)));
  EXPECT_EQ(leaf.GetTopWnd(), &wnd);
  top.m_bVisible = false;
  EXPECT_FALSE(leaf.IsVisible(true));
  EXPECT_TRUE(leaf.IsVisible(false));
  // A parent that was never registered does not hide its children.
  orphan.m_pParent = &orphanParent;
  orphanParent.m_bVisible = false;
  EXPECT_TRUE(orphan.IsVisible(true));
}

TEST_F(SpriteTest, GetChildByIdSearchesDirectChildrenOnly) {
  CSprite top, a, b, grandchild;
  ASSERT_TRUE(AddTop(top, Rect(0, 0, 50, 50)));
  ASSERT_TRUE(AddChild(top, a, Rect(0, 0, 5, 5), 3));
  ASSERT_TRUE(AddChild(top, b, Rect(0, 0, 5, 5), 3));
  ASSERT_TRUE(AddChild(a, grandchild, Rect(0, 0, 5, 5), 4));
  EXPECT_EQ(top.GetChildById(3), &a);
  EXPECT_EQ(top.GetChildById(4), nullptr);
}

TEST_F(SpriteTest, FreeDeletesOwnedChildrenAndReleasesTheOthers) {
  static int destroyed;
  struct CCounted : CSprite {
    ~CCounted() override { ++destroyed; }
  };
  destroyed = 0;
  CSprite top, kept;
  ASSERT_TRUE(AddTop(top, Rect(0, 0, 50, 50)));
  auto* owned = new CCounted;
  owned->m_bAutoDelete = true;
  ASSERT_TRUE(AddChild(top, *owned, Rect(0, 0, 5, 5)));
  auto* ownedGrandchild = new CCounted;
  ownedGrandchild->m_bAutoDelete = true;
  ASSERT_TRUE(AddChild(*owned, *ownedGrandchild, Rect(0, 0, 5, 5)));
  ASSERT_TRUE(AddChild(top, kept, Rect(0, 0, 5, 5)));

  top.Free(true);
  EXPECT_EQ(destroyed, 2);
  EXPECT_TRUE(top.m_rgpChild.empty());
  EXPECT_EQ(top.m_BmpBase.m_pBuffer, nullptr);
  EXPECT_EQ(top.m_chDirty.m_pBuffer, nullptr);
  EXPECT_EQ(kept.m_BmpBase.m_pBuffer, nullptr);
  EXPECT_EQ(kept.GetParent(), nullptr);
}

// A child deleted behind its parent's back leaves no dangling pointer in the tree; run under
// AddressSanitizer this shows every walk over the children stays inside live memory.
TEST_F(SpriteTest, DeletedChildLeavesTheTree) {
  const CPixel8 green(0, 255, 0, 255);
  CPaintSprite top(CPixel8(0, 0, 255, 255)), first(green);
  ASSERT_TRUE(AddTop(top, Rect(0, 0, 64, 64)));
  ASSERT_TRUE(AddChild(top, first, Rect(0, 0, 64, 64)));
  struct CFocusable : CPaintSprite {
    bool AcceptFocus() override { return true; }
  };
  auto* doomed = new CFocusable;
  doomed->m_Color = CPixel8(255, 0, 0, 255);
  ASSERT_TRUE(AddChild(top, *doomed, Rect(0, 0, 64, 64)));
  auto* grandchild = new CFocusable;
  grandchild->m_bAutoDelete = true;
  ASSERT_TRUE(AddChild(*doomed, *grandchild, Rect(0, 0, 8, 8)));
  CFakeFrameClock clock(wnd);
  clock.RenderFrame();
  ASSERT_EQ(top.GetSpriteUnderCursor(Point(1, 1)), doomed);
  // The focus group remembers the last interactive child, the one about to go.
  top.Focus(true);
  ASSERT_EQ(top.m_nFocusChild, 1);

  delete doomed;
  EXPECT_EQ(top.m_rgpChild, std::vector<CSprite*>{&first});
  top.SetRedrawFlag();
  EXPECT_TRUE(clock.RenderFrame());
  CTarnholtImage8 canvas;
  ASSERT_TRUE(canvas.Create(64, 64));
  top.MergeBlock(&canvas, 0, 0, 64, 64, true, Rect());
  EXPECT_EQ(canvas.GetPixel(1, 1), green);
  EXPECT_EQ(top.GetSpriteUnderCursor(Point(1, 1)), &first);
  std::vector<CMessageSprite*> table;
  top.BuildFocusTable(&table);
  EXPECT_TRUE(table.empty());
  top.Focus(false);
  EXPECT_FALSE(first.m_bFocus);
  EXPECT_EQ(top.m_nFocusChild, 0);
}

TEST_F(SpriteTest, AnimationProgressComparesTicksBySignedDifference) {
  struct Case {
    uint32_t start, end, tick;
    int expected;
  };
  const Case cases[] = {
      {1000, 2000, 1000, 0},
      {1000, 2000, 1500, 128},
      {1000, 2000, 1999, 255},
      {1000, 2000, 2000, 256},
      {1000, 2000, 90000, 256},
      {1000, 2000, 999, 0},  // before the start: not begun, not finished
      {1000, 2000, 0, 0},
      {0xFFFFFF00u, 0x100u, 0, 128},  // across the clock's wrap
      {0xFFFFFF00u, 0x100u, 0xFFFFFEFFu, 0},
      {500, 500, 500, 256},  // an empty interval is over at once
      {500, 500, 400, 0},
  };
  CAnimationSprite sprite;
  for (const Case& c : cases) {
    sprite.m_Animation.dwStart = c.start;
    sprite.m_Animation.dwEnd = c.end;
    EXPECT_EQ(sprite.GetCurretAlpha(c.tick), c.expected) << c.start << ".." << c.end << " at " << c.tick;
  }
}
