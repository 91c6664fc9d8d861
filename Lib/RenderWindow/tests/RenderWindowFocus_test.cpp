#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include <wx/defs.h>

#include "RenderWindow.h"
#include "WindowTestSprites.h"

namespace {
// A control whose focus rectangle is a band below it, as an edit field's caret line might be.
class CBandSprite : public CLogSprite {
 public:
  using CLogSprite::CLogSprite;
  Rect GetFocusRectangle() override { return m_rectBand; }
  bool ShowFocus() override { return m_bShowFocus; }
  Rect m_rectBand;
  bool m_bShowFocus = true;
};

std::string NameOf(CMessageSprite* sprite) {
  auto* logged = dynamic_cast<CLogSprite*>(sprite);
  return logged ? logged->m_strName : sprite ? "popup" : "none";
}
}  // namespace

class RenderWindowFocusTest : public CWindowTest {};

TEST_F(RenderWindowFocusTest, TabWalksTheFocusableSpritesAndWrapsInsideTheTopPopup) {
  CLogSprite left("left", &m_Log), a("a", &m_Log, true), b("b", &m_Log, true);
  CLogSprite hidden("hidden", &m_Log), c("c", &m_Log, true);
  CLogSprite tool("tool", &m_Log, true), d("d", &m_Log, true), stranger("stranger", &m_Log, true);
  ASSERT_TRUE(left.Make(&m_Wnd, nullptr, Rect(0, 0, 300, 300)));
  ASSERT_TRUE(a.Make(&m_Wnd, &left, Rect(0, 0, 50, 50)));
  ASSERT_TRUE(b.Make(&m_Wnd, &left, Rect(0, 60, 50, 50)));
  ASSERT_TRUE(hidden.Make(&m_Wnd, nullptr, Rect(300, 0, 100, 100)));
  ASSERT_TRUE(c.Make(&m_Wnd, &hidden, Rect(0, 0, 50, 50)));
  hidden.ShowSprite(false);
  ASSERT_TRUE(tool.Make(&m_Wnd, nullptr, Rect(400, 0, 100, 100)));
  ASSERT_TRUE(d.Make(&m_Wnd, &tool, Rect(0, 0, 50, 50)));
  ASSERT_TRUE(stranger.Make(&m_Wnd, &hidden, Rect(0, 60, 50, 20)));
  CLogPopup dialog;
  ASSERT_TRUE(dialog.Make(&m_Wnd, Rect(100, 100, 300, 200)));
  CLogSprite ok("ok", &m_Log, true), cancel("cancel", &m_Log, true);
  ASSERT_TRUE(ok.Make(&m_Wnd, &dialog, Rect(10, 150, 80, 30)));
  ASSERT_TRUE(cancel.Make(&m_Wnd, &dialog, Rect(100, 150, 80, 30)));
  struct Case {
    bool dialogOpen;
    CMessageSprite* from;
    bool backward;
    CMessageSprite* to;
  };
  // The order without the dialog is a, b, tool, d.
  const Case cases[] = {
      {false, nullptr, false, &a},  {false, nullptr, true, &d},   {false, &a, false, &b},
      {false, &b, false, &tool},    {false, &d, false, &a},       {false, &a, true, &d},
      {false, &stranger, false, &a}, {true, nullptr, false, &ok}, {true, &ok, false, &cancel},
      {true, &cancel, false, &ok},  {true, &ok, true, &cancel},   {true, &b, false, &ok},
  };
  for (const Case& c : cases) {
    if (c.dialogOpen) m_Wnd.Popup(&dialog);
    m_Wnd.Focus(c.from, false);
    m_Wnd.NextFocus(c.backward);
    EXPECT_EQ(NameOf(m_Wnd.GetFocus()), NameOf(c.to)) << NameOf(c.from) << (c.backward ? " back" : " on");
    // Keyboard navigation shows the marker opaque.
    EXPECT_EQ(Marker().m_nAlpha, 255);
    if (c.dialogOpen) m_Wnd.RemovePopup(&dialog);
  }
}

