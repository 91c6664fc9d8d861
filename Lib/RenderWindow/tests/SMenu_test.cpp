/*
 * Drives CSMenu on a fake window whose frames, timers and message delivery advance when a test
 * says so. A test usually fills the menu, opens it through the window with parent as its owner,
 * sends it keys or mouse events, and runs frames until its phase changes. Choosing an item starts
 * a closing phase; when that ends a message is posted, and delivering it closes the menu and posts
 * the command to the owner. Frames therefore have to run before DeliverAll, and both before
 * Commands() is read. The global g_bAnimation decides whether the phases take several frames or
 * one.
 */
#include "SMenu.h"

#include <string>
#include <vector>

#include "Contrast.h"
#include "WidgetTestSupport.h"

namespace {
// Hears the presses and moves that reach it, in its own coordinates.
class CPressLog : public CMessageSprite {
 public:
  // Each entry names the event and its position, so one comparison checks kind, place and order
  // together.
  void OnMouseMove(Point pt, MouseEvent&) override { m_rgHeard.push_back("move " + Where(pt)); }
  void OnLButtonDown(Point pt, MouseEvent&) override { m_rgHeard.push_back("left " + Where(pt)); }
  void OnRButtonDown(Point pt, MouseEvent&) override { m_rgHeard.push_back("right " + Where(pt)); }
  static std::string Where(Point pt) { return std::to_string(pt.x) + "," + std::to_string(pt.y); }
  std::vector<std::string> m_rgHeard;
};

class SMenuTest : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    // The placement tests calculate with this size: 800 is the right edge and 600 the bottom.
    wnd.SetClientSizeCache(Size(800, 600));
    wnd.ActivateWindow(true);
    // Without animation one frame ends the opening and one ends the closing. Tests about the fades
    // switch it on themselves.
    g_bAnimation = false;
    ASSERT_TRUE(menu.Create(nullptr, &wnd, 0, Rect(0, 0, 100, 100), 201));
    ASSERT_TRUE(sub.Create(nullptr, &wnd, 0, Rect(0, 0, 100, 100), 201));
  }
  void TearDown() override { g_bAnimation = false; }

  // n items with ids 101, 102, ...
  static void Fill(CSMenu& m, int n) {
    // Ids start at 101, so the item at index 2 sends the command 103. A menu refuses an id it
    // already has, which is why a test must empty the menu before filling it again.
    for (int i = 0; i < n; ++i) {
      const std::wstring text = L"Item " + std::to_wstring(i);
      ASSERT_TRUE(m.AddMenuItemI(nullptr, 101 + i, text.c_str(), &s_none, nullptr, nullptr, wxITEM_NORMAL));
    }
  }
  void Show(Point at, bool down = true, bool right = true) { wnd.PopupMenu(&menu, at, down, right, &parent); }
  std::vector<SPRITE_MES> Commands() const { return wnd.PostedTo(&parent, SPM_MENU_COMMAND); }
  // A point inside item i of a shown menu, in its coordinates.
  static Point OnItem(const CSMenu& m, int i) { return Point(30, m.m_rgpItems[size_t(i)]->nY + 10); }
  static MouseEvent Device(Point device) {
    MouseEvent e;
    e.position = device;
    return e;
  }
  static KeyEvent Key(int code) {
    KeyEvent e;
    e.keyCode = code;
    return e;
  }
  // Visible alone is not enough: an open menu also has to be in the window's list of popups.
  bool IsOpen(const CSMenu& m) const {
    const auto& popups = wnd.GetPopups();
    return m.IsVisible(false) && std::find(popups.begin(), popups.end(), &m) != popups.end();
  }

  static inline CTarnholtImage8 s_none;
  CSMenu menu;
  // Declared after menu and so destroyed first, which means that an item of menu may still link to
  // it at that moment.
  CSMenu sub;
};

