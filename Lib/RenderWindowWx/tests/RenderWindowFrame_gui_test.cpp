#include "RenderWindowFrame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <wx/menu.h>

#include "GuiTestSupport.h"
#include "MessageSprite.h"
#include "SolidSprite.h"
#include "RenderWindowHooks.h"
#include "SMenu.h"
#include "Sprite.h"
#include "TarnholtAssert.h"
#include "WindowSprites.h"

namespace {
using namespace std::chrono_literals;

// Every failed assertion while it lives.
class CAssertRecorder {
 public:
  CAssertRecorder() { m_Previous = tarnholt::SetAssertHandler(&Record); }
  ~CAssertRecorder() { tarnholt::SetAssertHandler(m_Previous); }
  static std::vector<std::string> Failed() {
    std::lock_guard<std::mutex> lock(s_mutex);
    return s_failed;
  }

 private:
  static void Record(const char*, int, const char* function, const char* condition) {
    std::lock_guard<std::mutex> lock(s_mutex);
    s_failed.push_back(std::string(function) + ": " + condition);
  }
  tarnholt::AssertHandler m_Previous;
  static inline std::mutex s_mutex;
  static inline std::vector<std::string> s_failed;
};

class CTestFrame : public CRenderWindowFrame {
 public:
  explicit CTestFrame(const wxString& title = wxS("Velmora")) : CRenderWindowFrame(title) {}
  size_t ThreadCount() {
    wxCriticalSectionLocker lock(m_csThread);
    return m_rgThread.size();
  }
  // The titles of the native bar's menus, in order.
  std::vector<std::string> MenuTitles() const {
    std::vector<std::string> titles;
    for (size_t i = 0; m_pMenuBar && i < m_pMenuBar->GetMenuCount(); ++i) {
      titles.push_back(m_pMenuBar->GetMenuLabel(i).ToStdString());
    }
    return titles;
  }
  wxMenuBar* Bar() const { return m_pMenuBar; }
  // Whether this build shows the native menu bar.
  bool BuildShowsMenuBar() const { return CRenderWindowFrame::ShowsMenuBar(); }
};

// Stands in for a thumbnail loader: registers with the window and runs until it is ended.
class CIdleLoader : public wxThread {
 public:
  CIdleLoader() : wxThread(wxTHREAD_JOINABLE) {}

 protected:
  ExitCode Entry() override {
    g_pMainWindow->RegisterThread(this);
    while (!TestDestroy()) Sleep(10);
    g_pMainWindow->UnRegisterThread(this);
    return nullptr;
  }
};

}  // namespace

TEST(RenderWindowFrame, ShowsASpriteWhereItLiesAndEndsEveryThreadOnClose) {
  CAssertRecorder asserts;
  RenderWindowHooks().MakeLoader = [](int) { return new CIdleLoader; };
  auto* frame = new CTestFrame;
  ASSERT_TRUE(frame->Create());
  RenderWindowHooks().MakeLoader = nullptr;
  const std::vector<CSprite*> own = {frame->GetFrameSprite(), frame->GetProgressSprite(), frame->GetTipSprite(),
                                     frame->GetFocusIndicateSprite(), frame->GetDialogBaseLayer()};
  EXPECT_EQ(frame->GetTopSprites(), own);
  frame->Show();
  ASSERT_TRUE(frame->OnInitDialog());
  // The render thread and the two loaders.
  ASSERT_TRUE(Pump([&] { return frame->ThreadCount() == 3; }));

  const CPixel8 color(30, 120, 220, 255);
  // Owned by the window.
  auto* sprite = new CSolid(color);
  sprite->m_bAutoDelete = true;
  ASSERT_TRUE(sprite->Create(nullptr, frame, 7, Rect(100, 60, 80, 50), 50));
  frame->AddTopSprite(sprite);
  frame->SetReady(true);
  // A window the window manager does not activate is shown darkened.
  const auto shown = [&] {
    const int k = frame->IsActivatedWindow() ? 1 : 2;
    return wxColour(color.r / k, color.g / k, color.b / k);
  };
  ASSERT_TRUE(Pump([&] { return ScreenAt(frame, Point(140, 85)) == shown(); }))
      << ScreenAt(frame, Point(140, 85)).GetAsString().ToStdString();
  for (const Point inside : {Point(102, 62), Point(177, 107)}) EXPECT_EQ(ScreenAt(frame, inside), shown());
  for (const Point outside : {Point(96, 85), Point(140, 56), Point(184, 85), Point(140, 114)}) {
    EXPECT_EQ(ScreenAt(frame, outside), *wxBLACK) << outside.x << "," << outside.y;
  }

  const auto start = std::chrono::steady_clock::now();
  frame->Close(true);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s * kSlowdown);
  EXPECT_EQ(frame->ThreadCount(), 0u);
  EXPECT_EQ(g_pMainWindow, nullptr);
  ASSERT_TRUE(Pump([] { return wxTopLevelWindows.IsEmpty(); }));
  // Every screen copy was drawn on this thread.
  EXPECT_TRUE(CAssertRecorder::Failed().empty()) << CAssertRecorder::Failed().front();
}

