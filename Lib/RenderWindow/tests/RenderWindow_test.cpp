/*
 * Drives a render window by hand through a fake window and a fake clock, and checks what it keeps
 * and draws. A test usually builds the window on its stack, attaches sprites with Create and
 * AddTopSprite, then renders with RenderOneTime and runs queued messages with DeliverAll, so
 * frames and deliveries happen exactly where the test asks. Later parts use real threads to check
 * message order, thread shutdown and marks made during a composition. The main-window pointer, the
 * blend tables, the memory ids and the hooks are global and outlive a test, so tests that change
 * them put them back. Sprites on the stack are declared after their window, so they die first,
 * while its lists still exist.
 */
#include "RenderWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "BlendTable.h"
#include "FakeFrameClock.h"
#include "FakeRenderWindow.h"
#include "MemIDList.h"
#include "MessageSprite.h"
#include "PopupSprite.h"
#include "RenderWindowHooks.h"
#include "SolidSprite.h"
#include "TarnholtNew.h"

namespace {
// Counts the loss notices and, when given a second sprite, asks for that one's release from inside
// the notice, which is how the re-entrant case is produced.
class CLossRecorder : public CMessageSprite {
 public:
  void OnLossMouseCapture() override {
    ++m_nLost;
    // A release asked for while one is running is ignored.
    if (m_pAlso) m_pAlso->ReleaseMouseCapture();
  }
  int m_nLost = 0;
  // Not owned. Null means the notice makes no nested request.
  CMessageSprite* m_pAlso = nullptr;
};

// Lets a test give the focus the way the window's focus handling will.
class CFocusWindow : public CFakeRenderWindow {
 public:
  // Writes the inherited field directly, so no notice or check runs; the test needs only the
  // pointer to be there when the sprite dies.
  void SetFocusSprite(CMessageSprite* sprite) { m_pFocus = sprite; }
};

// Scans row by row, so the result is ordered by y first and x second. Expected lists are compared
// as vectors and have to follow that order, as in (0,1), (1,1), (0,2), (1,2).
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

// Cells are 64 pixels wide and high, and right and bottom edges are exclusive. Width 64 ends at
// pixel 63 and stays in column 0, while width 65 reaches pixel 64 and adds column 1. The 2x2
// rectangle at (63,127) covers x 63 to 64 and y 127 to 128, hence four cells. The grid ends at 200
// * 64 = 12800, so parts beyond that or below 0 are cut off.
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
    // Marks add up until they are cleared, and one window serves all the cases.
    wnd.ClearDirtyTiles();
    wnd.UpdateRect(c.rect);
    EXPECT_EQ(MarkedCells(wnd), c.cells) << c.rect.x << "," << c.rect.y << " " << c.rect.width << "x" << c.rect.height;
  }
  // Index 200 is one past the last column; the query has to answer false for it instead of reading
  // beyond the grid.
  EXPECT_FALSE(wnd.IsTileDirty(200, 0));
  wnd.ResetUpdate();
  EXPECT_EQ(MarkedCells(wnd).size(), size_t(200 * 200));
}

// Both tables are indexed by alpha * 256 + value. The forward table weighs the value by alpha, the
// backward one by 255 - alpha, so at the two extremes one of them returns the value unchanged and
// the other returns 0.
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
  // Worked entries: 255 * 128 / 255 = 128, 200 * 51 / 255 = 40, and for the backward table 200 *
  // 204 / 255 = 160.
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
  // The pointer alone would not show that the table was left intact, so an entry is read as well:
  // at alpha 255 the value 77 must still come back as 77.
  EXPECT_EQ(g_pFwdBlendTab, kept);
  EXPECT_EQ(g_pFwdBlendTab[255 * 256 + 77], 77);
}

// A shortcut is identified by sprite, key and all three modifiers together. Five registrations
// give four entries: the repeated 'A' is dropped, while the two 'Z' entries differ in their
// modifiers and both stay.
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
  // Entries keep the order of their first registration. The call for 'Z' with (true, false, true)
  // means shift and control, so it is stored as (true, true, false); the one with (false, true,
  // false) means alt and is stored as (false, false, true).
  EXPECT_EQ(wnd.GetHotkeys(), (std::vector<Key>{{&page, 'A', false, true, false},
                                                {&dialog, 27, false, false, false},
                                                {&page, 'Z', true, true, false},
                                                {&page, 'Z', false, false, true}}));
  // A sprite without shortcuts changes nothing. For the page, one call takes out its three
  // entries, whatever their key, and leaves the dialog's entry.
  wnd.UnRegisterHotkey(&plain);
  wnd.UnRegisterHotkey(&page);
  EXPECT_EQ(wnd.GetHotkeys(), (std::vector<Key>{{&dialog, 27, false, false, false}}));
  // A sprite that dies takes its shortcuts with it.
  {
    CMessageSprite gone;
    ASSERT_TRUE(gone.Create(nullptr, &wnd, 0, Rect(0, 0, 4, 4), 0));
    wnd.RegisterHotkey(&gone, 'Q', false, false, true);
  }
  EXPECT_EQ(wnd.GetHotkeys(), (std::vector<Key>{{&dialog, 27, false, false, false}}));
}

// Sprites share one toolkit capture through a list: it is held from the first entry until the last
// one leaves. A sprite gets its loss notice when it is taken out of the list, not when it merely
// asks.
TEST(RenderWindow, MouseCaptureListHoldsTheToolkitCaptureWhileNotEmpty) {
  CFakeRenderWindow wnd;
  CLossRecorder first, second;
  ASSERT_TRUE(first.Create(nullptr, &wnd, 0, Rect(0, 0, 4, 4), 0));
  ASSERT_TRUE(second.Create(nullptr, &wnd, 0, Rect(0, 0, 4, 4), 0));
  first.SetMouseCapture();
  second.SetMouseCapture();
  // A repeated request neither adds a second entry nor moves the sprite to the end. With a second
  // entry, the single release below would leave the sprite in the list.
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
  // The sprite is no longer in the list, so this release sends no second notice.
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
  // Allocated by hand because it has to die in the middle of the test, while the window and its
  // lists live on.
  auto* doomed = new CLossRecorder;
  ASSERT_TRUE(doomed->Create(nullptr, &wnd, 0, Rect(0, 0, 4, 4), 0));
  wnd.AddTopSprite(doomed);
  wnd.RegisterHotkey(doomed, 27, false, false, false);
  // Same key and modifiers as the doomed sprite's shortcut, so the surviving entry shows that
  // removal goes by sprite and not by key.
  wnd.RegisterHotkey(&stays, 27, false, false, false);
  doomed->SetMouseCapture();
  wnd.SetFocusSprite(doomed);

  delete doomed;
  EXPECT_EQ(wnd.GetTopSprites(), std::vector<CSprite*>{&stays});
  EXPECT_EQ(wnd.GetHotkeys().size(), 1u);
  EXPECT_TRUE(wnd.GetMouseCaptures().empty());
  // The doomed sprite was the only one capturing, so its death must also give the toolkit capture
  // back, as an ordinary last release does.
  EXPECT_FALSE(wnd.HoldsToolkitCapture());
  EXPECT_EQ(wnd.GetFocus(), nullptr);
}