TEST_F(SMenuTest, ItemsSeparatorsAndDuplicates) {
  EXPECT_TRUE(menu.AddMenuItemI(L"Copy", 7, L"Copy", &s_none, L"Ctrl+C", nullptr, wxITEM_NORMAL));
  // Both an id and a key have to be unique within the menu: this call repeats the id 7, the next
  // one the key "Copy" under a new id.
  EXPECT_FALSE(menu.AddMenuItemI(nullptr, 7, L"Again", &s_none, nullptr, nullptr, wxITEM_NORMAL));
  EXPECT_FALSE(menu.AddMenuItemI(L"Copy", 8, L"Key again", &s_none, nullptr, nullptr, wxITEM_NORMAL));
  // Id 0 without a text makes a separator.
  EXPECT_TRUE(menu.AddMenuItem(nullptr, 0, nullptr, nullptr, nullptr, nullptr, wxITEM_NORMAL));
  EXPECT_FALSE(menu.AddMenuItem(L"x", 9, L"No icon", L"nosuchicon.png", nullptr, nullptr, wxITEM_NORMAL));
  EXPECT_TRUE(menu.AddMenuItem(L"Paste", 9, L"Paste", L"menupaste.png", nullptr, &sub, wxITEM_CHECK));
  // The three refused calls leave nothing behind: Copy, the separator and Paste remain.
  ASSERT_EQ(menu.GetItemCount(), 3u);
  EXPECT_EQ(std::wstring(menu.GetItemText(7)), L"Copy");
  EXPECT_TRUE(menu.GetItem(1)->IsSeparator());
  EXPECT_EQ(menu.GetItem(1)->nItemHeight, 10);
  EXPECT_TRUE(menu.GetItem(2)->bmpIcon.m_pBuffer);
  // The link back to the parent menu is set as soon as the item is added, before either menu is
  // shown.
  EXPECT_EQ(sub.m_pParentMenu, &menu);
  EXPECT_EQ(menu.FindItem(L"Paste", 0), 2);
  // Without a key the search goes by id. Id 0 finds nothing, although the separator was added with
  // it.
  EXPECT_EQ(menu.FindItem(nullptr, 7), 0);
  EXPECT_EQ(menu.FindItem(nullptr, 0), -1);
  EXPECT_EQ(std::wstring(CSMenu::GetTempEndString(L"Command", L'C')), L"Ctrl+C");

  ASSERT_TRUE(menu.PrepareItems());
  // One pixel of edge above and below, two items of 20 and a separator of 10: 52 in all.
  EXPECT_EQ(menu.m_nMenuHeight, 2 + 20 + 10 + 20);
  // The arrow of the submenu item sits at its right end, so the menu is wider than its text.
  EXPECT_TRUE(menu.GetItem(2)->bmpEnd.m_pBuffer);
  EXPECT_GT(menu.m_nMenuWidth, int(menu.GetItem(2)->bmpText.m_nWidth) + 50);
}

TEST_F(SMenuTest, PlacementFollowsThePreferenceUnlessOnlyTheOtherWayFits) {
  Fill(menu, 5);  // 102 pixels high
  ASSERT_TRUE(menu.PrepareItems());
  const int w = menu.m_nMenuWidth;
  // down and right are what the caller asks for, upward and leftward what the menu settles on. At
  // y 550 the list of 102 would end at 652, below the window, while above it there is room, so it
  // opens upward from 448. At y 50 it would start at -52, so it opens downward although up was
  // asked for.
  struct CASE {
    Point at;
    bool down, right;
    bool upward, leftward;
    int left, bandTop, bandBottom;
  } cases[] = {
      {{100, 100}, true, true, false, false, 100, 100, 204},
      {{100, 550}, true, true, true, false, 100, 448, 550},       // little room below
      {{100, 50}, false, true, false, false, 100, 50, 154},       // up, but no room above
      {{100, 300}, false, true, true, false, 100, 198, 300},
      {{780, 100}, true, true, false, true, 780 - w, 100, 204},   // near the right edge
      {{10, 100}, true, false, false, false, 10, 100, 204},       // left, but no room
      {{100, 490}, true, true, false, false, 100, 490, 580},      // fits below: cut 20 above the bottom
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(testing::Message() << c.at.x << "," << c.at.y);
    Show(c.at, c.down, c.right);
    EXPECT_EQ(menu.m_bUpward, c.upward);
    EXPECT_EQ(menu.m_bLeftward, c.leftward);
    // The sprite covers the window's full height wherever the menu opens, and the visible band is
    // a rectangle inside it. Item positions are therefore window heights as well.
    EXPECT_EQ(menu.m_rectInParent, Rect(c.left, 0, w, 600));
    EXPECT_EQ(menu.m_rcShow, Rect(0, c.bandTop, w, c.bandBottom - c.bandTop));
    EXPECT_EQ(menu.GetItemPos(0), c.bandTop + 1);
    menu.HideMenu();
  }
}

