#pragma once
// Stand-ins for the input and focus tests: an interactive sprite that writes every call it
// hears into a shared log, and the smallest tooltip and sprite menu the window can drive.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "FakeRenderWindow.h"
#include "MemIDList.h"
#include "RenderWindowHooks.h"
#include "WindowSprites.h"

using Log = std::vector<std::string>;

inline std::string At(Point p) { return std::to_string(p.x) + "," + std::to_string(p.y); }

// Logs "<name> <call> <point or value>" for each handler the window or a parent calls, then
// does what the default does (so a parent hands events on to its children).
class CLogSprite : public CMessageSprite {
 public:
  CLogSprite(std::string name, Log* log, bool acceptFocus = false)
      : m_strName(std::move(name)), m_pLog(log), m_bAccept(acceptFocus) {}

  void OnLButtonDown(Point pt, MouseEvent& e) override { Note("down", pt); CMessageSprite::OnLButtonDown(pt, e); }
  void OnLButtonUp(Point pt, MouseEvent& e) override { Note("up", pt); CMessageSprite::OnLButtonUp(pt, e); }
  void OnLButtonDbClk(Point pt, MouseEvent&) override { Note("dblclk", pt); }
  void OnRButtonDown(Point pt, MouseEvent&) override { Note("rdown", pt); }
  void OnRButtonUp(Point pt, MouseEvent&) override { Note("rup", pt); }
  void OnMouseMove(Point pt, MouseEvent&) override { Note("move", pt); }
  void OnEnterWindow(Point pt, MouseEvent&) override { Note("enter", pt); }
  void OnMouseWheel(Point pt, short delta) override { Note("wheel", pt, std::to_string(delta)); }
  void OnHorizontalWheel(Point pt, short delta) override { Note("hwheel", pt, std::to_string(delta)); }
  void OnTrackZoom(Point pt, double m) override {
    Note("zoom", pt);
    m_rgZoom.push_back(m);
  }
  void OnKeyDown(KeyEvent& e) override { m_pLog->push_back(m_strName + " key " + std::to_string(e.keyCode)); }
  void OnKeyUp(KeyEvent& e) override { m_pLog->push_back(m_strName + " keyup " + std::to_string(e.keyCode)); }
  void OnChar(KeyEvent& e) override { m_pLog->push_back(m_strName + " char " + std::to_string(e.keyCode)); }
  bool OnSetCursor(Point pt) override {
    Note("cursor", pt);
    return m_bSetsCursor;
  }
  void OnMenuBarPopup(MenuEvent&) override { m_pLog->push_back(m_strName + " menubar"); }
  bool OnUpdateMenu(UpdateMenuEvent& e) override {
    m_pLog->push_back(m_strName + " update " + std::to_string(e.GetId()));
    return m_bAnswersUpdate;
  }
  bool OnDragOver(Point pt) override {
    Note("drag", pt);
    return m_bTakesFiles;
  }
  bool OnDropFile(Point pt, const wxArrayString& files) override {
    Note("drop", pt, std::to_string(files.size()));
    return m_bTakesFiles;
  }
  void OnLossMouseCapture() override { m_pLog->push_back(m_strName + " lost"); }
  bool AcceptFocus() override { return m_bAccept; }

  // Creates the sprite, as a top-level one of wnd or as the last child of parent.
  bool Make(CRenderWindow* wnd, CSprite* parent, Rect rect, int z = 1) {
    if (!Create(parent, wnd, 0, rect, z)) return false;
    if (parent) {
      parent->m_rgpChild.push_back(this);
    } else {
      wnd->AddTopSprite(this);
      wnd->SortChildByZOrder();
    }
    return true;
  }

  std::string m_strName;
  Log* m_pLog;
  bool m_bAccept;
  bool m_bSetsCursor = true;
  bool m_bAnswersUpdate = false;
  bool m_bTakesFiles = true;
  std::vector<double> m_rgZoom;

 private:
  void Note(const char* what, Point pt, const std::string& extra = "") {
    m_pLog->push_back(m_strName + " " + what + " " + At(pt) + (extra.empty() ? "" : " " + extra));
  }
};

// A popup that takes the focus, so that Tab and the marker treat it as a control holder.
class CLogPopup : public CPopupSprite {
 public:
  bool AcceptFocus() override { return true; }
  bool Make(CRenderWindow* wnd, Rect rect) { return Create(nullptr, wnd, 0, rect, 160); }
};

// A tip whose text picture has a size the test chooses.
class CStubTip : public CSTipBase {
 public:
  bool CreateFromText(const wchar_t* text, bool pointer) override {
    m_strText = text;
    m_bPointer = pointer;
    return m_bBuilds;
  }
  bool CreateFromImage(CTarnholtImage8*) override { return m_bBuilds; }
  Size GetTextSize() const override { return m_sizeText; }

  Size m_sizeText{42, 12};
  bool m_bBuilds = true;
  std::wstring m_strText;
  bool m_bPointer = false;
};

// A menu of command ids whose size the test chooses; clicks are logged.
class CStubMenu : public CSMenuBase {
 public:
  CStubMenu(Log* log, std::vector<unsigned int> commands) : m_pLog(log), m_rgCommand(std::move(commands)) {}
  bool PrepareItems() override {
    m_nMenuWidth = m_sizeMenu.width;
    m_nMenuHeight = m_sizeMenu.height;
    return m_bPrepares;
  }
  int FindItem(const wchar_t*, unsigned int id) override {
    for (size_t i = 0; i < m_rgCommand.size(); ++i) {
      if (id != 0 && m_rgCommand[i] == id) return int(i);
    }
    return -1;
  }
  void OnClick(int index) override { m_pLog->push_back("menu click " + std::to_string(index)); }
  wxMenu* ConvertToWxMenu(CMessageSprite*) override { return nullptr; }

  Log* m_pLog;
  std::vector<unsigned int> m_rgCommand;
  Size m_sizeMenu{200, 300};
  bool m_bPrepares = true;
};

// A fake window that also records where the focus hint would go.
class CTestWindow : public CFakeRenderWindow {
 public:
  void MoveFocusPos(Point p) override { m_rgFocusPos.push_back(p); }
  std::vector<Point> m_rgFocusPos;
};

// A created, active window of 1000 x 600 logical pixels whose tip and focus marker are the
// stand-ins above.
class CWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RenderWindowHooks().MakeTip = [] { return new CStubTip; };
    RenderWindowHooks().MakeFocusIndicate = [] { return new CSFocusIndicateBase; };
    ASSERT_TRUE(m_Wnd.Create());
    m_Wnd.SetClientSizeCache(Size(1000, 600));
    m_Wnd.ActivateWindow(true);
  }
  void TearDown() override {
    RenderWindowHooks().MakeTip = nullptr;
    RenderWindowHooks().MakeFocusIndicate = nullptr;
  }
  CStubTip& Tip() { return *static_cast<CStubTip*>(m_Wnd.GetTipSprite()); }
  CSFocusIndicateBase& Marker() { return *static_cast<CSFocusIndicateBase*>(m_Wnd.GetFocusIndicateSprite()); }
  static MouseEvent Mouse(Point device) {
    MouseEvent e;
    e.position = device;
    return e;
  }
  static KeyEvent Key(int code, long time = 0, bool shift = false, bool ctrl = false, bool alt = false) {
    KeyEvent e;
    e.keyCode = code;
    e.timestamp = time;
    e.modifiers = KeyModifiers{shift, ctrl, alt, false};
    return e;
  }

  CTestWindow m_Wnd;
  Log m_Log;
};