TEST(RenderWindowFrame, ABlitFromAnotherThreadIsRefused) {
  CAssertRecorder asserts;
  auto* frame = new CTestFrame;
  ASSERT_TRUE(frame->Create());
  bool drawn = true;
  std::thread([&] { drawn = frame->FastBltImageSlide(nullptr, 0, 0, 10, 10); }).join();
  EXPECT_FALSE(drawn);
  ASSERT_EQ(CAssertRecorder::Failed().size(), 1u);
  EXPECT_NE(CAssertRecorder::Failed()[0].find("wxIsMainThread()"), std::string::npos);
  frame->Close(true);
  ASSERT_TRUE(Pump([] { return wxTopLevelWindows.IsEmpty(); }));
}

TEST(RenderWindowFrame, PostsFromFourThreadsArriveThroughTheEventQueueInOrder) {
  struct CRecorder : CMessageSprite {
    bool ProcessMessage(wxSharedPtr<SPRITE_MES> mes) override {
      received.emplace_back(mes->pSender, mes->wParam);
      return true;
    }
    std::vector<std::pair<CMessageSprite*, unsigned long long>> received;
  };
  auto* frame = new CTestFrame;
  ASSERT_TRUE(frame->Create());
  CRecorder target;
  CMessageSprite senders[4];
  ASSERT_TRUE(target.Create(nullptr, frame, 0, Rect(0, 0, 4, 4), 0));
  std::vector<std::thread> threads;
  for (CMessageSprite& sender : senders) {
    threads.emplace_back([&target, &sender] {
      for (unsigned long long i = 0; i < 250; ++i) target.PostMessage(SPM_VALUE_CHANGED, i, 0, &sender);
    });
  }
  for (std::thread& t : threads) t.join();
  ASSERT_TRUE(Pump([&] { return target.received.size() >= 1000; }));
  EXPECT_EQ(target.received.size(), 1000u);
  for (CMessageSprite& sender : senders) {
    std::vector<unsigned long long> seen;
    for (const auto& [from, value] : target.received) {
      if (from == &sender) seen.push_back(value);
    }
    EXPECT_EQ(seen.size(), 250u);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  }
  frame->Close(true);
  ASSERT_TRUE(Pump([] { return wxTopLevelWindows.IsEmpty(); }));
}

