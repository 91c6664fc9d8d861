// The main tab frame on a fake window: the strip's geometry, the close button and preview tip
// over the tabs, the album button, file drops, the lock while a mask page is current and the
// way back to the album when an edit page closes.
#include "MainTabFrame.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Application.h"
#include "FakeRenderWindow.h"
#include "MainWindowPageServices.h"
#include "RenderWindowHooks.h"
#include "STip.h"
#include "WideString.h"

namespace {
// The main window's answers, recorded.
class CServicesWindow : public CFakeRenderWindow, public CMainWindowServices {
 public:
  CSEditPage* DevelopFile(const wchar_t* path, int kind, CBVDoc*, unsigned) override {
    opened.push_back(WideToUtf8(path) + (kind ? "?" : ""));
    return nullptr;
  }
  bool OnClosePage(CSTabPage* page) override {
    closed.push_back(page);
    return true;
  }
  void OnEditPageChanged() override { ++changes; }
  bool LoadProject(const wxString&) override { return false; }

  std::vector<std::string> opened;
  std::vector<CSTabPage*> closed;
  int changes = 0;
};

// A page of a kind, its title a given width, with a preview when asked.
class CKindPage : public CSTabPage {
 public:
  CKindPage(const wchar_t* name, uint32_t kind, bool preview) : CSTabPage(name) {
    m_nClassID |= kind;
    if (preview) m_Preview.Create(30, 20);
  }
  CTarnholtImage8* GetPreviewImage() override { return &m_Preview; }
  CTarnholtImage8 m_Preview;
};

constexpr uint32_t kAlbum = SPRITE_KIND_ALBUM_PAGE, kEdit = SPRITE_KIND_EDIT_PAGE, kMask = SPRITE_KIND_MASK_PAGE;

class MainTabFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(g_App.Init(L"", Utf8ToWide(ProgramDir()).c_str()));
    m_SavedHooks = RenderWindowHooks();
    RenderWindowHooks().MakeTip = [] { return new CSTip; };
    ASSERT_TRUE(wnd.Create());
    wnd.SetClientSizeCache(Size(1200, 700));
    ASSERT_TRUE(frame.Create(nullptr, &wnd, 100, Rect(0, 0, 100, 100), 2));
    wnd.AddTopSprite(&frame);
    frame.MoveSprite(0, 0, 1200, 600);
  }
  void TearDown() override {
    frame.Free(true);
    RenderWindowHooks() = m_SavedHooks;
  }
  // Pages in order, each kind with a title of the given width; the first added is current.
  void AddPages(const std::vector<std::pair<uint32_t, int>>& kinds, bool previews = true) {
    for (const auto& [kind, width] : kinds) {
      const std::wstring name(1, wchar_t(L'A' + pages.size()));
      pages.push_back(std::make_unique<CKindPage>(name.c_str(), kind, previews));
      ASSERT_GE(frame.AddPage(pages.back().get()), 0);
      pages.back()->m_TitleBmp.Create(uint32_t(width), 20);
    }
  }
  // The middle of tab i on the strip, in frame coordinates.
  Point TabPoint(int i) {
    int l = 0, r = 0;
    frame.GetPageTitlePos(i, &l, &r);
    return Point(frame.m_nTitleLeft + (l + r) / 2 - frame.m_nScrollPos, 16);
  }
  void Hover(Point p) { frame.OnMouseMove(p, mouse); }
  void Click(unsigned int button) {
    wxSharedPtr<SPRITE_MES> mes(new SPRITE_MES);
    mes->nMsg = SPM_BTNCLICKED;
    mes->wParam = button;
    frame.ProcessMessage(mes);
  }
  bool TipShown() { return wnd.GetTipSprite()->IsVisible(false); }

  CServicesWindow wnd;
  CRenderWindowHooks m_SavedHooks;
  CSMainTabFrame frame;
  std::vector<std::unique_ptr<CKindPage>> pages;
  MouseEvent mouse;
};