TEST_F(RenderWindowFocusTest, TheFocusMarkerCoversTheFocusAndFadesByHowItCame) {
  CLogSprite page("page", &m_Log);
  ASSERT_TRUE(page.Make(&m_Wnd, nullptr, Rect(100, 50, 600, 500)));
  CBandSprite field("field", &m_Log, true), plain("plain", &m_Log, true);
  ASSERT_TRUE(field.Make(&m_Wnd, &page, Rect(20, 30, 120, 24)));
  ASSERT_TRUE(plain.Make(&m_Wnd, &page, Rect(20, 440, 120, 40)));
  CLogPopup menu;
  ASSERT_TRUE(menu.Make(&m_Wnd, Rect(0, 0, 100, 100)));
  struct Case {
    const char* how;
    std::function<void()> focus;
    int alpha;
    Rect marker;
    Point hint;
  };
  const Case cases[] = {
      // Its own area in window coordinates; the hint goes below it.
      {"click", [&] { m_Wnd.Focus(&plain, false); }, 32, Rect(120, 490, 120, 40), Point(120, 530)},
      {"tab", [&] { m_Wnd.Focus(&field, true); }, 255, Rect(120, 80, 120, 24), Point(120, 104)},
      // A popup takes the focus without a visible marker.
      {"popup", [&] { m_Wnd.Popup(&menu); }, 0, Rect(0, 0, 100, 100), Point(0, 100)},
  };
  for (const Case& c : cases) {
    c.focus();
    EXPECT_TRUE(Marker().IsVisible(false)) << c.how;
    EXPECT_EQ(Marker().m_nAlpha, c.alpha) << c.how;
    EXPECT_EQ(Marker().m_rectInParent, c.marker) << c.how;
    EXPECT_EQ(Marker().m_pTarget, m_Wnd.GetFocus()) << c.how;
    EXPECT_EQ(m_Wnd.m_rgFocusPos.back(), c.hint) << c.how;
  }
  m_Wnd.RemovePopup(&menu);
  EXPECT_FALSE(Marker().IsVisible(false));
  EXPECT_EQ(Marker().m_pTarget, nullptr);

  // Near the canvas bottom (600) the hint rises 40 pixels; a sprite's own rectangle counts.
  struct Hint {
    int bottom;
    Point hint;
  };
  const Hint hints[] = {{569, Point(10, 569)}, {570, Point(10, 530)}, {580, Point(10, 540)}};
  for (const Hint& h : hints) {
    field.m_rectBand = Rect(10, h.bottom - 5, 200, 5);
    m_Wnd.Focus(&plain, false);
    m_Wnd.Focus(&field, false);
    EXPECT_EQ(m_Wnd.m_rgFocusPos.back(), h.hint) << h.bottom;
    EXPECT_EQ(Marker().m_rectInParent, field.m_rectBand);
  }
  // A control that takes the focus without showing it hides the marker.
  plain.m_bShowFocus = false;
  m_Wnd.Focus(&plain, true);
  EXPECT_FALSE(Marker().IsVisible(false));
}

TEST_F(RenderWindowFocusTest, TheOldAndNewFocusAreToldAndTheMarkerFollowsALayoutChange) {
  CBandSprite first("first", &m_Log, true), second("second", &m_Log, true);
  ASSERT_TRUE(first.Make(&m_Wnd, nullptr, Rect(10, 10, 60, 60)));
  ASSERT_TRUE(second.Make(&m_Wnd, nullptr, Rect(100, 10, 60, 60)));
  EXPECT_EQ(m_Wnd.Focus(&first, false), nullptr);
  EXPECT_EQ(m_Wnd.Focus(&second, false), &first);
  // The same focus again changes nothing and tells nobody.
  EXPECT_EQ(m_Wnd.Focus(&second, true), &second);
  EXPECT_EQ(Marker().m_nAlpha, 32);
  const std::vector<SPRITE_MES> posted = m_Wnd.Posted();
  ASSERT_EQ(posted.size(), 3u);
  const std::vector<std::tuple<CMessageSprite*, unsigned long long, CMessageSprite*>> expected = {
      {&first, 1, &first}, {&first, 0, &second}, {&second, 1, &second}};
  for (size_t i = 0; i < posted.size(); ++i) {
    EXPECT_EQ(posted[i].nMsg, SPM_FOCUS);
    EXPECT_EQ(std::make_tuple(posted[i].pTarget, posted[i].wParam, posted[i].pSender), expected[i]) << i;
  }
  // The layout moved the focus sprite; the marker follows the new layout.
  m_Wnd.DeliverAll();
  second.MoveSprite(Rect(300, 200, 60, 60));
  m_Wnd.ResizeChild(1000, 600);
  EXPECT_EQ(Marker().m_rectInParent, Rect(300, 200, 60, 60));
}