TEST(RenderWindow, ClosingDeletesOwnedTopLevelSpritesAndDropsLateMessages) {
  // Static because the member functions of a local struct cannot use the automatic variables
  // around them. It is reset below so that a repeated run in the same process starts from 0.
  static int destroyed;
  struct COwned : CMessageSprite {
    ~COwned() override { ++destroyed; }
  };
  destroyed = 0;
  uint32_t ownedId = 0;
  {
    CFakeRenderWindow wnd;
    auto* owned = new COwned;
    // With this flag set, the window deletes the sprite when it is destroyed itself; the sprite
    // without it, further down, stays the test's own.
    owned->m_bAutoDelete = true;
    ASSERT_TRUE(owned->Create(nullptr, &wnd, 0, Rect(0, 0, 4, 4), 0));
    // Copied now, because the sprite is gone by the time its id is needed after the block.
    ownedId = owned->m_nMemID;
    wnd.AddTopSprite(owned);
    CMessageSprite kept;
    ASSERT_TRUE(kept.Create(nullptr, &wnd, 0, Rect(0, 0, 4, 4), 0));
    wnd.AddTopSprite(&kept);

    // Announcements that come after the window finished closing reach nobody.
    kept.PostMessage(SPM_REFRESH, 0, 0, nullptr);
    // A null main window is how delivery sees that closing has finished. The pointer is put back
    // afterwards, so the window's destructor finds the state it would have in a running program.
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

// A top-level sprite is drawn only if it has been created, is visible and is not marked removed.
// Each of the other three sprites misses exactly one of these conditions and must record no tick.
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
  // Added to the window without a Create call, so it is in the list but was never registered as a
  // live sprite.
  wnd.AddTopSprite(&unregistered);
  hidden.ShowSprite(false);
  removed.m_bRemoved = true;
  CFakeFrameClock clock(wnd, 0xFFFFFFF0u);
  EXPECT_TRUE(clock.RunFrames(2, 10));
  // The tick is unsigned and wraps: 0xFFFFFFF0 + 10 = 0xFFFFFFFA, and 10 more passes 2^32 and
  // gives 4. Sprites have to cope with a tick smaller than the one before.
  EXPECT_EQ(shown.m_rgTick, (std::vector<unsigned>{0xFFFFFFFAu, 4u}));
  EXPECT_TRUE(hidden.m_rgTick.empty());
  EXPECT_TRUE(removed.m_rgTick.empty());
  EXPECT_TRUE(unregistered.m_rgTick.empty());
}

// ---- Creation, display scale, geometry

namespace {
// Restores the window's hooks when a test that set them ends.
class CHookScope {
 public:
  CHookScope() : m_Saved(RenderWindowHooks()) {}
  // Tests install lambdas that capture their locals by reference. Left in place, such a hook would
  // refer to dead variables in the next test.
  ~CHookScope() { RenderWindowHooks() = m_Saved; }
  // Gives access to the hooks in use, not to the saved copy, so an assignment through the scope
  // takes effect at once.
  CRenderWindowHooks* operator->() { return &RenderWindowHooks(); }

 private:
  CRenderWindowHooks m_Saved;
};

// A thread that runs until it is asked to end and notes each step in a shared log.
class CLoggingThread : public wxThread {
 public:
  // Joinable, so the thread object does not delete itself when Entry returns; whoever ends it also
  // deletes it. The log and the mutex are borrowed and must outlive the object, since the
  // destructor still writes to them.
  CLoggingThread(CRenderWindow* wnd, int n, std::vector<std::string>* log, std::mutex* mutex)
      : wxThread(wxTHREAD_JOINABLE), m_pWnd(wnd), m_n(n), m_pLog(log), m_pMutex(mutex) {}
  ~CLoggingThread() override { Note("gone"); }
  // Raised only after the registration in Entry, so a test that sees it knows the thread has
  // registered itself.
  std::atomic<bool> m_bRunning{false};
  std::atomic<bool> m_bAsked{false};

 protected:
  // Registers, runs until it is asked to end, waits for OnDelete's note, writes its own and
  // unregisters. The wait for the note is bounded at about 1000 * 5 ms, so a missing OnDelete
  // gives a wrong log instead of a hang.
  ExitCode Entry() override {
    m_pWnd->RegisterThread(this);
    m_bRunning = true;
    while (!TestDestroy()) Sleep(5);
    // Delete raises the flag before it calls OnDelete on its own thread: the end waits for the
    // ask, so the log has one order.
    for (int i = 0; i < 1000 && !m_bAsked; ++i) Sleep(5);
    Note("ended");
    m_pWnd->UnRegisterThread(this);
    return nullptr;
  }
  void OnDelete() override {
    Note("asked");
    // Set after the note. The other way round, the thread could write "ended" before "asked" was
    // in the log.
    m_bAsked = true;
  }

 private:
  // Called from the thread itself and from the one that ends or deletes it, hence the lock.
  void Note(const char* what) {
    std::lock_guard<std::mutex> lock(*m_pMutex);
    m_pLog->push_back(std::string(what) + " " + std::to_string(m_n));
  }
  CRenderWindow* m_pWnd;
  int m_n;
  std::vector<std::string>* m_pLog;
  std::mutex* m_pMutex;
};

// Polls every 5 ms for about 5 seconds and then returns the condition's last value, so a thread
// that never gets there fails an assertion instead of blocking the run.
bool WaitUntil(const std::function<bool()>& done) {
  for (int i = 0; i < 1000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return done();
}
}  // namespace

TEST(RenderWindow, CreateMakesTheOwnSpritesThenMaximizes) {
  // Declared before the window, so the replaced hooks stay in force until the window is gone. The
  // variables the lambdas write to are also declared before the window and outlive it.
  CHookScope hooks;
  std::vector<std::wstring> log;
  std::wstring skin;
  hooks->InitApp = [&](const wchar_t* s) {
    skin = s;
    return true;
  };
  hooks->WriteLog = [&](const wchar_t* line) { log.push_back(line); };
  CFakeRenderWindow wnd;
  // Has to come before Create, which hands the name to InitApp.
  wnd.SetSkin(L"bright");
  // 150 lies between the steps at 140 and 180 and gives the display scale 1.5 used for the sizes
  // below.
  wnd.m_dDensity = 150;
  ASSERT_TRUE(wnd.Create());
  EXPECT_EQ(g_pMainWindow, &wnd);
  EXPECT_EQ(skin, L"bright");
  EXPECT_EQ(log, (std::vector<std::wstring>{L"Frame Created", L"Prog Created", L"Tip Created"}));
  EXPECT_TRUE(wnd.InitErrors().empty());

  struct Own {
    CSprite* sprite;
    unsigned id;
    Rect rect;
    unsigned z;
    bool visible;
  };
  // The rows stand in the order in which the sprites are expected in the window's list. Three of
  // them share one id, so the id does not tell them apart. By z-order the dialog backdrop (159)
  // lies under the progress sprite (161), the focus mark (170) and the tip (171).
  const Own own[] = {
      {wnd.GetFrameSprite(), 0xFFFFFF, Rect(0, 0, 100, 100), 0, true},
      {wnd.GetProgressSprite(), 0xFFFFFE, Rect(0, 0, 64, 64), 161, false},
      {wnd.GetTipSprite(), 0xFFFFFD, Rect(0, 0, 64, 16), 171, false},
      {wnd.GetFocusIndicateSprite(), 0xFFFFFD, Rect(0, 0, 100, 100), 170, false},
      {wnd.GetDialogBaseLayer(), 0xFFFFFD, Rect(0, 0, 100, 100), 159, false},
  };
  std::vector<CSprite*> order;
  for (const Own& o : own) {
    ASSERT_NE(o.sprite, nullptr);
    order.push_back(o.sprite);
    EXPECT_EQ(o.sprite->m_nID, o.id);
    EXPECT_EQ(o.sprite->m_rectInParent, o.rect);
    EXPECT_EQ(o.sprite->m_nZOrder, o.z);
    EXPECT_EQ(o.sprite->IsVisible(false), o.visible);
    EXPECT_TRUE(g_MemID.IsMemValid(o.sprite->m_nMemID));
  }
  EXPECT_EQ(wnd.GetTopSprites(), order);

  EXPECT_TRUE(wnd.IsPrepared());
  EXPECT_EQ(wnd.Placements(), std::vector<Rect>{Rect(0, 0, 1600, 1000)});
  EXPECT_TRUE(wnd.IsMaximized());
  EXPECT_EQ(wnd.GetDisplayScale(), 1.5);
  // Before the first frame the sizes are 100 : 66.
  EXPECT_EQ(wnd.GetDeviceSize(), Size(100, 100));
  // 100 / 1.5 = 66.67, with the fraction dropped.
  EXPECT_EQ(wnd.GetLogicalSize(), Size(66, 66));
  EXPECT_NE(g_pFwdBlendTab, nullptr);

  // The first frame sizes the canvas; the frame and backdrop follow on the user-interface
  // thread, which is the only one that reads their rectangles without the render lock.
  wnd.SetClientSizeCache(Size(1500, 900));
  wnd.RenderOneTime(1);
  EXPECT_EQ(wnd.Canvas().m_nWidth, 1000u);
  EXPECT_EQ(wnd.Canvas().m_nHeight, 600u);
  EXPECT_EQ(wnd.GetFrameSprite()->m_rectInParent, Rect(0, 0, 100, 100));
  // Runs the resize that the frame queued; until then the frame sprite keeps its initial
  // rectangle.
  wnd.DeliverAll();
  EXPECT_EQ(wnd.GetFrameSprite()->m_rectInParent, Rect(0, 0, 1000, 600));
  EXPECT_EQ(wnd.GetDialogBaseLayer()->m_rectInParent, Rect(0, 0, 1000, 600));
}

TEST(RenderWindow, AFailedStartShowsErrinitOrNothingAndStops) {
  struct Case {
    const char* name;
    std::function<void(CRenderWindowHooks&)> set;
    std::vector<std::wstring> errors;
  };
  const Case cases[] = {
      {"services", [](CRenderWindowHooks& h) { h.InitApp = [](const wchar_t*) { return false; }; },
       {L"Can not init application."}},
      {"string table text",
       [](CRenderWindowHooks& h) {
         h.InitApp = [](const wchar_t*) { return false; };
         // Only the errinit key has a text here. Where the lookup yields none, the built-in
         // English message is shown, as the other cases expect.
         h.GetString = [](const wchar_t* key) { return std::wstring(key) == L"errinit" ? L"Start failed" : L""; };
       },
       {L"Start failed"}},
      {"tip", [](CRenderWindowHooks& h) { h.MakeTip = [] { return nullptr; }; }, {L"Can not init application."}},
      // A loader that cannot start stops the start without a message.
      {"loader", [](CRenderWindowHooks& h) { h.MakeLoader = [](int) { return nullptr; }; }, {}},
  };
  for (const Case& c : cases) {
    // One scope for each case, so the hook that made one start fail is gone before the next
    // begins.
    CHookScope hooks;
    c.set(RenderWindowHooks());
    CFakeRenderWindow wnd;
    EXPECT_FALSE(wnd.Create()) << c.name;
    EXPECT_EQ(wnd.InitErrors(), c.errors) << c.name;
    // Maximizing is the last step of a start, so a failed one must never have placed the window.
    EXPECT_TRUE(wnd.Placements().empty()) << c.name;
  }
}

TEST(RenderWindow, LoadersStartWithTheWindowAndEndWithIt) {
  CHookScope hooks;
  std::vector<std::string> log;
  std::mutex mutex;
  CFakeRenderWindow wnd;
  std::vector<CLoggingThread*> made;
  int failAt = -1;
  // Called with index 0 and then 1. The window takes over the thread it gets; null means that the
  // loader could not be made.
  hooks->MakeLoader = [&](int index) -> wxThread* {
    if (index == failAt) return nullptr;
    made.push_back(new CLoggingThread(&wnd, index, &log, &mutex));
    return made.back();
  };
  ASSERT_TRUE(wnd.Create());
  ASSERT_EQ(made.size(), 2u);
  // The loaders register from their own threads, so Create can return before both are listed.
  // Closing earlier would leave the log's order to chance.
  ASSERT_TRUE(WaitUntil([&] { return wnd.Threads().size() == 2; }));
  wnd.CloseWindow();
  // Both run at once, so either may have registered first; each was ended and deleted in turn.
  ASSERT_EQ(log.size(), 6u);
  EXPECT_TRUE(wnd.Threads().empty());
  // Six lines make two groups of three. The last character of a group's first line is the loader's
  // index, a single digit, and the whole group must carry it: one thread is fully ended and
  // deleted before the next is asked.
  for (size_t i = 0; i < 6; i += 3) {
    const char last = log[i].back();
    EXPECT_EQ(log[i], std::string("asked ") + last);
    EXPECT_EQ(log[i + 1], std::string("ended ") + last);
    EXPECT_EQ(log[i + 2], std::string("gone ") + last);
  }

  // When the second cannot be made, the first, already running, is ended again.
  log.clear();
  // The window deleted these threads when it closed, so the pointers no longer refer to anything.
  made.clear();
  failAt = 1;
  CFakeRenderWindow second;
  // The hook is replaced because the earlier one makes threads that register with the first
  // window.
  hooks->MakeLoader = [&](int index) -> wxThread* {
    if (index == failAt) return nullptr;
    auto* t = new CLoggingThread(&second, index, &log, &mutex);
    made.push_back(t);
    return t;
  };
  EXPECT_FALSE(second.Create());
  EXPECT_TRUE(second.Threads().empty());
  // The destructor's note shows that the first loader was not just asked to end but also deleted
  // before Create returned false.
  EXPECT_EQ(log.back(), "gone 0");
}

TEST(RenderWindow, DisplayScaleFollowsTheDensityUnlessTheToolkitScales) {
  // Each row holds density, toolkit scale and expected display scale. The steps lie at 140 and
  // 180, tested on both sides; with a toolkit scale of 2 the result is 1 whatever the density, or
  // the content would be enlarged twice.
  const double cases[][3] = {{96, 1, 1.0},  {139, 1, 1.0}, {140, 1, 1.5}, {179, 1, 1.5},
                             {180, 1, 2.0}, {300, 1, 2.0}, {200, 2, 1.0}, {100, 2, 1.0}};
  for (const auto& c : cases) EXPECT_EQ(CRenderWindow::ChooseDisplayScale(c[0], c[1]), c[2]) << c[0] << " " << c[1];
}

TEST(RenderWindow, ConversionsUseTheCurrentPairOfSizes) {
  CFakeRenderWindow wnd;
  wnd.m_dDensity = 150;
  ASSERT_TRUE(wnd.Create());
  // 100 : 66 before the first frame.
  EXPECT_EQ(wnd.iCTW(100), 151);
  EXPECT_EQ(wnd.iCT(Point(100, 33)), Point(151, 50));
  EXPECT_EQ(wnd.CT(Point(151, 50)), Point(99, 33));
  // A 1500-pixel wide client holds 1000 logical pixels.
  wnd.SetClientSizeCache(Size(1500, 1200));
  wnd.RenderOneTime(1);
  EXPECT_EQ(wnd.iCTW(100), 150);
  // 151 * 1000 / 1500 = 100.67 and 50 * 800 / 1200 = 33.3, both cut.
  EXPECT_EQ(wnd.CT(Point(151, 50)), Point(100, 33));
  // A client without width maps everything to 0.
  wnd.SetClientSizeCache(Size(0, 0));
  wnd.RenderOneTime(2);
  // With both sizes at 0 the ratio would divide by zero; the conversions answer 0 instead, and no
  // canvas buffer is kept.
  EXPECT_EQ(wnd.CT(Point(151, 50)), Point(0, 0));
  EXPECT_EQ(wnd.iCT(Point(151, 50)), Point(0, 0));
  EXPECT_EQ(wnd.Canvas().m_pBuffer, nullptr);
}

TEST(RenderWindow, MaximizeRestoreAndFullScreen) {
  const Rect area(10, 20, 1600, 1000);
  EXPECT_EQ(CRenderWindow::WindowGeometry(true, area), area);
  // The restored window has a fixed size of 1010 x 690, centred in the display area: (1600 - 1010)
  // / 2 = 295 and (1000 - 690) / 2 = 155, added to the area's own origin. The origin is not 0 here
  // so that leaving it out would show.
  EXPECT_EQ(CRenderWindow::WindowGeometry(false, area), Rect(10 + 295, 20 + 155, 1010, 690));

  CFakeRenderWindow wnd;
  wnd.m_rcDisplay = area;
  wnd.Maximize(false);
  EXPECT_FALSE(wnd.IsMaximized());
  wnd.Maximize(true);
  EXPECT_EQ(wnd.Placements(), (std::vector<Rect>{Rect(305, 175, 1010, 690), area}));
  EXPECT_TRUE(wnd.IsMaximized());

  wnd.SetFullScreen(true);
  // A request for the state already in force must not switch again, so the count stays at 1.
  wnd.SetFullScreen(true);
  EXPECT_EQ(wnd.FullScreenSwitches(), 1);
  EXPECT_TRUE(wnd.IsFullScreen());
  wnd.SetFullScreen(false);
  EXPECT_EQ(wnd.FullScreenSwitches(), 2);
  EXPECT_FALSE(wnd.IsFullScreen());
}

// ---- Message transport and the thread registry

TEST(RenderWindow, PostsFromFourThreadsArriveInOrderPerSender) {
  // Notes sender and value of what arrives. Delivery happens on the test's own thread after the
  // senders are joined, so the vector needs no lock.
  struct CRecorder : CMessageSprite {
    bool ProcessMessage(wxSharedPtr<SPRITE_MES> mes) override {
      received.emplace_back(mes->pSender, mes->wParam);
      return true;
    }
    std::vector<std::pair<CMessageSprite*, unsigned long long>> received;
  };
  CFakeRenderWindow wnd;
  CRecorder target;
  // Never created: they only mark who posted and receive nothing themselves.
  CMessageSprite senders[4];
  ASSERT_TRUE(target.Create(nullptr, &wnd, 0, Rect(0, 0, 4, 4), 0));
  std::vector<std::thread> threads;
  for (CMessageSprite& sender : senders) {
    threads.emplace_back([&target, &sender] {
      for (unsigned long long i = 0; i < 250; ++i) target.PostMessage(SPM_VALUE_CHANGED, i, 0, &sender);
    });
  }
  for (std::thread& t : threads) t.join();
  // The user-interface thread was busy meanwhile; every post arrives afterwards.
  EXPECT_EQ(wnd.DeliverAll(), 1000u);
  EXPECT_EQ(wnd.PendingCount(), 0u);
  ASSERT_EQ(target.received.size(), 1000u);
  for (CMessageSprite& sender : senders) {
    std::vector<unsigned long long> seen;
    for (const auto& [from, value] : target.received) {
      if (from == &sender) seen.push_back(value);
    }
    // The count is checked before the order, because a list with missing messages could still be
    // sorted. How the four senders interleave is left open.
    ASSERT_EQ(seen.size(), 250u);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  }
  // Every record went with its delivery: nothing is left to announce or deliver again.
  EXPECT_EQ(wnd.DeliverSpriteMessage(nullptr), false);
}

TEST(RenderWindow, DeliverySkipsDeadTargetsAndClosingDialogs) {
  struct CTarget : CMessageSprite {
    // The kind is a bit added to the class id, which is where delivery looks to tell a dialog from
    // other sprites.
    CTarget(uint32_t kind, bool closing) : m_bClosing(closing) { m_nClassID |= kind; }
    bool ProcessMessage(wxSharedPtr<SPRITE_MES>) override {
      ++m_nGot;
      return true;
    }
    bool IsNeedClose() override { return m_bClosing; }
    bool m_bClosing;
    int m_nGot = 0;
  };
  struct Case {
    const char* name;
    uint32_t kind;
    bool closing, destroyed;
    int got;
  };
  const Case cases[] = {
      {"live sprite", 0, false, false, 1},
      {"open dialog", SPRITE_KIND_DIALOG, false, false, 1},
      {"closing dialog", SPRITE_KIND_DIALOG, true, false, 0},
      // Only a dialog closes: the kind bit is looked at first.
      {"closing non-dialog", 0, true, false, 1},
      {"destroyed", 0, false, true, 0},
  };
  for (const Case& c : cases) {
    CFakeRenderWindow wnd;
    auto target = std::make_unique<CTarget>(c.kind, c.closing);
    ASSERT_TRUE(target->Create(nullptr, &wnd, 0, Rect(0, 0, 4, 4), 0));
    target->PostMessage(SPM_VALUE_CHANGED, 1, 0, nullptr);
    // The second way to post goes through the same checks at delivery, so each case expects either
    // both messages or neither: twice the number in the table.
    wnd.PostAlgorithmProgress(target.get(), target->m_nMemID, 50, 0);
    const int got = c.destroyed ? 0 : 2 * c.got;
    // Destroyed while both messages are still queued. Delivery has to notice by the memory id,
    // because the pointer in the message now refers to freed memory.
    if (c.destroyed) target.reset();
    EXPECT_EQ(wnd.DeliverAll(), size_t(got)) << c.name;
    if (target) {
      EXPECT_EQ(target->m_nGot, got) << c.name;
    }
  }
}

TEST(RenderWindow, AlgorithmProgressIsAMessageWithoutSender) {
  CFakeRenderWindow wnd;
  CMessageSprite target;
  ASSERT_TRUE(target.Create(nullptr, &wnd, 0, Rect(0, 0, 4, 4), 0));
  // The progress value travels as wParam and the last argument as lParam.
  wnd.PostAlgorithmProgress(&target, target.m_nMemID, 1007, 1);
  ASSERT_EQ(wnd.Posted().size(), 1u);
  const SPRITE_MES m = wnd.Posted()[0];
  EXPECT_EQ(m.pSender, nullptr);
  EXPECT_EQ(m.pTarget, &target);
  EXPECT_EQ(m.nMsg, SPM_ALGORITHM_PROGRESS);
  EXPECT_EQ(m.wParam, 1007u);
  EXPECT_EQ(m.lParam, 1);
  EXPECT_EQ(m.nTargetMemID, target.m_nMemID);
  EXPECT_EQ(wnd.DeliverAll(), 1u);
  // The id given with the request is the one checked: the sprite made again at the address
  // of the one that asked gets nothing of it. (An id next to the target's may be anyone's.)
  const unsigned int asked = target.m_nMemID;
  // Creating the same object again gives it a new memory id at an unchanged address, so the
  // pointer alone could not tell the old sprite from the new one.
  ASSERT_TRUE(target.Create(nullptr, &wnd, 0, Rect(0, 0, 4, 4), 0));
  ASSERT_NE(target.m_nMemID, asked);
  wnd.PostAlgorithmProgress(&target, asked, 1008, 1);
  EXPECT_EQ(wnd.DeliverAll(), 0u);
}

TEST(RenderWindow, AThreadRegisteredBeforeItRunsIsHeldAndEndedOnce) {
  std::vector<std::string> log;
  std::mutex mutex;
  CFakeRenderWindow wnd;
  auto* thread = new CLoggingThread(&wnd, 1, &log, &mutex);
  // Create only prepares the thread; Entry starts with Run. The registration below falls between
  // the two.
  ASSERT_EQ(thread->Create(), wxTHREAD_NO_ERROR);
  // The starter registers it so that a close before its first step still ends it; the thread
  // registers itself again once it runs.
  wnd.RegisterThread(thread);
  ASSERT_EQ(thread->Run(), wxTHREAD_NO_ERROR);
  ASSERT_TRUE(WaitUntil([&] { return thread->m_bRunning.load(); }));
  // Registered twice, by the starter and by the thread itself, but listed once. A second entry
  // would make the close end a thread it had already deleted.
  EXPECT_EQ(wnd.Threads(), std::vector<wxThread*>{thread});
  wnd.CloseWindow();
  EXPECT_EQ(log, (std::vector<std::string>{"asked 1", "ended 1", "gone 1"}));
}

TEST(RenderWindow, ClosingEndsThreadsLastRegisteredFirstEachAwaited) {
  std::vector<std::string> log;
  std::mutex mutex;
  CFakeRenderWindow wnd;
  std::vector<CLoggingThread*> threads;
  for (int n = 1; n <= 4; ++n) {
    threads.push_back(new CLoggingThread(&wnd, n, &log, &mutex));
    ASSERT_EQ(threads.back()->Create(), wxTHREAD_NO_ERROR);
    ASSERT_EQ(threads.back()->Run(), wxTHREAD_NO_ERROR);
    // Registration order is start order.
    ASSERT_TRUE(WaitUntil([&] { return wnd.Threads().size() == size_t(n); }));
  }
  // One ends on its own before the close: it leaves the registry, and its owner deletes it.
  threads[1]->Delete();
  delete threads[1];
  ASSERT_EQ(wnd.Threads(), (std::vector<wxThread*>{threads[0], threads[2], threads[3]}));
  // Drops the lines of thread 2. The others write nothing until they are asked to end, so the log
  // can be touched here without the lock.
  log.clear();
  CPopupSprite popups[2];
  for (CPopupSprite& p : popups) {
    ASSERT_TRUE(p.Create(nullptr, &wnd, 0, Rect(0, 0, 10, 10), 160));
    wnd.Popup(&p);
  }

  wnd.CloseWindow();
  // Threads 4, 3 and 1, in reverse order of registration. Each finishes its three lines before the
  // next begins, which shows that the close waits for one thread before asking another.
  EXPECT_EQ(log, (std::vector<std::string>{"asked 4", "ended 4", "gone 4", "asked 3", "ended 3", "gone 3", "asked 1",
                                           "ended 1", "gone 1"}));
  EXPECT_TRUE(wnd.Threads().empty());
  // The oldest popup goes; the one above it stays.
  EXPECT_EQ(wnd.GetPopups(), std::vector<CPopupSprite*>{&popups[1]});
  EXPECT_TRUE(popups[0].m_bRemoved);
  EXPECT_FALSE(popups[1].m_bRemoved);
  EXPECT_EQ(g_pMainWindow, nullptr);
}

// ---- The frame and the compositor

namespace {
constexpr CPixel8 kRed(200, 0, 0, 255);
constexpr CPixel8 kHalfGreen(0, 255, 0, 128);
constexpr CPixel8 kBlue(0, 0, 255, 255);

// Gives the compositor tests an active window of 160 x 100 without running Create. That is three
// by two blocks of 64 pixels, with the last column cut to 32 pixels and the last row to 36.
class CompositorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wnd.SetClientSizeCache(Size(160, 100));
    // An inactive window is drawn darker, so without this the plain colours expected by the tests
    // would not match.
    wnd.ActivateWindow(true);
  }
  // The fixture keeps ownership and returns a borrowed pointer; the window only lists the sprite.
  // EXPECT is used because the ASSERT macros work only in functions that return void.
  CSolid* Add(CPixel8 color, Rect rect, int z) {
    sprites.push_back(std::make_unique<CSolid>(color));
    EXPECT_TRUE(sprites.back()->Create(nullptr, &wnd, 0, rect, z));
    wnd.AddTopSprite(sprites.back().get());
    return sprites.back().get();
  }
  // A hand-built image of the window: rectangles of one colour painted in order on black.
  static void Paint(CTarnholtImage8& image, std::initializer_list<std::pair<Rect, CPixel8>> areas) {
    ASSERT_TRUE(image.Create(160, 100));
    std::fill_n(image.m_pBuffer, image.m_nTotalPixel, CPixel8());
    for (const auto& [rect, color] : areas) {
      for (int y = rect.GetTop(); y < rect.GetBottom(); ++y) {
        for (int x = rect.GetLeft(); x < rect.GetRight(); ++x) image.PutPixel(uint32_t(x), uint32_t(y), color);
      }
    }
  }
  static void ExpectSame(const CTarnholtImage8& got, const CTarnholtImage8& want) {
    ASSERT_EQ(got.m_nWidth, want.m_nWidth);
    ASSERT_EQ(got.m_nHeight, want.m_nHeight);
    int wrong = 0;
    for (uint32_t y = 0; y < want.m_nHeight; ++y) {
      for (uint32_t x = 0; x < want.m_nWidth; ++x) {
        // Only pixels that differ raise the count, and the first three are reported, so a wholly
        // wrong frame does not flood the output with 16000 messages.
        if (!(got.GetPixel(x, y) == want.GetPixel(x, y)) && ++wrong <= 3) {
          const CPixel8 g = got.GetPixel(x, y), w = want.GetPixel(x, y);
          ADD_FAILURE() << "at " << x << "," << y << ": " << int(g.r) << " " << int(g.g) << " " << int(g.b) << " "
                        << int(g.a) << " instead of " << int(w.r) << " " << int(w.g) << " " << int(w.b) << " "
                        << int(w.a);
        }
      }
    }
  }

  // Declared before the sprites so that it is destroyed after them; their destructors still find
  // the window whose lists they leave.
  CFakeRenderWindow wnd;
  std::vector<std::unique_ptr<CSolid>> sprites;
};
}  // namespace