TEST_F(MainTabFrameTest, TheStripRunsFrom150To50ShortOfTheRightEdge) {
  EXPECT_EQ(frame.m_nTitleLeft, 150);
  EXPECT_EQ(frame.m_nTitleRight, 1150);
  AddPages({{kAlbum, 40}, {kEdit, 60}, {kEdit, 80}});
  int left = 7, right = 7;
  frame.GetPageTitlePos(1, &left, &right);
  EXPECT_EQ(left, 105);
  EXPECT_EQ(right, 230);
  frame.GetPageTitlePos(-1, &left, &right);
  EXPECT_EQ(left, -1);
  EXPECT_EQ(right, -1);
  left = right = 7;
  frame.GetPageTitlePos(3, &left, &right);
  EXPECT_EQ(left, 7);
  EXPECT_EQ(right, 7);
  frame.GetPageTitlePos(2, nullptr, &right);
  EXPECT_EQ(right, 375);
}

TEST_F(MainTabFrameTest, TheCloseButtonShowsOverEditTabsAndThePreviewOverOtherPages) {
  AddPages({{kAlbum, 40}, {kEdit, 60}, {kEdit, 80}, {kMask, 50}});
  ASSERT_TRUE(frame.SetCurPage(pages[1].get(), false));
  const struct {
    int tab;
    bool close;
    bool tip;
  } cases[] = {
      {0, false, false},  // the album
      {1, true, false},   // the current edit page
      {2, true, true},    // another edit page
      {3, false, false},  // a mask page
      {2, true, true},
      {-1, false, false},  // off the tabs
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tab);
    Hover(c.tab >= 0 ? TabPoint(c.tab) : Point(1100, 16));
    EXPECT_EQ(frame.m_btnClose.IsVisible(false), c.close);
    EXPECT_EQ(TipShown(), c.tip);
    if (!c.close) continue;
    int left = 0, right = 0;
    frame.GetPageTitlePos(c.tab, &left, &right);
    EXPECT_EQ(frame.m_btnClose.m_rectInParent, Rect(150 + right - 20, 8, 16, 16));
  }
  // An edit page without a preview shows no tip.
  pages[2]->m_Preview.Free();
  Hover(TabPoint(0));
  Hover(TabPoint(2));
  EXPECT_TRUE(frame.m_btnClose.IsVisible(false));
  EXPECT_FALSE(TipShown());
}

TEST_F(MainTabFrameTest, TheCloseButtonClosesTheHoveredEditPage) {
  AddPages({{kAlbum, 40}, {kEdit, 60}, {kEdit, 80}});
  Hover(TabPoint(2));
  ASSERT_TRUE(TipShown());
  Click(CSMainTabFrame::kCloseID);
  EXPECT_EQ(wnd.closed, std::vector<CSTabPage*>{pages[2].get()});
  EXPECT_EQ(wnd.changes, 1);
  EXPECT_FALSE(frame.m_btnClose.IsVisible(false));
  EXPECT_FALSE(TipShown());
  EXPECT_EQ(frame.m_nHoverTab, -1);
  // With no tab under the pointer the click only hides the button.
  Click(CSMainTabFrame::kCloseID);
  EXPECT_EQ(wnd.closed.size(), 1u);
  EXPECT_EQ(wnd.changes, 1);
}

TEST_F(MainTabFrameTest, DroppedImageFilesOpenUnlessAMaskPageIsCurrent) {
  AddPages({{kAlbum, 40}, {kEdit, 60}, {kMask, 50}});
  wxArrayString files;
  for (const char* f : {"/p/a.jpg", "/p/notes.txt", "/p/b.PNG", "/p/c.bvoc", "/p/d.cr2"}) files.Add(f);
  EXPECT_TRUE(frame.OnDropFile(Point(900, 16), files));
  EXPECT_EQ(wnd.opened, (std::vector<std::string>{"/p/a.jpg", "/p/b.PNG", "/p/d.cr2"}));
  wnd.opened.clear();
  ASSERT_TRUE(frame.SetCurPage(pages[2].get(), false));
  EXPECT_FALSE(frame.m_bEnableSwitch);
  EXPECT_FALSE(frame.OnDropFile(Point(900, 16), files));
  EXPECT_TRUE(wnd.opened.empty());
}

