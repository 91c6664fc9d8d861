#include "RenderWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "BlendTable.h"
#include "FakeFrameClock.h"
#include "FakeRenderWindow.h"
#include "MemIDList.h"
#include "MessageSprite.h"
#include "TarnholtNew.h"

namespace {
class CLossRecorder : public CMessageSprite {
 public:
  void OnLossMouseCapture() override {
    ++m_nLost;
    // A release asked for while one is running is ignored.
    if (m_pAlso) m_pAlso->ReleaseMouseCapture();
  }
  int m_nLost = 0;
  CMessageSprite* m_pAlso = nullptr;
};

// Lets a test give the focus the way the window's focus handling will.
class CFocusWindow : public CFakeRenderWindow {
 public:
  void SetFocusSprite(CMessageSprite* sprite) { m_pFocus = sprite; }
};

std::vector<std::pair<int, int>> MarkedCells(const CRenderWindow& wnd) {
  std::vector<std::pair<int, int>> cells;
  for (int y = 0; y < CRenderWindow::kGridSide; ++y) {
    for (int x = 0; x < CRenderWindow::kGridSide; ++x) {
      if (wnd.IsTileDirty(x, y)) cells.emplace_back(x, y);
    }
  }
  return cells;
}
}  // namespace

TEST(RenderWindow, UpdateRectMarksTheGridCellsUnderARectangle) {
  using Cells = std::vector<std::pair<int, int>>;
  struct Case {
    Rect rect;
    Cells cells;
  };
  const Case cases[] = {
      {Rect(0, 0, 64, 64), {{0, 0}}},
      {Rect(0, 0, 65, 64), {{0, 0}, {1, 0}}},
      {Rect(63, 127, 2, 2), {{0, 1}, {1, 1}, {0, 2}, {1, 2}}},
      {Rect(-10, -10, 20, 20), {{0, 0}}},
      {Rect(-100, -100, 10, 10), {}},
      {Rect(12800, 0, 10, 10), {}},
      {Rect(12790, 0, 100, 10), {{199, 0}}},
      {Rect(0, 12799, 1, 5000), {{0, 199}}},
  };
  CFakeRenderWindow wnd;
  for (const Case& c : cases) {
    wnd.ClearDirtyTiles();
    wnd.UpdateRect(c.rect);
    EXPECT_EQ(MarkedCells(wnd), c.cells) << c.rect.x << "," << c.rect.y << " " << c.rect.width << "x" << c.rect.height;
  }
  EXPECT_FALSE(wnd.IsTileDirty(200, 0));
  wnd.ResetUpdate();
  EXPECT_EQ(MarkedCells(wnd).size(), size_t(200 * 200));
}

TEST(RenderWindow, BlendTablesWeighAndRound) {
  CFakeRenderWindow wnd;
  ASSERT_NE(g_pFwdBlendTab, nullptr);
  ASSERT_NE(g_pBkBlendTab, nullptr);
  for (int v = 0; v < 256; ++v) {
    ASSERT_EQ(g_pFwdBlendTab[255 * 256 + v], v);
    ASSERT_EQ(g_pFwdBlendTab[v], 0);
    ASSERT_EQ(g_pBkBlendTab[255 * 256 + v], 0);
    ASSERT_EQ(g_pBkBlendTab[v], v);
  }
  EXPECT_EQ(g_pFwdBlendTab[128 * 256 + 255], 128);
  EXPECT_EQ(g_pFwdBlendTab[51 * 256 + 200], 40);
  EXPECT_EQ(g_pBkBlendTab[51 * 256 + 200], 160);
  // Every forward and backward pair sums to at most 255, so a blend never overflows a byte.
  for (int a = 0; a < 256; ++a) ASSERT_EQ(g_pFwdBlendTab[a * 256 + 255] + g_pBkBlendTab[a * 256 + 255], 255);

  // Out of memory: false, and the tables in use stay.
  unsigned char* const kept = g_pFwdBlendTab;
  TarnholtFailAllocationForTest(2);
  EXPECT_FALSE(PrepareBlendingTable());
  TarnholtFailAllocationForTest(0);
  EXPECT_EQ(g_pFwdBlendTab, kept);
  EXPECT_EQ(g_pFwdBlendTab[255 * 256 + 77], 77);
}

TEST(RenderWindow, HotkeysAreKeptOncePerSpriteKeyAndModifiers) {
  CFakeRenderWindow wnd;
  CMessageSprite page, dialog;
  CSprite plain;
  ASSERT_TRUE(page.Create(nullptr, &wnd, 0, Rect(0, 0, 4, 4), 0));
  ASSERT_TRUE(dialog.Create(nullptr, &wnd, 0, Rect(0, 0, 4, 4), 0));
  ASSERT_TRUE(plain.Create(nullptr, &wnd, 0, Rect(0, 0, 4, 4), 0));
  wnd.RegisterHotkey(&page, 'A', false, false, true);
  wnd.RegisterHotkey(&dialog, 27, false, false, false);
  wnd.RegisterHotkey(&page, 'A', false, false, true);
  wnd.RegisterHotkey(&page, 'Z', true, false, true);
  // The flags arrive as shift, alt, control and are kept as shift, control, alt.
  wnd.RegisterHotkey(&page, 'Z', false, true, false);
  using Key = CRenderWindow::_REG_HOT_KEY_;
  EXPECT_EQ(wnd.GetHotkeys(), (std::vector<Key>{{&page, 'A', false, true, false},
                                                {&dialog, 27, false, false, false},
                                                {&page, 'Z', true, true, false},
                                                {&page, 'Z', false, false, true}}));
  wnd.UnRegisterHotkey(&plain);
  wnd.UnRegisterHotkey(&page);
  EXPECT_EQ(wnd.GetHotkeys(), (std::vector<Key>{{&dialog, 27, false, false, false}}));
}

