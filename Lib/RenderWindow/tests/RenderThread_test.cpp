#include "RenderThread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <wx/init.h>

#include "ClickWave.h"
#include "FakeFrameClock.h"
#include "FakeRenderWindow.h"

namespace {
using namespace std::chrono_literals;

// wxThread needs the library initialised, as the program does at start.
class CWxEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { wxInitialize(); }
  void TearDown() override { wxUninitialize(); }
};
const auto* s_pWx = ::testing::AddGlobalTestEnvironment(new CWxEnvironment);

template <class Condition>
bool WaitFor(Condition done, std::chrono::milliseconds limit = 5000ms) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}
}  // namespace

// A frame longer than the period still leaves the render lock free for a moment, or the thread
// waiting for it could wait behind frame after frame.
TEST(RenderThread, SleepsTheRestOfFiftyMillisecondsAfterAFrameAndNeverNone) {
  const unsigned int cases[][2] = {{0, 50}, {10, 40}, {44, 6}, {45, 5}, {49, 5}, {50, 5}, {70, 5}};
  for (const auto& c : cases) EXPECT_EQ(CRenderThread::PauseAfterFrame(c[0]), c[1]) << c[0];
  // Ticks are the low 32 bits of the clock: a frame across the wrap still took 21 ms.
  EXPECT_EQ(CRenderThread::PauseAfterFrame(5u - 0xFFFFFFF0u), 29u);
}

TEST(RenderThread, ComposesOnceTheWindowIsReadyAndEndsWithTheClose) {
  CFakeRenderWindow wnd;
  wnd.SetClientSizeCache(Size(130, 70));
  ASSERT_TRUE(wnd.OnInitDialog());
  ASSERT_EQ(wnd.Threads().size(), 1u);
  std::this_thread::sleep_for(150ms);
  EXPECT_TRUE(wnd.ComposedRegions().empty());

  wnd.SetReady(true);
  ASSERT_TRUE(WaitFor([&] { return !wnd.ComposedRegions().empty(); }));
  EXPECT_EQ(wnd.ComposedRegions().front(), Rect(0, 0, 130, 70));

  const auto start = std::chrono::steady_clock::now();
  wnd.CloseWindow();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  EXPECT_TRUE(wnd.Threads().empty());
  EXPECT_EQ(g_pMainWindow, nullptr);
}

TEST(RenderThread, AWindowClosedBeforeItWasReadyStillEndsIt) {
  CFakeRenderWindow wnd;
  ASSERT_TRUE(wnd.OnInitDialog());
  const auto start = std::chrono::steady_clock::now();
  wnd.CloseWindow();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  EXPECT_TRUE(wnd.Threads().empty());
  EXPECT_TRUE(wnd.ComposedRegions().empty());
}

TEST(RenderTick, CountsMillisecondsSteadilyFromTheProcessStart) {
  // A test process is young: the low bits of a wall clock would be anywhere in 32 bits.
  const unsigned int first = GetRenderTick();
  EXPECT_LT(first, 3600u * 1000u);
  std::this_thread::sleep_for(20ms);
  const unsigned int later = GetRenderTick();
  EXPECT_GE(later - first, 20u);
  EXPECT_LT(later - first, 5000u);
}

TEST(RenderTick, AHeldTickStaysAndAdvancesOnlyWhenHeldLaterAcrossTheWrap) {
  const unsigned int before = GetRenderTick();
  HoldRenderTick(0xFFFFFFF0u);
  EXPECT_EQ(GetRenderTick(), 0xFFFFFFF0u);
  std::this_thread::sleep_for(10ms);
  EXPECT_EQ(GetRenderTick(), 0xFFFFFFF0u);
  HoldRenderTick(0xFFFFFFF0u + 32u);
  EXPECT_EQ(GetRenderTick(), 16u);
  ReleaseRenderTick();
  EXPECT_LT(GetRenderTick() - before, 5000u);
}

TEST(RenderTick, TheFakeFrameClockDrivesItAndNestedClocksGiveItBack) {
  CFakeRenderWindow wnd;
  {
    CFakeFrameClock clock(wnd, 5000);
    EXPECT_EQ(GetRenderTick(), 5000u);
    clock.Advance(30);
    EXPECT_EQ(GetRenderTick(), 5030u);
    {
      CFakeFrameClock inner(wnd, 7);
      EXPECT_EQ(GetRenderTick(), 7u);
    }
    EXPECT_EQ(GetRenderTick(), 5030u);
    // A fade started now runs on the fake clock, so the test's frames walk through it.
    CClickWave wave;
    ASSERT_TRUE(wave.Create(nullptr, &wnd, 0, Rect(0, 0, 8, 8), 0));
    EXPECT_EQ(wave.m_Animation.dwStart, 5030u);
    clock.Advance(CClickWave::kDuration / 2);
    EXPECT_EQ(wave.GetCurretAlpha(GetRenderTick()), 128);
  }
  EXPECT_LT(GetRenderTick(), 3600u * 1000u);
}