TEST_F(MainTabFrameTest, AMaskPageLocksTheTabsUntilAnotherPageIsCurrent) {
  AddPages({{kAlbum, 40}, {kEdit, 60}, {kMask, 50}});
  ASSERT_TRUE(frame.SetCurPage(pages[2].get(), false));
  EXPECT_FALSE(frame.SetCurPage(pages[0].get(), false));
  EXPECT_EQ(frame.GetCurPageIndex(), 2);
  Click(CSMainTabFrame::kGoAlbumID);
  EXPECT_EQ(frame.GetCurPageIndex(), 2);
  ASSERT_TRUE(frame.SetCurPage(pages[1].get(), true));
  EXPECT_TRUE(frame.m_bEnableSwitch);
  EXPECT_TRUE(frame.SetCurPage(pages[0].get(), false));
}

TEST_F(MainTabFrameTest, ClosingTheCurrentEditPageReturnsToTheAlbum) {
  const struct {
    std::vector<std::pair<uint32_t, int>> kinds;
    std::vector<int> visits;  // pages made current in turn, the last is removed
    int after;                // the current page's index afterwards
  } cases[] = {
      // The tab frame alone would go back to page 1, current before.
      {{{kAlbum, 40}, {kEdit, 60}, {kEdit, 80}}, {1, 2}, 0},
      // A mask page goes back to the page its job started from.
      {{{kAlbum, 40}, {kEdit, 60}, {kMask, 80}}, {1, 2}, 1},
      // Two pages: the base frame's choice.
      {{{kAlbum, 40}, {kEdit, 60}}, {1}, 0},
      // No album first (a plug-in mode): the base frame's choice.
      {{{kEdit, 40}, {kEdit, 60}, {kEdit, 80}}, {1, 2}, 1},
  };
  for (const auto& c : cases) {
    pages.clear();
    frame.Free(true);
    ASSERT_TRUE(frame.Create(nullptr, &wnd, 100, Rect(0, 0, 1200, 600), 2));
    frame.MoveSprite(0, 0, 1200, 600);
    AddPages(c.kinds);
    for (int v : c.visits) ASSERT_TRUE(frame.SetCurPage(pages[size_t(v)].get(), false));
    frame.RemovePage(pages[size_t(c.visits.back())].get());
    EXPECT_EQ(frame.GetCurPageIndex(), c.after) << c.kinds.size() << " pages";
  }
}

TEST_F(MainTabFrameTest, TheAlbumButtonShowsOnlyWhileTheAlbumsTabIsScrolledOut) {
  AddPages({{kAlbum, 40}, {kEdit, 400}, {kEdit, 400}, {kEdit, 400}});
  EXPECT_FALSE(frame.m_btnGoAlbum.IsVisible(false));
  for (const auto& [scroll, shown] : std::vector<std::pair<int, bool>>{{104, false}, {105, true}, {0, false}}) {
    frame.m_nScrollPos = scroll;
    frame.UpdateButtons();
    EXPECT_EQ(frame.m_btnGoAlbum.IsVisible(false), shown) << scroll;
  }
  // Its click goes back to the album and scrolls the strip home.
  ASSERT_TRUE(frame.SetCurPage(pages[3].get(), false));
  frame.m_nScrollPos = 500;
  Click(CSMainTabFrame::kGoAlbumID);
  EXPECT_EQ(frame.GetCurPageIndex(), 0);
  EXPECT_EQ(frame.m_nScrollPos, 0);
  frame.RemoveAlbumPageButton();
  frame.m_nScrollPos = 500;
  frame.UpdateButtons();
  EXPECT_FALSE(frame.m_btnGoAlbum.IsVisible(false));
}

TEST_F(MainTabFrameTest, TheFrameLayerIsNeededOnlyOutsideThePageArea) {
  // The frame's canvas exists once a frame was rendered.
  frame.OnRender(0);
  const struct {
    Rect rect;
    bool needed;
  } cases[] = {
      {Rect(10, 42, 100, 100), false},   // wholly inside the page area
      {Rect(9, 42, 100, 100), true},     // one column in the left margin
      {Rect(10, 41, 100, 100), true},    // one row in the strip
      // Containment is the toolkit's: a block that reaches the area's right edge is not inside.
      {Rect(1000, 400, 189, 189), false},
      {Rect(1000, 400, 190, 189), true},
  };
  for (const auto& c : cases) EXPECT_EQ(frame.InValidRectangle(c.rect), c.needed) << c.rect.x << "," << c.rect.y;
}
}  // namespace