TEST_F(SMenuTest, ATallMenuScrollsInsideItsBand) {
  Fill(menu, 40);  // 802 pixels high
  // Upward from near the bottom: the band starts at 20 and shows the last items.
  Show(Point(100, 550));
  ASSERT_TRUE(menu.m_bUpward);
  EXPECT_EQ(menu.m_rcShow.GetTop(), 20);
  EXPECT_EQ(menu.m_rcShow.GetBottom(), 550);
  // The band from 20 to 550 shows 530 of the 802 pixels, so the last items need an offset of 802 -
  // 530 = 272.
  EXPECT_EQ(menu.m_nScrollOffset, 272);
  EXPECT_EQ(menu.GetItem(39)->nY + 20, 549);
  EXPECT_TRUE(menu.m_ScrollBar.IsVisible(false));
  // The bar is 17 wide and keeps one pixel of edge on its right, above it and below it: 530 - 2 =
  // 528.
  EXPECT_EQ(menu.m_ScrollBar.m_rectInParent, Rect(menu.m_rcShow.GetRight() - 18, 21, 17, 528));
  menu.HideMenu();

  // Downward from the top: the band ends 20 above the window's bottom; the wheel scrolls, by
  // 20 a notch and never past the list's end.
  Show(Point(100, 10));
  EXPECT_EQ(menu.m_rcShow.GetBottom(), 580);
  EXPECT_EQ(menu.m_nScrollOffset, 0);
  EXPECT_TRUE(menu.m_ScrollBar.IsVisible(false));
  const int first = menu.GetItem(0)->nY;
  menu.OnMouseWheel(Point(), -120);
  EXPECT_EQ(menu.m_nScrollOffset, 20);
  EXPECT_EQ(menu.GetItem(0)->nY, first - 20);
  // The wheel moves the list and the bar together; neither may run ahead of the other.
  EXPECT_EQ(menu.m_ScrollBar.GetPos(), 20);
  menu.OnMouseWheel(Point(), 120);
  // The second notch up starts from 0 and must not make the offset negative.
  menu.OnMouseWheel(Point(), 120);
  EXPECT_EQ(menu.m_nScrollOffset, 0);
  for (int i = 0; i < 30; ++i) menu.OnMouseWheel(Point(), -120);
  // Thirty notches would be 600, but the band from 10 to 580 is 570 high, which leaves 232 to
  // scroll.
  EXPECT_EQ(menu.m_nScrollOffset, 802 - 570);
  // The bar's arrows step by 4.
  menu.SendMessage(SPM_SCROLL_REPEAT_DEC, 0, 0, &menu.m_ScrollBar);
  EXPECT_EQ(menu.m_nScrollOffset, 802 - 570 - 4);
  menu.HideMenu();
}

// Three items need 62 pixels and fit, so there is no bar and the wheel must not shift the rows out
// of the band.
TEST_F(SMenuTest, TheWheelLeavesAMenuThatFits) {
  Fill(menu, 3);
  Show(Point(100, 100));
  EXPECT_FALSE(menu.m_ScrollBar.IsVisible(false));
  const int first = menu.GetItem(0)->nY;
  menu.OnMouseWheel(Point(), -120);
  EXPECT_EQ(menu.GetItem(0)->nY, first);
}

TEST_F(SMenuTest, ItemsFlyInFromFartherOutOnShortMenus) {
  for (int n : {3, 11}) {
    // The second pass fills in the same ids again, which would be refused if the old items were
    // still there.
    menu.Free(false);
    Fill(menu, n);
    Show(Point(100, 100));
    const SPRITE_MENU_ITEM& last = *menu.GetItem(n - 1);
    // No frame has run yet, so nAnimY is still the starting place. With 3 items the last one rests
    // at 141, 41 below the band's top, and starts at 100 + 4 * 41 = 264. With 11 it rests at 301
    // and starts at 100 + 2 * 201 = 502.
    EXPECT_EQ(last.nAnimY - 100, (last.nY - 100) * (n > 10 ? 2 : 4)) << n;
    menu.HideMenu();
  }
}

