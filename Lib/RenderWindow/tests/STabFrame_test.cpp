// Tab frame and pages: adding and removing, plain and animated switches (with a render thread
// of the test's own), the title strip's scrolling, input and the bottom-strip variant.
#include "STabFrame.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "RenderThread.h"
#include "WidgetTestSupport.h"

namespace {
// A page that paints itself in one colour and counts the frame's calls.
class CColourPage : public CSTabPage {
 public:
  CColourPage(const wchar_t* name, CPixel8 colour) : CSTabPage(name), m_clr(colour) {}
  bool RenderBaseLayer(unsigned int) override {
    std::fill_n(m_BmpBase.m_pBuffer, m_BmpBase.m_nTotalPixel, m_clr);
    return true;
  }
  bool RecoverMemory() override {
    ++recovered;
    return !refuse;
  }
  void SaveMemory() override { ++saved; }
  void AfterChangeToCurPage() override { ++shown; }

  CPixel8 m_clr;
  bool refuse = false;
  int recovered = 0, saved = 0, shown = 0;
};

// Records the incoming weight and one blended pixel of every cross-fade frame; can refuse to
// picture a page.
class CTestTabFrame : public CSTabFrame {
 public:
  void DrawAnimation(CTarnholtImage8* left, CTarnholtImage8* right, Rect rect) override {
    CSTabFrame::DrawAnimation(left, right, rect);
    steps.push_back(m_nAnimStep);
    pixels.push_back(m_BmpBase.GetPixel(uint32_t(rect.x + 5), uint32_t(rect.y + 5)));
  }
  bool RenderPageToBmp(CTarnholtImage8* bmp, CSTabPage* page) override {
    return page != failPicture && CSTabFrame::RenderPageToBmp(bmp, page);
  }
  std::vector<int> steps;
  std::vector<CPixel8> pixels;
  CSTabPage* failPicture = nullptr;
};

const CPixel8 kRed(200, 0, 0, 255), kGreen(0, 160, 0, 255), kBlue(0, 0, 220, 255), kGrey(90, 90, 90, 255);

class TabFrameTest : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    g_bAnimation = false;
    ASSERT_TRUE(frame.Create(&parent, nullptr, 7, Rect(0, 0, 360, 240), 2));
    frame.MoveSprite(0, 0, 360, 240);
    Adopt(&frame);
  }
  void TearDown() override { g_bAnimation = false; }
  // Pages named A, B, C... added in order.
  void AddPages(int n) {
    const CPixel8 colours[] = {kRed, kGreen, kBlue, kGrey};
    for (int i = 0; i < n; ++i) {
      const std::wstring name(1, wchar_t(L'A' + i));
      pages.push_back(std::make_unique<CColourPage>(name.c_str(), colours[i % 4]));
      ASSERT_EQ(frame.AddPage(pages.back().get()), i);
    }
  }
  std::string Current() const {
    const CSTabPage* page = frame.GetCurPage();
    return page ? std::string(1, char(page->GetName()[0])) : "-";
  }
  std::string Visible() const {
    std::string shown;
    for (const auto& p : pages) {
      if (p->IsVisible(false) && frame.FindPageAt(p.get()) >= 0) shown += char(p->GetName()[0]);
    }
    return shown;
  }
  KeyEvent Key(int code) {
    KeyEvent k;
    k.keyCode = code;
    return k;
  }
  // The middle of tab i's title, in frame coordinates.
  Point TabPoint(int i) {
    int l = 0, r = 0;
    frame.GetPageTitlePos(i, &l, &r);
    return Point(frame.m_nTitleLeft + (l + r) / 2 - frame.m_nScrollShow, 16);
  }

  CTestTabFrame frame;
  std::vector<std::unique_ptr<CColourPage>> pages;
};

TEST_F(TabFrameTest, FirstPageIsCurrentAtOnceAndLaterPagesStartHidden) {
  AddPages(3);
  EXPECT_EQ(Current(), "A");
  EXPECT_EQ(Visible(), "A");
  EXPECT_EQ(pages[0]->shown, 1);
  EXPECT_EQ(pages[1]->shown, 0);
  EXPECT_TRUE(wnd.Posted().empty());
  // Adding a page again changes nothing; ids count on from 1000.
  EXPECT_EQ(frame.AddPage(pages[1].get()), 1);
  EXPECT_EQ(frame.GetPageCount(), 3);
  EXPECT_EQ(pages[2]->m_nID, 1002u);
  // A page without a name cannot be made; the id is used up all the same.
  CColourPage nameless(L"", kRed);
  EXPECT_EQ(frame.AddPage(&nameless), -1);
  CColourPage late(L"D", kRed);
  EXPECT_EQ(frame.AddPage(&late), 3);
  EXPECT_EQ(late.m_nID, 1004u);
  frame.RemovePage(&late);
}