TEST_F(RenderWindowFocusTest, HotkeysReachTheirSpritesBesideTheFocusAndOnlyInsideTheTopPopup) {
  CLogSprite page("page", &m_Log, true), edit("edit", &m_Log, true), shy("shy", &m_Log);
  ASSERT_TRUE(page.Make(&m_Wnd, nullptr, Rect(0, 0, 500, 500)));
  ASSERT_TRUE(edit.Make(&m_Wnd, &page, Rect(10, 10, 100, 20)));
  ASSERT_TRUE(shy.Make(&m_Wnd, nullptr, Rect(600, 0, 10, 10)));
  CLogPopup dialog;
  ASSERT_TRUE(dialog.Make(&m_Wnd, Rect(100, 100, 200, 100)));
  CLogSprite button("button", &m_Log, true);
  ASSERT_TRUE(button.Make(&m_Wnd, &dialog, Rect(10, 10, 50, 20)));
  m_Wnd.RegisterHotkey(&page, 'A', false, false, true);
  m_Wnd.RegisterHotkey(&button, WXK_ESCAPE, false, false, false);
  // A sprite that does not take the focus is never served.
  m_Wnd.RegisterHotkey(&shy, 'A', false, false, true);
  struct Case {
    int key;
    bool shift, ctrl;
    bool dialogOpen;
    CMessageSprite* focus;
    Log heard;
  };
  const Case cases[] = {
      {'A', false, true, false, &edit, {"page key 65", "edit key 65", "page keyup 65", "edit keyup 65"}},
      {'A', true, true, false, &edit, {"edit key 65", "edit keyup 65"}},
      {'A', false, false, false, &edit, {"edit key 65", "edit keyup 65"}},
      {'A', false, true, true, &button, {"button key 65", "button keyup 65"}},
      // The focus that is also the hotkey's sprite hears the key once.
      {WXK_ESCAPE, false, false, true, &button, {"button key 27", "button keyup 27"}},
      {'A', false, true, false, &page, {"page key 65", "page keyup 65"}},
      {WXK_ESCAPE, false, false, false, &edit, {"edit key 27", "edit keyup 27"}},
  };
  long time = 0;
  for (const Case& c : cases) {
    if (c.dialogOpen) m_Wnd.Popup(&dialog);
    m_Wnd.Focus(c.focus, false);
    m_Log.clear();
    KeyEvent e = Key(c.key, time += 1000, c.shift, c.ctrl);
    m_Wnd.OnKeyDown(e);
    m_Wnd.OnKeyUp(e);
    EXPECT_EQ(m_Log, c.heard) << c.key << " ctrl " << c.ctrl << " dialog " << c.dialogOpen;
    if (c.dialogOpen) {
      // As a dialog does when it ends.
      m_Wnd.RemovePopup(&dialog);
      dialog.ShowSprite(false);
    }
  }
  EXPECT_EQ(m_Wnd.HelpRequests(), 0);
}

TEST_F(RenderWindowFocusTest, AltHAsksForHelpOncePerPress) {
  KeyEvent altH = Key('H', 1000, false, false, true);
  m_Wnd.OnKeyDown(altH);
  m_Wnd.OnKeyUp(altH);
  EXPECT_EQ(m_Wnd.HelpRequests(), 1);
  KeyEvent plainH = Key('H', 3000);
  m_Wnd.OnKeyDown(plainH);
  EXPECT_EQ(m_Wnd.HelpRequests(), 1);
}