TEST_F(CompositorTest, AFrameEqualsAHandBuiltReferenceAndDarkensWhileInactive) {
  // Added out of z-order: the z-order decides the stacking.
  Add(kHalfGreen, Rect(50, 20, 80, 40), 10);
  // Lies under the red square, so of its columns 80 to 119 only 100 to 119 show.
  CSolid* blue = Add(kBlue, Rect(80, 60, 40, 30), 1);
  blue->m_nAlpha = 51;
  Add(kRed, Rect(0, 0, 100, 100), 5);
  // This sprite and the next are white, cover the window and lie on top: if either were drawn, the
  // whole frame would be white.
  Add(CPixel8(255, 255, 255, 255), Rect(0, 0, 160, 100), 20)->ShowSprite(false);
  Add(CPixel8(255, 255, 255, 255), Rect(0, 0, 160, 100), 30)->m_bRemoved = true;
  wnd.RenderOneTime(1);

  // Green at alpha 128 over red: red 200 * 127 / 255 = 100, green 128, alpha of the red below.
  // Blue at opacity 51 over the empty canvas: 51, alpha of the canvas (0).
  CTarnholtImage8 want;
  Paint(want, {{Rect(0, 0, 100, 100), kRed},
               {Rect(100, 60, 20, 30), CPixel8(0, 0, 51, 0)},
               {Rect(50, 20, 50, 40), CPixel8(100, 128, 0, 255)},
               {Rect(100, 20, 30, 40), CPixel8(0, 128, 0, 0)}});
  ExpectSame(wnd.Canvas(), want);
  ExpectSame(wnd.ScreenCopy(), want);
  EXPECT_EQ(wnd.ComposedRegions(), std::vector<Rect>{Rect(0, 0, 160, 100)});
  // The removed sprite left the window with that frame.
  EXPECT_EQ(wnd.GetTopSprites().size(), 4u);

  wnd.ActivateWindow(false);
  // No rectangle was marked: the change of activation alone must bring on a new composition.
  // Colours are halved with the fraction dropped, as 51 becomes 25, and alpha stays as it was.
  wnd.RenderOneTime(2);
  Paint(want, {{Rect(0, 0, 100, 100), CPixel8(100, 0, 0, 255)},
               {Rect(100, 60, 20, 30), CPixel8(0, 0, 25, 0)},
               {Rect(50, 20, 50, 40), CPixel8(50, 64, 0, 255)},
               {Rect(100, 20, 30, 40), CPixel8(0, 64, 0, 0)}});
  ExpectSame(wnd.Canvas(), want);
  wnd.ActivateWindow(true);
  wnd.RenderOneTime(3);
  EXPECT_EQ(wnd.Canvas().GetPixel(0, 0), kRed);
  EXPECT_EQ(wnd.FocusRequests(), 2);  // SetUp's activation and the one here
}