TEST_F(TabFrameTest, RemovalKeepsTheIndicesOnTheirPages) {
  const struct {
    std::vector<int> switches;  // pages made current in order, after A
    int pages;
    char removed;
    const char* current;
    int curIndex;
    int lastIndex;
  } cases[] = {
      // Back to the page that was current before.
      {{2}, 3, 'C', "A", 0, -1},
      // C -> B, B removed: C again, now at index 1.
      {{2, 1}, 3, 'B', "C", 1, -1},
      // A page left of the current one: the same page stays current.
      {{2}, 3, 'B', "C", 1, 0},
      // The current first page: the next one shows.
      {{}, 3, 'A', "B", 0, -1},
      // The only page.
      {{}, 1, 'A', "-", -1, -1},
  };
  for (const auto& c : cases) {
    CTestTabFrame tabs;
    ASSERT_TRUE(tabs.Create(&parent, nullptr, 9, Rect(0, 0, 360, 240), 2));
    tabs.MoveSprite(0, 0, 360, 240);
    std::vector<std::unique_ptr<CColourPage>> own;
    for (int i = 0; i < c.pages; ++i) {
      own.push_back(std::make_unique<CColourPage>(std::wstring(1, wchar_t(L'A' + i)).c_str(), kRed));
      ASSERT_EQ(tabs.AddPage(own.back().get()), i);
    }
    for (int s : c.switches) ASSERT_TRUE(tabs.SetCurPage(own[size_t(s)].get(), false));
    CColourPage* const removed = own[size_t(c.removed - 'A')].get();
    const int saved = removed->saved;
    tabs.RemovePage(removed);
    const std::string where = std::string("remove ") + c.removed;
    // A page that goes keeps its memory for its owner to free: nothing is swapped out.
    EXPECT_EQ(removed->saved, saved) << where;
    const CSTabPage* current = tabs.GetCurPage();
    EXPECT_EQ(current ? std::string(1, char(current->GetName()[0])) : "-", c.current) << where;
    EXPECT_EQ(tabs.GetCurPageIndex(), c.curIndex) << where;
    EXPECT_EQ(tabs.m_nLastPage, c.lastIndex) << where;
    EXPECT_EQ(tabs.FindPageAt(removed), -1) << where;
    for (const auto& p : own) {
      if (p.get() != removed) {
        EXPECT_EQ(p->IsVisible(false), p.get() == current) << where;
      }
    }
  }
}

TEST_F(TabFrameTest, RemovingTheSecondLastLeavesAFourPageFrameConsistent) {
  // D current after A -> D; A removed: D moves to index 2 and the last page index is gone.
  AddPages(4);
  ASSERT_TRUE(frame.SetCurPage(pages[3].get(), false));
  frame.RemovePage(pages[0].get());
  EXPECT_EQ(frame.GetCurPageIndex(), 2);
  EXPECT_EQ(frame.m_nLastPage, -1);
  // Removing D now goes to the page left of it.
  frame.RemovePage(pages[3].get());
  EXPECT_EQ(Current(), "C");
}

TEST_F(TabFrameTest, PlainSwitchHidesSwapsAndTellsTheParent) {
  AddPages(3);
  ASSERT_TRUE(frame.SetCurPage(pages[2].get(), false));
  EXPECT_EQ(Visible(), "C");
  EXPECT_EQ(pages[0]->saved, 1);
  EXPECT_EQ(pages[2]->recovered, 1);
  EXPECT_EQ(pages[2]->shown, 1);
  const auto told = Sent(SPM_TAB_CHANGED);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].wParam, 2u);
  EXPECT_EQ(*reinterpret_cast<CSTabPage* const*>(told[0].lParam), pages[2].get());
  EXPECT_TRUE(frame.steps.empty());
  // Already current: true, nothing happens.
  EXPECT_TRUE(frame.SetCurPage(pages[2].get(), false));
  EXPECT_EQ(Sent(SPM_TAB_CHANGED).size(), 1u);
  // A page that refuses leaves everything as it was.
  pages[1]->refuse = true;
  EXPECT_FALSE(frame.SetCurPage(pages[1].get(), true));
  EXPECT_EQ(Current(), "C");
  EXPECT_EQ(pages[2]->saved, 0);
  // A page of no frame.
  CColourPage stranger(L"X", kRed);
  EXPECT_FALSE(frame.SetCurPage(&stranger, true));
}

