#pragma once
// The fixture every tool test starts from: the shipped resources in g_App, the tools of
// g_Tools created (their panels are real sprites of the fake window), and a real edit page on a
// tab frame of the fake window, with its edit view holding the keyboard focus, its tool page
// and its undo history (in a private temporary home); the window's hooks record log lines and
// message boxes. The document starts empty: a test fills page->m_Doc and calls FitView().
// Input goes in as the toolkit would send it, through the window: mouse points are tool points
// (relative to the view's show rectangle), which the helpers turn into window coordinates, so
// captures, the key state (Space, Shift, Control) and focus all take their real paths. Cursors
// asked for are in wnd.CursorKinds(), pop-ups in wnd.GetPopups(), posted messages in
// wnd.Posted() until Deliver() hands them on.
//
//   class CropToolTest : public ToolHarness {};
//   TEST_F(CropToolTest, DragDrawsTheBox) {
//     view->SelectTool(&g_Tools.m_CropTool);
//     Press({10, 10}); Move({60, 40}); Release({60, 40});
//     EXPECT_EQ(page->m_History.m_rgSteps.size(), 1u);
//   }

#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <wx/defs.h>

#include "Application.h"
#include "EditPageHarness.h"
#include "FakeRenderWindow.h"
#include "PrivateHome.h"
#include "RenderWindowHooks.h"
#include "SEditPage.h"
#include "STabFrame.h"
#include "TestPaths.h"
#include "ToolManagement.h"
#include "WideString.h"

// Installs log and message-box hooks that record, for as long as it lives.
class CHookRecorder {
 public:
  struct MESSAGE_BOX {
    std::wstring text;
    MessageIcon icon = MessageIcon::Notice;
    MessageButtons buttons = MessageButtons::Ok;
  };

  CHookRecorder() : m_Saved(RenderWindowHooks()) {
    RenderWindowHooks().WriteLog = [this](const wchar_t* line) { m_rgLog.emplace_back(line ? line : L""); };
    RenderWindowHooks().MessageBox = [this](const std::wstring& text, MessageIcon icon, MessageButtons buttons, bool) {
      m_rgBoxes.push_back({text, icon, buttons});
      if (m_rgAnswers.empty()) return CDialogSprite::kIdOK;
      const int answer = m_rgAnswers.front();
      m_rgAnswers.pop_front();
      return answer;
    };
  }
  ~CHookRecorder() { RenderWindowHooks() = m_Saved; }
  CHookRecorder(const CHookRecorder&) = delete;
  CHookRecorder& operator=(const CHookRecorder&) = delete;

  std::vector<std::wstring> m_rgLog;
  std::vector<MESSAGE_BOX> m_rgBoxes;
  // The buttons the next boxes answer with, in order; then OK.
  std::deque<int> m_rgAnswers;

 private:
  CRenderWindowHooks m_Saved;
};

// Makes a test's own tool a registered one (IsTool true) for as long as it lives, so that the
// view shows its panel and hands it messages.
class CRegisteredTool {
 public:
  explicit CRegisteredTool(CTool* tool) : m_pTool(tool) { g_Tools.m_rgpTools.push_back(tool); }
  ~CRegisteredTool() { std::erase(g_Tools.m_rgpTools, m_pTool); }
  CRegisteredTool(const CRegisteredTool&) = delete;
  CRegisteredTool& operator=(const CRegisteredTool&) = delete;

 private:
  CTool* m_pTool;
};