TEST_F(CompositorTest, OnlyMarkedBlocksAreComposedAgain) {
  CSolid* red = Add(kRed, Rect(0, 0, 160, 100), 0);
  wnd.RenderOneTime(1);
  // New pixels without a mark stay off the canvas.
  std::fill_n(red->m_BmpBase.m_pBuffer, red->m_BmpBase.m_nTotalPixel, kBlue);
  wnd.RenderOneTime(2);
  EXPECT_EQ(wnd.Canvas().GetPixel(10, 10), kRed);
  EXPECT_EQ(wnd.ComposedRegions().size(), 1u);
  // A mark made only through UpdateRect starts a frame of its own, for its blocks alone.
  wnd.UpdateRect(Rect(70, 10, 60, 10));
  wnd.RenderOneTime(3);
  EXPECT_EQ(wnd.ComposedRegions().back(), Rect(64, 0, 96, 64));
  EXPECT_EQ(wnd.Canvas().GetPixel(64, 0), kBlue);
  EXPECT_EQ(wnd.Canvas().GetPixel(159, 63), kBlue);
  EXPECT_EQ(wnd.Canvas().GetPixel(63, 0), kRed);
  EXPECT_EQ(wnd.Canvas().GetPixel(64, 64), kRed);
  EXPECT_EQ(wnd.ScreenCopy().GetPixel(64, 64), kRed);
  EXPECT_EQ(wnd.ScreenCopy().GetPixel(64, 0), kBlue);
  // The composition's own marks do not make the blocks dirty again.
  EXPECT_EQ(wnd.DirtyTiles(3, 2), "...|...");
  wnd.RenderOneTime(4);
  EXPECT_EQ(wnd.ComposedRegions().size(), 2u);
}