// The user-interface thread paints the frames, so it never waits for a fade: the switch
// returns at once, the render frames draw the fade and its end arrives as a message.
TEST_F(TabFrameTest, AnimatedSwitchReturnsAtOnceAndEndsAfterSixFadeFrames) {
  AddPages(3);
  clock.Render(parent);
  g_bAnimation = true;
  ASSERT_TRUE(frame.SetCurPage(pages[1].get(), false));
  EXPECT_EQ(frame.GetAnimState() & CSTabFrame::kPageSwitch, CSTabFrame::kPageSwitch);
  EXPECT_TRUE(Sent(SPM_TAB_CHANGED).empty());
  clock.Set(frame.m_Animation.dwStart);
  for (int i = 0; i < 7; ++i) {
    clock.Advance(16);
    clock.Render(parent);
  }
  EXPECT_EQ(frame.steps, (std::vector<int>{64, 96, 128, 160, 192, 224}));
  // The incoming page's colour by its weight over the outgoing one's.
  for (size_t i = 0; i < frame.pixels.size(); ++i) {
    const unsigned in = unsigned(frame.steps[i]), out = 255 - in;
    EXPECT_EQ(frame.pixels[i].r, (kGreen.r * in + kRed.r * out) / 255) << i;
    EXPECT_EQ(frame.pixels[i].g, (kGreen.g * in + kRed.g * out) / 255) << i;
  }
  EXPECT_FALSE(frame.m_bToLeft);
  EXPECT_EQ(frame.GetAnimState() & CSTabFrame::kPageSwitch, 0);
  EXPECT_TRUE(Sent(SPM_TAB_CHANGED).empty());
  wnd.DeliverQueued();
  EXPECT_EQ(Visible(), "B");
  EXPECT_EQ(pages[1]->shown, 1);
  EXPECT_EQ(wnd.PostedTo(&frame, SPM_REFRESH).size(), 1u);
  EXPECT_EQ(Sent(SPM_TAB_CHANGED).size(), 1u);
  // The refresh makes a full redraw, which refreshes the new page once; the timer that would
  // end an undrawn fade finds it ended.
  wnd.DeliverQueued();
  clock.Render(parent);
  clock.Render(parent);
  wnd.AdvanceTimers(CSTabFrame::kSwitchSpan + 200);
  size_t fromFrame = 0;
  for (const SPRITE_MES& m : wnd.PostedTo(pages[1].get(), SPM_REFRESH)) fromFrame += m.pSender == &frame;
  EXPECT_EQ(fromFrame, 1u);
  EXPECT_EQ(Sent(SPM_TAB_CHANGED).size(), 1u);

  // Back to the left; no frame is drawn, so the timer ends the switch at its time.
  frame.steps.clear();
  ASSERT_TRUE(frame.SetCurPage(pages[0].get(), false));
  EXPECT_TRUE(frame.m_bToLeft);
  wnd.AdvanceTimers(CSTabFrame::kSwitchSpan);
  EXPECT_EQ(Sent(SPM_TAB_CHANGED).size(), 1u);
  wnd.AdvanceTimers(200);
  EXPECT_EQ(Visible(), "A");
  EXPECT_EQ(frame.GetAnimState() & CSTabFrame::kPageSwitch, 0);
  EXPECT_EQ(Sent(SPM_TAB_CHANGED).size(), 2u);
  EXPECT_TRUE(frame.steps.empty());

  // A switch made while another fades ends that one first; the first one's timer then leaves
  // the second alone.
  ASSERT_TRUE(frame.SetCurPage(pages[1].get(), false));
  wnd.AdvanceTimers(1000);
  ASSERT_TRUE(frame.SetCurPage(pages[2].get(), false));
  EXPECT_EQ(Sent(SPM_TAB_CHANGED).size(), 3u);
  EXPECT_EQ(Current(), "C");
  wnd.AdvanceTimers(CSTabFrame::kSwitchSpan + 200 - 1000);
  EXPECT_EQ(Sent(SPM_TAB_CHANGED).size(), 3u);
  wnd.AdvanceTimers(1000);
  EXPECT_EQ(Visible(), "C");
  EXPECT_EQ(Sent(SPM_TAB_CHANGED).size(), 4u);
}