TEST_F(SMenuTest, OpeningAndClosingAlphaSequences) {
  g_bAnimation = true;
  const auto alphas = [&](int frames) {
    std::vector<int> seen;
    for (int i = 0; i < frames; ++i) {
      clock.RunFrames(1);
      seen.push_back(menu.m_nAlpha);
    }
    return seen;
  };
  Fill(menu, 3);
  Show(Point(100, 100));
  EXPECT_EQ(menu.m_nAlpha, 64);
  // Each frame covers half of what is left, rounded down: 64 + 95 = 159, then 48 more, then 24.
  // The fourth frame goes straight to 255 instead of creeping towards it.
  EXPECT_EQ(alphas(5), (std::vector<int>{159, 207, 231, 255, 255}));
  EXPECT_EQ(menu.GetPhase(), CSMenu::kIdle);

  menu.CancelMenu(true);
  // Closing is linear, 64 a frame, and the last step is held at 0 instead of going to -1.
  EXPECT_EQ(alphas(5), (std::vector<int>{191, 127, 63, 0, 0}));
  // The end is posted once, even though frames go on running after the fade. A wParam of 0 says
  // that nothing was chosen, so no command follows.
  EXPECT_EQ(wnd.PostedTo(&menu, SPM_MENU_END).size(), 1u);
  EXPECT_EQ(wnd.PostedTo(&menu, SPM_MENU_END)[0].wParam, 0u);
  wnd.DeliverAll();
  EXPECT_FALSE(IsOpen(menu));
  EXPECT_TRUE(Commands().empty());

  // One item jumps.
  menu.Free(false);
  Fill(menu, 1);
  Show(Point(100, 100));
  // A menu with a single item skips the gradual opening and is opaque after its first frame.
  EXPECT_EQ(alphas(1), std::vector<int>{255});
}

TEST_F(SMenuTest, TheCommandArrivesOnlyAfterTheFade) {
  g_bAnimation = true;
  Fill(menu, 4);
  Show(Point(100, 100));
  // Six frames are more than the four that the opening fade takes, so the click meets a settled
  // menu.
  clock.RunFrames(6);
  MouseEvent e;
  menu.OnLButtonDown(OnItem(menu, 2), e);
  EXPECT_EQ(menu.GetPhase(), CSMenu::kClosingAfterClick);
  // The others drift away from the chosen item.
  EXPECT_EQ(menu.GetItem(0)->nY, menu.GetItemPos(0) - 16);
  EXPECT_EQ(menu.GetItem(3)->nY, menu.GetItemPos(3) + 8);
  // Messages are delivered after every frame, so a command posted too early would show up here.
  // The fade needs four frames to reach 0, and the fifth ends the menu.
  for (int frame = 0; frame < 4; ++frame) {
    clock.RunFrames(1);
    wnd.DeliverAll();
    EXPECT_TRUE(Commands().empty()) << frame;
    EXPECT_TRUE(IsOpen(menu));
  }
  clock.RunFrames(1);
  wnd.DeliverAll();
  ASSERT_EQ(Commands().size(), 1u);
  EXPECT_EQ(Commands()[0].wParam, 103u);
  EXPECT_EQ(Commands()[0].pSender, &menu);
  // lParam carries the menu's own item and not a copy, so the receiver can use it only as long as
  // the menu keeps that item.
  EXPECT_EQ(reinterpret_cast<SPRITE_MENU_ITEM*>(Commands()[0].lParam), menu.GetItem(2));
  EXPECT_FALSE(IsOpen(menu));

  // Without animation the command comes with the next frame.
  g_bAnimation = false;
  Show(Point(100, 100));
  clock.RunFrames(1);
  // End moves to the last item, index 3 with id 104, and Enter chooses it.
  KeyEvent end = Key(WXK_END), enter = Key(WXK_RETURN);
  menu.OnKeyDown(end);
  menu.OnKeyDown(enter);
  wnd.DeliverAll();
  // Still the one command from the first half: delivering without a frame brings nothing, because
  // the closing ends in a frame. Commands() keeps old messages, so the new one is at index 1.
  EXPECT_EQ(Commands().size(), 1u);
  clock.RunFrames(1);
  wnd.DeliverAll();
  ASSERT_EQ(Commands().size(), 2u);
  EXPECT_EQ(Commands()[1].wParam, 104u);
}

TEST_F(SMenuTest, NothingIsChosenOnSeparatorsDisabledItemsOrOutsideTheList) {
  Fill(menu, 2);
  menu.AddMenuItemI(nullptr, 0, nullptr, &s_none, nullptr, nullptr, wxITEM_NORMAL);
  menu.EnableItem(102, false);
  Show(Point(100, 100));
  // -1 and 3 lie outside the list, 1 is disabled and 2 is the separator. The phase is still
  // kOpening afterwards because no frame has run and no click took effect.
  for (int index : {-1, 1, 2, 3}) menu.ClickMenuItem(index);
  EXPECT_EQ(menu.GetPhase(), CSMenu::kOpening);
  // A menu without an owner closes but sends nothing.
  menu.m_pOwner = nullptr;
  menu.ClickMenuItem(0);
  clock.RunFrames(2);
  wnd.DeliverAll();
  EXPECT_FALSE(IsOpen(menu));
  EXPECT_TRUE(Commands().empty());
}