// Whole frames of the window composed on a thread of their own, as the render thread does,
// from construction until Stop; each frame first runs before, on that thread (a sprite marked
// to redraw every frame, as while it animates).
class CFrameThread {
 public:
  CFrameThread(CRenderWindow& wnd, std::function<void()> before) : m_Thread([this, &wnd, before] {
      for (unsigned int tick = 1; !m_bStop; tick += 20) {
        before();
        wnd.RenderOneTime(tick);
        ++m_nFrames;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }) {}
  ~CFrameThread() { Stop(); }
  CFrameThread(const CFrameThread&) = delete;
  CFrameThread& operator=(const CFrameThread&) = delete;
  // Returns once two whole frames have been drawn from the state as it is now.
  void DrawTwice() const {
    const int from = m_nFrames;
    while (m_nFrames < from + 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // After the frame being drawn.
  void Stop() {
    m_bStop = true;
    if (m_Thread.joinable()) m_Thread.join();
  }

 private:
  std::atomic<bool> m_bStop{false};
  std::atomic<int> m_nFrames{0};
  std::thread m_Thread;
};

class ToolHarness : public ::testing::Test {
 protected:
  // The page's view gets (kFrameRect less the side columns and the frame's tab row).
  static constexpr Rect kFrameRect{0, 0, 1100, 640};

  void SetUp() override {
    m_root = MakePrivateHome("velmora-tools");
    ASSERT_FALSE(m_root.empty());
    ASSERT_TRUE(g_App.Init(L"", Utf8ToWide(ProgramDir()).c_str()));
    ASSERT_TRUE(g_Tools.Create());
    g_bAnimation = false;
    wnd.ActivateWindow(true);
    ASSERT_TRUE(top.Create(nullptr, &wnd, 1, kFrameRect, 1));
    wnd.AddTopSprite(&top);
    ASSERT_TRUE(frame.Create(&top, nullptr, 7, kFrameRect, 2));
    top.m_rgpChild.push_back(&frame);
    frame.MoveSprite(kFrameRect);
    page = OpenEditPage(frame, L"tools.png", [](CBVDoc&) {}, m_bPluginPage);
    ASSERT_TRUE(page);
    view = &page->m_View;
    // The pointer finds top-level sprites through the z-order list, which frames keep.
    wnd.SortChildByZOrder();
    wnd.Focus(view, false);
  }
  // Closing the page drops the tool; the tools' panels go with the window.
  void TearDown() override {
    if (page) page->m_ToolPage.SelectTool(nullptr, true);
    frame.Free(true);
    g_Tools.Free();
    if (!m_root.empty()) std::filesystem::remove_all(m_root);
  }
  // The view shows the document as filled, at the best fit.
  void FitView() {
    view->SetDoc(&page->m_Doc);
    view->UpdateView();
  }

  // ---- Mouse, at tool points.
  Point WindowPoint(Point tool) const { return view->ClientToTop(tool + view->GetRectShow().GetTopLeft()); }
  MouseEvent Event(Point tool) const {
    MouseEvent e;
    e.position = WindowPoint(tool);
    e.leftDown = m_bLeft;
    e.rightDown = m_bRight;
    e.modifiers = m_Modifiers;
    return e;
  }
  void Press(Point tool) { Button(true, true, tool); }
  void Release(Point tool) { Button(true, false, tool); }
  void RightPress(Point tool) { Button(false, true, tool); }
  void RightRelease(Point tool) { Button(false, false, tool); }
  // A press comes after the pointer moved there.
  void Button(bool left, bool down, Point tool) {
    if (down) Move(tool);
    (left ? m_bLeft : m_bRight) = down;
    MouseEvent e = Event(tool);
    if (left) {
      down ? wnd.OnLButtonDown(e) : wnd.OnLButtonUp(e);
    } else {
      down ? wnd.OnRButtonDown(e) : wnd.OnRButtonUp(e);
    }
  }
  void DoubleClick(Point tool) {
    MouseEvent e = Event(tool);
    e.leftDown = true;
    wnd.OnLButtonDblClk(e);
  }
  // The pointer moves there (with the buttons as pressed); the cursor is asked for first, as
  // the toolkit does.
  void Move(Point tool) {
    wnd.m_ptPointer = WindowPoint(tool);
    wnd.OnSetCursor();
    MouseEvent e = Event(tool);
    wnd.OnMouseMove(e);
  }

  // ---- Keys. Each event gets its own time, so the window's repeat filter lets it through.
  void KeyDown(int code) {
    KeyEvent e = Key(code);
    SetModifier(code, true);
    wnd.OnKeyDown(e);
  }
  void KeyUp(int code) {
    KeyEvent e = Key(code);
    SetModifier(code, false);
    wnd.OnKeyUp(e);
  }
  // The key pressed with Control held.
  void CtrlKey(int code) {
    KeyDown(WXK_CONTROL);
    KeyDown(code);
    KeyUp(code);
    KeyUp(WXK_CONTROL);
  }
  // A typed character, as the toolkit's character event.
  void Type(wchar_t ch) {
    KeyEvent e = Key(int(ch));
    e.unicodeKey = ch;
    wnd.OnChar(e);
  }
  KeyEvent Key(int code) {
    KeyEvent e;
    e.keyCode = code;
    e.modifiers = m_Modifiers;
    e.timestamp = m_nKeyTime += 1000;
    return e;
  }

  // Hands the queued messages on.
  size_t Deliver() { return wnd.DeliverAll(); }

  CHookRecorder hooks;
  CFakeRenderWindow wnd;
  CMessageSprite top;
  CSTabFrame frame;
  CSEditPage* page = nullptr;  // the frame's, deleted with it
  CSEditView* view = nullptr;  // the page's
  // Set before SetUp: the page is opened as a plug-in page.
  bool m_bPluginPage = false;

 private:
  void SetModifier(int code, bool down) {
    if (code == WXK_SHIFT) m_Modifiers.shift = down;
    if (code == WXK_CONTROL) m_Modifiers.control = down;
  }

  std::string m_root;
  bool m_bLeft = false, m_bRight = false;
  KeyModifiers m_Modifiers;
  long m_nKeyTime = 0;
};