TEST_F(TabFrameTest, SwitchesThatCannotFadeArePlainOnes) {
  AddPages(3);
  g_bAnimation = true;
  // The incoming page cannot be pictured.
  frame.failPicture = pages[1].get();
  ASSERT_TRUE(frame.SetCurPage(pages[1].get(), false));
  EXPECT_EQ(Current(), "B");
  EXPECT_EQ(Visible(), "B");
  EXPECT_EQ(pages[1]->shown, 1);
  EXPECT_EQ(Sent(SPM_TAB_CHANGED).size(), 1u);
  EXPECT_TRUE(frame.m_FromPage.m_pBuffer == nullptr && frame.m_ToPage.m_pBuffer == nullptr);
  // The outgoing page cannot be pictured.
  frame.failPicture = pages[1].get();
  ASSERT_TRUE(frame.SetCurPage(pages[2].get(), false));
  EXPECT_EQ(Visible(), "C");
  // A hidden frame is never drawn, so it does not wait for a fade.
  frame.failPicture = nullptr;
  frame.ShowSprite(false);
  ASSERT_TRUE(frame.SetCurPage(pages[0].get(), false));
  EXPECT_EQ(Visible(), "A");
  EXPECT_TRUE(frame.steps.empty());
  EXPECT_EQ(Sent(SPM_TAB_CHANGED).size(), 3u);
  EXPECT_EQ(frame.GetAnimState() & CSTabFrame::kPageSwitch, 0);
}

TEST_F(TabFrameTest, TitlesScrollByOneTabAndGlideThere) {
  AddPages(2);
  // Two pages never show the right button, however narrow the strip.
  frame.MoveSprite(0, 0, 90, 240);
  EXPECT_FALSE(frame.m_btnScrollRight.IsVisible(false));
  for (int i = 2; i < 8; ++i) {
    pages.push_back(std::make_unique<CColourPage>(L"Wide title", kGrey));
    ASSERT_EQ(frame.AddPage(pages.back().get()), i);
  }
  frame.MoveSprite(0, 0, 200, 240);
  EXPECT_TRUE(frame.m_btnScrollRight.IsVisible(false));
  EXPECT_FALSE(frame.m_btnScrollLeft.IsVisible(false));
  int l1 = 0, r1 = 0;
  frame.GetPageTitlePos(1, &l1, &r1);
  // The first click brings tab 1's left edge to the strip's edge.
  frame.MoveTabTitle(false);
  EXPECT_EQ(frame.m_nScrollPos, l1);
  // The strip eases there, halving the distance each frame, and stops once it has arrived.
  clock.Set(GetRenderTick());
  std::vector<int> shown;
  for (int i = 0; i < 12; ++i) {
    clock.Advance(50);
    clock.Render(parent);
    shown.push_back(frame.m_nScrollShow);
  }
  EXPECT_EQ(shown[0], l1 / 2);
  EXPECT_EQ(shown[1], (l1 / 2 + l1) / 2);
  EXPECT_EQ(shown.back(), l1);
  EXPECT_EQ(frame.GetAnimState(), 0);
  EXPECT_TRUE(frame.m_btnScrollLeft.IsVisible(false));
  // The buttons' clicks scroll too; back to the start.
  frame.ProcessMessage(wxSharedPtr<SPRITE_MES>(new SPRITE_MES{nullptr, &frame, SPM_BTNCLICKED, 2, 0, 0}));
  EXPECT_EQ(frame.m_nScrollPos, 0);
  frame.MoveTabTitle(true);
  EXPECT_EQ(frame.m_nScrollPos, 0);
}

TEST_F(TabFrameTest, ClicksAndKeysSwitchOnlyWhenAllowed) {
  AddPages(3);
  // Press on one tab, release on another: nothing.
  frame.OnLButtonDown(TabPoint(1), mouse);
  frame.OnLButtonUp(TabPoint(2), mouse);
  EXPECT_EQ(Current(), "A");
  frame.OnMouseMove(TabPoint(2), mouse);
  EXPECT_EQ(wnd.GetCursorKind(), CursorKind::Hand);
  frame.OnLButtonDown(TabPoint(2), mouse);
  frame.OnLButtonUp(TabPoint(2), mouse);
  EXPECT_EQ(Current(), "C");
  // Over the current tab the cursor is the default one.
  EXPECT_FALSE(frame.OnSetCursor(TabPoint(2)));
  // Keys move by one and stop at the ends.
  KeyEvent right = Key(316), left = Key(314), up = Key(315);
  frame.OnKeyDown(right);
  EXPECT_EQ(Current(), "C");
  frame.OnKeyDown(left);
  frame.OnKeyDown(up);
  EXPECT_EQ(Current(), "A");
  frame.OnKeyDown(up);
  EXPECT_EQ(Sent(SPM_TAB_CHANGED).size(), 3u);
  // Disabled: no hover, no clicks, no keys; a forced switch still works.
  frame.EnableSwitch(false);
  EXPECT_EQ(frame.GetTabUnderCursor(TabPoint(1)), -1);
  EXPECT_FALSE(frame.OnSetCursor(TabPoint(1)));
  frame.OnLButtonDown(TabPoint(1), mouse);
  frame.OnLButtonUp(TabPoint(1), mouse);
  frame.OnKeyDown(right);
  EXPECT_EQ(Current(), "A");
  EXPECT_FALSE(frame.SetCurPage(pages[1].get(), false));
  EXPECT_TRUE(frame.SetCurPage(pages[1].get(), true));
  EXPECT_EQ(Current(), "B");
}