TEST(RenderWindow, MouseCaptureListHoldsTheToolkitCaptureWhileNotEmpty) {
  CFakeRenderWindow wnd;
  CLossRecorder first, second;
  ASSERT_TRUE(first.Create(nullptr, &wnd, 0, Rect(0, 0, 4, 4), 0));
  ASSERT_TRUE(second.Create(nullptr, &wnd, 0, Rect(0, 0, 4, 4), 0));
  first.SetMouseCapture();
  second.SetMouseCapture();
  first.SetMouseCapture();
  EXPECT_EQ(wnd.GetMouseCaptures(), (std::vector<CMessageSprite*>{&first, &second}));
  EXPECT_TRUE(wnd.HoldsToolkitCapture());

  // Releasing the second from inside the first one's notice is ignored.
  first.m_pAlso = &second;
  first.ReleaseMouseCapture();
  EXPECT_EQ(first.m_nLost, 1);
  EXPECT_EQ(second.m_nLost, 0);
  EXPECT_EQ(wnd.GetMouseCaptures(), (std::vector<CMessageSprite*>{&second}));
  EXPECT_TRUE(wnd.HoldsToolkitCapture());
  first.ReleaseMouseCapture();
  EXPECT_EQ(first.m_nLost, 1);

  second.ReleaseMouseCapture();
  EXPECT_EQ(second.m_nLost, 1);
  EXPECT_TRUE(wnd.GetMouseCaptures().empty());
  EXPECT_FALSE(wnd.HoldsToolkitCapture());
}

TEST(RenderWindow, ADestroyedSpriteLeavesEveryWindowList) {
  CFocusWindow wnd;
  CMessageSprite stays;
  ASSERT_TRUE(stays.Create(nullptr, &wnd, 0, Rect(0, 0, 4, 4), 0));
  wnd.AddTopSprite(&stays);
  auto* doomed = new CLossRecorder;
  ASSERT_TRUE(doomed->Create(nullptr, &wnd, 0, Rect(0, 0, 4, 4), 0));
  wnd.AddTopSprite(doomed);
  wnd.RegisterHotkey(doomed, 27, false, false, false);
  wnd.RegisterHotkey(&stays, 27, false, false, false);
  doomed->SetMouseCapture();
  wnd.SetFocusSprite(doomed);

  delete doomed;
  EXPECT_EQ(wnd.GetTopSprites(), std::vector<CSprite*>{&stays});
  EXPECT_EQ(wnd.GetHotkeys().size(), 1u);
  EXPECT_TRUE(wnd.GetMouseCaptures().empty());
  EXPECT_FALSE(wnd.HoldsToolkitCapture());
  EXPECT_EQ(wnd.GetFocus(), nullptr);
}

TEST(RenderWindow, ClosingDeletesOwnedTopLevelSpritesAndDropsLateMessages) {
  static int destroyed;
  struct COwned : CMessageSprite {
    ~COwned() override { ++destroyed; }
  };
  destroyed = 0;
  uint32_t ownedId = 0;
  {
    CFakeRenderWindow wnd;
    auto* owned = new COwned;
    owned->m_bAutoDelete = true;
    ASSERT_TRUE(owned->Create(nullptr, &wnd, 0, Rect(0, 0, 4, 4), 0));
    ownedId = owned->m_nMemID;
    wnd.AddTopSprite(owned);
    CMessageSprite kept;
    ASSERT_TRUE(kept.Create(nullptr, &wnd, 0, Rect(0, 0, 4, 4), 0));
    wnd.AddTopSprite(&kept);

    // Announcements that come after the window finished closing reach nobody.
    kept.PostMessage(SPM_REFRESH, 0, 0, nullptr);
    g_pMainWindow = nullptr;
    EXPECT_EQ(wnd.DeliverQueued(), 0u);
    g_pMainWindow = &wnd;
    EXPECT_EQ(destroyed, 0);
  }
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(g_pMainWindow, nullptr);
  // Sprites that die at shutdown leave their entries; later tests must not meet them.
  g_MemID.InvalidMemory(ownedId);
}

TEST(RenderWindow, FakeClockRendersTheLiveVisibleTopLevelSprites) {
  struct CTicks : CSprite {
    bool RenderBaseLayer(unsigned int tick) override {
      m_rgTick.push_back(tick);
      return true;
    }
    std::vector<unsigned> m_rgTick;
  };
  CFakeRenderWindow wnd;
  CTicks shown, hidden, removed, unregistered;
  for (CTicks* s : {&shown, &hidden, &removed}) {
    ASSERT_TRUE(s->Create(nullptr, &wnd, 0, Rect(0, 0, 4, 4), 0));
    wnd.AddTopSprite(s);
  }
  wnd.AddTopSprite(&unregistered);
  hidden.ShowSprite(false);
  removed.m_bRemoved = true;
  CFakeFrameClock clock(wnd, 0xFFFFFFF0u);
  EXPECT_TRUE(clock.RunFrames(2, 10));
  EXPECT_EQ(shown.m_rgTick, (std::vector<unsigned>{0xFFFFFFFAu, 4u}));
  EXPECT_TRUE(hidden.m_rgTick.empty());
  EXPECT_TRUE(removed.m_rgTick.empty());
  EXPECT_TRUE(unregistered.m_rgTick.empty());
}