// A press outside closes the menu at once; an item clicked before it still gets its command,
// once, whether the fade had ended or not.
TEST_F(SMenuTest, AClickedItemsCommandSurvivesAPressOutsideDuringTheFade) {
  Fill(menu, 3);
  for (const bool fadeEnded : {true, false}) {
    g_bAnimation = !fadeEnded;
    // The commands of the first pass are still in the log, so the second pass counts from here.
    const size_t before = Commands().size();
    Show(Point(100, 100));
    clock.RunFrames(6);
    menu.ClickMenuItem(1);
    // Without animation one frame ends the fade, and the end message is posted but not yet
    // delivered when the cancel comes. With animation two of the fade's frames have run, so the
    // cancel cuts it short. Either way the command must come exactly once.
    clock.RunFrames(fadeEnded ? 1 : 2);
    menu.CancelMenu(false);
    clock.RunFrames(6);
    wnd.DeliverAll();
    ASSERT_EQ(Commands().size(), before + 1) << fadeEnded;
    EXPECT_EQ(Commands().back().wParam, 102u) << fadeEnded;
    EXPECT_FALSE(IsOpen(menu)) << fadeEnded;
  }
}

TEST_F(SMenuTest, ArrowKeysSkipWhatCannotBeChosen) {
  // 0 disabled, 1, separator, 3, 4 disabled.
  Fill(menu, 2);
  menu.AddMenuItemI(nullptr, 0, nullptr, &s_none, nullptr, nullptr, wxITEM_NORMAL);
  menu.AddMenuItemI(nullptr, 104, L"c", &s_none, nullptr, nullptr, wxITEM_NORMAL);
  menu.AddMenuItemI(nullptr, 105, L"d", &s_none, nullptr, nullptr, wxITEM_NORMAL);
  menu.EnableItem(101, false);
  menu.EnableItem(105, false);
  struct CASE {
    int from, key, to;
  } cases[] = {
      {-1, WXK_UP, 3},   {-1, WXK_DOWN, 1}, {4, WXK_DOWN, 1},  {3, WXK_DOWN, -1},
      {1, WXK_UP, -1},   {3, WXK_UP, 1},    {3, WXK_HOME, 1},  {1, WXK_END, 3},
  };
  for (const CASE& c : cases) {
    Show(Point(100, 100));
    menu.SetTagPos(c.from);
    KeyEvent key = Key(c.key);
    menu.OnKeyDown(key);
    EXPECT_EQ(menu.m_nTagItem, c.to) << "from " << c.from << " key " << c.key;
    menu.HideMenu();
  }
  // A disabled item or a separator under the band shrinks it to a line.
  Show(Point(100, 100));
  menu.SetTagPos(4);
  EXPECT_EQ(menu.m_nTagHeight, 0);
  // The line lies in the middle of the 20 pixel row.
  EXPECT_EQ(menu.m_nTagTop, menu.GetItemPos(4) + 10);
  menu.SetTagPos(3);
  EXPECT_EQ(menu.m_nTagHeight, 20);
  EXPECT_EQ(menu.m_nTagTop, menu.GetItemPos(3));
}

TEST_F(SMenuTest, AccessKeysChooseByTheKeysFirstLetterAndAskTheParent) {
  menu.AddMenuItemI(L"cut", 1, L"Cut", &s_none, nullptr, nullptr, wxITEM_NORMAL);
  menu.AddMenuItemI(L"Copy", 2, L"Copy", &s_none, nullptr, nullptr, wxITEM_NORMAL);
  menu.AddMenuItemI(L"Sub", 3, L"More", &s_none, nullptr, &sub, wxITEM_NORMAL);
  menu.AddMenuItemI(L"zoom", 4, L"Zoom", &s_none, nullptr, nullptr, wxITEM_NORMAL);
  menu.EnableItem(1, false);
  sub.AddMenuItemI(L"Paste", 5, L"Paste", &s_none, nullptr, nullptr, wxITEM_NORMAL);
  struct CASE {
    int key;
    bool inSub;
    CSMenu* chooser;
    int clicked;
  } cases[] = {
      {'C', false, &menu, 1},  // the disabled "cut" is skipped
      {'Z', false, &menu, 3},  // the key name's case does not matter
      {'P', true, &sub, 0},
      {'Z', true, &menu, 3},   // no match in the submenu: the parent's item
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.key);
    Show(Point(100, 100));
    CSMenu* target = &menu;
    if (c.inSub) {
      // Selecting the item that carries the submenu is enough to open it; no frame or click is
      // needed.
      menu.SetTagPos(2);
      ASSERT_TRUE(IsOpen(sub));
      target = &sub;
    }
    KeyEvent key = Key(c.key);
    target->OnKeyDown(key);
    // The menu that has the match is the one that goes into the closing phase, which may be the
    // parent of the menu that got the key. Both menus have to be gone in the end, whichever one
    // chose.
    EXPECT_EQ(c.chooser->GetPhase(), CSMenu::kClosingAfterClick);
    EXPECT_EQ(c.chooser->m_nClickedItem, c.clicked);
    clock.RunFrames(2);
    wnd.DeliverAll();
    EXPECT_FALSE(IsOpen(menu));
    EXPECT_FALSE(IsOpen(sub));
  }
  KeyEvent none = Key('Q');
  Show(Point(100, 100));
  menu.OnKeyDown(none);
  // A letter without a match is ignored and the menu stays as it was.
  EXPECT_NE(menu.GetPhase(), CSMenu::kClosingAfterClick);
  EXPECT_EQ(CSMenu::CharUp(L'q'), L'Q');
  // CharUp leaves é alone, unlike q.
  EXPECT_EQ(CSMenu::CharUp(L'é'), L'é');
}