TEST_F(TabFrameTest, StripAndPageAreaOfBothLayouts) {
  AddPages(1);
  EXPECT_EQ(frame.m_rcPage, Rect(0, 34, 360, 206));
  EXPECT_EQ(pages[0]->m_rectInParent, Rect(0, 34, 360, 206));
  EXPECT_EQ(frame.m_btnScrollLeft.m_rectInParent, Rect(315, 6, 20, 20));
  EXPECT_EQ(frame.GetFocusRectangle(), Rect(0, 2, 318, 28));

  CSVerticalTabFrame bottom;
  ASSERT_TRUE(bottom.Create(&parent, nullptr, 8, Rect(0, 0, 300, 200), 2));
  bottom.MoveSprite(0, 0, 300, 200);
  CColourPage page(L"Folders", kBlue);
  ASSERT_EQ(bottom.AddPage(&page), 0);
  EXPECT_EQ(bottom.m_nTitleTop, 165);
  EXPECT_EQ(bottom.m_nTitleBottom, 197);
  EXPECT_EQ(bottom.m_rcPage, Rect(0, 0, 300, 166));
  EXPECT_EQ(bottom.m_btnScrollRight.m_rectInParent, Rect(275, 171, 20, 20));
  // The strip is drawn on rows 165 to 196 with the current title's highlight in it.
  parent.m_rgpChild.push_back(&bottom);
  clock.Set(GetRenderTick());
  for (int i = 0; i < 12; ++i) {
    clock.Advance(50);
    clock.Render(parent);
  }
  int l = 0, r = 0;
  bottom.GetPageTitlePos(0, &l, &r);
  EXPECT_EQ(bottom.m_nHighlightLeft, l);
  EXPECT_EQ(bottom.m_nHighlightRight, r);
  EXPECT_EQ(bottom.GetTabUnderCursor(Point(8 + (l + r) / 2, 180)), 0);
  EXPECT_EQ(bottom.GetTabUnderCursor(Point(8 + (l + r) / 2, 20)), -1);
  bottom.RemovePage(&page);
}

TEST_F(TabFrameTest, TitleFromIconAndText) {
  CSTabPage text(L"Layers");
  ASSERT_TRUE(text.CreateTitleBmp());
  EXPECT_GT(text.m_TitleBmp.m_nWidth, 10u);
  // The text is in skin colour 0 with the coverage as alpha, on a transparent bitmap.
  bool inked = false;
  for (uint32_t i = 0; i < text.m_TitleBmp.m_nTotalPixel; ++i) {
    const CPixel8 p = text.m_TitleBmp.m_pBuffer[i];
    if (p.a) {
      inked = true;
      EXPECT_EQ(p.r, g_App.m_Skin.m_Palette[0].r);
    }
  }
  EXPECT_TRUE(inked);
  CSTabPage icon(L"icon:[add.png]Add");
  ASSERT_TRUE(icon.CreateTitleBmp());
  CTarnholtImage8 add;
  ASSERT_TRUE(g_App.m_ImageRes.LoadIcon(L"add.png", &add));
  EXPECT_GT(icon.m_TitleBmp.m_nWidth, add.m_nWidth + 5);
  CSTabPage iconOnly(L"icon:[add.png]");
  ASSERT_TRUE(iconOnly.CreateTitleBmp());
  EXPECT_EQ(iconOnly.m_TitleBmp.m_nWidth, add.m_nWidth);
  for (const wchar_t* bad : {L"", L"icon:[add.png", L"icon:[missing.png]Text"}) {
    CSTabPage page(bad);
    EXPECT_FALSE(page.CreateTitleBmp()) << WideToUtf8(bad);
  }
}
}  // namespace