namespace {
// Writes what reaches it: presses with their point, keys and characters, cursor requests.
class CInputRecorder : public CMessageSprite {
 public:
  explicit CInputRecorder(std::string name) : m_strName(std::move(name)) {}
  void OnLButtonDown(Point pt, MouseEvent&) override {
    m_rgHeard.push_back(m_strName + " down " + std::to_string(pt.x) + "," + std::to_string(pt.y));
  }
  void OnKeyDown(KeyEvent& e) override { m_rgHeard.push_back(m_strName + " key " + std::to_string(e.keyCode)); }
  void OnChar(KeyEvent& e) override { m_rgHeard.push_back(m_strName + " char " + std::to_string(e.unicodeKey)); }
  bool OnSetCursor(Point) override {
    m_bCursorAsked = true;
    return true;
  }
  bool AcceptFocus() override { return true; }
  bool Heard(const std::string& what) const {
    return std::find(m_rgHeard.begin(), m_rgHeard.end(), m_strName + " " + what) != m_rgHeard.end();
  }
  std::string m_strName;
  std::vector<std::string> m_rgHeard;
  bool m_bCursorAsked = false;
};
}  // namespace

TEST(RenderWindowFrame, ARealClickAndKeyPressReachTheSpriteUnderThePointer) {
  const std::string title = "Velmora input " + std::to_string(getpid());
  auto* frame = new CTestFrame(wxString(title));
  ASSERT_TRUE(frame->Create());
  frame->Show();
  ASSERT_TRUE(frame->OnInitDialog());
  CInputRecorder target("target"), neighbour("neighbour");
  ASSERT_TRUE(target.Create(nullptr, frame, 1, Rect(100, 60, 80, 50), 50));
  ASSERT_TRUE(neighbour.Create(nullptr, frame, 2, Rect(200, 60, 80, 50), 50));
  frame->AddTopSprite(&target);
  frame->AddTopSprite(&neighbour);
  frame->SetReady(true);
  // The hit test sees the sprites once a frame has sorted them.
  ASSERT_TRUE(Pump([&] { return frame->GetZOrder().size() == frame->GetTopSprites().size(); }));

  // With a window manager the window is activated; without one it is given the X focus, which
  // activates it as well.
  const std::string find = "xdotool search --sync --limit 1 --name '^" + title + "$' ";
  ASSERT_TRUE(RunTool(find + "windowactivate --sync") || RunTool(find + "windowfocus --sync"));
  ASSERT_TRUE(Pump([&] { return frame->IsActivatedWindow(); }));

  ASSERT_TRUE(RunTool("xdotool mousemove --sync " + ScreenPoint(frame, Point(140, 85)) + " click 1"));
  ASSERT_TRUE(Pump([&] { return !target.m_rgHeard.empty(); }));
  EXPECT_EQ(target.m_rgHeard, std::vector<std::string>{"target down 40,25"});
  EXPECT_TRUE(neighbour.m_rgHeard.empty());
  EXPECT_EQ(frame->GetFocus(), &target);
  // Over a sprite the pointer's shape is the sprite's choice.
  EXPECT_TRUE(target.m_bCursorAsked);

  ASSERT_TRUE(RunTool("xdotool key --clearmodifiers a"));
  ASSERT_TRUE(Pump([&] { return target.Heard("char 97"); })) << ::testing::PrintToString(target.m_rgHeard);
  EXPECT_TRUE(target.Heard("key 65"));
  EXPECT_TRUE(neighbour.m_rgHeard.empty());

  // The toolkit does not say which presses are repeats: a held key's repeats come through, and a
  // fresh press of it moments after the last one does not; another key's does.
  // Sent as the toolkit sends them, each event made as its own code makes it.
  target.m_rgHeard.clear();
  wxWindow* const canvas = frame->GetChildren().front();
  const struct {
    wxEventType type;
    int key;
    long time;
  } presses[] = {{wxEVT_KEY_DOWN, 'C', 5000}, {wxEVT_KEY_DOWN, 'C', 5040}, {wxEVT_KEY_UP, 'C', 5050},
                 {wxEVT_KEY_DOWN, 'C', 5060}, {wxEVT_KEY_DOWN, 'D', 5070}};
  for (const auto& press : presses) {
    wxKeyEvent event(press.type);
    event.m_keyCode = press.key;
    event.SetTimestamp(press.time);
    canvas->GetEventHandler()->ProcessEvent(event);
  }
  EXPECT_EQ(target.m_rgHeard, (std::vector<std::string>{"target key 67", "target key 67", "target key 68"}));

  frame->Close(true);
  ASSERT_TRUE(Pump([] { return wxTopLevelWindows.IsEmpty(); }));
}