TEST_F(SMenuTest, ASubmenuStaysOpenOverTheNeighbouringItemOnly) {
  Fill(menu, 1);
  menu.AddMenuItemI(nullptr, 200, L"More", &s_none, nullptr, &sub, wxITEM_NORMAL);
  menu.AddMenuItemI(nullptr, 201, L"After", &s_none, nullptr, nullptr, wxITEM_NORMAL);
  menu.AddMenuItemI(nullptr, 202, L"Far", &s_none, nullptr, nullptr, wxITEM_NORMAL);
  // The submenu repeats the id 101 of its parent: ids have to be unique within one menu, not
  // across linked ones. The sender of a command tells which menu it came from.
  Fill(sub, 2);
  Show(Point(100, 100));
  // Ends the opening, so that the moves below reach a menu in its idle phase.
  clock.RunFrames(1);
  // Through the window: the submenu on top passes moves outside its band to its parent.
  const auto move = [&](int item) {
    MouseEvent e = Device(menu.ClientToTop(OnItem(menu, item)));
    wnd.OnMouseMove(e);
  };
  move(1);
  ASSERT_TRUE(IsOpen(sub));
  clock.RunFrames(1);
  EXPECT_EQ(wnd.GetPopups().back(), &sub);
  // The submenu starts one pixel to the right of its parent, and its anchor is the top of the item
  // that opened it.
  EXPECT_EQ(sub.m_rectInParent.x, menu.m_rectInParent.GetRight() + 1);
  EXPECT_EQ(sub.m_nAnchorY, menu.GetItem(1)->nY);
  // The submenu takes over the owner of its parent, so its commands go to the same receiver.
  EXPECT_EQ(sub.m_pOwner, &parent);
  move(2);
  EXPECT_TRUE(IsOpen(sub));
  EXPECT_EQ(menu.m_nTagItem, 2);
  move(3);
  EXPECT_FALSE(IsOpen(sub));
  // The parent has to forget the submenu when it closes it; otherwise it would go on treating it
  // as open.
  EXPECT_EQ(menu.m_pSubMenu, nullptr);
  EXPECT_EQ(wnd.GetPopups().back(), &menu);
  // A press on the submenu item opens the submenu and sends nothing.
  MouseEvent e;
  menu.OnLButtonDown(OnItem(menu, 1), e);
  EXPECT_TRUE(IsOpen(sub));
  EXPECT_EQ(menu.GetPhase(), CSMenu::kIdle);

  // A press on a submenu's item: the command comes from the submenu and both close.
  MouseEvent press = Device(sub.ClientToTop(OnItem(sub, 1)));
  wnd.OnLButtonDown(press);
  clock.RunFrames(2);
  wnd.DeliverAll();
  // The parent menu closes along with the submenu but sends no command of its own.
  ASSERT_EQ(Commands().size(), 1u);
  EXPECT_EQ(Commands()[0].pSender, &sub);
  EXPECT_EQ(Commands()[0].wParam, 102u);
  EXPECT_FALSE(IsOpen(sub));
  EXPECT_FALSE(IsOpen(menu));
  EXPECT_TRUE(wnd.GetPopups().empty());
}