TEST_F(RenderWindowFocusTest, PopupsStackTakeTheFocusAndDropEveryCapture) {
  CLogSprite page("page", &m_Log, true);
  ASSERT_TRUE(page.Make(&m_Wnd, nullptr, Rect(0, 0, 500, 500)));
  CLogPopup lower, upper;
  ASSERT_TRUE(lower.Make(&m_Wnd, Rect(10, 10, 100, 100)));
  ASSERT_TRUE(upper.Make(&m_Wnd, Rect(20, 20, 100, 100)));
  CLogSprite inside("inside", &m_Log, true);
  ASSERT_TRUE(inside.Make(&m_Wnd, &upper, Rect(5, 5, 20, 20)));
  m_Wnd.Focus(&page, false);
  page.SetMouseCapture();
  m_Wnd.Popup(&lower);
  m_Wnd.Popup(&upper);
  EXPECT_EQ(m_Wnd.GetPopups(), (std::vector<CPopupSprite*>{&lower, &upper}));
  EXPECT_EQ(m_Wnd.GetFocus(), &upper);
  // Dropped without a word, and the toolkit's capture with them.
  EXPECT_TRUE(m_Wnd.GetMouseCaptures().empty());
  EXPECT_FALSE(m_Wnd.HoldsToolkitCapture());
  EXPECT_EQ(m_Log, Log{});
  const std::vector<CSprite*> top = m_Wnd.GetTopSprites();
  EXPECT_EQ(std::vector<CSprite*>(top.end() - 2, top.end()), (std::vector<CSprite*>{&lower, &upper}));
  struct Belong {
    CSprite* sprite;
    bool belongs;
  };
  for (const Belong& b : {Belong{&upper, true}, Belong{&inside, true}, Belong{&lower, false},
                          Belong{&page, false}, Belong{nullptr, false}}) {
    EXPECT_EQ(m_Wnd.BelongToPopup(b.sprite), b.belongs);
  }

  inside.SetMouseCapture();
  m_Wnd.RemovePopup(&upper);
  EXPECT_EQ(m_Wnd.GetPopups(), std::vector<CPopupSprite*>{&lower});
  EXPECT_EQ(m_Wnd.GetFocus(), &lower);
  EXPECT_TRUE(upper.m_bRemoved);
  EXPECT_TRUE(m_Wnd.GetMouseCaptures().empty());
  // Shown again before a frame dropped it: back on top of the stack, taking the input.
  m_Wnd.Popup(&upper);
  EXPECT_FALSE(upper.m_bRemoved);
  EXPECT_EQ(m_Wnd.GetPopups(), (std::vector<CPopupSprite*>{&lower, &upper}));
  EXPECT_EQ(m_Wnd.GetSpriteUnderCursor(Point(400, 400)), &upper);
  const std::vector<CSprite*> shown = m_Wnd.GetTopSprites();
  EXPECT_EQ(std::count(shown.begin(), shown.end(), &upper), 1);

  // The backdrop goes with the last popup.
  m_Wnd.GetDialogBaseLayer()->ShowSprite(true);
  m_Wnd.RemovePopup(&upper);
  EXPECT_TRUE(m_Wnd.GetDialogBaseLayer()->IsVisible(false));
  m_Wnd.RemovePopup(&lower);
  EXPECT_FALSE(m_Wnd.GetDialogBaseLayer()->IsVisible(false));
  EXPECT_EQ(m_Wnd.GetFocus(), nullptr);
}

TEST_F(RenderWindowFocusTest, AMenuOpensTheWayItPrefersUnlessItFitsOnlyTheOtherWay) {
  struct Case {
    Point at;
    bool down, right;
    bool upward, leftward;
    int x;
  };
  // The canvas is 1000 x 600, the menu 200 x 300.
  const Case cases[] = {
      {Point(10, 500), true, true, true, false, 10},     // 100 below, 500 above
      {Point(10, 200), true, true, false, false, 10},    // 400 below: it fits
      {Point(10, 300), true, true, false, false, 10},    // exactly fits below
      {Point(10, 350), true, true, true, false, 10},
      {Point(10, 100), false, true, false, false, 10},   // 100 above: too little
      {Point(10, 300), false, true, true, false, 10},
      {Point(900, 50), true, true, false, true, 700},
      {Point(800, 50), true, true, false, false, 800},   // exactly fits to the right
      {Point(150, 50), true, false, false, false, 150},  // 150 to the left: too little
      {Point(500, 50), true, false, false, true, 300},
  };
  CLogSprite owner("owner", &m_Log);
  ASSERT_TRUE(owner.Make(&m_Wnd, nullptr, Rect(0, 0, 10, 10)));
  for (const Case& c : cases) {
    CStubMenu menu(&m_Log, {});
    ASSERT_TRUE(menu.Create(nullptr, &m_Wnd, 0, Rect(0, 0, 1, 1), 165));
    m_Wnd.ShowTipAt(10, 10, L"tip", false, false, false);
    m_Wnd.PopupMenu(&menu, c.at, c.down, c.right, &owner);
    EXPECT_EQ(menu.m_bUpward, c.upward) << At(c.at);
    EXPECT_EQ(menu.m_bLeftward, c.leftward) << At(c.at);
    EXPECT_EQ(menu.m_nAnchorY, c.at.y);
    EXPECT_EQ(menu.m_rectInParent, Rect(c.x, 0, 200, 600)) << At(c.at);
    EXPECT_EQ(menu.m_pOwner, &owner);
    EXPECT_EQ(m_Wnd.GetPopups().back(), &menu);
    EXPECT_EQ(m_Wnd.GetFocus(), &menu);
    EXPECT_FALSE(Tip().IsVisible(false));
    m_Wnd.RemovePopup(&menu);
  }
  // A menu that cannot be prepared is not shown.
  CStubMenu broken(&m_Log, {});
  broken.m_bPrepares = false;
  ASSERT_TRUE(broken.Create(nullptr, &m_Wnd, 0, Rect(0, 0, 1, 1), 165));
  m_Wnd.PopupMenu(&broken, Point(10, 10), true, true, &owner);
  EXPECT_TRUE(m_Wnd.GetPopups().empty());
}