namespace {
// Where the pointer was heard moving.
class CMoveRecorder : public CMessageSprite {
 public:
  void OnMouseMove(Point pt, MouseEvent&) override { m_rgHeard.push_back(pt); }
  std::vector<Point> m_rgHeard;
};

// A frame of its own title, shown and made the active window, with target over its top left.
void ShowActiveWith(CMessageSprite& target, const std::string& what, CTestFrame*& frame) {
  const std::string title = "Velmora " + what + " " + std::to_string(getpid());
  frame = new CTestFrame(wxString(title));
  ASSERT_TRUE(frame->Create());
  frame->Show();
  ASSERT_TRUE(frame->OnInitDialog());
  ASSERT_TRUE(target.Create(nullptr, frame, 1, Rect(0, 0, 400, 300), 50));
  frame->AddTopSprite(&target);
  frame->SetReady(true);
  ASSERT_TRUE(Pump([&] { return frame->GetZOrder().size() == frame->GetTopSprites().size(); }));
  const std::string find = "xdotool search --sync --limit 1 --name '^" + title + "$' ";
  ASSERT_TRUE(RunTool(find + "windowactivate --sync") || RunTool(find + "windowfocus --sync"));
  ASSERT_TRUE(Pump([&] { return frame->IsActivatedWindow(); }));
}
}  // namespace

// A drag keeps every point the pointer passed through, also when this thread was busy while the
// pointer moved (a stroke drawn while a page prepares): no move is merged into a later one.
TEST(RenderWindowFrame, MovesMadeWhileTheThreadIsBusyEachArrive) {
  CMoveRecorder target;
  CTestFrame* frame = nullptr;
  ASSERT_NO_FATAL_FAILURE(ShowActiveWith(target, "moves", frame));
  ASSERT_TRUE(RunTool("xdotool mousemove --sync " + ScreenPoint(frame, Point(10, 100))));
  ASSERT_TRUE(Pump([&] { return !target.m_rgHeard.empty() && target.m_rgHeard.back() == Point(10, 100); }));

  // The tool runs on this thread, which handles no event meanwhile.
  target.m_rgHeard.clear();
  std::vector<Point> path;
  std::string command = "xdotool mousedown 1";
  for (int i = 1; i <= 10; ++i) {
    path.emplace_back(10 + 30 * i, 100 + (i % 2) * 40);
    command += " mousemove --sync " + ScreenPoint(frame, path.back());
  }
  ASSERT_TRUE(RunTool(command + " mouseup 1"));
  ASSERT_TRUE(Pump([&] { return !target.m_rgHeard.empty() && target.m_rgHeard.back() == path.back(); }));
  EXPECT_EQ(target.m_rgHeard, path);

  frame->Close(true);
  ASSERT_TRUE(Pump([] { return wxTopLevelWindows.IsEmpty(); }));
}

namespace {
// Answers a press with a message to itself, as a tool cell tells its page, and notes in order
// what it hears.
class CClickPoster : public CMessageSprite {
 public:
  static constexpr unsigned int kPressed = 0x7F01;
  void OnLButtonDown(Point, MouseEvent&) override {
    m_rgHeard.push_back("down");
    PostMessage(kPressed, 0, 0, this);
  }
  void OnLButtonUp(Point, MouseEvent&) override { m_rgHeard.push_back("up"); }
  bool ProcessMessage(wxSharedPtr<SPRITE_MES> mes) override {
    if (mes->nMsg != kPressed) return CMessageSprite::ProcessMessage(mes);
    m_rgHeard.push_back("message");
    return true;
  }
  std::vector<std::string> m_rgHeard;
};
}  // namespace