TEST_F(CompositorTest, AMarkFromAnotherThreadDuringCompositionIsKept) {
  // Marks a block from another thread while its own block is being composed.
  class CMarker : public CSolid {
   public:
    explicit CMarker(CRenderWindow* wnd) : CSolid(kRed), m_pWnd(wnd) {}
    bool InValidRectangle(Rect) override {
      // The exchange makes this fire once. The join puts the mark in place before composition goes
      // on, and it returns only if UpdateRect needs no lock that the composing thread is holding.
      if (m_bArmed.exchange(false)) std::thread([this] { m_pWnd->UpdateRect(Rect(100, 70, 1, 1)); }).join();
      return true;
    }
    CRenderWindow* m_pWnd;
    std::atomic<bool> m_bArmed{false};
  };
  auto marker = std::make_unique<CMarker>(&wnd);
  ASSERT_TRUE(marker->Create(nullptr, &wnd, 0, Rect(0, 0, 160, 100), 0));
  wnd.AddTopSprite(marker.get());
  wnd.RenderOneTime(1);
  // Armed after the first frame, which composes the whole window and would use up the mark.
  marker->m_bArmed = true;
  wnd.UpdateRect(Rect(0, 0, 1, 1));
  wnd.RenderOneTime(2);
  EXPECT_EQ(wnd.ComposedRegions().back(), Rect(0, 0, 64, 64));
  // Rows are separated by a bar and a marked block shows as 1. Pixel (100,70) lies in column 1,
  // row 1; if the frame cleared the marks at its end, this one would be lost.
  EXPECT_EQ(wnd.DirtyTiles(3, 2), "...|.1.");
  wnd.RenderOneTime(3);
  EXPECT_EQ(wnd.ComposedRegions().back(), Rect(64, 64, 64, 36));
  EXPECT_EQ(wnd.DirtyTiles(3, 2), "...|...");
}