TEST_F(SMenuTest, PressesOutsideAreReplayedByATimerOnceTheMenuHasGone) {
  CPressLog below;
  // Covers the whole window at z order 5, below the menu's 201. As it starts at 0,0, its own
  // coordinates equal the window's.
  ASSERT_TRUE(below.Create(nullptr, &wnd, 0, Rect(0, 0, 800, 600), 5));
  wnd.AddTopSprite(&below);
  wnd.SortChildByZOrder();
  Fill(menu, 3);
  struct CASE {
    bool right;
    unsigned int delay;
    const char* press;
  } cases[] = {{false, 500, "left 600,500"}, {true, 50, "right 600,500"}};
  for (const CASE& c : cases) {
    below.m_rgHeard.clear();
    Show(Point(100, 100));
    clock.RunFrames(1);
    MouseEvent e = Device(Point(600, 500));
    if (c.right) {
      wnd.OnRButtonDown(e);
    } else {
      wnd.OnLButtonDown(e);
    }
    // Closed at once, and the user-interface thread is free: the press waits for the timer.
    EXPECT_FALSE(IsOpen(menu));
    EXPECT_TRUE(below.m_rgHeard.empty());
    EXPECT_EQ(wnd.DelayedCount(), 1u);
    // One millisecond short of the delay nothing may have arrived; the last millisecond brings the
    // press. A move to the same place comes before it, so the sprite below knows where the pointer
    // is when it gets the press.
    wnd.AdvanceTimers(c.delay - 1);
    EXPECT_TRUE(below.m_rgHeard.empty());
    wnd.AdvanceTimers(1);
    EXPECT_EQ(below.m_rgHeard, (std::vector<std::string>{"move 600,500", c.press}));
  }
  // Inside the band a right press does nothing.
  Show(Point(100, 100));
  clock.RunFrames(1);
  MouseEvent inside = Device(Point(120, 130));
  wnd.OnRButtonDown(inside);
  EXPECT_TRUE(IsOpen(menu));
  // A press inside the band must not start a timer either, or it would be replayed to the sprite
  // below later.
  EXPECT_EQ(wnd.DelayedCount(), 0u);
}

TEST_F(SMenuTest, AHoverOpenedMenuFadesOnceThePointerIsFarFromIt) {
  Fill(menu, 3);
  menu.m_bCloseOnLeave = true;
  Show(Point(100, 100));
  // The menu has to be idle before the distance counts in this test; the frame ends its opening.
  clock.RunFrames(1);
  MouseEvent e;
  const int right = menu.m_rcShow.GetRight();
  // The distance is measured from the band's edge, not from the selected item: 19 pixels away the
  // menu stays, 21 away it starts to fade. It closes as a cancelled menu, so no command will
  // follow.
  menu.OnMouseMove(Point(right + 19, 120), e);
  EXPECT_EQ(menu.GetPhase(), CSMenu::kIdle);
  menu.OnMouseMove(Point(right + 21, 120), e);
  EXPECT_EQ(menu.GetPhase(), CSMenu::kClosingAfterCancel);
}

TEST_F(SMenuTest, TheNativePictureMirrorsItemsAndSubmenus) {
  menu.AddMenuItemI(L"a", 11, L"Open", &s_none, L"Ctrl+O", nullptr, wxITEM_NORMAL);
  menu.AddMenuItemI(nullptr, 0, nullptr, &s_none, nullptr, nullptr, wxITEM_NORMAL);
  menu.AddMenuItemI(nullptr, 12, L"Grid", &s_none, nullptr, nullptr, wxITEM_CHECK);
  menu.AddMenuItemI(nullptr, 13, L"More", &s_none, nullptr, &sub, wxITEM_NORMAL);
  menu.CheckItem(12, true);
  menu.EnableItem(11, false);
  sub.AddMenuItemI(nullptr, 21, L"Inner", &s_none, nullptr, nullptr, wxITEM_RADIO);
  NATIVE_MENU native;
  // Fills the description level by level: an item with a submenu gets a nested description that
  // points back to its own CSMenu.
  menu.DescribeNativeMenu(&parent, &native);
  EXPECT_EQ(native.pMenu, &menu);
  ASSERT_EQ(native.rgItems.size(), 4u);
  EXPECT_EQ(native.rgItems[0].nID, 11u);
  EXPECT_EQ(native.rgItems[0].strText, L"Open");
  EXPECT_FALSE(native.rgItems[0].bEnabled);
  EXPECT_TRUE(native.rgItems[1].bSeparator);
  EXPECT_EQ(native.rgItems[2].nKind, int(wxITEM_CHECK));
  EXPECT_TRUE(native.rgItems[2].bChecked);
  ASSERT_TRUE(native.rgItems[3].pSubMenu);
  EXPECT_EQ(native.rgItems[3].pSubMenu->pMenu, &sub);
  EXPECT_EQ(native.rgItems[3].pSubMenu->rgItems[0].nKind, int(wxITEM_RADIO));
  // The menu was never shown here, so it is the description that sets the owner, for the submenu
  // too.
  EXPECT_EQ(menu.m_pOwner, &parent);
  EXPECT_EQ(sub.m_pOwner, &parent);
  // The window core has no toolkit menus.
  EXPECT_EQ(menu.ConvertToWxMenu(&parent), nullptr);
}