// A click's message arrives before the input that follows the click, also when that input was
// queued while this thread was busy: a tool chosen and a stroke drawn at once draw with the tool.
TEST(RenderWindowFrame, AMessagePostedByAnInputEventArrivesBeforeTheNextOne) {
  CClickPoster target;
  CTestFrame* frame = nullptr;
  ASSERT_NO_FATAL_FAILURE(ShowActiveWith(target, "posts", frame));

  // The tool runs on this thread, which handles no event meanwhile: press and release queue.
  ASSERT_TRUE(RunTool("xdotool mousemove --sync " + ScreenPoint(frame, Point(100, 100)) + " click 1"));
  ASSERT_TRUE(Pump([&] { return target.m_rgHeard.size() == 3; }));
  EXPECT_EQ(target.m_rgHeard, (std::vector<std::string>{"down", "message", "up"}));

  frame->Close(true);
  ASSERT_TRUE(Pump([] { return wxTopLevelWindows.IsEmpty(); }));
}

namespace {
// A sprite menu with two commands whose native mirror is a real toolkit menu.
class CMirroredMenu : public CSMenuBase {
 public:
  CMirroredMenu(std::vector<std::string>* log, bool converts) : m_pLog(log), m_bConverts(converts) {}
  bool PrepareItems() override { return true; }
  int FindItem(const wchar_t*, unsigned int id) override {
    const auto it = std::find(std::begin(kCommands), std::end(kCommands), id);
    return it == std::end(kCommands) ? -1 : int(it - std::begin(kCommands));
  }
  void OnClick(int index) override { m_pLog->push_back("click " + std::to_string(index)); }
  wxMenu* ConvertToWxMenu(CMessageSprite* owner) override {
    ++m_nConversions;
    if (!m_bConverts) return nullptr;
    m_pOwner = owner;
    auto* menu = new wxMenu;
    for (unsigned int id : kCommands) {
      menu->Append(int(id), wxString::Format(wxS("Item %u"), id));
      GetTopWnd()->AddNativeMenuItem(int(id), this, id);
    }
    return menu;
  }
  static constexpr unsigned int kCommands[] = {3001, 3002};
  std::vector<std::string>* m_pLog;
  bool m_bConverts;
  int m_nConversions = 0;
};

// A frame that shows the native menu bar, as the builds that ask for it do.
class CMenuBarFrame : public CTestFrame {
 public:
  bool ShowsMenuBar() const override { return true; }
};

// Answers the toolkit's update request for one command.
class CUpdater : public CMessageSprite {
 public:
  bool OnUpdateMenu(UpdateMenuEvent& e) override {
    if (e.GetId() != 3002) return false;
    e.Enable(false);
    return true;
  }
};
}  // namespace