TEST_F(CompositorTest, EveryTwoHundredthFrameComposesTheWholeWindow) {
  Add(kRed, Rect(0, 0, 10, 10), 0);
  std::vector<int> composed;
  for (int frame = 1; frame <= 400; ++frame) {
    const size_t before = wnd.ComposedRegions().size();
    wnd.RenderOneTime(unsigned(frame));
    // A frame counts as composed when it adds a region. Frame 1 is the first picture, the next 198
    // find nothing marked, and then the forced full composition is due.
    if (wnd.ComposedRegions().size() != before) composed.push_back(frame);
  }
  EXPECT_EQ(composed, (std::vector<int>{1, 200, 400}));
  EXPECT_EQ(wnd.ComposedRegions().back(), Rect(0, 0, 160, 100));
}

TEST_F(CompositorTest, EndedTopLevelSpritesLeaveWithTheNextFrame) {
  static int destroyed;
  destroyed = 0;
  struct COwned : CSolid {
    COwned() : CSolid(kRed) { m_bAutoDelete = true; }
    ~COwned() override { ++destroyed; }
  };
  CSolid* removed = Add(kBlue, Rect(0, 0, 10, 10), 0);
  CSolid* kept = Add(kBlue, Rect(0, 0, 10, 10), 0);
  auto* doomed = new COwned;
  ASSERT_TRUE(doomed->Create(nullptr, &wnd, 0, Rect(0, 0, 10, 10), 0));
  wnd.AddTopSprite(doomed);
  CSolid child(kRed);
  // It has a parent but no window of its own, so it is not in the window's top-level list and the
  // delete request below must pass it by.
  ASSERT_TRUE(child.Create(kept, nullptr, 0, Rect(0, 0, 2, 2), 0));

  wnd.DeleteMe(doomed);
  wnd.DeleteMe(&child);  // not a top-level sprite: nothing
  wnd.RemoveMe(removed);
  // Both requests only mark the sprite. The next frame takes it off the window, and the owned one
  // is deleted later still, when messages are delivered.
  EXPECT_EQ(destroyed, 0);
  wnd.RenderOneTime(1);
  // Out of the window with the frame; deleted on the user-interface thread, whose lists it
  // leaves.
  EXPECT_EQ(destroyed, 0);
  wnd.DeliverAll();
  EXPECT_EQ(destroyed, 1);
  EXPECT_FALSE(child.m_bDeleteMe);
  EXPECT_EQ(wnd.GetTopSprites(), std::vector<CSprite*>{kept});
  EXPECT_EQ(wnd.GetZOrder(), std::vector<CSprite*>{kept});
  // The removed sprite still lives; it is only off the window.
  EXPECT_TRUE(g_MemID.IsMemValid(removed->m_nMemID));
}