TEST_F(RenderWindowFocusTest, ANativeMenuCommandClicksTheLiveSpriteMenusItem) {
  Log log;
  auto* page = new CStubMenu(&log, {0, 2001, 2002});
  ASSERT_TRUE(page->Create(nullptr, &m_Wnd, 0, Rect(0, 0, 1, 1), 165));
  for (unsigned int id : {2001u, 2002u}) m_Wnd.AddNativeMenuItem(int(id), page, id);
  // An item whose command the menu no longer has.
  m_Wnd.AddNativeMenuItem(2003, page, 2003);
  m_Wnd.OnHelpMenuProcess(2002);
  m_Wnd.OnHelpMenuProcess(2001);
  m_Wnd.OnHelpMenuProcess(2003);
  m_Wnd.OnHelpMenuProcess(4242);
  EXPECT_EQ(log, (Log{"menu click 2", "menu click 1"}));
  // A newer conversion takes the id over; a dead menu is never called.
  CStubMenu other(&log, {2001});
  ASSERT_TRUE(other.Create(nullptr, &m_Wnd, 0, Rect(0, 0, 1, 1), 165));
  m_Wnd.AddNativeMenuItem(2001, &other, 2001);
  m_Wnd.OnHelpMenuProcess(2001);
  EXPECT_EQ(log.back(), "menu click 0");
  delete page;
  log.clear();
  m_Wnd.OnHelpMenuProcess(2002);
  EXPECT_TRUE(log.empty());
}

TEST_F(RenderWindowFocusTest, MenuUpdatesAndMenuOpeningReachTheRightSprites) {
  CLogSprite first("first", &m_Log), second("second", &m_Log), third("third", &m_Log);
  ASSERT_TRUE(first.Make(&m_Wnd, nullptr, Rect(0, 0, 100, 100)));
  ASSERT_TRUE(second.Make(&m_Wnd, nullptr, Rect(200, 0, 100, 100)));
  ASSERT_TRUE(third.Make(&m_Wnd, nullptr, Rect(400, 0, 100, 100)));
  second.m_bAnswersUpdate = true;
  UpdateMenuEvent update;
  update.id = 21007;
  EXPECT_TRUE(m_Wnd.OnUpdateMenu(update));
  EXPECT_EQ(m_Log, (Log{"first update 21007", "second update 21007"}));

  m_Log.clear();
  MenuEvent open;
  m_Wnd.m_ptPointer = Point(450, 50);
  m_Wnd.OnMenuBarPopup(open);
  first.SetMouseCapture();
  second.SetMouseCapture();
  m_Wnd.OnMenuBarPopup(open);
  EXPECT_EQ(m_Log, (Log{"third menubar", "first menubar", "second menubar"}));
}

TEST_F(RenderWindowFocusTest, TheTipIsSizedByItsPictureAndPushedInsideTheClientArea) {
  struct Case {
    int x, y;
    bool pointer, left;
    Rect placed;
  };
  // The text picture is 42 x 12; the client 1000 x 600.
  const Case cases[] = {
      {100, 100, false, false, Rect(100, 100, 50, 20)},
      {990, 100, false, false, Rect(950, 100, 50, 20)},
      {100, 595, false, false, Rect(100, 580, 50, 20)},
      {100, 100, true, false, Rect(87, 100, 50, 26)},
      {100, 100, false, true, Rect(50, 100, 50, 20)},
      {990, 590, true, true, Rect(927, 574, 50, 26)},
  };
  for (const Case& c : cases) {
    m_Wnd.ShowTipAt(c.x, c.y, L"Zoom in", c.pointer, c.x == 990, c.left);
    EXPECT_TRUE(Tip().IsVisible(false));
    EXPECT_EQ(Tip().m_rectInParent, c.placed) << c.x << "," << c.y << " pointer " << c.pointer;
    EXPECT_EQ(Tip().m_bPointer, c.pointer);
    EXPECT_EQ(Tip().m_bOpaque, c.x == 990);
  }
  EXPECT_EQ(Tip().m_strText, L"Zoom in");
  CTarnholtImage8 image;
  ASSERT_TRUE(image.Create(120, 80));
  m_Wnd.ShowTipAt(950, 10, &image);
  EXPECT_EQ(Tip().m_rectInParent, Rect(880, 10, 120, 80));
  // A tip that cannot be built leaves nothing shown.
  Tip().m_bBuilds = false;
  m_Wnd.ShowTipAt(10, 10, L"broken", false, false, false);
  EXPECT_FALSE(Tip().IsVisible(false));
}