TEST(RenderWindowFrame, TheNativeMenuMirrorKeepsItsMenusAndRoutesTheirCommands) {
  auto* frame = new CMenuBarFrame;
  ASSERT_TRUE(frame->Create());
  std::vector<std::string> log;
  CMirroredMenu file(&log, true), edit(&log, true), broken(&log, false);
  for (CMirroredMenu* menu : {&file, &edit, &broken}) ASSERT_TRUE(menu->Create(nullptr, frame, 0, Rect(0, 0, 1, 1), 165));
  CUpdater updater;
  ASSERT_TRUE(updater.Create(nullptr, frame, 0, Rect(0, 0, 1, 1), 1));
  frame->AddTopSprite(&updater);

  EXPECT_TRUE(frame->AppendToMenuBar(&file, L"File", &updater));
  EXPECT_TRUE(frame->AppendToMenuBar(&edit, L"File", &updater));  // the title is there already
  EXPECT_FALSE(frame->AppendToMenuBar(&broken, L"Broken", &updater));
  EXPECT_TRUE(frame->AppendToMenuBar(&edit, L"Edit", &updater));
  EXPECT_EQ(frame->MenuTitles(), (std::vector<std::string>{"File", "Edit"}));
  EXPECT_EQ(file.m_nConversions, 1);
  EXPECT_EQ(file.m_pOwner, &updater);

  const auto command = [&](int id) {
    wxCommandEvent event(wxEVT_MENU, id);
    frame->ProcessWindowEvent(event);
  };
  // The edit menu converted last holds both ids.
  command(3002);
  EXPECT_EQ(log, std::vector<std::string>{"click 1"});
  wxUpdateUIEvent update(3002);
  frame->ProcessWindowEvent(update);
  EXPECT_TRUE(update.GetSetEnabled());
  EXPECT_FALSE(update.GetEnabled());

  // Hidden twice (a dialog over the album preview), shown once: the same menus in order, and
  // no commands while they are off the bar.
  frame->HideMenuBar();
  frame->HideMenuBar();
  EXPECT_TRUE(frame->MenuTitles().empty());
  command(3001);
  frame->ShowMenuBar();
  EXPECT_EQ(frame->MenuTitles(), (std::vector<std::string>{"File", "Edit"}));
  command(3001);
  EXPECT_EQ(log, (std::vector<std::string>{"click 1", "click 0"}));

  frame->ClearMenuBar();
  EXPECT_TRUE(frame->MenuTitles().empty());
  command(3001);
  EXPECT_EQ(log.size(), 2u);
  frame->Close(true);
  ASSERT_TRUE(Pump([] { return wxTopLevelWindows.IsEmpty(); }));
}

// A page switch appends its menus anew each time: a build that shows no bar converts none of
// them and keeps no bar, one that shows it builds and attaches it.
TEST(RenderWindowFrame, TheNativeMenuBarIsBuiltOnlyWhereItIsShown) {
  auto* frame = new CTestFrame;
  ASSERT_TRUE(frame->Create());
  std::vector<std::string> log;
  CMirroredMenu menu(&log, true);
  ASSERT_TRUE(menu.Create(nullptr, frame, 0, Rect(0, 0, 1, 1), 165));
  const bool shown = frame->BuildShowsMenuBar();
  for (int page = 0; page < 2; ++page) {
    frame->ClearMenuBar();
    EXPECT_TRUE(frame->AppendToMenuBar(&menu, L"Photo", frame->GetFrameSprite()));
    EXPECT_EQ(frame->MenuTitles(), shown ? std::vector<std::string>{"Photo"} : std::vector<std::string>{});
    EXPECT_EQ(frame->GetMenuBar() != nullptr, shown);
  }
  EXPECT_EQ(menu.m_nConversions, shown ? 2 : 0);
  frame->ClearMenuBar();
  frame->Close(true);
  ASSERT_TRUE(Pump([] { return wxTopLevelWindows.IsEmpty(); }));
}

namespace {
// Hears the menu commands posted to it.
class CCommandOwner : public CMessageSprite {
 public:
  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override {
    if (pMes->nMsg == SPM_MENU_COMMAND) m_rgHeard.push_back({pMes->wParam, pMes->pSender});
    return CMessageSprite::ProcessMessage(pMes);
  }
  std::vector<std::pair<unsigned long long, CMessageSprite*>> m_rgHeard;
};
}  // namespace