TEST_F(CompositorTest, CropFromCavasClipsToTheCanvas) {
  Add(kRed, Rect(0, 0, 160, 100), 0);
  CTarnholtImage8 copy;
  Rect none(0, 0, 10, 10);
  EXPECT_FALSE(wnd.CropFromCavas(&none, &copy));  // no canvas yet
  wnd.RenderOneTime(1);
  struct Case {
    Rect asked, clipped;
    bool ok;
  };
  const Case cases[] = {{Rect(10, 10, 20, 5), Rect(10, 10, 20, 5), true},
                        {Rect(150, -5, 20, 10), Rect(150, 0, 10, 5), true},
                        {Rect(160, 0, 5, 5), Rect(160, 0, 0, 5), false}};
  for (const Case& c : cases) {
    // The call cuts the rectangle in place, so it works on a copy and the table keeps what was
    // asked. From (150,-5) with size 20 x 10, x is cut at 160 and y at 0, leaving 10 x 5. The
    // rectangle is cut even when nothing remains and the answer is false.
    Rect rect = c.asked;
    EXPECT_EQ(wnd.CropFromCavas(&rect, &copy), c.ok);
    EXPECT_EQ(rect, c.clipped);
    if (c.ok) {
      EXPECT_EQ(copy.m_nWidth, uint32_t(c.clipped.width));
      EXPECT_EQ(copy.m_nHeight, uint32_t(c.clipped.height));
      // The last pixel lies farthest towards the canvas edge, so it would show a copy that was cut
      // wrongly or not filled to its end.
      EXPECT_EQ(copy.GetPixel(copy.m_nWidth - 1, copy.m_nHeight - 1), kRed);
    }
  }
}