TEST_F(RenderWindowFocusTest, TheOneSecondCheckHidesATipThePointerLeft) {
  Tip().m_sizeText = Size(92, 12);  // a 100 x 20 tip: a = 200
  struct Case {
    Point pointer;
    bool kept;
  };
  // The tip's centre is (350, 310).
  const Case cases[] = {{Point(360, 320), true}, {Point(151, 320), true}, {Point(150, 320), false},
                        {Point(360, 510), true}, {Point(360, 511), false}, {Point(360, 111), true}};
  for (const Case& c : cases) {
    m_Wnd.ShowTipAt(300, 300, L"tip", false, false, false);
    m_Wnd.m_ptPointer = c.pointer;
    m_Wnd.VerifyMouseCapturesList();
    EXPECT_EQ(Tip().IsVisible(false), c.kept) << At(c.pointer);
  }
}

TEST_F(RenderWindowFocusTest, TheBusyIndicatorShowsWithTheBusyCursor) {
  m_Wnd.SetClientSizeCache(Size(1000, 700));
  m_Wnd.BeginWaitCursor(Rect());
  EXPECT_TRUE(m_Wnd.GetProgressSprite()->IsVisible(false));
  EXPECT_EQ(m_Wnd.GetProgressSprite()->m_rectInParent, Rect(430, 280, 140, 140));
  EXPECT_TRUE(m_Wnd.IsToolkitBusy());
  m_Wnd.EndWaitCursor();
  EXPECT_FALSE(m_Wnd.GetProgressSprite()->IsVisible(false));
  EXPECT_FALSE(m_Wnd.IsToolkitBusy());
  m_Wnd.BeginWaitCursor(Rect(10, 20, 64, 64));
  EXPECT_EQ(m_Wnd.GetProgressSprite()->m_rectInParent, Rect(10, 20, 64, 64));
  m_Wnd.EndWaitCursor();
}

// The ring counts its owners, also across modal boxes: it shows exactly while some owner of
// the innermost box's level, or after the box one from outside it, is still at work.
TEST_F(RenderWindowFocusTest, TheBusyIndicatorGoesWithItsLastOwner) {
  m_Wnd.SetClientSizeCache(Size(1000, 700));
  const auto shown = [&] { return m_Wnd.GetProgressSprite()->IsVisible(false) && m_Wnd.IsToolkitBusy(); };
  const auto hidden = [&] { return !m_Wnd.GetProgressSprite()->IsVisible(false) && !m_Wnd.IsToolkitBusy(); };
  // 'b' begins, 'e' ends, '(' opens a box, ')' closes it; after each, whether the ring shows.
  const struct {
    const char* steps;
    const char* rings;
  } cases[] = {
      {"bbee", "1110"},          // nested work: the first end leaves the ring on
      {"b(e)", "1000"},          // work ended while a box was open: off for good
      {"b()e", "1010"},          // work going on after the box: back on
      {"(be)", "0100"},          // work inside a box shows the ring there
      {"b(be)e", "101010"},      // the box's own work, then the outer work's end
      {"b(b)ee", "101110"},      // work begun in the box and still going after it
      {"e", "0"},                // an end with no owner changes nothing
      {"b((e))", "100000"},      // two boxes deep
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.steps);
    for (size_t i = 0; c.steps[i]; ++i) {
      switch (c.steps[i]) {
        case 'b': m_Wnd.BeginWaitCursor(Rect()); break;
        case 'e': m_Wnd.EndWaitCursor(); break;
        case '(': m_Wnd.SuspendWaitCursor(); break;
        default: m_Wnd.ResumeWaitCursor(); break;
      }
      EXPECT_TRUE(c.rings[i] == '1' ? shown() : hidden()) << "after step " << i;
    }
    EXPECT_FALSE(m_Wnd.IsWaitCursorShown());
  }
}