TEST(RenderWindowFrame, ASpriteMenusNativeMirrorHoldsItsItemsAndSendsItsCommandsToTheOwner) {
  auto* frame = new CMenuBarFrame;
  ASSERT_TRUE(frame->Create());
  CCommandOwner owner;
  ASSERT_TRUE(owner.Create(nullptr, frame, 0, Rect(0, 0, 1, 1), 1));
  {
    CSMenu menu, sub;
    ASSERT_TRUE(menu.Create(nullptr, frame, 0, Rect(0, 0, 10, 10), 201));
    ASSERT_TRUE(sub.Create(nullptr, frame, 0, Rect(0, 0, 10, 10), 201));
    CTarnholtImage8 none;
    menu.AddMenuItemI(nullptr, 4101, L"Open", &none, L"Ctrl+O", nullptr, wxITEM_NORMAL);
    menu.AddMenuItemI(nullptr, 0, nullptr, &none, nullptr, nullptr, wxITEM_NORMAL);
    menu.AddMenuItemI(nullptr, 4102, L"Grid", &none, nullptr, nullptr, wxITEM_CHECK);
    menu.AddMenuItemI(nullptr, 4103, L"Locked", &none, nullptr, nullptr, wxITEM_NORMAL);
    menu.AddMenuItemI(L"more", 0, L"More", &none, nullptr, &sub, wxITEM_NORMAL);
    sub.AddMenuItemI(nullptr, 4201, L"Inner", &none, nullptr, nullptr, wxITEM_RADIO);
    menu.CheckItem(4102, true);
    menu.EnableItem(4103, false);
    ASSERT_TRUE(frame->AppendToMenuBar(&menu, L"Edit", &owner));
    EXPECT_EQ(menu.m_pOwner, &owner);

    wxMenu* native = frame->Bar()->GetMenu(0);
    ASSERT_EQ(native->GetMenuItemCount(), 5u);
    const wxMenuItemList& items = native->GetMenuItems();
    std::vector<wxMenuItem*> item(items.begin(), items.end());
    EXPECT_EQ(item[0]->GetId(), 4101);
    EXPECT_EQ(item[0]->GetItemLabelText(), wxS("Open"));
    EXPECT_TRUE(item[1]->IsSeparator());
    EXPECT_TRUE(item[2]->IsCheckable());
    EXPECT_TRUE(item[2]->IsChecked());
    EXPECT_FALSE(item[3]->IsEnabled());
    ASSERT_TRUE(item[4]->GetSubMenu());
    EXPECT_NE(item[4]->GetId(), 0);  // a fresh toolkit id for an item without a command
    wxMenuItem* inner = item[4]->GetSubMenu()->FindItem(4201);
    ASSERT_TRUE(inner);
    EXPECT_EQ(inner->GetKind(), wxITEM_RADIO);

    // A native command reaches the owner as a click in the sprite menu would, from the menu
    // that holds the item.
    for (int id : {4201, 4101, item[4]->GetId()}) {
      wxCommandEvent event(wxEVT_MENU, id);
      frame->ProcessWindowEvent(event);
    }
    ASSERT_TRUE(Pump([&] { return owner.m_rgHeard.size() >= 2; }));
    Pause(50ms);
    ASSERT_EQ(owner.m_rgHeard.size(), 2u);
    EXPECT_EQ(owner.m_rgHeard[0], std::make_pair(4201ull, static_cast<CMessageSprite*>(&sub)));
    EXPECT_EQ(owner.m_rgHeard[1], std::make_pair(4101ull, static_cast<CMessageSprite*>(&menu)));
  }
  // The sprite menus are gone; the id table keeps their commands from reaching anything.
  wxCommandEvent late(wxEVT_MENU, 4101);
  frame->ProcessWindowEvent(late);
  Pause(50ms);
  EXPECT_EQ(owner.m_rgHeard.size(), 2u);

  // A delayed call runs from a toolkit timer.
  bool ran = false;
  frame->CallAfterDelay(30, [&] { ran = true; });
  EXPECT_FALSE(ran);
  EXPECT_TRUE(Pump([&] { return ran; }));

  frame->ClearMenuBar();
  frame->Close(true);
  ASSERT_TRUE(Pump([] { return wxTopLevelWindows.IsEmpty(); }));
}