TEST(RenderWindow, TheScreenRegionIsEnlargedByTheDisplayScale) {
  struct Case {
    double density, toolkit;
    Size client;
    Rect region;
    Point dst;
    Size size;
    double scale;
  };
  const Case cases[] = {
      {96, 1, {160, 100}, Rect(10, 20, 30, 40), {10, 20}, {30, 40}, 1},
      // 1000 x 700 device pixels at 1.5 are cut to 999 x 699.
      {150, 1, {1000, 700}, Rect(0, 0, 666, 466), {0, 0}, {999, 699}, 1},
      {200, 1, {320, 200}, Rect(64, 0, 64, 64), {128, 0}, {128, 128}, 1},
      // The toolkit's own scale 2: 1:1 coordinates, drawn from a 2x copy at scale 2.
      {200, 2, {160, 100}, Rect(64, 0, 64, 64), {64, 0}, {128, 128}, 2},
  };
  for (const Case& c : cases) {
    CFakeRenderWindow wnd;
    // Density and toolkit scale are set before Create, so that the display scale it sets up rests
    // on them.
    wnd.m_dDensity = c.density;
    wnd.m_dScale = c.toolkit;
    ASSERT_TRUE(wnd.Create());
    wnd.SetClientSizeCache(c.client);
    wnd.RenderOneTime(1);
    CRenderWindow::SCREEN_REGION region;
    ASSERT_TRUE(wnd.EnlargeScreenRegion(c.region.GetLeft(), c.region.GetTop(), c.region.GetRight(),
                                        c.region.GetBottom(), &region));
    EXPECT_EQ(region.dst, c.dst) << c.density;
    EXPECT_EQ(region.size, c.size) << c.density;
    EXPECT_EQ(region.dScale, c.scale) << c.density;
    // Where nothing is enlarged the canvas itself is the source, so the source position is that of
    // the region. Otherwise the pixels come from an enlarged copy of the region alone, which
    // starts at (0,0).
    EXPECT_EQ(region.src, c.density == 96 ? c.region.GetTopLeft() : Point()) << c.density;
  }
}