TEST_F(SMenuTest, LinkedMenusMayGoInEitherOrder) {
  auto outer = std::make_unique<CSMenu>();
  auto inner = std::make_unique<CSMenu>();
  ASSERT_TRUE(outer->Create(nullptr, &wnd, 0, Rect(0, 0, 10, 10), 201));
  ASSERT_TRUE(inner->Create(nullptr, &wnd, 0, Rect(0, 0, 10, 10), 201));
  outer->AddMenuItemI(nullptr, 1, L"More", &s_none, nullptr, inner.get(), wxITEM_NORMAL);
  // The destroyed submenu has to clear the pointer in its parent's item. Otherwise the Free below
  // would work with a dead menu.
  inner.reset();
  EXPECT_EQ(outer->GetItem(0)->pSubMenu, nullptr);
  outer->Free(false);
  EXPECT_EQ(outer->GetItemCount(), 0u);
}
}  // namespace

namespace {
TEST_F(SMenuTest, DrawsTheBandItemsAndTheSettledHighlight) {
  ASSERT_TRUE(menu.AddMenuItem(nullptr, 1, L"Copy", L"menucopy.png", nullptr, nullptr, wxITEM_CHECK));
  menu.AddMenuItemI(nullptr, 2, L"Off", &s_none, nullptr, nullptr, wxITEM_NORMAL);
  menu.EnableItem(2, false);
  Show(Point(100, 100));
  clock.RunFrames(3);
  const int w = menu.m_rectInParent.width, top = menu.m_rcShow.GetTop(), iw = menu.m_nIconWidth;
  const CPixel8 light = g_App.m_Skin.m_Palette[0], column = g_App.m_Skin.m_Palette[1];
  // The canvas is as high as the window, so what lies above and below the band has to stay
  // transparent.
  EXPECT_EQ(At(menu, 5, top - 1).a, 0);
  EXPECT_EQ(At(menu, 5, menu.m_rcShow.GetBottom()).a, 0);
  EXPECT_EQ(At(menu, 0, top + 5).a, 255);
  // The rows are opaque, so their text reads against them alone, whatever lies behind.
  EXPECT_EQ(At(menu, w - 2, top + 5), CPixel8(light.GetGray2(), light.GetGray2(), light.GetGray2(), 255));
  EXPECT_GE(ContrastRatio(g_App.m_Skin.m_Palette[5], At(menu, w - 2, top + 5)), 4.5);
  EXPECT_EQ(At(menu, 1, top + 5).r, column.GetGray2());
  // The icon column of the first item, unchecked and checked: the mark replaces the icon.
  const auto iconColumn = [&] {
    std::vector<uint32_t> pixels;
    // The first row starts one pixel below the band's top and is 20 high. Pixels are gathered as
    // whole 32-bit values, so a change in any channel counts as a difference.
    for (int y = top + 1; y < top + 21; ++y) {
      for (int x = 1; x < iw; ++x) pixels.push_back(reinterpret_cast<const uint32_t&>(*menu.m_BmpBase.GetBuffer(x, y)));
    }
    return pixels;
  };
  const auto icon = iconColumn();
  menu.CheckItem(1, true);
  // Asks for the repaint, so that the next frame draws the mark into the canvas that is compared.
  menu.SetRedrawFlag();
  clock.RunFrames(1);
  EXPECT_NE(iconColumn(), icon);

  // The band eases to the item, then tints it half way to the accent.
  menu.SetTagPos(0);
  // Enough frames for the band to arrive; the tint is checked once it has come to rest on the
  // item.
  clock.RunFrames(6);
  EXPECT_EQ(menu.m_nTagTopShow, menu.GetItemPos(0));
  const CPixel8 accent = g_App.m_Skin.m_Palette[CTarnholtSkin::kAccent];
  // The gray row has the same value in each colour channel, so blue alone shows the mix: the
  // average of the row and the accent.
  EXPECT_EQ(At(menu, w - 2, top + 5).b, (light.GetGray2() + accent.b) / 2);
}
}  // namespace
